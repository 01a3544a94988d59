/*
 * Checks how PMString converts between UTF-8 and UTF-16, counts its units, compares and
 * translates. Most tests need only the string itself. Translation also depends on the process-wide
 * host runtime, so that test installs a fake one and takes it away again before it ends.
 */
#include <sdk/HostRuntime.h>
#include <sdk/PMString.h>

#include <gtest/gtest.h>

#include <climits>

namespace {

// Knows a single key, so one object serves both the found and the unknown case. The other two
// overrides only make the class concrete.
struct FakeTranslator : IHostRuntime {
    bool TranslateKey(const std::u16string& key, std::u16string& text) const override
    {
        if (key != u"0xA8230kGreetingKey")
            return false;
        text = u"Hello";
        return true;
    }
    IPMUnknown* CreateObject(ClassID, PMIID) override { return nullptr; }
    int16 ShowAlert(const AlertRequest&) override { return 1; }
};

TEST(PMString, Utf8RoundTripKeepsEveryUnit)
{
    struct Case {
        const char* utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"Velmar", u"Velmar"},
        {"Caf\xC3\xA9 M\xC3\xB6tley", u"Caf\u00E9 M\u00F6tley"},
        {"\xF0\x9F\x8E\xB5 notes", u"\U0001F3B5 notes"}, // outside the Basic Multilingual Plane
        {"", u""},
    };
    for (const Case& c : cases) {
        const PMString s(c.utf8);
        EXPECT_EQ(s.Units(), c.utf16) << c.utf8;
        EXPECT_EQ(s.GetUTF8String(), c.utf8);
    }
    // CharCount counts UTF-16 units, so one character outside the basic plane, stored as a
    // surrogate pair, counts as 2.
    EXPECT_EQ(PMString("\xF0\x9F\x8E\xB5").CharCount(), 2);
}

TEST(PMString, MalformedTextBecomesReplacementCharacters)
{
    // The literal is split because a hexadecimal escape would otherwise take the b as another
    // digit. Each byte that cannot be decoded gives its own replacement character, so the two-byte
    // cases below give two.
    EXPECT_EQ(PMString("a\xFF" "b").Units(), u"a\uFFFDb");
    EXPECT_EQ(PMString("\xE2\x82").Units(), u"\uFFFD\uFFFD"); // truncated sequence
    EXPECT_EQ(PMString("\xC0\xAF").Units(), u"\uFFFD\uFFFD"); // overlong form
    EXPECT_EQ(Utf16ToUtf8(u"x\xD800y"), "x\xEF\xBF\xBDy");     // lone surrogate
}

TEST(PMString, BuiltFromUnitsKeepsLengthAndEmbeddedNul)
{
    const char16_t units[] = {u'a', u'\0', u'b', u'c'};
    // A length of 3 takes a, NUL and b but leaves c out. The text must not end at the NUL.
    const PMString s(units, 3, PMString::kNoTranslate);
    EXPECT_EQ(s.CharCount(), 3);
    EXPECT_EQ(s.Units(), std::u16string(u"a\0b", 3));
    // The source has c at this index, so a NUL here shows that the string adds its own terminator.
    EXPECT_EQ(s.GrabWString()[3], u'\0');
}

TEST(PMString, AppendNumberWritesDecimal)
{
    PMString s("ERROR Line: ");
    s.AppendNumber(890);
    EXPECT_EQ(s.GetUTF8String(), "ERROR Line: 890");
    PMString low;
    // INT_MIN has no positive counterpart in int, so code that negates first would overflow.
    low.AppendNumber(INT_MIN);
    EXPECT_EQ(low.GetUTF8String(), "-2147483648");
}

TEST(PMString, EqualityComparesTextOnly)
{
    EXPECT_EQ(PMString("Jazz"), PMString("Jazz", PMString::kNoTranslate));
    EXPECT_NE(PMString("Jazz"), PMString("jazz"));
    EXPECT_EQ(PMString(""), kNullString);
}

TEST(PMString, TranslateUsesTheHostOnlyForTranslatableKeys)
{
    FakeTranslator translator;
    // The runtime keeps a pointer to this local object, so it has to be uninstalled before the
    // test returns.
    HostRuntime::Install(&translator);

    PMString key("0xA8230kGreetingKey");
    key.Translate();
    EXPECT_EQ(key.GetUTF8String(), "Hello");
    EXPECT_TRUE(key.HasTranslated());
    key.Translate(); // already translated: stays
    EXPECT_EQ(key.GetUTF8String(), "Hello");

    PMString verbatim("0xA8230kGreetingKey", PMString::kNoTranslate);
    verbatim.Translate();
    EXPECT_EQ(verbatim.GetUTF8String(), "0xA8230kGreetingKey");

    PMString unknown("0xA8230kMissingKey");
    unknown.Translate();
    EXPECT_EQ(unknown.GetUTF8String(), "0xA8230kMissingKey");
    // A failed lookup keeps the key as text and does not mark it as translated.
    EXPECT_FALSE(unknown.HasTranslated());

    HostRuntime::Install(nullptr);
    PMString noHost("0xA8230kGreetingKey");
    noHost.Translate();
    EXPECT_EQ(noHost.GetUTF8String(), "0xA8230kGreetingKey");
}

} // namespace
