// The player's COM objects over the model: collections, names, current
// objects, argument checks, interfaces and reference counts.

#include "support/FaultyPlayer.h"

#include <player/PlayerObjects.h>

#include <com/BSTR.h>
#include <com/Runtime.h>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using com::BString;
using com::ComPtr;
using player::PlayerModel;
using player::test::LibraryBuilder;

namespace {

// The length 10 has to be given: built from the pointer alone, the string would end at the NUL and
// hold just "nul". With it the count is 3 + 1 + 6 units, and every test that uses this name
// depends on the second half being there.
const std::u16string kWithNul(u"nul\0inside", 10);
const std::u16string kClef = u"\U0001D11E clef"; // outside the BMP: two units

// The order here fixes the numbers used in the tests. The player puts the library in front of the
// added playlists, so the six of them take COM indexes 2 to 7, and the model's zero-based indexes
// 1 to 6. The two lists called "Twice" are thus COM 6 (empty) and COM 7 (holding "Plain"). A new
// entry belongs at the end, or the indexes in the tests shift.
player::Library TestLibrary()
{
    // The fourth value is the size that get_Size reports, 2000 for the second track. "Gone" has
    // size 0, and playing it is expected to fail.
    return LibraryBuilder()
        .AddTrack({u"Plain", u"Album", u"Artist", 1000, 5000})
        .AddTrack({u"Ünïcødé", u"Ålbum", u"Ärtist", 2000, 5000})
        .AddTrack({kClef, kClef, kClef, 3000, 5000})
        .AddTrack({kWithNul, u"", u"", 4000, 5000})
        .AddTrack({u"Twice", u"first", u"", 5000, 5000})
        .AddTrack({u"Twice", u"second", u"", 6000, 5000})
        .AddTrack({u"Gone", u"", u"", 0, 5000})
        .AddPlaylist(u"Plain", {u"Plain", u"Gone"})
        .AddPlaylist(u"Ünïcødé", {u"Ünïcødé"})
        .AddPlaylist(kClef, {kClef})
        .AddPlaylist(kWithNul, {u"Twice", kWithNul})
        .AddPlaylist(u"Twice", {})
        .AddPlaylist(u"Twice", {u"Plain"})
        .Build();
}

// Tests drive the COM objects and then look at the model behind them, so a call is checked by its
// effect as well as by its result. GoogleTest builds a new fixture for each test, so nothing
// played or set in one test reaches the next.
class PlayerObjectsTest : public ::testing::Test {
protected:
    // The collection can only be reached through the source, and the source through the app. The
    // fatal ASSERT form matters: when it fails here, GoogleTest does not run the test body, which
    // would otherwise use empty pointers.
    void SetUp() override
    {
        ASSERT_EQ(app->get_LibrarySource(source.out()), S_OK);
        ASSERT_EQ(source->get_Playlists(playlists.out()), S_OK);
    }

    // The index is the COM one and goes through unchanged, so 1 is the library. EXPECT is used
    // because an ASSERT can only stand in a function that returns void.
    ComPtr<IPlayerPlaylist> Playlist(LONG index)
    {
        ComPtr<IPlayerPlaylist> playlist;
        EXPECT_EQ(playlists->get_Item(index, playlist.out()), S_OK);
        return playlist;
    }
    // The playlist object is a temporary that is released at the end of the statement, so the
    // returned collection has to work without the caller holding its playlist.
    ComPtr<IPlayerTracks> Tracks(LONG playlist)
    {
        ComPtr<IPlayerTracks> tracks;
        EXPECT_EQ(Playlist(playlist)->get_Tracks(tracks.out()), S_OK);
        return tracks;
    }
    // Both indexes are one-based: Track(5, 2) is the second track of the fifth playlist, the one
    // named with the NUL. The same track reached through another playlist is a different object
    // with a different location.
    ComPtr<IPlayerTrack> Track(LONG playlist, LONG index)
    {
        ComPtr<IPlayerTrack> track;
        EXPECT_EQ(Tracks(playlist)->get_Item(index, track.out()), S_OK);
        return track;
    }

