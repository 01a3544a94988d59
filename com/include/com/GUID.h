#pragma once
// GUIDs, and their braced text form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.

#include <com/Types.h>

#include <array>
#include <compare>
#include <optional>
#include <string>
#include <string_view>

struct GUID {
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::array<std::uint8_t, 8> Data4{};

    auto operator<=>(const GUID&) const = default;
};

using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using REFGUID = const GUID&;

/** Parses the braced form (hex digits in either case); nothing for anything else. */
std::optional<GUID> ParseGUID(std::string_view text);
/** The braced form with upper-case hex digits. */
std::string FormatGUID(REFGUID guid);

/** A GUID from its braced text, for constants; ill-formed text gives the null GUID. */
GUID GUIDFromString(std::string_view text);

inline constexpr GUID GUID_NULL{};
