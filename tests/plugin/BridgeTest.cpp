// The player bridge against the in-process player model, with faults injected
// into any call.

#include "support/FaultyPlayer.h"
#include "support/TestHost.h"

#include "utils/VMXBridgeSupport.h"
#include "utils/VMXUtils.h"

#include <com/BSTR.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

using player::test::FaultPlan;
using player::test::FaultyPlayer;

// The mark keeps names from the player from being taken for string-table keys and replaced by a
// translation.
PMString P(const char16_t* text) { return PMString(std::u16string(text), PMString::kNoTranslate); }

// The list is copied into a standard vector of UTF-16 units, which GoogleTest can compare and
// print, and which keeps surrogate pairs and NULs as they are.
std::vector<std::u16string> Units(const K2Vector<PMString>& list)
{
    std::vector<std::u16string> out;
    for (const PMString& s : list)
        out.push_back(s.Units());
    return out;
}

/** The record's contents, for comparing before and after. */
struct Snapshot {
    bool16 shuffle;
    int32 repeatMode;
    std::vector<std::u16string> playlistNames;
    std::u16string trackName, album, artist, playlistName;
    // The comparison covers just the members listed here. A field added to the player record must
    // be added to this struct and to Snap, or a change to it goes unnoticed.
    bool operator==(const Snapshot&) const = default;
};

// An absent record gives nullopt and not an empty snapshot, so "no record" and "a record with
// empty fields" compare as different.
std::optional<Snapshot> Snap()
{
    if (!gPlayerState)
        return std::nullopt;
    const VMXPlayerState& s = *gPlayerState;
    return Snapshot{s.shuffle,         s.repeatMode,    Units(s.playlistNames), s.trackName.Units(),
                    s.album.Units(),   s.artist.Units(), s.playlistName.Units()};
}

class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The model counts playlists from zero and the fault plan, like COM, from one. Focus is
        // therefore index 1 in the calls to the model and "playlist[2]" in the names of faults and
        // recorded calls.
        ASSERT_TRUE(host.Start());
        // Focus playing its first track, and a refresh that found it.
        ASSERT_EQ(player.Model().PlayFirstTrack(1), player::Status::Ok);
        VMXUtils::RefreshPlayerState();
        ASSERT_NE(gPlayerState, nullptr);
        // Clearing comes last, because starting the host and refreshing leave alerts and recorded
        // calls that a test would take for its own.
        Clear();
    }

    void Clear()
    {
        host.host->Headless().ClearAlerts();
        player.Plan().ClearCalls();
    }

    std::vector<std::string> Alerts() const { return host.host->Headless().AlertTexts(); }
    // The whole text of a call has to match, arguments included, so "app.put_Mute(VARIANT_TRUE)"
    // is not found when FALSE was sent.
    bool Called(const std::string& call)
    {
        const auto& calls = player.Plan().Calls();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    FaultPlan& Plan() { return player.Plan(); }

    TestHost host{TestHostOptions::WithoutSibling()};
    FaultyPlayer player;
};

// Every failing step: its alert, once, and then the result the caller sees.
struct FailureCase {
    const char* name;
    // This sets up the fault after the record has been refreshed and the alerts cleared; it is
    // empty where an unknown name is enough to make the operation fail.
    std::function<void(FaultyPlayer&)> arrange;
    // The number in the expected text "ERROR Line: n". It identifies the step that failed, so two
    // steps of one operation have different numbers.
    int alert;
    /** Runs the operation and checks what it left; `before` is the record as it was. */
    std::function<void(const std::optional<Snapshot>& before, const VMXPlayerState* before_address)> run;
};

void Fail(FaultyPlayer& p, const char* object, const char* call) { p.Plan().Fail(object, call, E_FAIL); }
// This stands for a call that yields no object, as opposed to one that returns an error code. The
// bridge must treat both alike: the source step of PlayPausePlaylist expects 836 either way.
void NoObject(FaultyPlayer& p, const char* object, const char* call) { p.Plan().NoObject(object, call); }

/** An operation that must leave the record as it was (a refreshing one also answers its address). */
template <class Op>
std::function<void(const std::optional<Snapshot>&, const VMXPlayerState*)> Unrefreshed(Op op)
{
    // The operation is captured by value because the returned function is stored in the table and
    // runs long after this call has ended.
    return [op](const std::optional<Snapshot>& before, const VMXPlayerState* address) {
        // Operations such as SetShuffle return nothing and can only be run. The others return the
        // record, which on failure must still be the old one at its old address.
        if constexpr (std::is_void_v<decltype(op())>)
            op();
        else
            EXPECT_EQ(op(), address);
        EXPECT_EQ(gPlayerState, address);
        EXPECT_EQ(Snap(), before) << "the record keeps its earlier contents";
    };
}

