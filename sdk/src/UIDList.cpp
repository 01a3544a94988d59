/*
 * Checks references against their database and keeps UID lists that tolerate bad indexes.
 */
#include <sdk/IDataBase.h>
#include <sdk/UIDList.h>
#include <sdk/UIDRef.h>

bool16 UIDRef::ExistsInDB() const
{
    return dataBase_ && uid_ != kInvalidUID && dataBase_->IsValidUID(uid_) ? kTrue : kFalse;
}

void UIDList::Insert(UID uid, int32 position)
{
    // In a list of three, -1 and 7 both append, as does 3.
    if (position < 0 || position > Length())
        uids_.push_back(uid);
    else
        uids_.insert(uids_.begin() + position, uid);
}

UID UIDList::At(int32 index) const { return index < 0 || index >= Length() ? kInvalidUID : uids_[std::size_t(index)]; }
