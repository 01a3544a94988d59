/*
 * Keeps one current message per source and passes a line on only when that source's fault begins,
 * changes or ends.
 */
#include "FaultLog.h"

namespace jukebox {

FaultLog::FaultLog(Say say, std::function<void()> changed) : say_(std::move(say)), changed_(std::move(changed)) {}

void FaultLog::Fault(const std::string& source, const std::string& message)
{
    const auto [place, added] = current_.try_emplace(source, message);
    if (!added && place->second == message)
        return;
    // Stored before the callbacks run, so a `changed_` that reads Current() sees the new message.
    place->second = message;
    say_(message);
    if (changed_)
        changed_();
}

void FaultLog::Cleared(const std::string& source, const std::string& message)
{
    if (current_.erase(source) == 0)
        return;
    say_(message);
    if (changed_)
        changed_();
}

} // namespace jukebox
