// The fault layer: planned failures and missing objects, naming by identity,
// the call log, and the fixture's registration and leak check.

#include "support/FaultyPlayer.h"

#include <com/BSTR.h>
#include <com/Runtime.h>

#include <gtest/gtest.h>

#include <functional>

using com::BString;
using com::ComPtr;
using player::Status;
using player::test::FaultyPlayer;

namespace {

class FaultPlanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(app);
        ASSERT_EQ(app->get_LibrarySource(source.out()), S_OK);
        ASSERT_EQ(source->get_Playlists(playlists.out()), S_OK);
        // The calls made above are logged as well. Clearing them lets a test compare the log with
        // its own calls alone.
        fake.Plan().ClearCalls();
    }

    ComPtr<IPlayerPlaylist> Playlist(LONG index)
    {
        ComPtr<IPlayerPlaylist> playlist;
        // Indexes count from 1, so 0 is refused. EXPECT is used because gtest's ASSERT macros need
        // a function that returns void. The lookup itself goes into the call log.
        EXPECT_EQ(playlists->get_Item(index, playlist.out()), S_OK);
        return playlist;
    }
    ComPtr<IPlayerTracks> Tracks(LONG playlist)
    {
        ComPtr<IPlayerTracks> tracks;
        EXPECT_EQ(Playlist(playlist)->get_Tracks(tracks.out()), S_OK);
        return tracks;
    }

    // Declared first because `app` is created from it. Members are destroyed in reverse order, so
    // the COM pointers below are released before the fake player goes.
    FaultyPlayer fake; // Library, Focus, Late Night, Empty
    ComPtr<IPlayerApp> app = fake.CreateApp();
    ComPtr<IPlayerSource> source;
    ComPtr<IPlayerPlaylists> playlists;
};

TEST_F(FaultPlanTest, FailingCallAnswersThePlannedResultWithoutReachingThePlayer)
{
    fake.Plan().Fail("app", "put_SoundVolume", E_ACCESSDENIED);
    fake.Plan().Fail("playlist[2]", "PlayFirstTrack", RPC_E_DISCONNECTED);
    EXPECT_EQ(app->put_SoundVolume(30), E_ACCESSDENIED);
    EXPECT_EQ(Playlist(2)->PlayFirstTrack(), RPC_E_DISCONNECTED);
    // Still at 100 and with no current playlist: the planned answers came back without either call
    // touching the model.
    EXPECT_EQ(fake.Model().Volume(), 100);
    EXPECT_FALSE(fake.Model().CurrentPlaylist());

    // Starts with a text, so that the null after the failure shows no old string is left in place.
    BString name(std::u16string_view(u"stale"));
    fake.Plan().Fail("source", "get_Name", E_FAIL);
    EXPECT_EQ(source->get_Name(name.out()), E_FAIL);
    EXPECT_EQ(name.get(), nullptr);

    // The app pointer obtained earlier is used again, so lifting a plan takes effect on objects
    // that already exist.
    fake.Plan().Heal("app", "put_SoundVolume");
    EXPECT_EQ(app->put_SoundVolume(30), S_OK);
    EXPECT_EQ(fake.Model().Volume(), 30);
}

TEST_F(FaultPlanTest, NoObjectAnswersOkWithNull)
{
    // Something has to be playing, or the null track below could simply mean that there is no
    // current one.
    ASSERT_EQ(Playlist(2)->PlayFirstTrack(), S_OK);
    fake.Plan().NoObject("app", "get_CurrentTrack");
    fake.Plan().NoObject("playlists", "get_Item");
    fake.Plan().NoObject("playlist[2]", "get_Name");

    ComPtr<IPlayerTrack> track;
    ComPtr<IPlayerPlaylist> playlist;
    EXPECT_EQ(app->get_CurrentTrack(track.out()), S_OK);
    EXPECT_EQ(playlists->get_Item(1, playlist.out()), S_OK);
    EXPECT_FALSE(track);
    EXPECT_FALSE(playlist);

    // get_Item is planned to give null, so playlist[2] is reached as the current playlist instead.
    // The plan for its name applies there too.
    ComPtr<IPlayerPlaylist> current;
    ASSERT_EQ(app->get_CurrentPlaylist(current.out()), S_OK);
    BString name;
    EXPECT_EQ(current->get_Name(name.out()), S_OK);
    EXPECT_EQ(name.get(), nullptr);
}