/** A listing operation whose list must come back as `expected`. */
std::function<void(const std::optional<Snapshot>&, const VMXPlayerState*)> Lists(
    std::function<void(K2Vector<PMString>&)> op, std::vector<std::u16string> expected)
{
    return [op, expected](const std::optional<Snapshot>& before, const VMXPlayerState*) {
        K2Vector<PMString> list;
        // The list is not empty at the start, so the expected result also proves that the
        // operation clears it before its first step can fail.
        list.push_back(P(u"left over"));
        op(list);
        EXPECT_EQ(Units(list), expected);
        EXPECT_EQ(Snap(), before);
    };
}

auto CurrentPlaylistName()
{
    return [](const std::optional<Snapshot>& before, const VMXPlayerState*) {
        // Unlike the lists, the name is left alone on failure, so the caller keeps whatever was in
        // it.
        PMString name = P(u"untouched");
        VMXUtils::GetCurrentPlaylistName(name);
        EXPECT_EQ(name.Units(), u"untouched");
        EXPECT_EQ(Snap(), before);
    };
}

// REGDB_E_CLASSNOTREG is the usual COM answer when no server is registered for a class, that is,
// when the player is not installed.
const auto kConnectFails = [](FaultyPlayer& p) { p.Plan().Fail("factory", "CreateInstance", REGDB_E_CLASSNOTREG); };
const auto kConnectGivesNothing = [](FaultyPlayer& p) { NoObject(p, "factory", "CreateInstance"); };

