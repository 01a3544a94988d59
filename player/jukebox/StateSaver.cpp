#include "StateSaver.h"

#include "StateStore.h"

namespace jukebox {

StateSaver::StateSaver(std::filesystem::path file, std::function<void(const std::string&)> report)
    : file_(std::move(file)), report_(std::move(report))
{
}

void StateSaver::Changed(const nlohmann::json& state) { text_ = StateText(state); }

bool StateSaver::Flush()
{
    if (!text_)
        return true;
    std::string error;
    if (!SaveStateText(file_, *text_, error)) {
        if (report_)
            report_(error);
        return false;
    }
    text_.reset();
    return true;
}

} // namespace jukebox
