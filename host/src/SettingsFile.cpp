/*
 * Keeps a host's settings as named sections of one JSON file that several hosts may write. Load
 * reads and checks the file, and Section serves the copy in memory. Store puts in a new section,
 * reads the file again under a folder lock, merges and replaces it. The merge compares base_, the
 * state last read or written, with settings_, the state wanted here, so what other hosts changed
 * meanwhile survives. An unusable file is reported, and the host goes on without it.
 */
#include <pagehost/SettingsFile.h>

#include "DurableFile.h"
#include "FolderLock.h"

#include <set>

namespace pagehost {
namespace {

using nlohmann::json;

// 4 MiB, that is 4194304 bytes; the messages below print the number in bytes.
constexpr std::size_t kMaxSettingsSize = 4 << 20;

/** The settings in `bytes`; a fault when they are not a settings object of this format. */
std::string Parse(const std::vector<std::uint8_t>& bytes, json& settings)
{
    // Bounded, so that a deeply nested file is refused before the host keeps (and rewrites, indented) all of it.
    bool tooDeep = false;
    // The outermost object has depth 0, so exactly kMaxDepth nested levels pass and the next one
    // is refused. Returning false does not stop the parser; it makes it drop what it reads from
    // there on.
    const json::parser_callback_t bound = [&tooDeep](int depth, json::parse_event_t event, json&) {
        if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
            depth >= SettingsFile::kMaxDepth)
            tooDeep = true;
        return !tooDeep;
    };
    // The last argument turns exceptions off: malformed text gives a discarded value, which is
    // tested below.
    settings = json::parse(bytes.begin(), bytes.end(), bound, false);
    // Tested before the others, because the remains of a parse cut short here would otherwise be
    // blamed on the file's syntax or shape.
    if (tooDeep) {
        settings = json::object();
        return "nested deeper than " + std::to_string(SettingsFile::kMaxDepth) + " levels";
    }
    if (settings.is_discarded())
        return "not JSON";
    if (!settings.is_object())
        return "not a JSON object";
    const auto format = settings.find("format");
    // The format must match exactly, so older and newer ones are both refused, as is a number
    // written with a fraction such as 1.0.
    if (format == settings.end() || !format->is_number_integer() || *format != kSettingsFormat)
        return "not of settings format " + std::to_string(kSettingsFormat);
    return {};
}

/** The member `name` of the object `settings`; null when it has none. */
const json* Member(const json& settings, const std::string& name)
{
    const auto it = settings.find(name);
    return it == settings.end() ? nullptr : &*it;
}

/** Equal, absent counting as a value of its own. */
bool Same(const json* a, const json* b) { return a == b || (a && b && *a == *b); }

/** The entries of an array (none when absent or no array) by their keys, the first of each key. */
std::map<std::string, const json*> ByKey(const json* list, const SettingsFile::EntryKey& key)
{
    // Holds pointers into the list, which must outlive the map and stay unchanged. Entries for
    // which key gives nothing are left out.
    std::map<std::string, const json*> out;
    if (list && list->is_array())
        for (const json& entry : *list)
            if (std::optional<std::string> k = key(entry))
                out.emplace(std::move(*k), &entry);
    return out;
}

const json* Find(const std::map<std::string, const json*>& entries, const std::string& key)
{
    const auto it = entries.find(key);
    return it == entries.end() ? nullptr : it->second;
}

/**
 * The entries of `theirs` in their order, where this host changed an entry
 * (from `base` to `mine`) its own instead; then the entries this host added.
 */
json MergeEntries(const json* base, const json* mine, const json* theirs, const SettingsFile::EntryKey& key)
{
    // Say base has A=1, B=2, this host has A=3, C=4, and the file has A=1, B=5, D=6. A changed
    // here, so 3 is taken; B was removed here, so it goes despite the other host's edit; D is
    // unknown here and stays; C is added last. The result is A=3, D=6, C=4.
    const auto baseEntries = ByKey(base, key), myEntries = ByKey(mine, key);
    const auto changedHere = [&](const std::string& k) { return !Same(Find(baseEntries, k), Find(myEntries, k)); };
    json merged = json::array();
    std::set<std::string> placed;
    if (theirs && theirs->is_array())
        for (const json& entry : *theirs) {
            const std::optional<std::string> k = key(entry);
            // An entry without a key cannot be compared, so it stays as the file has it.
            if (!k || !changedHere(*k)) {
                merged.push_back(entry);
                continue;
            }
            // A null own means this host removed the entry, so nothing is added. The set keeps a
            // key that occurs twice in the file from placing this host's entry twice.
            if (const json* own = Find(myEntries, *k); own && placed.insert(*k).second)
                merged.push_back(*own);
        }
    // Adds what the first loop had no place for: entries new here, and entries edited here that
    // another host has deleted from the file meanwhile.
    if (mine && mine->is_array())
        for (const json& entry : *mine) {
            const std::optional<std::string> k = key(entry);
            if (k && changedHere(*k) && placed.insert(*k).second)
                merged.push_back(entry);
        }
    return merged;
}

} // namespace

void SettingsFile::Report(const std::string& line) const
{
    if (diagnostics_)
        diagnostics_(line);
}

