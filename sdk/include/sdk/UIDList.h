#pragma once
// UIDs of objects of one database, in order: the objects a command changes.

#include <sdk/UIDRef.h>

#include <vector>

class UIDList {
public:
    UIDList() = default;
    /** An empty list on `dataBase`, which is not owned. */
    explicit UIDList(IDataBase* dataBase) : dataBase_(dataBase) {}

    /** Inserts `uid` before the entry at `position`; a position below 0 or past the end appends. */
    void Insert(UID uid, int32 position);
    void Append(UID uid) { uids_.push_back(uid); }

    bool16 IsEmpty() const { return uids_.empty() ? kTrue : kFalse; }
    int32 Length() const { return int32(uids_.size()); }
    /** The UID at `index`; kInvalidUID outside the list. */
    UID At(int32 index) const;
    /** The list's database with the UID at `index` (kInvalidUID outside the list). */
    UIDRef GetRef(int32 index) const { return UIDRef(dataBase_, At(index)); }
    IDataBase* GetDataBase() const { return dataBase_; }

    bool operator==(const UIDList&) const = default;

private:
    IDataBase* dataBase_ = nullptr;
    std::vector<UID> uids_;
};