// The table is a function-local static: it is built on the first call, and the returned reference
// stays valid.
const std::vector<FailureCase>& FailureCases()
{
    // In the PlayPausePlaylist cases the name picks the path. Focus is the current playlist, so it
    // leads to the toggle, where the player state is read; "Late Night" is not current and leads
    // to the lookup through source, collection and name. With the wrong name the injected fault
    // would never be reached.
    static const std::vector<FailureCase> cases = {
        // Transport and refresh.
        {"refresh: a playlist name", [](FaultyPlayer& p) { Fail(p, "playlist[3]", "get_Name"); }, 774,
         [](const std::optional<Snapshot>&, const VMXPlayerState*) {
             VMXUtils::RefreshPlayerState();
             // The third name fails, so the list ends after the first two, Library and Focus. What
             // was read before the failure is kept, and Late Night and the list after it are not
             // tried.
             EXPECT_EQ(Units(gPlayerState->playlistNames), (std::vector<std::u16string>{u"Library", u"Focus"}));
         }},
        {"RefreshPlayerState: connect", kConnectFails, 795, Unrefreshed(&VMXUtils::RefreshPlayerState)},
        {"RefreshPlayerState: connect without object", kConnectGivesNothing, 795,
         Unrefreshed(&VMXUtils::RefreshPlayerState)},
        {"PlayPause: connect", kConnectFails, 867, Unrefreshed(&VMXUtils::PlayPause)},
        {"PlayPause: player state", [](FaultyPlayer& p) { Fail(p, "app", "get_PlayerState"); }, 870,
         Unrefreshed(&VMXUtils::PlayPause)},
        {"Play: connect", kConnectFails, 890, Unrefreshed(&VMXUtils::Play)},
        {"Pause: connect", kConnectFails, 907, Unrefreshed(&VMXUtils::Pause)},
        {"PreviousTrack: connect", kConnectFails, 925, Unrefreshed(&VMXUtils::PreviousTrack)},
        {"NextTrack: connect", kConnectFails, 942, Unrefreshed(&VMXUtils::NextTrack)},
        {"ToggleMute: connect", kConnectFails, 1315, Unrefreshed(&VMXUtils::ToggleMute)},
        // Playlists and tracks.
        {"PlayPausePlaylist: connect", kConnectFails, 811,
         Unrefreshed([] { return VMXUtils::PlayPausePlaylist(P(u"Focus")); })},
        {"PlayPausePlaylist: player state", [](FaultyPlayer& p) { Fail(p, "app", "get_PlayerState"); }, 828,
         Unrefreshed([] { return VMXUtils::PlayPausePlaylist(P(u"Focus")); })},
        {"PlayPausePlaylist: source", [](FaultyPlayer& p) { Fail(p, "app", "get_LibrarySource"); }, 836,
         Unrefreshed([] { return VMXUtils::PlayPausePlaylist(P(u"Late Night")); })},
        {"PlayPausePlaylist: source without object", [](FaultyPlayer& p) { NoObject(p, "app", "get_LibrarySource"); },
         836, Unrefreshed([] { return VMXUtils::PlayPausePlaylist(P(u"Late Night")); })},
        {"PlayPausePlaylist: collection", [](FaultyPlayer& p) { Fail(p, "source", "get_Playlists"); }, 840,
         Unrefreshed([] { return VMXUtils::PlayPausePlaylist(P(u"Late Night")); })},
        {"PlayPausePlaylist: lookup", [](FaultyPlayer& p) { Fail(p, "playlists", "get_ItemByName"); }, 844,
         Unrefreshed([] { return VMXUtils::PlayPausePlaylist(P(u"Late Night")); })},
        {"PlayPausePlaylist: unknown name", [](FaultyPlayer&) {}, 844,
         Unrefreshed([] { return VMXUtils::PlayPausePlaylist(P(u"No Such List")); })},
        {"PlayPlaylist: connect", kConnectFails, 959, Unrefreshed([] { VMXUtils::PlayPlaylist(P(u"Late Night")); })},
        {"PlayPlaylist: source", [](FaultyPlayer& p) { Fail(p, "app", "get_LibrarySource"); }, 963,
         Unrefreshed([] { VMXUtils::PlayPlaylist(P(u"Late Night")); })},
        {"PlayPlaylist: collection", [](FaultyPlayer& p) { NoObject(p, "source", "get_Playlists"); }, 967,
         Unrefreshed([] { VMXUtils::PlayPlaylist(P(u"Late Night")); })},
        {"PlayPlaylist: unknown name", [](FaultyPlayer&) {}, 971,
         Unrefreshed([] { VMXUtils::PlayPlaylist(P(u"No Such List")); })},
        {"GetCurrentPlaylistName: connect", kConnectFails, 989, CurrentPlaylistName()},
        {"GetCurrentPlaylistName: current playlist", [](FaultyPlayer& p) { Fail(p, "app", "get_CurrentPlaylist"); },
         993, CurrentPlaylistName()},
        {"GetCurrentPlaylistName: no current playlist",
         [](FaultyPlayer& p) { NoObject(p, "app", "get_CurrentPlaylist"); }, 993, CurrentPlaylistName()},
        {"GetCurrentPlaylistName: its name", [](FaultyPlayer& p) { Fail(p, "playlist[2]", "get_Name"); }, 997,
         CurrentPlaylistName()},
        {"GetPlaylistNames: connect", kConnectFails, 1014, Lists(&VMXUtils::GetPlaylistNames, {})},
        {"GetPlaylistNames: source", [](FaultyPlayer& p) { Fail(p, "app", "get_LibrarySource"); }, 1018,
         Lists(&VMXUtils::GetPlaylistNames, {})},
        {"GetPlaylistNames: collection", [](FaultyPlayer& p) { Fail(p, "source", "get_Playlists"); }, 1022,
         Lists(&VMXUtils::GetPlaylistNames, {})},
        {"GetPlaylistNames: count", [](FaultyPlayer& p) { Fail(p, "playlists", "get_Count"); }, 1026,
         Lists(&VMXUtils::GetPlaylistNames, {})},
        {"GetPlaylistNames: a name", [](FaultyPlayer& p) { Fail(p, "playlist[3]", "get_Name"); }, 1033,
         Lists(&VMXUtils::GetPlaylistNames, {u"Library", u"Focus"})},
        {"GetTrackNames: connect", kConnectFails, 1052,
         Lists([](K2Vector<PMString>& l) { VMXUtils::GetTrackNames(P(u"Focus"), l); }, {})},
        {"GetTrackNames: source", [](FaultyPlayer& p) { Fail(p, "app", "get_LibrarySource"); }, 1060,
         Lists([](K2Vector<PMString>& l) { VMXUtils::GetTrackNames(P(u"Focus"), l); }, {})},
        {"GetTrackNames: collection", [](FaultyPlayer& p) { Fail(p, "source", "get_Playlists"); }, 1064,
         Lists([](K2Vector<PMString>& l) { VMXUtils::GetTrackNames(P(u"Focus"), l); }, {})},
        {"GetTrackNames: unknown playlist", [](FaultyPlayer&) {}, 1068,
         Lists([](K2Vector<PMString>& l) { VMXUtils::GetTrackNames(P(u"No Such List"), l); }, {})},
        {"GetTrackNames: track collection", [](FaultyPlayer& p) { NoObject(p, "playlist[2]", "get_Tracks"); }, 1072,
         Lists([](K2Vector<PMString>& l) { VMXUtils::GetTrackNames(P(u"Focus"), l); }, {})},
        {"GetTrackNames: count", [](FaultyPlayer& p) { Fail(p, "tracks[2]", "get_Count"); }, 1076,
         Lists([](K2Vector<PMString>& l) { VMXUtils::GetTrackNames(P(u"Focus"), l); }, {})},
        {"GetTrackNames: a name", [](FaultyPlayer& p) { Fail(p, "track[2][2]", "get_Name"); }, 1084,
         Lists([](K2Vector<PMString>& l) { VMXUtils::GetTrackNames(P(u"Focus"), l); }, {u"Morning Light"})},
        {"PlayTrack: connect", kConnectFails, 1110,
         Unrefreshed([] { return VMXUtils::PlayTrack(P(u"Focus"), P(u"Blue Hour")); })},
        {"PlayTrack: source", [](FaultyPlayer& p) { Fail(p, "app", "get_LibrarySource"); }, 1114,
         Unrefreshed([] { return VMXUtils::PlayTrack(P(u"Focus"), P(u"Blue Hour")); })},
        {"PlayTrack: collection", [](FaultyPlayer& p) { Fail(p, "source", "get_Playlists"); }, 1118,
         Unrefreshed([] { return VMXUtils::PlayTrack(P(u"Focus"), P(u"Blue Hour")); })},
        {"PlayTrack: unknown playlist", [](FaultyPlayer&) {}, 1122,
         Unrefreshed([] { return VMXUtils::PlayTrack(P(u"No Such List"), P(u"Blue Hour")); })},
        {"PlayTrack: track collection", [](FaultyPlayer& p) { Fail(p, "playlist[2]", "get_Tracks"); }, 1126,
         Unrefreshed([] { return VMXUtils::PlayTrack(P(u"Focus"), P(u"Blue Hour")); })},
        {"GetCurrentTrackInfo: connect", kConnectFails, 1155, Lists(&VMXUtils::GetCurrentTrackInfo, {})},
        {"GetCurrentTrackInfo: current track", [](FaultyPlayer& p) { Fail(p, "app", "get_CurrentTrack"); }, 1159,
         Lists(&VMXUtils::GetCurrentTrackInfo, {})},
        {"GetCurrentTrackInfo: no current track", [](FaultyPlayer& p) { NoObject(p, "app", "get_CurrentTrack"); },
         1159, Lists(&VMXUtils::GetCurrentTrackInfo, {})},
        // Settings.
        {"SetShuffle: connect", kConnectFails, 1194, Unrefreshed([] { VMXUtils::SetShuffle(1); })},
        {"SetShuffle: current playlist", [](FaultyPlayer& p) { NoObject(p, "app", "get_CurrentPlaylist"); }, 1198,
         Unrefreshed([] { VMXUtils::SetShuffle(1); })},
        {"SetRepeatMode: connect", kConnectFails, 1239, Unrefreshed([] { VMXUtils::SetRepeatMode(2); })},
        {"SetRepeatMode: current playlist", [](FaultyPlayer& p) { Fail(p, "app", "get_CurrentPlaylist"); }, 1243,
         Unrefreshed([] { VMXUtils::SetRepeatMode(2); })},
        {"SetVolume: connect", kConnectFails, 1280, Unrefreshed([] { VMXUtils::SetVolume(40); })},
        {"SetMute: connect", kConnectFails, 1296, Unrefreshed([] { VMXUtils::SetMute(1); })},
    };
    return cases;
}

