#pragma once
// A persistent object named by its database and its UID there.

#include <sdk/IDs.h>

class IDataBase;

/** The database is not owned: it stays valid while the host runs. */
class UIDRef {
public:
    UIDRef() = default;
    UIDRef(IDataBase* dataBase, UID uid) : dataBase_(dataBase), uid_(uid) {}

    IDataBase* GetDataBase() const { return dataBase_; }
    UID GetUID() const { return uid_; }
    /** True when the database is present, the UID is not kInvalidUID and the database knows the UID. */
    bool16 ExistsInDB() const;

    bool operator==(const UIDRef&) const = default;

private:
    IDataBase* dataBase_ = nullptr;
    UID uid_ = kInvalidUID;
};
