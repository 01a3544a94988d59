// The one UTF-8 / UTF-16 codec: well-formed text both ways, unchanged; each
// kind of malformed input, replaced and nothing around it lost.

#include <utf/Codec.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

// One text in both encodings. Each row is converted in both directions, so the two fields must be
// exact encodings of one another.
struct Both {
    const char* what;
    std::string utf8;
    std::u16string utf16;
};

TEST(Codec, WellFormedTextCrossesBothWaysUnchanged)
{
    using namespace std::string_literals;
    // The code point rows sit on both sides of each change of length: U+007F takes one byte and
    // U+0080 two, U+07FF two and U+0800 three, U+FFFF three and U+10000 four. The NUL row needs
    // the s suffix, since a plain literal would end at the NUL and leave just "a".
    const Both cases[] = {
        {"empty", "", u""},
        {"ASCII", "Velmar", u"Velmar"},
        {"embedded NUL", "a\0b"s, u"a\0b"s},
        {"two bytes", "Caf\xC3\xA9", u"Caf\u00E9"},
        {"three bytes", "\xE2\x82\xAC 5", u"\u20AC 5"},
        {"four bytes, a surrogate pair", "\xF0\x9D\x84\x9E clef", u"\U0001D11E clef"},
        {"U+007F", "\x7F", u"\u007F"},
        {"U+0080", "\xC2\x80", u"\u0080"},
        {"U+07FF", "\xDF\xBF", u"\u07FF"},
        {"U+0800", "\xE0\xA0\x80", u"\u0800"},
        {"U+D7FF, below the surrogates", "\xED\x9F\xBF", u"\uD7FF"},
        {"U+E000, above the surrogates", "\xEE\x80\x80", u"\uE000"},
        {"U+FFFD itself", "\xEF\xBF\xBD", u"\uFFFD"},
        {"U+FFFF", "\xEF\xBF\xBF", u"\uFFFF"},
        {"U+10000", "\xF0\x90\x80\x80", u"\U00010000"},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
    };
    for (const Both& c : cases) {
        EXPECT_EQ(utf::ToUtf16(c.utf8), c.utf16) << c.what;
        EXPECT_EQ(utf::ToUtf8(c.utf16), c.utf8) << c.what;
    }
}

// One conversion only, since a replaced input cannot be got back. Which field is the input depends
// on the test: utf8 in the first that uses it, utf16 in the second.
struct Malformed {
    const char* what;
    std::string utf8;
    std::u16string utf16;
};

TEST(Codec, EachByteThatBeginsNoCharacterBecomesOneReplacement)
{
    // The A in the first row is written \x41 because a plain A would be read as a further digit of
    // \x82. In C3 C3 A9 the first C3 is replaced alone and the second still pairs with A9 to give
    // U+00E9.
    const Malformed cases[] = {
        {"a three-byte sequence cut short before ASCII", "\xE2\x82\x41", u"\uFFFD\uFFFD\u0041"},
        {"a three-byte sequence cut short at the end", "\xE2\x82", u"\uFFFD\uFFFD"},
        {"a four-byte sequence cut short at the end", "ok\xF0\x9F\x8E", u"ok\uFFFD\uFFFD\uFFFD"},
        {"a lead byte before another character", "\xC3\xC3\xA9", u"\uFFFD\u00E9"},
        {"a stray continuation byte", "a\x80z", u"a\uFFFDz"},
        {"bytes that are never UTF-8", "\xC0\xC1\xF5\xFE\xFF", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"an overlong two-byte form", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"an overlong three-byte form", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        {"an overlong four-byte form", "\xF0\x80\x80\xAF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"an encoded high surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"an encoded low surrogate", "\xED\xBF\xBF", u"\uFFFD\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"well-formed text on both sides is kept", "\xE2\x82\xAC\xFF\xF0\x9D\x84\x9E", u"\u20AC\uFFFD\U0001D11E"},
    };
    for (const Malformed& c : cases)
        EXPECT_EQ(utf::ToUtf16(c.utf8), c.utf16) << c.what;
}

TEST(Codec, EachUnpairedSurrogateBecomesOneReplacement)
{
    using namespace std::string_literals;
    const Malformed cases[] = {
        {"a lone high surrogate", "x\xEF\xBF\xBDy", u"x\xD800y"s},
        {"a lone low surrogate", "x\xEF\xBF\xBDy", u"x\xDC00y"s},
        {"a high surrogate at the end", "x\xEF\xBF\xBD", u"x\xDBFF"s},
        {"a pair the wrong way round", "\xEF\xBF\xBD\xEF\xBF\xBD", u"\xDC00\xD800"s},
        {"two high surrogates, then a low one", "\xEF\xBF\xBD\xF0\x90\x80\x80", u"\xD800\xD800\xDC00"s},
        {"a surrogate before an embedded NUL", "\xEF\xBF\xBD"s + '\0', u"\xDFFF\0"s},
    };
    for (const Malformed& c : cases)
        EXPECT_EQ(utf::ToUtf8(c.utf16), c.utf8) << c.what;
}

} // namespace