TEST_F(BridgeTest, EveryFailingStepShowsItsAlertOnceAndLeavesTheStatedResult)
{
    for (const FailureCase& c : FailureCases()) {
        SCOPED_TRACE(c.name);
        // The faults of the previous case must go first, or the refresh below would run into them.
        // Playing Focus again and refreshing gives each case the same starting point.
        Plan().HealAll();
        ASSERT_EQ(player.Model().PlayFirstTrack(1), player::Status::Ok);
        VMXUtils::RefreshPlayerState();
        // The contents and the address are taken after that refresh, so they describe the record
        // exactly as the failing operation will find it.
        const auto before = Snap();
        const VMXPlayerState* address = gPlayerState;
        // The refresh has made calls of its own, so the records are emptied just before the fault
        // is arranged.
        Clear();

        c.arrange(player);
        c.run(before, address);
        // Comparing the whole list requires exactly one alert. A failure reported again by a later
        // step would show up as a second entry.
        EXPECT_EQ(Alerts(), std::vector<std::string>{"ERROR Line: " + std::to_string(c.alert)});
        EXPECT_EQ(player.Leaks(), "") << "every object and string is released on the failure path";
    }
}

TEST_F(BridgeTest, FailedSettingsChangeNothingInThePlayer)
{
    // Shuffle and repeat are properties of the current playlist, so taking that away must leave
    // both as they were. Volume and mute belong to the app, so the second half has to break the
    // connection instead.
    Plan().NoObject("app", "get_CurrentPlaylist");
    VMXUtils::SetShuffle(1);
    VMXUtils::SetRepeatMode(2);
    EXPECT_FALSE(player.Model().Shuffle(1));
    EXPECT_EQ(player.Model().Repeat(1), player::RepeatMode::Off);
    Plan().HealAll();
    Plan().Fail("factory", "CreateInstance", E_FAIL);
    VMXUtils::SetVolume(10);
    VMXUtils::SetMute(1);
    // 100 is the volume before the call; the 10 never arrived.
    EXPECT_EQ(player.Model().Volume(), 100);
    EXPECT_FALSE(player.Model().Muted());
}

