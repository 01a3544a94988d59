#pragma once
// What each of the player's COM objects shares: com::ComObject, counted among
// the live objects of its kind, and the out-parameters as every player object
// answers them. Main thread only.

#include <com/ComObject.h>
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

/** The base of every player object: com::ComObject, counted among the objects of its kind. */
template <class Interface>
class ComObject : public com::ComObject<Interface> {
protected:
    explicit ComObject(std::atomic<std::size_t>& live) : com::ComObject<Interface>(&live) {}
};

using com::MakeObject;

using com::HandOut;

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
