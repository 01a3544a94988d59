#pragma once
// Writes the kept state to its file when it changed, and only then: each
// change is made into text once, so that a write that failed (a full disk) is
// tried again on the next Flush as it was, without building it anew. Writes
// are atomic (StateStore.h). Main thread.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace jukebox {

class StateSaver {
public:
    /** `report` gets one line for each write that fails. */
    StateSaver(std::filesystem::path file, std::function<void(const std::string&)> report);

    /** `state` is what is to be kept from now on; the next Flush writes it. */
    void Changed(const nlohmann::json& state);
    /** Writes the state that changed, if any: true when nothing is left to write. */
    bool Flush();
    /** Whether a change waits to be written (the last write failed, or none was tried yet). */
    bool Pending() const { return text_.has_value(); }

private:
    std::filesystem::path file_;
    std::function<void(const std::string&)> report_;
    std::optional<std::string> text_;
};

} // namespace jukebox
