/*
 * Limits how often the state is written. Changed keeps only a pointer, FlushNow makes the text and
 * holds it until a save succeeds, and Flush adds the waiting time before handing over to FlushNow.
 */
#include "StateSaver.h"

#include "StateStore.h"

namespace jukebox {

StateSaver::StateSaver(std::filesystem::path file, std::function<void(const std::string&)> report,
                       std::chrono::milliseconds spacing)
    : file_(std::move(file)), report_(std::move(report)), spacing_(spacing)
{
}

void StateSaver::Changed(const nlohmann::json& state)
{
    // A newer state makes the text of a failed write obsolete.
    changed_ = &state;
    text_.reset();
}

bool StateSaver::Flush()
{
    if (!Pending())
        return true;
    if (lastAttempt_ && Clock::now() - *lastAttempt_ < spacing_)
        return false;
    return FlushNow();
}

bool StateSaver::FlushNow()
{
    if (!Pending())
        return true;
    if (changed_) {
        text_ = StateText(*changed_);
        changed_ = nullptr;
    }
    // Failed attempts count as well, so Flush spaces out retries too.
    lastAttempt_ = Clock::now();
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