TEST_F(BridgeTest, NoConnectionBeforeAnyRefreshLeavesTheRecordAbsent)
{
    // With the record gone, a failed Play has nothing to return. It must not create an empty
    // record, because other code takes a null pointer to mean that there has been no refresh yet.
    VMXUtils::DiscardPlayerState();
    Plan().Fail("factory", "CreateInstance", REGDB_E_CLASSNOTREG);
    EXPECT_EQ(VMXUtils::Play(), nullptr);
    EXPECT_EQ(gPlayerState, nullptr);
    EXPECT_EQ(Alerts(), std::vector<std::string>{"ERROR Line: 890"});
}

TEST_F(BridgeTest, EveryOperationReleasesWhatItObtained)
{
    // Both are shared by several operations through the lambdas, so they have to be declared
    // before the table and outlive its use.
    K2Vector<PMString> list;
    PMString name;
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"RefreshPlayerState", [] { VMXUtils::RefreshPlayerState(); }},
        {"PlayPause", [] { VMXUtils::PlayPause(); }},
        {"Play", [] { VMXUtils::Play(); }},
        {"Pause", [] { VMXUtils::Pause(); }},
        {"NextTrack", [] { VMXUtils::NextTrack(); }},
        {"PreviousTrack", [] { VMXUtils::PreviousTrack(); }},
        {"ToggleMute", [] { VMXUtils::ToggleMute(); }},
        {"GetPlaylistNames", [&] { VMXUtils::GetPlaylistNames(list); }},
        {"GetCurrentPlaylistName", [&] { VMXUtils::GetCurrentPlaylistName(name); }},
        {"GetCurrentTrackInfo", [&] { VMXUtils::GetCurrentTrackInfo(list); }},
        {"PlayPausePlaylist", [] { VMXUtils::PlayPausePlaylist(P(u"Late Night")); }},
        {"PlayPlaylist", [] { VMXUtils::PlayPlaylist(P(u"Focus")); }},
        {"GetTrackNames", [&] { VMXUtils::GetTrackNames(P(u"Late Night"), list); }},
        {"PlayTrack", [] { VMXUtils::PlayTrack(P(u"Focus"), P(u"Café Noir")); }},
        {"SetShuffle", [] { VMXUtils::SetShuffle(1); }},
        {"SetRepeatMode", [] { VMXUtils::SetRepeatMode(2); }},
        {"SetVolume", [] { VMXUtils::SetVolume(50); }},
        {"SetMute", [] { VMXUtils::SetMute(0); }},
    };
    for (const auto& [opName, op] : operations) {
        // The leak check follows each operation and not just the last, so the label in a failure
        // names the one that kept something.
        op();
        EXPECT_EQ(player.Leaks(), "") << opName;
    }
    // An alert would mean that an operation had broken off early, and then the leak check would
    // not have covered its whole path.
    EXPECT_TRUE(Alerts().empty()) << testing::PrintToString(Alerts());
}

TEST_F(BridgeTest, RefreshFillsTheRecordAndKeepsItsAddress)
{
    VMXPlayerState* first = VMXUtils::RefreshPlayerState();
    const auto contents = Snap();
    // A refresh rewrites the existing record and does not allocate another, so a pointer obtained
    // earlier stays usable.
    EXPECT_EQ(VMXUtils::RefreshPlayerState(), first);
    EXPECT_EQ(Snap(), contents);
    EXPECT_EQ(first->trackName.Units(), u"Morning Light");
    EXPECT_EQ(first->playlistName.Units(), u"Focus");
    EXPECT_EQ(Units(first->playlistNames),
              (std::vector<std::u16string>{u"Library", u"Focus", u"Late Night", u"Empty"}));
    // The title is marked as not translatable, so a song whose name happens to equal a string key
    // is still shown as it is.
    EXPECT_EQ(first->trackName.GetTranslationSpecifier(), PMString::kNoTranslate);

    // Stopped with no current track: the track fields empty, silently.
    player.Model().Stop();
    ASSERT_EQ(player.Model().PlayTrack(1, 0), player::Status::Ok);
    // The model does have a current track here; the plan makes the app report none.
    // GetCurrentTrackInfo answers the same situation with alert 1159, while a refresh just empties
    // the three track fields.
    Plan().NoObject("app", "get_CurrentTrack");
    VMXUtils::RefreshPlayerState();
    EXPECT_TRUE(gPlayerState->trackName.IsEmpty() && gPlayerState->album.IsEmpty() && gPlayerState->artist.IsEmpty());
    EXPECT_TRUE(Alerts().empty());
}