// Must run before Store, which uses the path and validator kept here. Both copies start as an
// empty object, so a missing or unusable file leaves the host with its defaults.
void SettingsFile::Load(const std::string& path, const Validator& validate)
{
    path_ = path;
    validate_ = validate;
    settings_ = base_ = json::object();
    const FolderLock lock(path);
    // Without the lock, a temporary file could belong to a write another host is still making, so
    // the clean-up is skipped; reading goes on all the same.
    if (lock.Held())
        RemoveLeftoverTemporaries(path);
    else
        Report(lock.Problem() + "; reading the settings without it");
    std::vector<std::uint8_t> bytes;
    std::string error;
    switch (ReadWholeFile(path, kMaxSettingsSize, bytes, error)) {
    case ReadResult::kMissing:
        // No file yet is the normal first start and is not reported.
        return;
    case ReadResult::kTooLarge:
        error = "larger than " + std::to_string(kMaxSettingsSize) + " bytes";
        break;
    case ReadResult::kNotRegular:
        error += ", not a regular file";
        break;
    case ReadResult::kFailed:
        break;
    case ReadResult::kRead: {
        json settings;
        error = Parse(bytes, settings);
        if (error.empty() && validate)
            error = validate(settings);
        if (error.empty()) {
            // The two copies start out equal, so the first Store sees just its own section as
            // changed here.
            settings_ = base_ = std::move(settings);
            return;
        }
        break;
    }
    }
    std::string moveError;
    // Moving the file away keeps its contents for the user, as the next Store would otherwise
    // write over them.
    const std::string aside = MoveAside(path, moveError);
    Report("the settings file '" + path + "' is unusable (" + error + "); " +
           (aside.empty() ? "it could not be moved aside: " + moveError : "moved it to '" + aside + "'") +
           "; using the default settings");
}

// The reference leads into settings_ and should not be kept across a Load or Store. An absent
// section gives a shared null value, which callers can test with is_null().
const json& SettingsFile::Section(const std::string& name) const
{
    static const json kNone;
    const json* section = Member(settings_, name);
    return section ? *section : kNone;
}

// Called by Store while it holds its lock. An empty result means there is nothing to merge with,
// and Store then takes base_ as the file's contents.
std::optional<json> SettingsFile::ReadForMerge()
{
    std::vector<std::uint8_t> bytes;
    std::string error;
    switch (ReadWholeFile(path_, kMaxSettingsSize, bytes, error)) {
    case ReadResult::kMissing:
        return std::nullopt;
    case ReadResult::kTooLarge:
        error = "larger than " + std::to_string(kMaxSettingsSize) + " bytes";
        break;
    case ReadResult::kNotRegular:
        error += ", not a regular file";
        break;
    case ReadResult::kFailed:
        Report("cannot read the settings file '" + path_ + "' again before writing it (" + error +
               "); writing this host's settings");
        return std::nullopt;
    case ReadResult::kRead: {
        json settings;
        error = Parse(bytes, settings);
        if (error.empty() && validate_)
            error = validate_(settings);
        if (error.empty())
            return settings;
        break;
    }
    }
    std::string moveError;
    const std::string aside = MoveAside(path_, moveError);
    Report("the settings file '" + path_ + "' has become unusable (" + error + "); " +
           (aside.empty() ? "it could not be moved aside: " + moveError : "moved it to '" + aside + "'") +
           "; writing this host's settings");
    return std::nullopt;
}

// Starts from theirs, so sections this host never touched are kept. Names come from both base and
// mine, so that a section removed here is noticed too. A changed section with an entry key is
// merged entry by entry; any other is replaced or erased as a whole.
json SettingsFile::Merge(const json& base, const json& mine, const json& theirs) const
{
    json merged = theirs;
    std::set<std::string> names;
    for (const json* settings : {&base, &mine})
        for (const auto& [name, value] : settings->items())
            names.insert(name);
    for (const std::string& name : names) {
        const json *b = Member(base, name), *m = Member(mine, name);
        if (Same(b, m))
            continue;
        if (const auto key = entryKeys_.find(name); key != entryKeys_.end())
            merged[name] = MergeEntries(b, m, Member(theirs, name), key->second);
        else if (m)
            merged[name] = *m;
        else
            merged.erase(name);
    }
    // theirs may be an empty object when there was no file, and Parse would refuse a file without
    // this number.
    merged["format"] = kSettingsFormat;
    return merged;
}

// Returns false when the file could not be written. The new section then stays in settings_ while
// base_ is unchanged, so the next Store still sees it as a change and tries again.
bool SettingsFile::Store(const std::string& name, json section)
{
    settings_["format"] = kSettingsFormat;
    settings_[name] = std::move(section);
    // Held to the end of the function, covering the read, the merge and the replacement, so that
    // no other host that takes the lock can write in between.
    const FolderLock lock(path_);
    if (!lock.Held())
        Report(lock.Problem() + "; writing the settings without it");
    // Unchanged since this host read or wrote it, when it is missing or unusable now.
    const std::optional<json> now = ReadForMerge();
    json merged = Merge(base_, settings_, now ? *now : base_);
    const std::string text = merged.dump(2) + "\n";
    std::string error;
    if (!ReplaceFileDurably(path_, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, error)) {
        Report("cannot save the settings to '" + path_ + "': " + error);
        return false;
    }
    // Takes in the other hosts' changes as well, so Section may afterwards return new values for
    // sections this host did not store.
    settings_ = merged;
    base_ = std::move(merged);
    // Called after both copies are updated, so the callback sees the merged settings; the folder
    // lock is still held while it runs.
    if (stored_)
        stored_();
    return true;
}

} // namespace pagehost
