#pragma once
// A script object: what a script calls an event on (the application, a
// document, ...). Lives on a host boss.

#include <sdk/HostIDs.h>
#include <sdk/IPMUnknown.h>
#include <sdk/K2Vector.h>

class IScript : public IPMUnknown {
public:
    enum : uint32 { kDefaultIID = 0x7700 };

    /** The script element that declares what kind of object this is. */
    virtual ScriptElementID GetObjectType() const = 0;

protected:
    ~IScript() = default;
};

/** Script objects an event is called on, in the order the script named them; borrowed from the host. */
using ScriptList = K2Vector<IScript*>;
