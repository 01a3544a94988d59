#pragma once
// IDs in messages and dumps: "0x" and upper-case hexadecimal digits.

#include <cstdint>
#include <cstdio>
#include <string>

namespace pagehost {

inline std::string HexId(std::uint32_t value)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", static_cast<unsigned>(value));
    return buf;
}

} // namespace pagehost
