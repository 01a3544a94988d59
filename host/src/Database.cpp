#include <pagehost/Database.h>
#include <pagehost/MemoryStream.h>

#include "DurableFile.h"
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
    const InterfacePtr<IPMUnknown> boss(object, IID_IPMUNKNOWN);
    if (!boss)
        return kInvalidUID;
    auto it = std::find_if(objects_.begin(), objects_.end(),
                           [&boss](const auto& entry) { return entry.second.get() == boss.get(); });
    return it == objects_.end() ? kInvalidUID : it->first;
}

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

void Database::Load(UID root, const std::string& path)
{
    root_ = root;
    path_ = path;
    records_.clear();

    std::vector<std::uint8_t> bytes;
    std::string error;
    SavedDataFault fault = SavedDataFault::kNone;
    switch (ReadWholeFile(path, kSavedDataMaxSize, bytes, error)) {
    case ReadResult::kMissing:
        return;
    case ReadResult::kFailed:
        Report("cannot read the saved data '" + path + "' (" + error + "); using the defaults");
        return;
    case ReadResult::kTooLarge:
        fault = SavedDataFault::kCorrupt;
        break;
    case ReadResult::kRead: {
        SavedDataContents contents = DecodeSavedData(bytes);
        fault = contents.fault;
        records_ = std::move(contents.records);
        break;
    }
    }
    if (fault != SavedDataFault::kNone) {
        const std::string kept = MoveAside(path, error);
        Report("the saved data '" + path + "' is " + Describe(fault) + "; using the defaults, " +
               (kept.empty() ? "and it cannot be kept (" + error + ")" : "the file is kept as '" + kept + "'"));
        return;
    }

    for (const BossImplementation& impl : PersistentImplementations()) {
        auto record = records_.find(impl.impl);
        if (record == records_.end())
            continue;
        // The defaults, to go back to when the record falls short.
        MemoryStream defaults = MemoryStream::ForWriting();
        impl.readWrite(impl.object, &defaults, impl.impl);
        MemoryStream in = MemoryStream::ForReading(record->second);
        impl.readWrite(impl.object, &in, impl.impl);
        if (in.Failed()) {
            MemoryStream back = MemoryStream::ForReading(defaults.Written());
            impl.readWrite(impl.object, &back, impl.impl);
            Report("the saved data of implementation " + HexId(impl.impl.Get()) + " in '" + path +
                   "' is shorter than the implementation reads; it keeps its defaults");
        }
    }
}

bool Database::Save()
{
    if (dirty_.empty())
        return true;
    if (path_.empty())
        return false;
    for (const BossImplementation& impl : PersistentImplementations()) {
        if (!dirty_.count({root_, impl.impl}))
            continue;
        MemoryStream out = MemoryStream::ForWriting();
        impl.readWrite(impl.object, &out, impl.impl);
        records_[impl.impl] = out.Written();
    }
    std::string error;
    if (!ReplaceFileDurably(path_, EncodeSavedData(records_), error)) {
        Report("cannot save the session's data to '" + path_ + "': " + error);
        return false;
    }
    dirty_.clear();
    return true;
}

} // namespace pagehost
