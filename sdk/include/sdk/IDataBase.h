#pragma once
// A database of persistent objects, each under a UID of its own.

#include <sdk/IPMUnknown.h>

class IDataBase : public IPMUnknown {
public:
    enum : uint32 { kDefaultIID = 0x105 };

    /** True when `uid` names an object of this database. */
    virtual bool16 IsValidUID(UID uid) const = 0;
    /** The object of `uid` as its interface `iid`, with a reference for the caller; or null. */
    virtual IPMUnknown* Instantiate(UID uid, PMIID iid) const = 0;

protected:
    ~IDataBase() = default;
};
