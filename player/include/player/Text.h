#pragma once
// Conversions between UTF-8 and the UTF-16 of the automation strings.

#include <string>
#include <string_view>

namespace player {

/** Ill-formed sequences become U+FFFD. */
std::u16string Utf16FromUtf8(std::string_view text);
/** Unpaired surrogates become U+FFFD. */
std::string Utf8FromUtf16(std::u16string_view text);

} // namespace player
