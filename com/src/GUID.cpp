/*
 * Converts GUIDs to and from the braced, dashed text of 38 characters. ParseGUID checks length and
 * punctuation first, so the digit reads after it need no bounds checks of their own. It takes
 * either letter case, while FormatGUID writes upper case.
 */
#include <com/GUID.h>

#include <cstdio>

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/** Reads `digits` hex digits at `pos`; false when any is not a hex digit. */
bool ReadHex(std::string_view text, std::size_t pos, std::size_t digits, std::uint64_t& value)
{
    value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const int v = HexValue(text[pos + i]);
        if (v < 0)
            return false;
        // Each digit shifts the earlier ones up four bits: "1F" gives 1, then 1 * 16 + 15 = 31.
        value = (value << 4) | std::uint64_t(v);
    }
    return true;
}

} // namespace

std::optional<GUID> ParseGUID(std::string_view text)
{
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
    if (text.size() != 38 || text[0] != '{' || text[37] != '}' || text[9] != '-' || text[14] != '-' ||
        text[19] != '-' || text[24] != '-')
        return std::nullopt;
    GUID guid;
    std::uint64_t v = 0;
    if (!ReadHex(text, 1, 8, v))
        return std::nullopt;
    guid.Data1 = std::uint32_t(v);
    if (!ReadHex(text, 10, 4, v))
        return std::nullopt;
    guid.Data2 = std::uint16_t(v);
    if (!ReadHex(text, 15, 4, v))
        return std::nullopt;
    guid.Data3 = std::uint16_t(v);
    // The dash at 24 splits the eight bytes, so the offsets jump from 22 to 25 and otherwise go up
    // by two.
    static constexpr std::size_t kByteAt[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (std::size_t i = 0; i < 8; ++i) {
        if (!ReadHex(text, kByteAt[i], 2, v))
            return std::nullopt;
        guid.Data4[i] = std::uint8_t(v);
    }
    return guid;
}

std::string FormatGUID(REFGUID g)
{
    // The text takes 38 characters and its terminator one more.
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(g.Data1),
                  unsigned(g.Data2), unsigned(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                  g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

// Malformed text and the text of the null GUID give the same result here; ParseGUID tells them
// apart.
GUID GUIDFromString(std::string_view text) { return ParseGUID(text).value_or(GUID_NULL); }
