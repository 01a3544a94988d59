/*
 * Keeps objects under UIDs and saves the state of one of them, the root, to a file that several
 * hosts may share. Load names the root and the path and feeds the file's records to the root's
 * implementations; SetDirty marks what changed; Save writes the marked ones over what the file
 * holds by then. Load and Save take the folder's lock, report problems through the diagnostics and
 * go on where they can. Load must come before Save, which has no path until then.
 */
#include <pagehost/Database.h>
#include <pagehost/MemoryStream.h>

#include "DurableFile.h"
#include "FolderLock.h"
#include "HexId.h"

#include <algorithm>

namespace pagehost {

Database::Database(ObjectModel& objects, Diagnostics diagnostics)
    : model_(objects), diagnostics_(std::move(diagnostics))
{
}

Database::~Database() = default;

void Database::Report(const std::string& line) const
{
    if (diagnostics_)
        diagnostics_(line);
}

UID Database::Add(IPMUnknown* boss)
{
    if (!boss)
        return kInvalidUID;
    const UID uid{nextUID_++};
    objects_.emplace(uid, InterfacePtr<IPMUnknown>(boss, IID_IPMUNKNOWN));
    return uid;
}

void Database::Clear()
{
    dirty_.clear();
    // Released one by one: a destructor that asks the database finds the rest.
    while (!objects_.empty()) {
        // Taken out of the map before its release at the end of the pass, so that a look-up made
        // by its destructor does not meet the entry being destroyed.
        InterfacePtr<IPMUnknown> last = std::move(objects_.rbegin()->second);
        objects_.erase(std::prev(objects_.end()));
    }
}

IPMUnknown* Database::Instantiate(UID uid, PMIID iid) const
{
    auto it = objects_.find(uid);
    return it == objects_.end() ? nullptr : it->second->QueryInterface(iid);
}

UID Database::FindUID(const IPMUnknown* object) const
{
    // Compared by IPMUnknown, since the interfaces of one object may have different addresses;
    // asking for this one gives a pointer that stands for the whole object.
    const InterfacePtr<IPMUnknown> boss(object, IID_IPMUNKNOWN);
    if (!boss)
        return kInvalidUID;
    auto it = std::find_if(objects_.begin(), objects_.end(),
                           [&boss](const auto& entry) { return entry.second.get() == boss.get(); });
    return it == objects_.end() ? kInvalidUID : it->first;
}

// The mark is a pair of UID and implementation, so setting it twice changes nothing and clearing
// one that is not set has no effect. False means that the object is not in the database.
bool Database::SetDirty(const IPMUnknown* object, ImplementationID impl, bool dirty)
{
    const UID uid = FindUID(object);
    if (uid == kInvalidUID)
        return false;
    if (dirty)
        dirty_.emplace(uid, impl);
    else
        dirty_.erase({uid, impl});
    return true;
}

std::vector<BossImplementation> Database::PersistentImplementations() const
{
    auto it = objects_.find(root_);
    if (it == objects_.end())
        return {};
    std::vector<BossImplementation> out = model_.ImplementationsOf(it->second.get());
    std::erase_if(out, [](const BossImplementation& i) { return i.readWrite == nullptr; });
    return out;
}

namespace {

/** Why `path` could not be used as saved data, in the words of the host's diagnostics; empty when it can. */
std::string Unusable(ReadResult read, const std::string& error, const SavedDataContents& decoded)
{
    switch (read) {
    case ReadResult::kRead:
        return decoded.fault == SavedDataFault::kNone ? std::string() : Describe(decoded.fault);
    case ReadResult::kTooLarge:
        return Describe(SavedDataFault::kTooLarge);
    case ReadResult::kNotRegular:
        return error + ", not a regular file";
    case ReadResult::kMissing:
    case ReadResult::kFailed:
        break;
    }
    return {};
}

} // namespace

void Database::Load(UID root, const std::string& path)
{
    root_ = root;
    path_ = path;
    // Dropped first, so that the early returns below leave no records of an earlier path for Save
    // to merge.
    records_.clear();

    const FolderLock lock(path);
    if (lock.Held())
        RemoveLeftoverTemporaries(path);
    else
        Report(lock.Problem() + "; reading the saved data without it");
    std::vector<std::uint8_t> bytes;
    std::string error;
    const ReadResult read = ReadWholeFile(path, kSavedDataMaxSize, bytes, error);
    if (read == ReadResult::kMissing)
        return;
    if (read == ReadResult::kFailed) {
        Report("cannot read the saved data '" + path + "' (" + error + "); using the defaults");
        return;
    }
    SavedDataContents contents = read == ReadResult::kRead ? DecodeSavedData(bytes) : SavedDataContents{};
    // An unusable file is renamed where possible; otherwise the next Save would replace its only
    // copy.
    if (const std::string fault = Unusable(read, error, contents); !fault.empty()) {
        const std::string kept = MoveAside(path, error);
        Report("the saved data '" + path + "' is " + fault + "; using the defaults, " +
               (kept.empty() ? "and it cannot be kept (" + error + ")" : "the file is kept as '" + kept + "'"));
        return;
    }
    records_ = std::move(contents.records);

    for (const BossImplementation& impl : PersistentImplementations()) {
        auto record = records_.find(impl.impl);
        if (record == records_.end())
            continue;
        // The defaults, to go back to when the record falls short.
        MemoryStream defaults = MemoryStream::ForWriting();
        // The same readWrite function serves both ways; the stream's mode decides whether it
        // writes its state out or reads it in.
        impl.readWrite(impl.object, &defaults, impl.impl);
        MemoryStream in = MemoryStream::ForReading(record->second);
        impl.readWrite(impl.object, &in, impl.impl);
        // A short record may already have set some of the fields, so the whole state is put back
        // from the copy.
        if (in.Failed()) {
            MemoryStream back = MemoryStream::ForReading(defaults.Written());
            impl.readWrite(impl.object, &back, impl.impl);
            Report("the saved data of implementation " + HexId(impl.impl.Get()) + " in '" + path +
                   "' is shorter than the implementation reads; it keeps its defaults");
        }
    }
}

// Reads the file afresh for Save, under the lock if Save got it. nullopt stands for a file that is
// missing, unreadable or unusable; Save then starts from the records it remembers.
std::optional<SavedRecords> Database::ReadForMerge()
{
    std::vector<std::uint8_t> bytes;
    std::string error;
    const ReadResult read = ReadWholeFile(path_, kSavedDataMaxSize, bytes, error);
    if (read == ReadResult::kMissing)
        return std::nullopt;
    if (read == ReadResult::kFailed) {
        Report("cannot read the saved data '" + path_ + "' again before saving (" + error +
               "); saving what this host knows");
        return std::nullopt;
    }
    SavedDataContents contents = read == ReadResult::kRead ? DecodeSavedData(bytes) : SavedDataContents{};
    if (const std::string fault = Unusable(read, error, contents); !fault.empty()) {
        const std::string kept = MoveAside(path_, error);
        Report("the saved data '" + path_ + "' has become " + fault + "; saving what this host knows, " +
               (kept.empty() ? "and the file cannot be kept (" + error + ")" : "the file is kept as '" + kept + "'"));
        return std::nullopt;
    }
    return std::move(contents.records);
}

bool Database::Save()
{
    if (dirty_.empty())
        return true;
    if (path_.empty())
        return false;
    const FolderLock lock(path_);
    if (!lock.Held())
        Report(lock.Problem() + "; saving the session's data without it");
    // What the other hosts of this folder saved since: their records stand, unless this host changed the same.
    SavedRecords merged = records_;
    // Records are layered: those remembered, then the file's, then the dirty ones. With A=1, B=1
    // remembered, A=2, C=5 in the file and B dirty, the result is A=2, C=5 and B as it is now.
    if (std::optional<SavedRecords> now = ReadForMerge())
        for (auto& [impl, bytes] : *now)
            merged[impl] = std::move(bytes);
    for (const BossImplementation& impl : PersistentImplementations()) {
        if (!dirty_.count({root_, impl.impl}))
            continue;
        MemoryStream out = MemoryStream::ForWriting();
        impl.readWrite(impl.object, &out, impl.impl);
        merged[impl.impl] = out.Written();
    }
    std::string error;
    if (!ReplaceFileDurably(path_, EncodeSavedData(merged), error)) {
        Report("cannot save the session's data to '" + path_ + "': " + error);
        return false;
    }
    // Updated after the write has succeeded, so that a failed Save keeps its marks and can be
    // tried again.
    records_ = std::move(merged);
    dirty_.clear();
    return true;
}

} // namespace pagehost
