/*
 * Converts text in both directions in one pass over the bytes, copying whatever it does not
 * recognise. ToEngineText splits each valid four-byte sequence into a high and a low surrogate,
 * and FromEngineText reads surrogates back through SurrogateAt and joins them. Neither reports an
 * error: malformed bytes pass through, and only a lone surrogate is replaced.
 */
#include "EngineText.h"

#include <cstdint>

namespace pagehost::scripting {
namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

/** The code unit of the three-byte surrogate at `at`, or 0 when there is none. */
std::uint32_t SurrogateAt(std::string_view text, std::size_t at)
{
    if (at + 3 > text.size())
        return 0;
    const auto b0 = static_cast<unsigned char>(text[at]), b1 = static_cast<unsigned char>(text[at + 1]),
               b2 = static_cast<unsigned char>(text[at + 2]);
    // After 0xED, a second byte of 0x80 to 0x9F belongs to an ordinary character below U+D800.
    // From 0xA0 on, the result is 0xD800 to 0xDFFF, so 0 is free to mean none.
    if (b0 != 0xED || b1 < 0xA0 || b1 > 0xBF || !IsContinuation(b2))
        return 0;
    return 0xD000u | std::uint32_t(b1 & 0x3F) << 6 | std::uint32_t(b2 & 0x3F);
}

void AppendThreeBytes(std::string& out, std::uint32_t unit)
{
    out += static_cast<char>(0xE0 | (unit >> 12));
    out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (unit & 0x3F));
}

} // namespace

std::string ToEngineText(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        if (lead >= 0xF0 && lead <= 0xF4 && at + 4 <= utf8.size() &&
            IsContinuation(static_cast<unsigned char>(utf8[at + 1])) &&
            IsContinuation(static_cast<unsigned char>(utf8[at + 2])) &&
            IsContinuation(static_cast<unsigned char>(utf8[at + 3]))) {
            const std::uint32_t code = std::uint32_t(lead & 0x07) << 18 |
                                       std::uint32_t(static_cast<unsigned char>(utf8[at + 1]) & 0x3F) << 12 |
                                       std::uint32_t(static_cast<unsigned char>(utf8[at + 2]) & 0x3F) << 6 |
                                       std::uint32_t(static_cast<unsigned char>(utf8[at + 3]) & 0x3F);
            // An overlong form or a value above U+10FFFF falls through and is copied byte by byte;
            // below 0x10000 the subtraction would wrap.
            if (code >= 0x10000 && code <= 0x10FFFF) {
                // For F0 9F 98 80, `code` is 0x1F600 and the difference 0xF600, giving 0xD83D and
                // 0xDE00, written as ED A0 BD ED B8 80.
                AppendThreeBytes(out, 0xD800 | ((code - 0x10000) >> 10));
                AppendThreeBytes(out, 0xDC00 | ((code - 0x10000) & 0x3FF));
                at += 4;
                continue;
            }
        }
        out += utf8[at++];
    }
    return out;
}

std::string FromEngineText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::uint32_t unit = SurrogateAt(text, at);
        if (unit == 0) {
            out += text[at++];
            continue;
        }
        const std::uint32_t low = SurrogateAt(text, at + 3);
        if (unit < 0xDC00 && low >= 0xDC00) {
            const std::uint32_t code = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
            at += 6;
        } else {
            out += "\xEF\xBF\xBD";
            // Skips only this surrogate, so that a high one right after it can still pair with its
            // own low one.
            at += 3;
        }
    }
    return out;
}

} // namespace pagehost::scripting
