#pragma once
// Conversions between UTF-8 (files, MPD, the terminal, the resources) and the
// UTF-16 of the SDK's strings and the automation's BSTRs. Neither fails: what
// is not well-formed becomes U+FFFD, and every well-formed sequence around it
// is kept as it is. Pure functions, any thread.

#include <string>
#include <string_view>

namespace utf {

/**
 * UTF-8 to UTF-16. Every byte that does not begin a well-formed sequence
 * becomes one U+FFFD, and decoding goes on with the byte after it: a stray
 * continuation byte, a byte that cannot be UTF-8 (C0, C1, F5 to FF), and each
 * byte of a sequence that is cut short, overlong, a surrogate or beyond
 * U+10FFFF. So E2 82 41 gives FFFD FFFD 0041, and a text cut in the middle of a
 * character ends in one U+FFFD per byte left of it.
 */
std::u16string ToUtf16(std::string_view utf8);

/** UTF-16 to UTF-8; each unpaired surrogate becomes U+FFFD (EF BF BD). */
std::string ToUtf8(std::u16string_view utf16);

} // namespace utf