TEST_F(BridgeTest, WithoutACurrentPlaylistTheRecordKeepsItsPlaylistFields)
{
    // Values other than the defaults are set first. If shuffle and repeat were 0 to begin with,
    // keeping them and resetting them would look the same.
    ASSERT_EQ(player.Model().SetShuffle(1, true), player::Status::Ok);
    ASSERT_EQ(player.Model().SetRepeat(1, 2), player::Status::Ok);
    VMXUtils::RefreshPlayerState();
    ASSERT_EQ(gPlayerState->shuffle, 1);
    ASSERT_EQ(gPlayerState->repeatMode, 2);

    // Both faults are active in one refresh, which shows the different treatment: the fields of
    // the current playlist keep their last values, while the list of names is emptied.
    Plan().NoObject("app", "get_CurrentPlaylist");
    Plan().Fail("app", "get_LibrarySource", E_FAIL);
    VMXUtils::RefreshPlayerState();
    EXPECT_EQ(gPlayerState->shuffle, 1);
    EXPECT_EQ(gPlayerState->repeatMode, 2);
    EXPECT_EQ(gPlayerState->playlistName.Units(), u"Focus");
    EXPECT_TRUE(gPlayerState->playlistNames.empty()) << "an unreachable source empties the list, silently";
    EXPECT_TRUE(Alerts().empty());
}

TEST(BridgeBooleans, OnlyAllBitsSetReadsAsTrueAndAnyNonzeroIsSentAsTrue)
{
    // VARIANT_TRUE is -1, all sixteen bits set. The values 1, -2 and 0x7FFF are non-zero but have
    // at least one bit clear, so they read as false.
    const std::pair<VARIANT_BOOL, bool> reads[] = {{-1, true}, {0, false}, {1, false}, {-2, false}, {0x7FFF, false}};
    for (const auto& [value, expected] : reads)
        EXPECT_EQ(VMXBridge::FromVariantBool(value), expected) << value;
    // 0x10000 is the edge case: its low sixteen bits are zero, so simply narrowing it to a
    // VARIANT_BOOL would send false. Testing for non-zero before narrowing gives -1.
    const std::pair<int32, VARIANT_BOOL> sends[] = {{0, 0}, {1, -1}, {2, -1}, {-1, -1}, {0x10000, -1}};
    for (const auto& [value, expected] : sends)
        EXPECT_EQ(VMXBridge::ToVariantBool(value), expected) << value;
}

TEST_F(BridgeTest, BooleansCrossAsMinusOneAndZero)
{
    // 2 is neither 0 nor 1; it must be turned into VARIANT_TRUE and not be sent as it stands.
    VMXUtils::SetShuffle(2);
    EXPECT_TRUE(Called("playlist[2].put_Shuffle(VARIANT_TRUE)"));
    EXPECT_TRUE(player.Model().Shuffle(1));
    VMXUtils::SetMute(7);
    EXPECT_TRUE(Called("app.put_Mute(VARIANT_TRUE)"));
    VMXUtils::SetMute(0);
    EXPECT_TRUE(Called("app.put_Mute(VARIANT_FALSE)"));
}