TEST_F(FaultPlanTest, ObjectsAreNamedByIdentityHoweverReached)
{
    // The model counts from 0 and the plan from 1, so PlayTrack(2, 2) is playlist[3] and
    // track[3][3].
    ASSERT_EQ(fake.Model().PlayTrack(2, 2), Status::Ok); // Late Night, its third track
    fake.Plan().Fail("playlist[3]", "get_Name", E_FAIL);
    fake.Plan().Fail("tracks[3]", "get_Count", E_FAIL);
    fake.Plan().Fail("track[3][3]", "get_Size", E_FAIL);

    // Each path is a function, so the object is fetched inside the loop, after the plans are set
    // and the track is playing.
    const std::pair<const char*, std::function<ComPtr<IPlayerPlaylist>()>> playlistPaths[] = {
        {"by index", [&] { return Playlist(3); }},
        {"by name",
         [&] {
             ComPtr<IPlayerPlaylist> p;
             // The temporary BString lives until the end of the full expression, so its pointer
             // stays valid throughout the call.
             EXPECT_EQ(playlists->get_ItemByName(BString(std::u16string_view(u"Late Night")).get(), p.out()), S_OK);
             return p;
         }},
        {"as current",
         [&] {
             ComPtr<IPlayerPlaylist> p;
             EXPECT_EQ(app->get_CurrentPlaylist(p.out()), S_OK);
             return p;
         }},
    };
    for (const auto& [how, reach] : playlistPaths) {
        const auto playlist = reach();
        ASSERT_TRUE(playlist) << how;
        BString name;
        EXPECT_EQ(playlist->get_Name(name.out()), E_FAIL) << how;
        ComPtr<IPlayerTracks> tracks;
        ASSERT_EQ(playlist->get_Tracks(tracks.out()), S_OK);
        LONG count = 0;
        // The track list takes its number from its playlist: however playlist 3 was reached, its
        // list is tracks[3].
        EXPECT_EQ(tracks->get_Count(&count), E_FAIL) << how;
    }

    const std::pair<const char*, std::function<ComPtr<IPlayerTrack>()>> trackPaths[] = {
        {"by index",
         [&] {
             ComPtr<IPlayerTrack> t;
             EXPECT_EQ(Tracks(3)->get_Item(3, t.out()), S_OK);
             return t;
         }},
        {"by name",
         [&] {
             ComPtr<IPlayerTrack> t;
             EXPECT_EQ(Tracks(3)->get_ItemByName(BString(std::u16string_view(u"\U0001D11E Overture")).get(), t.out()), S_OK);
             return t;
         }},
        {"as current",
         [&] {
             ComPtr<IPlayerTrack> t;
             EXPECT_EQ(app->get_CurrentTrack(t.out()), S_OK);
             return t;
         }},
    };
    for (const auto& [how, reach] : trackPaths) {
        const auto track = reach();
        ASSERT_TRUE(track) << how;
        // Starts at 1, so that the 0 below proves the failing call cleared the value.
        LONG size = 1;
        EXPECT_EQ(track->get_Size(&size), E_FAIL) << how;
        EXPECT_EQ(size, 0) << how;
    }

    // The same track in another playlist, and the other playlists, are healthy.
    ComPtr<IPlayerTrack> elsewhere;
    // The third track of "Late Night" is the fifth of the library, where its name is track[1][5].
    // The plan for track[3][3] therefore leaves it alone.
    ASSERT_EQ(Tracks(1)->get_Item(5, elsewhere.out()), S_OK);
    LONG size = 1;
    EXPECT_EQ(elsewhere->get_Size(&size), S_OK);
    BString name;
    EXPECT_EQ(Playlist(2)->get_Name(name.out()), S_OK);
    EXPECT_EQ(name.view(), u"Focus");
}

TEST_F(FaultPlanTest, AnyObjectPlanAppliesEverywhere)
{
    // The star stands for whichever object is called, here both the playlist collection and a
    // track list.
    fake.Plan().Fail("*", "get_Count", RPC_E_TIMEOUT);
    LONG count = 7;
    EXPECT_EQ(playlists->get_Count(&count), RPC_E_TIMEOUT);
    EXPECT_EQ(Tracks(2)->get_Count(&count), RPC_E_TIMEOUT);
    EXPECT_EQ(count, 0);
    fake.Plan().HealAll();
    EXPECT_EQ(playlists->get_Count(&count), S_OK);
    // Library, Focus, Late Night and Empty.
    EXPECT_EQ(count, 4);
}

