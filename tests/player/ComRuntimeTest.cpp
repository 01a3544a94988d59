// The COM runtime: GUID text, BSTR layout and counting, object creation
// through registered class objects.

#include "support/FaultyPlayer.h"

#include <com/BSTR.h>
#include <com/GUID.h>
#include <com/Remote.h>
#include <com/Runtime.h>

#include <gtest/gtest.h>

#include <cstring>

using com::BString;
using com::ComPtr;

namespace {

TEST(Guid, ParsesEitherCaseAndFormatsUpperCase)
{
    EXPECT_EQ(ParseGUID("{DC0C2640-1415-4644-875C-6F4D769839BA}"), CLSID_PlayerApp);
    EXPECT_EQ(ParseGUID("{dc0c2640-1415-4644-875c-6f4d769839ba}"), CLSID_PlayerApp);
    EXPECT_EQ(ParseGUID("{Dc0C2640-1415-4644-875c-6F4d769839bA}"), CLSID_PlayerApp);
    EXPECT_EQ(FormatGUID(CLSID_PlayerApp), "{DC0C2640-1415-4644-875C-6F4D769839BA}");
    EXPECT_EQ(FormatGUID(IID_IUnknown), "{00000000-0000-0000-C000-000000000046}");
    // Formatting and parsing must undo each other.
    EXPECT_EQ(ParseGUID(FormatGUID(IID_IPlayerTrack)), IID_IPlayerTrack);
    EXPECT_EQ(GUIDFromString("{5B0D5C1E-8C3A-4E7B-9F21-3A6C0B1D7E01}"), IID_IPlayerSource);
}

TEST(Guid, RefusesMalformedText)
{
    // The entries break the form in different ways: braces, length, stray characters, or hyphens
    // out of place while the length stays 38. "+C0C2640" and "0xC02640" are there because common
    // number parsers accept a sign or a 0x prefix. The last entry gives its length explicitly,
    // since a view made from the bare literal would end at the first NUL.
    const std::string_view malformed[] = {
        "",
        "DC0C2640-1415-4644-875C-6F4D769839BA",
        "{DC0C2640-1415-4644-875C-6F4D769839BA",
        "{DC0C2640-1415-4644-875C-6F4D769839BA}}",
        " {DC0C2640-1415-4644-875C-6F4D769839BA}",
        "(DC0C2640-1415-4644-875C-6F4D769839BA)",
        "{DC0C2640-1415-4644-875C-6F4D769839BG}",
        "{DC0C2640-1415-4644-875C-6F4D769839B }",
        "{DC0C264-01415-4644-875C-6F4D769839BA}",
        "{DC0C2640_1415_4644_875C_6F4D769839BA}",
        "{DC0C2640-1415-4644-875C6-F4D769839BA}",
        "{+C0C2640-1415-4644-875C-6F4D769839BA}",
        "{0xC02640-1415-4644-875C-6F4D769839BA}",
        std::string_view("{DC0C2640-1415-4644-875C-6F4D7698\0\0BA}", 38),
    };
    for (std::string_view text : malformed) {
        EXPECT_FALSE(ParseGUID(text)) << text;
        // GUIDFromString returns a plain GUID and so has no separate failure result; GUID_NULL
        // stands for one.
        EXPECT_EQ(GUIDFromString(text), GUID_NULL) << text;
    }
}

/** The byte length stored before the units. */
std::uint32_t PrefixOf(BSTR text)
{
    std::uint32_t bytes = 0;
    // A BSTR points at its first unit, with the four length bytes just before it. They are copied
    // out, not read through a cast integer pointer. `text` must not be null.
    std::memcpy(&bytes, reinterpret_cast<const char*>(text) - sizeof bytes, sizeof bytes);
    return bytes;
}

TEST(Bstr, KeepsLengthPrefixEmbeddedNulsAndTerminator)
{
    const BString abc(SysAllocString(u"abc"));
    // Three units of two bytes each; the terminator is not counted.
    EXPECT_EQ(PrefixOf(abc.get()), 6u);
    EXPECT_EQ(SysStringLen(abc.get()), 3u);
    EXPECT_EQ(abc.get()[3], u'\0');

    // Four units give 8 bytes. The second NUL belongs to the text, and the terminator follows it
    // at index 4.
    const BString withNul(SysAllocStringLen(u"a\0b\0", 4));
    EXPECT_EQ(PrefixOf(withNul.get()), 8u);
    EXPECT_EQ(withNul.view(), std::u16string_view(u"a\0b\0", 4));
    EXPECT_EQ(withNul.get()[4], u'\0');

    // Without a length the text ends at its first NUL, so only "a" is kept.
    const BString cut(SysAllocString(u"a\0b"));
    EXPECT_EQ(SysStringLen(cut.get()), 1u);

    const BString empty(SysAllocStringLen(u"", 0));
    // An empty string is a real allocation, distinct from the null BSTR.
    ASSERT_NE(empty.get(), nullptr);
    EXPECT_EQ(SysStringLen(empty.get()), 0u);
    EXPECT_EQ(empty.get()[0], u'\0');
}

TEST(Bstr, NullTextGivesZeroedUnits)
{
    const BString zeroed(SysAllocStringLen(nullptr, 5));
    ASSERT_EQ(SysStringLen(zeroed.get()), 5u);
    // Runs to 5 inclusive, to take in the terminator after the five units.
    for (UINT i = 0; i <= 5; ++i)
        EXPECT_EQ(zeroed.get()[i], u'\0') << i;
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(com::StringView(nullptr), u"");
    SysFreeString(nullptr);
}

TEST(Bstr, CountsLiveStrings)
{
    // The count covers the whole process, so the test compares differences and not absolute
    // numbers.
    const std::size_t before = com::LiveStringCount();
    BSTR raw = SysAllocString(u"x");
    EXPECT_EQ(com::LiveStringCount(), before + 1);
    {
        BString owned(std::u16string_view(u"y"));
        BString moved(std::move(owned));
        // `raw` and "y" make two. Moving hands the string over without allocating another.
        EXPECT_EQ(com::LiveStringCount(), before + 2);
        moved = BString(raw); // frees "y", adopts "x"
        EXPECT_EQ(com::LiveStringCount(), before + 1);
    }
    EXPECT_EQ(com::LiveStringCount(), before);
}

// A class of this test only.
constexpr CLSID kTestClass{0x0F1E2D3C, 0x4B5A, 0x6978, {0x87, 0x96, 0xA5, 0xB4, 0xC3, 0xD2, 0xE1, 0xF0}};

// Local servers stay out of these tests; the default activator comes back after each.
class ComRuntimeTest : public ::testing::Test {
protected:
    void SetUp() override { com::SetLocalServerActivator({}); }
    void TearDown() override { com::SetLocalServerActivator(com::ActivateLocalServer); }