TEST(BridgeNames, CrossWithExactlyTheirLength)
{
    const std::u16string names[] = {
        u"Café Noir",                   // non-ASCII
        u"\U0001D11E Overture",         // outside the Basic Multilingual Plane
        std::u16string(u"Nul\0Byte", 8) // an embedded NUL
    };
    // This test needs a library of its own and therefore builds host and player itself. The
    // playlist is named with the NUL and holds the three tracks, so one list exercises every kind
    // of name.
    player::test::LibraryBuilder library;
    for (const auto& name : names)
        library.AddTrack(name);
    library.AddPlaylist(names[2], {names[0], names[1], names[2]});
    TestHost host(TestHostOptions::WithoutSibling());
    ASSERT_TRUE(host.Start());
    host.host->Headless().ClearAlerts(); // the first-run greeting
    FaultyPlayer player(library.Build());

    K2Vector<PMString> list;
    VMXUtils::GetPlaylistNames(list);
    // Two entries: the library, and the one playlist added above.
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[1].Units(), names[2]);
    // Three units before the NUL, the NUL itself and four after it make 8. A name cut at the NUL
    // would have 3.
    EXPECT_EQ(list[1].CharCount(), 8);

    K2Vector<PMString> tracks;
    // The name that was read goes back as the query, so the round trip only succeeds if no unit
    // was lost in either direction.
    VMXUtils::GetTrackNames(list[1], tracks);
    EXPECT_EQ(Units(tracks), (std::vector<std::u16string>{names[0], names[1], names[2]}));

    VMXUtils::PlayTrack(PMString(names[2], PMString::kNoTranslate), PMString(names[1], PMString::kNoTranslate));
    ASSERT_NE(gPlayerState, nullptr);
    EXPECT_EQ(gPlayerState->trackName.Units(), names[1]);
    EXPECT_EQ(gPlayerState->playlistName.Units(), names[2]);
    EXPECT_EQ(player.Leaks(), "");
    EXPECT_TRUE(host.host->Headless().Alerts().empty()) << testing::PrintToString(host.host->Headless().AlertTexts());
}

TEST_F(BridgeTest, PlayPausePlaysInEveryStateButPlaying)
{
    // Playing: paused.
    VMXUtils::PlayPause();
    // SetUp left the player playing, which is why the first toggle pauses. The assertions depend
    // on this order.
    EXPECT_EQ(player.Model().State(), player::PlayerState::Paused);
    // Paused and stopped: playing.
    VMXUtils::PlayPause();
    EXPECT_EQ(player.Model().State(), player::PlayerState::Playing);
    // Stop is called on the model directly, because the bridge calls in these tests offer no stop.
    player.Model().Stop();
    VMXUtils::PlayPause();
    EXPECT_EQ(player.Model().State(), player::PlayerState::Playing);
    EXPECT_TRUE(Alerts().empty());
}

TEST_F(BridgeTest, PlayPausePlaylistTogglesTheCurrentAndStartsAnother)
{
    // The current playlist: toggled, not restarted.
    player.Model().Advance(5000);
    // The position separates a toggle from a restart. After 5000 ms it must still read 5000;
    // PlayFirstTrack would have gone back to the beginning.
    VMXUtils::PlayPausePlaylist(P(u"Focus"));
    EXPECT_EQ(player.Model().State(), player::PlayerState::Paused);
    EXPECT_EQ(player.Model().PositionMs(), 5000);
    VMXUtils::PlayPausePlaylist(P(u"Focus"));
    EXPECT_EQ(player.Model().State(), player::PlayerState::Playing);
    // The recorded calls confirm the same from the other side: resuming after the pause did not go
    // through PlayFirstTrack.
    EXPECT_FALSE(Called("playlist[2].PlayFirstTrack()"));

    // Another playlist: started from its first track, and the record shows it.
    VMXPlayerState* state = VMXUtils::PlayPausePlaylist(P(u"Late Night"));
    ASSERT_EQ(state, gPlayerState);
    EXPECT_EQ(state->playlistName.Units(), u"Late Night");
    EXPECT_EQ(state->trackName.Units(), u"Café Noir");
    EXPECT_TRUE(Alerts().empty());

    // An unknown name: alert 844, nothing else changes.
    VMXUtils::PlayPausePlaylist(P(u"Nowhere"));
    EXPECT_EQ(Alerts(), std::vector<std::string>{"ERROR Line: 844"});
    // Index 2 in the model is COM index 3, "Late Night", so the unknown name did not disturb what
    // was playing.
    EXPECT_EQ(player.Model().CurrentPlaylist(), std::optional<std::size_t>(2));
}

TEST_F(BridgeTest, PlayPausePlaylistWithTheEmptyNameTogglesWhenNothingIsCurrent)
{
    Plan().NoObject("app", "get_CurrentPlaylist");
    VMXUtils::PlayPausePlaylist(kNullString);
    // The player was playing, so Paused means that the toggle path was taken and not the lookup by
    // name.
    EXPECT_EQ(player.Model().State(), player::PlayerState::Paused);
    EXPECT_TRUE(Alerts().empty());

    // An unreadable name counts as empty too (the refresh that follows meets it
    // again in the list of playlists, and says so).
    Plan().HealAll();
    Plan().Fail("playlist[2]", "get_Name", E_FAIL);
    VMXUtils::PlayPausePlaylist(kNullString);
    // The previous call left the player paused, so this toggle has to start it again.
    EXPECT_EQ(player.Model().State(), player::PlayerState::Playing);
    EXPECT_EQ(Alerts(), std::vector<std::string>{"ERROR Line: 774"});
}