TEST_F(FaultPlanTest, RecordsEveryCallWithItsArguments)
{
    // This lookup is the first line of the expected log.
    const auto focus = Playlist(2);
    ComPtr<IPlayerPlaylist> jazz;
    ComPtr<IPlayerTrack> track;
    fake.Plan().Fail("playlist[2]", "put_Shuffle", E_FAIL);
    // The log keeps the argument as the caller passed it, 150, whatever volume the player makes of
    // it.
    EXPECT_EQ(app->put_SoundVolume(150), S_OK);
    EXPECT_EQ(focus->put_SongRepeat(7), E_INVALIDARG);
    EXPECT_EQ(focus->put_Shuffle(VARIANT_TRUE), E_FAIL);
    // VARIANT_TRUE is -1, so 1 is another value, and the log has to show the difference.
    EXPECT_EQ(focus->put_Shuffle(1), E_FAIL);
    EXPECT_EQ(app->put_Mute(VARIANT_FALSE), S_OK);
    const BString odd(std::u16string(u"Caf\u00e9 \"\\\U0001D11E\0\n", 11) + u'\xD800');
    EXPECT_EQ(playlists->get_ItemByName(BString(std::u16string_view(u"Jazz")).get(), jazz.out()), DISP_E_BADINDEX);
    EXPECT_EQ(playlists->get_ItemByName(odd.get(), jazz.out()), DISP_E_BADINDEX);
    // A null BSTR is logged as the bare word null, without quotes, so it cannot be taken for a
    // text.
    EXPECT_EQ(playlists->get_ItemByName(nullptr, jazz.out()), DISP_E_BADINDEX);
    EXPECT_EQ(playlists->get_Item(0, jazz.out()), DISP_E_BADINDEX);
    EXPECT_EQ(app->get_CurrentTrack(track.out()), S_OK);
    EXPECT_EQ(app->NextTrack(), S_OK);
    const std::vector<std::string> expected = {
        "playlists.get_Item(2)",
        "app.put_SoundVolume(150)",
        "playlist[2].put_SongRepeat(7)",
        "playlist[2].put_Shuffle(VARIANT_TRUE)",
        "playlist[2].put_Shuffle(1)",
        "app.put_Mute(VARIANT_FALSE)",
        R"(playlists.get_ItemByName("Jazz"))",
        R"(playlists.get_ItemByName("Café \"\\𝄞\u0000\u000A\uD800"))",
        "playlists.get_ItemByName(null)",
        "playlists.get_Item(0)",
        "app.get_CurrentTrack()",
        "app.NextTrack()",
    };
    // The whole list is compared, so order and number count as well. Calls that were refused or
    // planned to fail are in it just like those that succeeded.
    EXPECT_EQ(fake.Plan().Calls(), expected);
}

TEST_F(FaultPlanTest, NullOutPointersAreForwarded)
{
    EXPECT_EQ(app->get_LibrarySource(nullptr), E_POINTER);
    // The wrapper has to pass a null out pointer on, not write to it, so that the player's own
    // E_POINTER comes back.
    EXPECT_EQ(playlists->get_Item(1, nullptr), E_POINTER);
    fake.Plan().Fail("app", "get_SoundVolume", E_FAIL);
    // A planned failure clears its out value where there is one. With a null pointer there is
    // nothing to clear, and the planned result is still the answer.
    EXPECT_EQ(app->get_SoundVolume(nullptr), E_FAIL);
}

TEST(FaultyPlayerFixture, FactoryFaultsReachTheClient)
{
    FaultyPlayer fake;
    fake.Plan().Fail("factory", "CreateInstance", REGDB_E_CLASSNOTREG);
    ComPtr<IPlayerApp> app;
    // No registration is made in the test itself: constructing the fake is enough for
    // CLSID_PlayerApp to be found. The error comes from the factory's planned failure, as the
    // logged CreateInstance call confirms.
    EXPECT_EQ(CoCreateInstance(CLSID_PlayerApp, nullptr, CLSCTX_LOCAL_SERVER, IID_IPlayerApp, app.out_void()),
              REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(app);
    fake.Plan().HealAll();
    ComPtr<IUnknown> unknown;
    EXPECT_EQ(CoCreateInstance(CLSID_PlayerApp, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, unknown.out_void()),
              S_OK);
    EXPECT_EQ(CoCreateInstance(CLSID_PlayerApp, nullptr, CLSCTX_LOCAL_SERVER, IID_IPlayerTrack, unknown.out_void()),
              E_NOINTERFACE);
    // The refused calls are logged too. The track interface appears as GUID text, where the other
    // two appear by name.
    EXPECT_EQ(fake.Plan().Calls(),
              (std::vector<std::string>{"factory.CreateInstance(IPlayerApp)", "factory.CreateInstance(IUnknown)",
                                        "factory.CreateInstance({5B0D5C1E-8C3A-4E7B-9F21-3A6C0B1D7E05})"}));
}

TEST(FaultyPlayerFixture, LeaksReportsWhatIsStillAlive)
{
    const std::size_t objectsBefore = player::LiveObjectCount();
    const std::size_t wrappersBefore = player::test::LiveWrapperCount();
    // Held in an optional so that the test can destroy it halfway and then look at the global
    // counts.
    std::optional<FaultyPlayer> fake(std::in_place);
    {
        const auto app = fake->CreateApp();
        ComPtr<IPlayerSource> source;
        BString name;
        ASSERT_EQ(app->get_LibrarySource(source.out()), S_OK);
        ASSERT_EQ(source->get_Name(name.out()), S_OK);
        // The app and the source are two player objects with a wrapper each, and `name` is the one
        // string. The factories are still registered but do not appear in these numbers.
        EXPECT_EQ(fake->Leaks(), "player objects +2, wrappers +2, strings +1");
    }
    EXPECT_EQ(fake->Leaks(), "");
    fake.reset(); // revokes: the runtime lets go of the factories
    // Compared with the count taken before the fake existed, so this covers its factories as well,
    // which Leaks() does not report.
    EXPECT_EQ(player::LiveObjectCount(), objectsBefore);
    EXPECT_EQ(player::test::LiveWrapperCount(), wrappersBefore);
}

} // namespace
