#include <pagehost/FrontEnd.h>

namespace pagehost {

int16 HeadlessFrontEnd::ShowAlert(const Alert& alert)
{
    // Its lines: "\r\n" and a lone "\r" break lines as "\n" does; breaks at the very end show nothing.
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < alert.text.size(); ++i) {
        const char c = alert.text[i];
        if (c == '\r' && i + 1 < alert.text.size() && alert.text[i + 1] == '\n')
            continue;
        if (c == '\n' || c == '\r')
            lines.emplace_back();
        else
            lines.back() += c;
    }
    while (lines.size() > 1 && lines.back().empty())
        lines.pop_back();
    // Later lines indented under the first, so that the alert reads as one record.
    out_ << "alert: " << lines.front();
    for (std::size_t i = 1; i < lines.size(); ++i)
        out_ << '\n' << (lines[i].empty() ? "" : kAlertIndent) << lines[i];
    out_ << std::endl;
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
