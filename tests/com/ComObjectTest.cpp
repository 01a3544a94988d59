// The one COM object base: which interfaces it answers, its reference count,
// the live count of its kind, and a release below zero stopping the process.

#include <com/ComObject.h>
#include <com/PlayerAutomation.h>

#include <gtest/gtest.h>

namespace {

// Checks the reference counting and interface answers that a COM object inherits from its base,
// using a minimal source whose methods are not implemented. Construction and destruction of that
// source move this shared counter, so the tests compare it with a value taken beforehand. The
// death test uses a class of its own, which releases once too often.
com::LiveCount gLive{0};

class Source final : public com::ComObject<IPlayerSource> {
public:
    // Handing the counter to the base is what makes instances show up in gLive.
    Source() : ComObject(&gLive) {}
    HRESULT get_Name(BSTR*) override { return E_NOTIMPL; }
    HRESULT get_Playlists(IPlayerPlaylists**) override { return E_NOTIMPL; }
};

TEST(ComObject, AnswersIUnknownAndItsInterfaceAndNothingElse)
{
    const auto source = com::MakeObject<Source>();
    ASSERT_TRUE(source);
    struct Case {
        const char* what;
        const IID& iid;
        HRESULT hr;
    };
    const Case cases[] = {
        {"IUnknown", IID_IUnknown, S_OK},
        {"its own interface", IID_IPlayerSource, S_OK},
        {"a player interface it lacks", IID_IPlayerTracks, E_NOINTERFACE},
        {"another interface", IID_IPlayerApp, E_NOINTERFACE},
        {"the class factory", IID_IClassFactory, E_NOINTERFACE},
    };
    for (const Case& c : cases) {
        void* answer = &gLive; // anything but null
        EXPECT_EQ(source->QueryInterface(c.iid, &answer), c.hr) << c.what;
        if (c.hr == S_OK) {
            // A null `answer` would pass as failure and the right pointer as success, so the exact
            // address is compared.
            EXPECT_EQ(answer, static_cast<IPlayerSource*>(source.get())) << c.what;
            // MakeObject's reference is the one left; skipping this release would leak the object
            // and raise the count for the next case.
            EXPECT_EQ(source->Release(), 1u) << c.what; // the reference the answer carried
        } else {
            EXPECT_EQ(answer, nullptr) << c.what;
        }
    }
    // With no place to put the answer, even a supported interface is refused.
    EXPECT_EQ(source->QueryInterface(IID_IPlayerSource, nullptr), E_POINTER);
}

TEST(ComObject, CountsReferencesAndItsKindsLiveObjects)
{
    const std::size_t before = gLive.load();
    {
        auto source = com::MakeObject<Source>();
        EXPECT_EQ(gLive.load(), before + 1);
        EXPECT_EQ(source->AddRef(), 2u);
        EXPECT_EQ(source->AddRef(), 3u);
        EXPECT_EQ(source->Release(), 2u);
        EXPECT_EQ(source->Release(), 1u);
        EXPECT_EQ(gLive.load(), before + 1);
    }
    EXPECT_EQ(gLive.load(), before);
}

/** Releases itself once more while its last release destroys it. */
class ReleasesItselfWhenDestroyed final : public com::ComObject<IPlayerSource> {
public:
    HRESULT get_Name(BSTR*) override { return E_NOTIMPL; }
    HRESULT get_Playlists(IPlayerPlaylists**) override { return E_NOTIMPL; }
    // The count is already zero when the destructor runs, so this release goes below it.
    ~ReleasesItselfWhenDestroyed() override { Release(); }
};

TEST(ComObjectDeathTest, AReleaseBelowZeroStopsTheProcessAndSaysWhichInterface)
{
    // This style runs the binary anew for the dying statement, which keeps threads of other tests
    // out of it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(com::MakeObject<ReleasesItselfWhenDestroyed>().reset(),
                 "an object of interface \\{5B0D5C1E-8C3A-4E7B-9F21-3A6C0B1D7E01\\} was released with no reference left");
}

} // namespace
