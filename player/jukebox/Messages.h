#pragma once
// Where jukebox's messages go: standard error, as "jukebox: MESSAGE" (a
// terminal, for a jukebox started by hand), and for a server started on
// demand also its log, since its standard error then carries only its start-up
// to the activator and is /dev/null once it listens. Used on one thread.

#include "LogFile.h"

#include <optional>
#include <string>

namespace jukebox {

class Messages {
public:
    /** Standard error only. */
    Messages() = default;
    /** Standard error and `log`. */
    explicit Messages(LogFile log) : log_(std::move(log)) {}

    void Say(const std::string& message);

    /** The log, when there is one. */
    const LogFile* Log() const { return log_ ? &*log_ : nullptr; }

private:
    std::optional<LogFile> log_;
};

} // namespace jukebox