    // Members are initialised in the order they are declared, so the model must stand before the
    // app that is created from it. The fixture keeps its own share of the model in order to read
    // it directly.
    std::shared_ptr<PlayerModel> model = std::make_shared<PlayerModel>(TestLibrary());
    ComPtr<IPlayerApp> app = player::CreatePlayerApp(model);
    ComPtr<IPlayerSource> source;
    ComPtr<IPlayerPlaylists> playlists;
};

// This takes any object with a get_Name. The text is copied out of the view because the view
// refers to the local BString, which is gone on return; copying by view also keeps whatever
// follows a NUL.
template <class Object>
std::u16string NameOf(const ComPtr<Object>& object)
{
    BString name;
    EXPECT_EQ(object->get_Name(name.out()), S_OK);
    return std::u16string(name.view());
}

TEST_F(PlayerObjectsTest, PlaylistsAreOneBasedStartingWithTheLibrary)
{
    LONG count = 0;
    ASSERT_EQ(playlists->get_Count(&count), S_OK);
    // Six added playlists and the library make seven.
    EXPECT_EQ(count, 7);
    EXPECT_EQ(NameOf(source), u"Library");
    EXPECT_EQ(NameOf(Playlist(1)), u"Library");
    EXPECT_EQ(NameOf(Playlist(2)), u"Plain");
    EXPECT_EQ(NameOf(Playlist(7)), u"Twice");
    // 0 and 8 lie just outside the valid range 1 to 7. The smallest LONG is there because
    // subtracting one from it before checking the range would overflow.
    for (LONG index : {0, -1, 8, std::numeric_limits<LONG>::min()}) {
        // The pointer starts out non-null, so finding null afterwards proves that get_Item cleared
        // it. The made-up value is only compared and never dereferenced.
        IPlayerPlaylist* playlist = reinterpret_cast<IPlayerPlaylist*>(this);
        EXPECT_EQ(playlists->get_Item(index, &playlist), DISP_E_BADINDEX) << index;
        EXPECT_EQ(playlist, nullptr);
    }
}

TEST_F(PlayerObjectsTest, TracksAreOneBasedInPlaylistOrder)
{
    const auto tracks = Tracks(5); // Twice, nul\0inside
    LONG count = 0;
    ASSERT_EQ(tracks->get_Count(&count), S_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(NameOf(Track(5, 1)), u"Twice");
    EXPECT_EQ(NameOf(Track(5, 2)), kWithNul);
    for (LONG index : {0, 3}) {
        ComPtr<IPlayerTrack> track;
        EXPECT_EQ(tracks->get_Item(index, track.out()), DISP_E_BADINDEX) << index;
        EXPECT_FALSE(track);
    }
    LONG libraryCount = 0;
    ASSERT_EQ(Tracks(1)->get_Count(&libraryCount), S_OK);
    // All seven tracks count, "Gone" with its size of 0 among them; this collection does not
    // filter by size.
    EXPECT_EQ(libraryCount, 7);
}

TEST_F(PlayerObjectsTest, StringsHoldExactlyTheUnits)
{
    const auto clef = Track(4, 1);
    // The clef track has the same text as name, album and artist, so one expected value serves all
    // three getters. The lambdas refer to the local track object and are only called while it is
    // in scope.
    const std::pair<const char*, std::function<HRESULT(BSTR*)>> getters[] = {
        {"name", [&](BSTR* s) { return clef->get_Name(s); }},
        {"album", [&](BSTR* s) { return clef->get_Album(s); }},
        {"artist", [&](BSTR* s) { return clef->get_Artist(s); }},
    };
    for (const auto& [what, get] : getters) {
        BString text;
        ASSERT_EQ(get(text.out()), S_OK) << what;
        // SysStringLen counts UTF-16 units and not characters: two for the clef, one for the space
        // and four for the word give 7.
        EXPECT_EQ(SysStringLen(text.get()), 7u) << what;
        EXPECT_EQ(text.view(), kClef) << what;
    }
    BString withNul;
    ASSERT_EQ(Playlist(5)->get_Name(withNul.out()), S_OK);
    EXPECT_EQ(SysStringLen(withNul.get()), 10u);
    EXPECT_EQ(withNul.view(), kWithNul);
    BString empty;
    ASSERT_EQ(Track(5, 2)->get_Album(empty.out()), S_OK);
    // SysStringLen also returns 0 for a null BSTR, so the length alone could not tell an empty
    // string from none. This check pins down that an empty album arrives as an allocated string of
    // length zero.
    EXPECT_NE(empty.get(), nullptr);
    EXPECT_EQ(SysStringLen(empty.get()), 0u);
}

struct ByNameCase {
    const char* name;
    std::u16string query;
    // When set, a null BSTR is passed whatever the query holds, which keeps the null name apart
    // from the empty one.
    bool nullQuery;
    LONG playlist; // 0: DISP_E_BADINDEX
};
// GoogleTest finds this overload by the argument's type and prints the short name in its messages,
// not the raw contents of the struct.
void PrintTo(const ByNameCase& c, std::ostream* os) { *os << c.name; }

class ByNameTest : public PlayerObjectsTest, public ::testing::WithParamInterface<ByNameCase> {};

TEST_P(ByNameTest, FindsTheFirstExactMatch)
{
    const ByNameCase& c = GetParam();
    BString query(c.query);
    ComPtr<IPlayerPlaylist> found;
    // A null query and an unmatched one are expected to end alike, with DISP_E_BADINDEX and no
    // object, so a caller cannot tell them apart by the result.
    const HRESULT hr = playlists->get_ItemByName(c.nullQuery ? nullptr : query.get(), found.out());
    if (c.playlist == 0) {
        EXPECT_EQ(hr, DISP_E_BADINDEX);
        EXPECT_FALSE(found);
        return;
    }
    ASSERT_EQ(hr, S_OK);
    // The location counts from zero and the case from one. "FirstOfTwo" expects COM index 6, so
    // location 5; the second list of that name would answer 6.
    EXPECT_EQ(player::LocationOf(found.get())->playlist, std::size_t(c.playlist - 1));
}

// The misses are near matches, each aimed at one kind of loose comparison. "nul" and "nul\0other"
// would match "nul\0inside" if comparing stopped at the NUL, "Plainer" if only the stored length
// were compared, "library" if case were ignored, and the lone surrogate if a prefix were enough.
// The names become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Playlists, ByNameTest,
                         ::testing::Values(ByNameCase{"Library", u"Library", false, 1},
                                           ByNameCase{"NonAscii", u"Ünïcødé", false, 3},
                                           ByNameCase{"OutsideTheBmp", kClef, false, 4},
                                           ByNameCase{"EmbeddedNul", kWithNul, false, 5},
                                           ByNameCase{"FirstOfTwo", u"Twice", false, 6},
                                           ByNameCase{"PrefixBeforeNul", u"nul", false, 0},
                                           ByNameCase{"DifferentAfterNul", std::u16string(u"nul\0other", 9), false, 0},
                                           ByNameCase{"LongerName", u"Plainer", false, 0},
                                           ByNameCase{"OtherCase", u"library", false, 0},
                                           ByNameCase{"LoneHighSurrogate", kClef.substr(0, 1), false, 0},
                                           ByNameCase{"Empty", u"", false, 0},
                                           ByNameCase{"Null", u"", true, 0}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(PlayerObjectsTest, TracksByNameFindTheFirstExactMatch)
{
    const auto library = Tracks(1);
    // The second value is the zero-based entry in the library, or nothing where DISP_E_BADINDEX is
    // expected.
    const std::pair<std::u16string, std::optional<std::size_t>> cases[] = {
        {u"Ünïcødé", 1}, {kClef, 2}, {kWithNul, 3}, {u"Twice", 4}, {u"nul", std::nullopt}, {u"twice", std::nullopt},
    };
    for (const auto& [name, entry] : cases) {
        ComPtr<IPlayerTrack> track;
        // The temporary BString lives until the end of the full expression, so the name stays
        // valid for the whole call.
        const HRESULT hr = library->get_ItemByName(BString(name).get(), track.out());
        EXPECT_EQ(hr, entry ? S_OK : DISP_E_BADINDEX);
        EXPECT_EQ(track ? player::LocationOf(track.get())->entry : std::nullopt, entry);
    }
    BString album;
    ComPtr<IPlayerTrack> twice;
    ASSERT_EQ(library->get_ItemByName(BString(std::u16string_view(u"Twice")).get(), twice.out()), S_OK);
    ASSERT_EQ(twice->get_Album(album.out()), S_OK);
    // Two tracks are called "Twice", at entries 4 and 5, and differ by album, so "first" shows
    // that the earlier one was returned.
    EXPECT_EQ(album.view(), u"first");
}

TEST_F(PlayerObjectsTest, TrackAttributes)
{
    const auto track = Track(3, 1);
    BString album;
    BString artist;
    LONG size = 0;
    ASSERT_EQ(track->get_Album(album.out()), S_OK);
    ASSERT_EQ(track->get_Artist(artist.out()), S_OK);
    ASSERT_EQ(track->get_Size(&size), S_OK);
    EXPECT_EQ(album.view(), u"Ålbum");
    EXPECT_EQ(artist.view(), u"Ärtist");
    EXPECT_EQ(size, 2000);
}

TEST_F(PlayerObjectsTest, NothingCurrentGivesNullObjects)
{
    // Both pointers start with a non-null value, so the null found later must have been written by
    // the getters. Having nothing current is a success, so callers must test the pointer and not
    // just the result.
    IPlayerTrack* track = reinterpret_cast<IPlayerTrack*>(this);
    IPlayerPlaylist* playlist = reinterpret_cast<IPlayerPlaylist*>(this);
    EXPECT_EQ(app->get_CurrentTrack(&track), S_OK);
    EXPECT_EQ(app->get_CurrentPlaylist(&playlist), S_OK);
    EXPECT_EQ(track, nullptr);
    EXPECT_EQ(playlist, nullptr);

    ASSERT_EQ(Playlist(6)->PlayFirstTrack(), S_OK); // empty: current, nothing playing
    ComPtr<IPlayerPlaylist> current;
    ComPtr<IPlayerTrack> currentTrack;
    EXPECT_EQ(app->get_CurrentPlaylist(current.out()), S_OK);
    EXPECT_EQ(app->get_CurrentTrack(currentTrack.out()), S_OK);
    // COM index 6 is location 5, the empty one of the two "Twice" lists. The name could not tell
    // them apart, so the location is compared.
    EXPECT_EQ(player::LocationOf(current.get())->playlist, 5u);
    EXPECT_FALSE(currentTrack);
}

TEST_F(PlayerObjectsTest, TrackPlaysWithinThePlaylistItWasReachedThrough)
{
    // "Plain" is entry 1 of the library and of playlists 2 and 7.
    ASSERT_EQ(Track(7, 1)->Play(), S_OK);
    EXPECT_EQ(model->CurrentPlaylist(), 6u);
    EXPECT_EQ(model->CurrentEntry(), 0u);
    LONG state = 0;
    ASSERT_EQ(app->get_PlayerState(&state), S_OK);
    EXPECT_EQ(state, kPlayerPlaying);

    ComPtr<IPlayerTrack> current;
    ASSERT_EQ(app->get_CurrentTrack(current.out()), S_OK);
    // The location holds the playlist and the position inside it, both from zero. The track keeps
    // {6, 0} although the same track is also in the library and in playlist 2.
    EXPECT_EQ(player::LocationOf(current.get()), (player::ObjectLocation{6, 0}));
    EXPECT_EQ(NameOf(current), u"Plain");
    ComPtr<IPlayerPlaylist> playlist;
    ASSERT_EQ(app->get_CurrentPlaylist(playlist.out()), S_OK);
    EXPECT_EQ(NameOf(playlist), u"Twice");

    EXPECT_EQ(Track(2, 2)->Play(), E_FAIL); // a missing file
    // The failed call leaves the current playlist at 6; it does not move to the list of the track
    // that could not be played.
    EXPECT_EQ(model->CurrentPlaylist(), 6u);
}

TEST_F(PlayerObjectsTest, TransportReachesTheModel)
{
    // Nothing is current yet, and Play starts at the first entry. The steps build on each other:
    // going to the next track and back only returns to 0 because this call set the starting point.
    ASSERT_EQ(app->Play(), S_OK);
    EXPECT_EQ(model->CurrentEntry(), 0u);
    ASSERT_EQ(app->NextTrack(), S_OK);
    EXPECT_EQ(model->CurrentEntry(), 1u);
    ASSERT_EQ(app->PreviousTrack(), S_OK);
    EXPECT_EQ(model->CurrentEntry(), 0u);
    ASSERT_EQ(app->Pause(), S_OK);
    LONG state = 0;
    ASSERT_EQ(app->get_PlayerState(&state), S_OK);
    EXPECT_EQ(state, kPlayerPaused);
}

TEST_F(PlayerObjectsTest, BooleansAreVariantBooleans)
{
    const auto playlist = Playlist(2);
    // The starting value 1 is neither VARIANT_FALSE (0) nor VARIANT_TRUE (-1), so a getter that
    // wrote nothing would be noticed.
    VARIANT_BOOL value = 1;
    ASSERT_EQ(playlist->get_Shuffle(&value), S_OK);
    EXPECT_EQ(value, VARIANT_FALSE);
    ASSERT_EQ(playlist->put_Shuffle(1), S_OK); // any non-zero is true
    ASSERT_EQ(playlist->get_Shuffle(&value), S_OK);
    EXPECT_EQ(value, VARIANT_TRUE);
    // Playlist 2 is index 1 in the model. Shuffle belongs to a single playlist, whereas mute below
    // belongs to the app.
    EXPECT_TRUE(model->Shuffle(1));

    ASSERT_EQ(app->put_Mute(VARIANT_TRUE), S_OK);
    ASSERT_EQ(app->get_Mute(&value), S_OK);
    EXPECT_EQ(value, VARIANT_TRUE);
    ASSERT_EQ(app->put_Mute(VARIANT_FALSE), S_OK);
    EXPECT_FALSE(model->Muted());
}

TEST_F(PlayerObjectsTest, OutOfRangeRepeatModesAreInvalidArgumentsAndVolumeIsHeldInRange)
{
    const auto playlist = Playlist(2);
    ASSERT_EQ(playlist->put_SongRepeat(kRepeatAll), S_OK);
    for (LONG volume : {101, std::numeric_limits<LONG>::max()})
        EXPECT_EQ(app->put_SoundVolume(volume), S_OK) << volume;
    // Out-of-range volumes are accepted and clamped, not refused. Just the last one, 135, is read
    // back, and it comes out as 100.
    ASSERT_EQ(app->put_SoundVolume(-7), S_OK);
    ASSERT_EQ(app->put_SoundVolume(135), S_OK);
    // A repeat mode outside the known ones is refused instead, and the mode set at the start has
    // to survive both attempts.
    for (LONG mode : {-1, 3})
        EXPECT_EQ(playlist->put_SongRepeat(mode), E_INVALIDARG) << mode;
    LONG volume = 0;
    LONG mode = 0;
    ASSERT_EQ(app->get_SoundVolume(&volume), S_OK);
    ASSERT_EQ(playlist->get_SongRepeat(&mode), S_OK);
    EXPECT_EQ(volume, 100);
    EXPECT_EQ(mode, kRepeatAll);
}

TEST_F(PlayerObjectsTest, NullOutPointersArePointerErrors)
{
    const auto playlist = Playlist(2);
    const auto tracks = Tracks(2);
    const auto track = Track(2, 1);
    const BString name(std::u16string_view(u"Plain"));
    // Every other argument is valid, such as index 1 or an existing name, so the null out pointer
    // is the only reason for a call to fail. The label names the failing getter in the message.
    const std::pair<const char*, std::function<HRESULT()>> calls[] = {
        {"app.get_PlayerState", [&] { return app->get_PlayerState(nullptr); }},
        {"app.get_SoundVolume", [&] { return app->get_SoundVolume(nullptr); }},
        {"app.get_Mute", [&] { return app->get_Mute(nullptr); }},
        {"app.get_CurrentTrack", [&] { return app->get_CurrentTrack(nullptr); }},
        {"app.get_CurrentPlaylist", [&] { return app->get_CurrentPlaylist(nullptr); }},
        {"app.get_LibrarySource", [&] { return app->get_LibrarySource(nullptr); }},
        {"source.get_Name", [&] { return source->get_Name(nullptr); }},
        {"source.get_Playlists", [&] { return source->get_Playlists(nullptr); }},
        {"playlists.get_Count", [&] { return playlists->get_Count(nullptr); }},
        {"playlists.get_Item", [&] { return playlists->get_Item(1, nullptr); }},
        {"playlists.get_ItemByName", [&] { return playlists->get_ItemByName(name.get(), nullptr); }},
        {"playlist.get_Name", [&] { return playlist->get_Name(nullptr); }},
        {"playlist.get_Shuffle", [&] { return playlist->get_Shuffle(nullptr); }},
        {"playlist.get_SongRepeat", [&] { return playlist->get_SongRepeat(nullptr); }},
        {"playlist.get_Tracks", [&] { return playlist->get_Tracks(nullptr); }},
        {"tracks.get_Count", [&] { return tracks->get_Count(nullptr); }},
        {"tracks.get_Item", [&] { return tracks->get_Item(1, nullptr); }},
        {"tracks.get_ItemByName", [&] { return tracks->get_ItemByName(name.get(), nullptr); }},
        {"track.get_Name", [&] { return track->get_Name(nullptr); }},
        {"track.get_Album", [&] { return track->get_Album(nullptr); }},
        {"track.get_Artist", [&] { return track->get_Artist(nullptr); }},
        {"track.get_Size", [&] { return track->get_Size(nullptr); }},
        {"app.QueryInterface", [&] { return app->QueryInterface(IID_IPlayerApp, nullptr); }},
    };
    for (const auto& [what, call] : calls)
        EXPECT_EQ(call(), E_POINTER) << what;
}

TEST_F(PlayerObjectsTest, EachObjectAnswersItsOwnInterfaceAndIUnknown)
{
    const auto playlist = Playlist(1);
    const auto tracks = Tracks(1);
    const auto track = Track(1, 1);
    const std::pair<IUnknown*, const IID*> objects[] = {
        {app.get(), &IID_IPlayerApp},           {source.get(), &IID_IPlayerSource},
        {playlists.get(), &IID_IPlayerPlaylists}, {playlist.get(), &IID_IPlayerPlaylist},
        {tracks.get(), &IID_IPlayerTracks},     {track.get(), &IID_IPlayerTrack},
    };
    // IClassFactory is in the list as an interface that none of the six objects has.
    const IID* all[] = {&IID_IPlayerApp,    &IID_IPlayerSource, &IID_IPlayerPlaylists, &IID_IPlayerPlaylist,
                        &IID_IPlayerTracks, &IID_IPlayerTrack,  &IID_IClassFactory};
    for (const auto& [object, own] : objects) {
        for (const IID* iid : all) {
            void* answer = this;
            const HRESULT hr = object->QueryInterface(*iid, &answer);
            // Comparing addresses is enough here, because both tables point at the same identifier
            // constants.
            if (iid == own) {
                EXPECT_EQ(hr, S_OK);
                EXPECT_EQ(answer, object);
                // A successful QueryInterface adds a reference, and the raw pointer will not drop
                // it by itself. Without this release the object would stay alive.
                static_cast<IUnknown*>(answer)->Release();
            } else {
                EXPECT_EQ(hr, E_NOINTERFACE) << FormatGUID(*iid);
                EXPECT_EQ(answer, nullptr);
            }
        }
        ComPtr<IUnknown> unknown;
        ASSERT_EQ(object->QueryInterface(IID_IUnknown, unknown.out_void()), S_OK);
        // COM identity requires that asking an object for IUnknown always gives the same pointer,
        // which here is also the address of its own interface.
        EXPECT_EQ(unknown.get(), object);
    }
}

TEST(PlayerObjectsLifetime, NothingStaysAliveAfterEverythingIsReleased)
{
    // The counts are compared with what they were beforehand and not with zero, so objects or
    // strings left by something else in the process do not matter.
    const std::size_t objectsBefore = player::LiveObjectCount();
    const std::size_t stringsBefore = com::LiveStringCount();
    {
        auto model = std::make_shared<PlayerModel>(player::test::StandardTestLibrary());
        ComPtr<IPlayerApp> app = player::CreatePlayerApp(model);
        ComPtr<IPlayerSource> source;
        ComPtr<IPlayerPlaylists> playlists;
        ASSERT_EQ(app->get_LibrarySource(source.out()), S_OK);
        ASSERT_EQ(source->get_Playlists(playlists.out()), S_OK);
        LONG count = 0;
        ASSERT_EQ(playlists->get_Count(&count), S_OK);
        std::vector<ComPtr<IPlayerTrack>> tracks;
        std::vector<BString> names;
        for (LONG p = 1; p <= count; ++p) {
            ComPtr<IPlayerPlaylist> playlist;
            ComPtr<IPlayerTracks> items;
            ASSERT_EQ(playlists->get_Item(p, playlist.out()), S_OK);
            ASSERT_EQ(playlist->get_Tracks(items.out()), S_OK);
            ComPtr<IPlayerTrack> first;
            // An empty playlist has no track 1, and then there is nothing to keep.
            if (items->get_Item(1, first.out()) == S_OK) {
                // The empty string goes into the vector first, so get_Name can write straight into
                // the element that will own the result.
                names.emplace_back();
                ASSERT_EQ(first->get_Name(names.back().out()), S_OK);
                tracks.push_back(first);
            }
        }
        ASSERT_EQ(app->Play(), S_OK);
        ComPtr<IPlayerTrack> current;
        ASSERT_EQ(app->get_CurrentTrack(current.out()), S_OK);
        // The raw counts show that current is the sole holder: one reference becomes 2 and then 1
        // again. A second holder somewhere would give 3 and 2.
        EXPECT_EQ(current->AddRef(), 2u);
        EXPECT_EQ(current->Release(), 1u);
        // These two checks prove that the counters move at all. If they stayed fixed, the
        // comparisons after the block would pass without showing anything.
        EXPECT_GT(player::LiveObjectCount(), objectsBefore);
        EXPECT_GT(com::LiveStringCount(), stringsBefore);
    }
    EXPECT_EQ(player::LiveObjectCount(), objectsBefore);
    EXPECT_EQ(com::LiveStringCount(), stringsBefore);
}

TEST(PlayerObjectsFactory, MakesAppsOverTheModelWhenRegistered)
{
    auto model = std::make_shared<PlayerModel>(player::test::StandardTestLibrary());
    const std::size_t objectsBefore = player::LiveObjectCount();
    {
        const auto factory = player::CreatePlayerAppFactory(model);
        ComPtr<IUnknown> object;
        // A non-null outer object asks for aggregation, which is refused. The factory itself
        // serves as the outer object, since any non-null IUnknown will do.
        EXPECT_EQ(factory->CreateInstance(factory.get(), IID_IPlayerApp, object.out_void()),
                  CLASS_E_NOAGGREGATION);
        EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPlayerTrack, object.out_void()), E_NOINTERFACE);
        EXPECT_FALSE(object);
        EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, object.out_void()), S_OK);
        EXPECT_TRUE(object);
    }
    {
        // The registration lasts as long as this object, so it needs a name; an unnamed temporary
        // would be revoked before the next line. The app is declared after it and is therefore
        // released first.
        const player::ClassObjectRegistration registration = player::RegisterPlayerApp(model);
        ComPtr<IPlayerApp> app;
        ASSERT_EQ(CoCreateInstance(CLSID_PlayerApp, nullptr, CLSCTX_LOCAL_SERVER, IID_IPlayerApp, app.out_void()),
                  S_OK);
        ASSERT_EQ(app->put_SoundVolume(12), S_OK);
        // Reading the volume from the model shows that the app made by the runtime works on this
        // very model and not on one of its own.
        EXPECT_EQ(model->Volume(), 12);
    }
    EXPECT_EQ(player::LiveObjectCount(), objectsBefore); // revoked: the runtime let go of the factory
}

} // namespace
