#pragma once
// What each of our COM objects shares: QueryInterface for IUnknown and the
// object's own interface, a reference count, and a count of the live objects of
// its kind. An object deletes itself at its last Release; MakeObject is the one
// place that allocates one. Main thread only.

#include <com/ComPtr.h>
#include <com/PlayerAutomation.h>

#include <com/BSTR.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <limits>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

namespace player {

/** The interface ID of an interface type. */
template <class Interface>
struct InterfaceID;
template <>
struct InterfaceID<IClassFactory> {
    static constexpr const IID& value = IID_IClassFactory;
};
template <>
struct InterfaceID<IPlayerApp> {
    static constexpr const IID& value = IID_IPlayerApp;
};
template <>
struct InterfaceID<IPlayerSource> {
    static constexpr const IID& value = IID_IPlayerSource;
};
template <>
struct InterfaceID<IPlayerPlaylists> {
    static constexpr const IID& value = IID_IPlayerPlaylists;
};
template <>
struct InterfaceID<IPlayerPlaylist> {
    static constexpr const IID& value = IID_IPlayerPlaylist;
};
template <>
struct InterfaceID<IPlayerTracks> {
    static constexpr const IID& value = IID_IPlayerTracks;
};
template <>
struct InterfaceID<IPlayerTrack> {
    static constexpr const IID& value = IID_IPlayerTrack;
};

template <class Interface>
class ComObject : public Interface {
public:
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (iid != IID_IUnknown && iid != InterfaceID<Interface>::value) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override
    {
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    /** Starts with one reference, for the creator. */
    explicit ComObject(std::atomic<std::size_t>& live) : live_(live) { ++live_; }
    virtual ~ComObject() { --live_; }

private:
    ULONG references_ = 1;
    std::atomic<std::size_t>& live_;
};

/** A new object holding its first reference; null when memory runs out. */
template <class Object, class... Args>
com::ComPtr<Object> MakeObject(Args&&... args)
{
    return com::ComPtr<Object>(new (std::nothrow) Object(std::forward<Args>(args)...));
}

/** Gives the held reference to an out-parameter: S_OK, or E_OUTOFMEMORY when there is no object. */
template <class Interface, class Object>
HRESULT HandOut(com::ComPtr<Object> object, Interface** out)
{
    *out = object.detach();
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Out-parameters, as every player object answers them.

inline HRESULT ReturnString(std::u16string_view text, BSTR* out)
{
    if (!out)
        return E_POINTER;
    *out = SysAllocStringLen(text.data(), UINT(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

template <class Value, class Source>
HRESULT ReturnValue(Source value, Value* out)
{
    if (!out)
        return E_POINTER;
    *out = static_cast<Value>(value);
    return S_OK;
}

inline HRESULT ReturnBool(bool value, VARIANT_BOOL* out)
{
    return ReturnValue(value ? VARIANT_TRUE : VARIANT_FALSE, out);
}

inline LONG ToLong(std::size_t n) { return LONG(std::min<std::size_t>(n, std::numeric_limits<LONG>::max())); }

/** The 0-based index of 1-based `index` among `count`; nothing outside 1..count. */
inline std::optional<std::size_t> FromOneBased(LONG index, std::size_t count)
{
    if (index < 1 || std::size_t(index) > count)
        return std::nullopt;
    return std::size_t(index - 1);
}

} // namespace player
