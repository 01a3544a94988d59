/*
 * Converts each way in one pass, appending to a new string. Both directions sort out malformed
 * input before calling the library's unchecked functions, which do no validation themselves.
 */
#include <utf/Codec.h>

#include <utf8.h>

#include <cstdint>
#include <iterator>

namespace utf {

namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(std::uint32_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
bool IsLowSurrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit < 0xE000; }

} // namespace

std::u16string ToUtf16(std::string_view utf8)
{
    std::u16string out;
    // UTF-16 never needs more units than UTF-8 has bytes, so this is enough.
    out.reserve(utf8.size());
    auto sink = std::back_inserter(out);
    auto at = utf8.begin();
    const auto end = utf8.end();
    while (at != end) {
        // The well-formed run up to the first byte that begins no character, then that byte.
        const auto bad = utf8::find_invalid(at, end);
        sink = utf8::unchecked::utf8to16(at, bad, sink);
        if (bad == end)
            break;
        *sink++ = char16_t(kReplacement);
        at = std::next(bad);
    }
    return out;
}

std::string ToUtf8(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size());
    auto sink = std::back_inserter(out);
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        std::uint32_t point = utf16[i];
        // D834 DD1E gives 0x10000 + (0x34 << 10) + 0x11E = 0x1D11E. The increment consumes the low
        // half, so the loop does not meet it again.
        if (IsHighSurrogate(point) && i + 1 < utf16.size() && IsLowSurrogate(utf16[i + 1]))
            point = 0x10000 + ((point - 0xD800) << 10) + (std::uint32_t(utf16[++i]) - 0xDC00);
        else if (IsHighSurrogate(point) || IsLowSurrogate(point))
            point = kReplacement;
        sink = utf8::unchecked::append(point, sink);
    }
    return out;
}

} // namespace utf
