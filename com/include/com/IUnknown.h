#pragma once
// The root COM interface and the class factory.

#include <com/GUID.h>
#include <com/InterfaceID.h>

/** {00000000-0000-0000-C000-000000000046} */
inline constexpr IID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
/** {00000001-0000-0000-C000-000000000046} */
inline constexpr IID IID_IClassFactory{0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IUnknown {
    /** On success *object holds the interface with a reference; on failure null. */
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    /** Drops a reference; the last one destroys the object. */
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

struct IClassFactory : IUnknown {
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;

protected:
    ~IClassFactory() = default;
};

template <>
struct com::InterfaceID<IUnknown> {
    static constexpr const IID& value = IID_IUnknown;
};
template <>
struct com::InterfaceID<IClassFactory> {
    static constexpr const IID& value = IID_IClassFactory;
};
