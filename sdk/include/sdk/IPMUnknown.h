#pragma once
// The root of every host interface: interface lookup and the boss's reference count.

#include <sdk/IDs.h>

/** Answered by every boss with the boss object itself. */
inline constexpr PMIID IID_IPMUNKNOWN{0x132};

class IPMUnknown {
public:
    enum : uint32 { kDefaultIID = 0x132 };

    /** Finds the boss's interface `iid`; the result carries a reference, or is null. */
    virtual IPMUnknown* QueryInterface(PMIID iid) const = 0;
    /** Adds a reference to the owning boss. */
    virtual void AddRef() const = 0;
    /** Drops a reference to the owning boss; the last one destroys it. */
    virtual void Release() const = 0;

protected:
    // Objects die through Release, never through delete.
    ~IPMUnknown() = default;
};
