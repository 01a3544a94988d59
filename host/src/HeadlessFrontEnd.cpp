#include <pagehost/FrontEnd.h>

namespace pagehost {

int16 HeadlessFrontEnd::ShowAlert(const Alert& alert)
{
    std::string line;
    for (char c : alert.text) {
        if (c == '\n')
            line += "\\n";
        else if (c == '\r')
            line += "\\r";
        else
            line += c;
    }
    out_ << "alert: " << line << std::endl;
    alerts_.push_back(alert);
    const auto count = int16(alert.buttons.size());
    return alert.defaultButton >= 1 && alert.defaultButton <= count ? alert.defaultButton : int16(1);
}

std::vector<std::string> HeadlessFrontEnd::AlertTexts() const
{
    std::vector<std::string> texts;
    for (const Alert& alert : alerts_)
        texts.push_back(alert.text);
    return texts;
}

} // namespace pagehost
