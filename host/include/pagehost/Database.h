#pragma once
// The session's database: the persistent objects under their UIDs, the marks
// of their implementations that changed, and the saved-data file that keeps
// the persistent implementations of the root object (the session workspace)
// between runs (docs/saved-data.md). Main thread only.

#include <pagehost/ObjectModel.h>
#include <pagehost/SavedDataFormat.h>
#include <sdk/InterfacePtr.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace pagehost {

class Database {
public:
    /** Gets one line per problem with the saved data. */
    using Diagnostics = std::function<void(const std::string&)>;

    Database(ObjectModel& objects, Diagnostics diagnostics);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    /** Makes `boss` persistent under the next UID (null: kInvalidUID); holds a reference to it until Clear. */
    UID Add(IPMUnknown* boss);
    /** Releases every object: their UIDs and marks are gone. The saved data stays as last read or written. */
    void Clear();

    bool IsValidUID(UID uid) const { return objects_.count(uid) != 0; }
    /** The object of `uid` as interface `iid`, with a reference for the caller; or null. */
    IPMUnknown* Instantiate(UID uid, PMIID iid) const;
    /** The UID of the boss that `object` belongs to; kInvalidUID when it is not persistent. */
    UID FindUID(const IPMUnknown* object) const;

    /** Marks (or unmarks) implementation `impl` of `object`'s boss; false when that boss is not persistent. */
    bool SetDirty(const IPMUnknown* object, ImplementationID impl, bool dirty);
    bool HasDirty() const { return !dirty_.empty(); }

    /**
     * Reads the file `path` into the persistent implementations of the object
     * `root`, each from its own record; later saves go to the same file. A
     * missing file leaves the defaults silently. A file that cannot be read as
     * saved data (or is no regular file, or is too large) leaves the defaults
     * and is moved aside, with one line reported. A record too short for its
     * implementation leaves that implementation at its defaults, with one line
     * reported. Reads under the data folder's lock (FolderLock), so that it
     * never takes the file of another host for damaged while that host saves.
     */
    void Load(UID root, const std::string& path);
    /**
     * Writes the marked implementations of the root and clears the marks.
     * Other hosts may share the file: under the data folder's lock the save
     * reads the file again and keeps every record found there for the
     * implementations not marked here (those another host saved meanwhile,
     * and those of implementations no plug-in has now), so that no host
     * undoes another's change. True when nothing was marked or the file was
     * written; false (reported, marks kept) when it could not be written.
     */
    bool Save();

    const std::string& Path() const { return path_; }

private:
    /** The root's implementations that have a read-write function. */
    std::vector<BossImplementation> PersistentImplementations() const;
    void Report(const std::string& line) const;
    /**
     * The records of the file as it is now, for a save to merge with; none
     * when it is missing. A file that is unusable now is moved aside and
     * reported; none as well.
     */
    std::optional<SavedRecords> ReadForMerge();

    ObjectModel& model_;
    Diagnostics diagnostics_;
    std::map<UID, InterfacePtr<IPMUnknown>> objects_;
    uint32 nextUID_ = 1;
    std::set<std::pair<UID, ImplementationID>> dirty_;
    UID root_;
    std::string path_;
    /** Every record as last read or written: the file's records, with this host's marked ones afresh. */
    SavedRecords records_;
};

} // namespace pagehost
