#pragma once
// The host's own settings (keyboard shortcuts, open panels): one JSON
// object in "settings.json" in the data folder, written atomically. Main thread only.

#include <nlohmann/json.hpp>

#include <functional>
#include <string>

namespace pagehost {

/** The settings file's format number, its "format" member. */
inline constexpr int kSettingsFormat = 1;

class SettingsFile {
public:
    using Diagnostics = std::function<void(const std::string&)>;
    /** Checks the sections the host knows; answers a fault, or empty when they are sound. */
    using Validator = std::function<std::string(const nlohmann::json& settings)>;

    explicit SettingsFile(Diagnostics diagnostics) : diagnostics_(std::move(diagnostics)) {}

    /**
     * Reads `path`. A missing file gives the defaults (no sections). A file
     * that is not a JSON object of this format, or that `validate` faults, is
     * renamed aside ("<path>.bad-<time>"), reported in one line, and the
     * defaults are used.
     */
    void Load(const std::string& path, const Validator& validate);

    /** The section `name`; null when there is none. */
    const nlohmann::json& Section(const std::string& name) const;
    /** Replaces the section `name` and writes the file; false (reported) when it cannot be written. */
    bool Store(const std::string& name, nlohmann::json section);

    const std::string& Path() const { return path_; }

private:
    Diagnostics diagnostics_;
    std::string path_;
    nlohmann::json settings_ = nlohmann::json::object();
};

} // namespace pagehost
