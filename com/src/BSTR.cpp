/*
 * Allocates, measures and frees length-prefixed UTF-16 strings. Callers hold a pointer to the
 * first unit, while the block starts four bytes earlier with the byte count, so measuring and
 * freeing both step back through PrefixOf. One atomic counter follows the strings still allocated.
 */
#include <com/BSTR.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

std::atomic<std::size_t> gLiveStrings{0};

// Layout of one allocation: [uint32 byte length][units...][NUL unit].
constexpr std::size_t kPrefix = sizeof(std::uint32_t);

std::uint32_t* PrefixOf(BSTR text) { return reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(text) - kPrefix); }

} // namespace

BSTR SysAllocStringLen(const OLECHAR* text, UINT length)
{
    // Keeps prefix, units and terminator together within 32 bits: the longest length accepted is
    // (4294967295 - 4) / 2 - 1 = 2147483644 units.
    if (length > (std::numeric_limits<std::uint32_t>::max() - kPrefix) / sizeof(OLECHAR) - 1)
        return nullptr;
    const std::size_t bytes = std::size_t(length) * sizeof(OLECHAR);
    auto* block = static_cast<char*>(std::calloc(1, kPrefix + bytes + sizeof(OLECHAR)));
    if (!block)
        return nullptr;
    const auto byteLength = std::uint32_t(bytes);
    std::memcpy(block, &byteLength, kPrefix);
    auto* units = reinterpret_cast<OLECHAR*>(block + kPrefix);
    // With null text the units stay zero from calloc, a buffer of that length for the caller to
    // fill.
    if (text && length)
        std::memcpy(units, text, bytes);
    ++gLiveStrings;
    return units;
}

BSTR SysAllocString(const OLECHAR* text)
{
    if (!text)
        return nullptr;
    UINT length = 0;
    while (text[length])
        ++length;
    return SysAllocStringLen(text, length);
}

UINT SysStringLen(BSTR text)
{
    if (!text)
        return 0;
    std::uint32_t bytes = 0;
    std::memcpy(&bytes, PrefixOf(text), kPrefix);
    return UINT(bytes / sizeof(OLECHAR));
}

void SysFreeString(BSTR text)
{
    if (!text)
        return;
    --gLiveStrings;
    std::free(PrefixOf(text));
}

namespace com {
std::size_t LiveStringCount() { return gLiveStrings.load(); }
} // namespace com
