/*
 * Converts between UTF-8 and UTF-16 one code point at a time. Malformed input doesn't fail: it
 * becomes U+FFFD. The loops do the checking, so the Append helpers rely on getting a valid code
 * point.
 */
#include <player/Text.h>

namespace player {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf16(std::u16string& out, char32_t c)
{
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
        return;
    }
    // Leaves 20 bits, ten for each surrogate: U+1F600 gives 0xF600, hence D83D DE00.
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
}

void AppendUtf8(std::string& out, char32_t c)
{
    auto unit = [&out](char32_t bits) { out.push_back(static_cast<char>(static_cast<unsigned char>(bits))); };
    if (c < 0x80) {
        unit(c);
    } else if (c < 0x800) {
        unit(0xC0 | (c >> 6));
        unit(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        unit(0xE0 | (c >> 12));
        unit(0x80 | ((c >> 6) & 0x3F));
        unit(0x80 | (c & 0x3F));
    } else {
        unit(0xF0 | (c >> 18));
        unit(0x80 | ((c >> 12) & 0x3F));
        unit(0x80 | ((c >> 6) & 0x3F));
        unit(0x80 | (c & 0x3F));
    }
}

} // namespace

std::u16string Utf16FromUtf8(std::string_view text)
{
    std::u16string out;
    // Enough for any input, since no sequence yields more units than it has bytes.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t c = 0;
        char32_t least = 0;
        if (lead < 0x80) {
            length = 1, c = lead;
        } else if (lead >= 0xC2 && lead < 0xE0) {
            length = 2, c = lead & 0x1Fu, least = 0x80;
        } else if (lead >= 0xE0 && lead < 0xF0) {
            length = 3, c = lead & 0x0Fu, least = 0x800;
        } else if (lead >= 0xF0 && lead < 0xF5) {
            length = 4, c = lead & 0x07u, least = 0x10000;
        }
        // Counts the lead at once, so a bad one still moves the loop on. Reading stops before a
        // byte that doesn't continue the sequence, which is then decoded afresh: E2 82 41 gives
        // U+FFFD and "A".
        std::size_t read = 1;
        while (length > 1 && read < length && i + read < text.size() &&
               (static_cast<unsigned char>(text[i + read]) & 0xC0) == 0x80) {
            c = (c << 6) | (static_cast<unsigned char>(text[i + read]) & 0x3Fu);
            ++read;
        }
        // `least` rejects overlong forms: E0 80 80 decodes to 0, below 0x800.
        const bool wellFormed =
            length != 0 && read == length && c >= least && c <= 0x10FFFF && !(c >= 0xD800 && c < 0xE000);
        AppendUtf16(out, wellFormed ? c : kReplacement);
        i += read;
    }
    return out;
}

std::string Utf8FromUtf16(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // A full pair takes two units, hence the `++i`; a surrogate without its partner falls
        // through to the replacement.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00u);
        else if (c >= 0xD800 && c < 0xE000)
            c = kReplacement;
        AppendUtf8(out, c);
    }
    return out;
}

} // namespace player
