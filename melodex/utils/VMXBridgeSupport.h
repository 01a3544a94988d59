#pragma once
// What every bridge operation shares: the connection, the success test, the
// conversions of strings and booleans, and the error alert.

#include <com/BSTR.h>
#include <com/ComPtr.h>
#include <com/PlayerAutomation.h>
#include <sdk/PMString.h>

namespace VMXBridge {

/** Creates the player object; false (and nothing held) unless creation answers S_OK with an object. */
bool Connect(com::ComPtr<IPlayerApp>& player);

/** A call that yields an object succeeds only with S_OK and the object. */
template <class T>
bool Obtained(HRESULT hr, const com::ComPtr<T>& object)
{
    return hr == S_OK && object;
}

/**
 * Pauses while the player plays, plays in every other state. False (alert
 * `stateStep` shown, nothing told) when the state cannot be read.
 */
bool TogglePlayPause(IPlayerApp* player, int32 stateStep);

/** Shows the error alert "ERROR Line: " followed by `step`. */
void Alert(int32 step);

/** Exactly the units of `text`, never treated as a string key. */
PMString FromBSTR(BSTR text);
/** A new COM string holding exactly the units of `text`. */
com::BString ToBSTR(const PMString& text);

/** Only all bits set counts as true. */
inline bool FromVariantBool(VARIANT_BOOL value) { return value == VARIANT_TRUE; }
inline VARIANT_BOOL ToVariantBool(int32 value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

/** Reads a string property with `read`; the empty string when the read fails. */
template <class Read>
PMString ReadString(Read read)
{
    com::BString text;
    if (read(text.out()) != S_OK)
        return kNullString;
    return FromBSTR(text.get());
}

} // namespace VMXBridge
