#pragma once
// The host's own settings (keyboard shortcuts, open panels): one JSON
// object in "settings.json" in the data folder, written atomically. Several
// hosts may share the file: each write merges with what the others wrote
// (docs/saved-data.md). Main thread only.

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace pagehost {

/** The settings file's format number, its "format" member. */
inline constexpr int kSettingsFormat = 1;

class SettingsFile {
public:
    using Diagnostics = std::function<void(const std::string&)>;
    /** Checks the sections the host knows; answers a fault, or empty when they are sound. */
    using Validator = std::function<std::string(const nlohmann::json& settings)>;
    /** The identity of one entry of an array section (what two hosts' entries are matched by); none for a stray. */
    using EntryKey = std::function<std::optional<std::string>(const nlohmann::json& entry)>;
    /** Told after each write, once the sections hold the merged settings. */
    using Listener = std::function<void()>;

    /** Members nested deeper than this make a file malformed. */
    static constexpr int kMaxDepth = 64;

    explicit SettingsFile(Diagnostics diagnostics) : diagnostics_(std::move(diagnostics)) {}

    /**
     * Merges the array section `name` entry by entry, each entry known by
     * `key`: a write keeps the entries that another host added, changed or
     * removed, except those this host changed itself. Sections without an
     * entry key merge as a whole. Call before Load.
     */
    void MergeEntriesOf(const std::string& name, EntryKey key) { entryKeys_[name] = std::move(key); }
    /**
     * Calls `stored` after each write: the sections may then hold changes of
     * other hosts, which whoever keeps a copy of a section takes up.
     */
    void OnStored(Listener stored) { stored_ = std::move(stored); }

    /**
     * Reads `path`. A missing file gives the defaults (no sections). A file
     * that is not a JSON object of this format, is nested deeper than
     * kMaxDepth, is no regular file, or that `validate` faults, is renamed
     * aside ("<path>.bad-<time>"), reported in one line, and the defaults are
     * used. `validate` also checks the file each write merges with.
     */
    void Load(const std::string& path, const Validator& validate);

    /** The section `name`; null when there is none. */
    const nlohmann::json& Section(const std::string& name) const;
    /**
     * Replaces the section `name` and writes the file. Under the data
     * folder's lock the write reads the file again and merges: every member
     * (or entry) this host changed since it last read or wrote the file is
     * this host's, every other is as the file holds it now. The sections
     * then hold the merged settings, other hosts' changes among them. False
     * (reported) when it cannot be written.
     */
    bool Store(const std::string& name, nlohmann::json section);

    const std::string& Path() const { return path_; }

private:
    /** The settings of the file as it is now; none when it is missing or unusable (which is reported). */
    std::optional<nlohmann::json> ReadForMerge();
    /** `mine` merged with `theirs` over `base`, the file as this host last read or wrote it. */
    nlohmann::json Merge(const nlohmann::json& base, const nlohmann::json& mine, const nlohmann::json& theirs) const;
    void Report(const std::string& line) const;

    Diagnostics diagnostics_;
    std::map<std::string, EntryKey> entryKeys_;
    Listener stored_;
    Validator validate_;
    std::string path_;
    /** The settings as this host has them. */
    nlohmann::json settings_ = nlohmann::json::object();
    /** The file's settings as this host last read or wrote them: what a merge tells this host's changes by. */
    nlohmann::json base_ = nlohmann::json::object();
};

} // namespace pagehost