    static HRESULT Create(IUnknown* outer, void** object)
    {
        return CoCreateInstance(kTestClass, outer, CLSCTX_LOCAL_SERVER, IID_IPlayerApp, object);
    }

    // Shared by the test and the factory, so a change made through a COM object can be seen
    // directly in the model.
    std::shared_ptr<player::PlayerModel> model =
        std::make_shared<player::PlayerModel>(player::test::StandardTestLibrary());
};

TEST_F(ComRuntimeTest, CreatesThroughARegisteredClassObjectUntilRevoked)
{
    const std::size_t objectsBefore = player::LiveObjectCount();
    DWORD cookie = 0;
    {
        // The test's own factory pointer ends with this block, which leaves the runtime holding
        // the class object. The object count after the revoke depends on that.
        const auto factory = player::CreatePlayerAppFactory(model);
        ASSERT_EQ(CoRegisterClassObject(kTestClass, factory.get(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie),
                  S_OK);
    }
    ComPtr<IPlayerApp> app;
    ASSERT_EQ(Create(nullptr, app.out_void()), S_OK);
    ASSERT_EQ(app->put_SoundVolume(7), S_OK);
    EXPECT_EQ(model->Volume(), 7);

    IUnknown* outer = app.get();
    // Starts as a non-null pointer, so that the null below proves the failed call cleared it.
    void* object = this;
    EXPECT_EQ(Create(outer, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(Create(nullptr, nullptr), E_POINTER);

    // Released before the objects are counted, as the app itself would otherwise still be among
    // them.
    app.reset();
    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
    EXPECT_EQ(player::LiveObjectCount(), objectsBefore); // the runtime let go of the factory
    EXPECT_EQ(Create(nullptr, app.out_void()), REGDB_E_CLASSNOTREG);
    // A cookie is good for one revoke.
    EXPECT_EQ(CoRevokeClassObject(cookie), E_INVALIDARG);
}

TEST_F(ComRuntimeTest, UnknownClassIsNotRegistered)
{
    void* object = this;
    EXPECT_EQ(Create(nullptr, &object), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
}

TEST_F(ComRuntimeTest, ActivatorServesClassesNotRegisteredHere)
{
    std::vector<CLSID> asked;
    com::SetLocalServerActivator([&asked](REFCLSID clsid, REFIID, void** object) {
        asked.push_back(clsid);
        *object = nullptr;
        return CO_E_SERVER_EXEC_FAILURE;
    });
    void* object = nullptr;
    EXPECT_EQ(Create(nullptr, &object), CO_E_SERVER_EXEC_FAILURE);

    // The temporary factory pointer ends with this statement; the registration is what keeps the
    // class available for the next call.
    const player::ClassObjectRegistration registration(kTestClass,
                                                       player::CreatePlayerAppFactory(model).get());
    ComPtr<IPlayerApp> app;
    EXPECT_EQ(Create(nullptr, app.out_void()), S_OK);
    // One entry for two creations: the second was served by the class object registered here,
    // without asking the activator.
    EXPECT_EQ(asked, std::vector<CLSID>{kTestClass});
}

} // namespace