TEST_F(BridgeTest, TracksOfSizeZeroAreLeftOut)
{
    K2Vector<PMString> names;
    VMXUtils::GetTrackNames(P(u"Late Night"), names);
    EXPECT_EQ(Units(names), (std::vector<std::u16string>{u"Café Noir", u"\U0001D11E Overture"}));
    // A size that cannot be read leaves the track out as well.
    Plan().Fail("track[3][1]", "get_Size", E_FAIL);
    VMXUtils::GetTrackNames(P(u"Late Night"), names);
    EXPECT_EQ(Units(names), (std::vector<std::u16string>{u"\U0001D11E Overture"}));
    VMXUtils::GetTrackNames(P(u"Empty"), names);
    // The list still held a name from the call before, so this also shows that an empty playlist
    // clears it.
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(Alerts().empty());
}

TEST_F(BridgeTest, PlayTrackPlaysTheNamedTrackOrNothingSilently)
{
    VMXPlayerState* state = VMXUtils::PlayTrack(P(u"Focus"), P(u"Café Noir"));
    EXPECT_EQ(state->trackName.Units(), u"Café Noir");
    EXPECT_EQ(state->album.Units(), u"Nuit");
    EXPECT_EQ(state->artist.Units(), u"Les Quatre");

    // The player is paused first so that playing anything by mistake would show as a change to
    // Playing.
    player.Model().Pause();
    // Clearing the calls matters for the last check: the first PlayTrack refreshed too, and its
    // get_CurrentTrack would otherwise satisfy it.
    Clear();
    VMXUtils::PlayTrack(P(u"Focus"), P(u"Not On This List"));
    EXPECT_TRUE(Alerts().empty());
    EXPECT_EQ(player.Model().State(), player::PlayerState::Paused) << "nothing played";
    EXPECT_TRUE(Called("app.get_CurrentTrack()")) << "the record is still refreshed";
}

TEST_F(BridgeTest, CurrentTrackInfoIsNameAlbumArtist)
{
    K2Vector<PMString> info;
    VMXUtils::GetCurrentTrackInfo(info);
    EXPECT_EQ(Units(info), (std::vector<std::u16string>{u"Morning Light", u"Dawn", u"Aria Vale"}));
    Plan().Fail("track[2][2]", "get_Album", E_FAIL);
    // Entry 1 of playlist 1 in the model is "track[2][2]" in the plan, the track whose album was
    // just made unreadable.
    ASSERT_EQ(player.Model().PlayTrack(1, 1), player::Status::Ok);
    VMXUtils::GetCurrentTrackInfo(info);
    // The failed album leaves an empty string in its place. The list keeps three entries, so
    // readers can rely on the order name, album, artist.
    EXPECT_EQ(Units(info), (std::vector<std::u16string>{u"Blue Hour", u"", u"Aria Vale"}));
}

TEST_F(BridgeTest, SettingsArePassedOnUnclampedAndDoNotRefresh)
{
    const auto before = Snap();
    VMXUtils::SetVolume(150);
    VMXUtils::SetVolume(-5);
    VMXUtils::SetRepeatMode(7);
    VMXUtils::SetShuffle(1);
    // The bridge sends 150 and -5 as given and leaves limiting the volume to the player.
    EXPECT_TRUE(Called("app.put_SoundVolume(150)"));
    EXPECT_TRUE(Called("app.put_SoundVolume(-5)"));
    EXPECT_TRUE(Called("playlist[2].put_SongRepeat(7)"));
    EXPECT_EQ(Snap(), before) << "the record shows the last refresh until the next one";
    VMXUtils::SetVolume(0);
    EXPECT_EQ(player.Model().Volume(), 0);
    EXPECT_FALSE(player.Model().Muted()) << "volume 0 silences without muting";
    // Shuffle was switched on above, but the record only shows it after this refresh. Code that
    // needs the new value at once has to refresh after setting it.
    VMXUtils::RefreshPlayerState();
    EXPECT_EQ(gPlayerState->shuffle, 1);
}

TEST_F(BridgeTest, MuteTogglesAndFollowsSetMute)
{
    VMXUtils::ToggleMute();
    EXPECT_TRUE(player.Model().Muted());
    VMXUtils::ToggleMute();
    EXPECT_FALSE(player.Model().Muted());
    VMXUtils::SetMute(1);
    // This separates toggling the player's real state from counting toggles. After two toggles and
    // SetMute(1) the sound is off, so the third must turn it on; a private flag kept by the toggle
    // alone would be off at this point and would mute again.
    VMXUtils::ToggleMute();
    EXPECT_FALSE(player.Model().Muted()) << "the sound is on again";
}

} // namespace
