#pragma once
// Writes the kept state to its file when it changed, and only then: at most
// once every `spacing` however often it changes (the first change after a
// quiet spell at once), so that a client turning a volume knob does not make
// the server write its file for each step. The text is made once per write; a
// write that failed (a full disk) is tried again as it was. Writes are atomic
// (StateStore.h). Main thread.

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace jukebox {

class StateSaver {
public:
    /** `report` gets one line for each write that fails. */
    StateSaver(std::filesystem::path file, std::function<void(const std::string&)> report,
               std::chrono::milliseconds spacing = std::chrono::milliseconds(100));

    /**
     * `state` is what is to be kept from now on. It must stay valid until it
     * was written; it may change further meanwhile (the write takes it as it is then).
     */
    void Changed(const nlohmann::json& state);
    /** Writes what changed, unless the last attempt was less than `spacing` ago: true when nothing is left to write. */
    bool Flush();
    /** Writes what changed now, whenever the last attempt was (as the server leaves). */
    bool FlushNow();
    /** Whether a change waits to be written. */
    bool Pending() const { return changed_ != nullptr || text_.has_value(); }

private:
    using Clock = std::chrono::steady_clock;

    std::filesystem::path file_;
    std::function<void(const std::string&)> report_;
    std::chrono::milliseconds spacing_;
    /** The state that changed since the last write; null when it did not. */
    const nlohmann::json* changed_ = nullptr;
    /** The text of a write that failed, to try again. */
    std::optional<std::string> text_;
    std::optional<Clock::time_point> lastAttempt_;
};

} // namespace jukebox
