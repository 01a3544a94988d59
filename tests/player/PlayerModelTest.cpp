// The player model: transport, playback on the clock, shuffle, refusals.

#include "support/FaultyPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <stdexcept>
#include <tuple>

using player::Library;
using player::PlayerModel;
using player::PlayerState;
using player::RepeatMode;
using player::Status;
using player::test::LibraryBuilder;

namespace {

// Playlist indices in the model: "Library" comes first.
constexpr std::size_t kLibrary = 0;
// These numbers follow the order of the AddPlaylist calls in TestLibrary, shifted by one for
// "Library". Adding or moving a playlist there means changing them, and also the index 5 that a
// test below uses as the first one out of range.
constexpr std::size_t kPlain = 1; // A B C
// Only entries 1 and 3 can be played. There are missing tracks before, between and after them, so
// skipping is tested in both directions and across the wrap.
constexpr std::size_t kGaps = 2;  // Lost A Lost B Lost
constexpr std::size_t kEmpty = 3;
constexpr std::size_t kLost = 4; // Lost

Library TestLibrary()
{
    // Track indices follow the AddTrack calls: A 0, B 1, C 2, Lost 3, D 4. The third argument 0
    // gives Lost a size of zero, which marks its file as missing. Playlists refer to tracks by
    // name, so the names have to differ.
    return LibraryBuilder()
        .AddTrack(u"A", 4000)
        .AddTrack(u"B", 5000)
        .AddTrack(u"C", 6000)
        .AddTrack(u"Lost", 1000, 0)
        .AddTrack(u"D", 7000)
        .AddPlaylist(u"Plain", {u"A", u"B", u"C"})
        .AddPlaylist(u"Gaps", {u"Lost", u"A", u"Lost", u"B", u"Lost"})
        .AddPlaylist(u"Empty", {})
        .AddPlaylist(u"Lost only", {u"Lost"})
        .Build();
}

/** Twenty tracks of 1 s, all in playlist 1. */
Library Numbered()
{
    LibraryBuilder builder;
    std::vector<std::u16string> names;
    for (char16_t i = 0; i < 20; ++i) {
        names.push_back(u"T");
        // Gives the names Ta to Tt, distinct because the playlist finds its tracks by name. The
        // sum is an int after promotion and is cast back to char16_t.
        names.back() += char16_t(u'a' + i);
        builder.AddTrack(names.back(), 1000);
    }
    return builder.AddPlaylist(u"Twenty", names).Build();
}

class PlayerModelTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so no test sees playback state left by
    // another.
    PlayerModel model{TestLibrary()};
};

TEST_F(PlayerModelTest, StartsStoppedWithNothingCurrentAtFullVolume)
{
    EXPECT_EQ(model.State(), PlayerState::Stopped);
    EXPECT_FALSE(model.CurrentPlaylist());
    EXPECT_FALSE(model.CurrentTrack());
    EXPECT_EQ(model.Volume(), 100);
    EXPECT_FALSE(model.Muted());
    ASSERT_EQ(model.PlaylistCount(), 5u);
    EXPECT_EQ(model.PlaylistName(kLibrary), u"Library");
    EXPECT_EQ(model.PlaylistTracks(kLibrary), (std::vector<std::size_t>{0, 1, 2, 3, 4}));
    // A playlist may hold the same track several times, so an entry, the position in a playlist,
    // is not the same as a track index. Here track 3 is at entries 0, 2 and 4.
    EXPECT_EQ(model.PlaylistTracks(kGaps), (std::vector<std::size_t>{3, 0, 3, 1, 3}));
}

TEST_F(PlayerModelTest, PlayStartsTheFirstPlaylistThenPauseAndPlayResume)
{
    // With no current playlist, Play falls back to playlist 0, which is the whole library.
    model.Play();
    EXPECT_EQ(model.State(), PlayerState::Playing);
    EXPECT_EQ(model.CurrentPlaylist(), kLibrary);
    EXPECT_EQ(model.CurrentEntry(), 0u);

    model.Advance(1500);
    model.Pause();
    // Time that passes while paused must not count: the position stays at 1500 instead of reaching
    // 2500.
    model.Advance(1000);
    EXPECT_EQ(model.State(), PlayerState::Paused);
    EXPECT_EQ(model.PositionMs(), 1500);

    model.Play();
    model.Play(); // playing already: nothing
    EXPECT_EQ(model.State(), PlayerState::Playing);
    EXPECT_EQ(model.PositionMs(), 1500);
}

TEST_F(PlayerModelTest, PlayWithoutCurrentTrackStartsTheCurrentPlaylist)
{
    // Repeat is switched off so that playback can end. A and B last 4000 + 5000 = 9000 ms and the
    // missing entries take no time, so advancing 9000 below reaches the end exactly.
    model.SetRepeat(kGaps, 0);
    model.PlayFirstTrack(kGaps);
    model.Advance(9000); // past the end: stopped, Gaps still current
    ASSERT_EQ(model.State(), PlayerState::Stopped);
    ASSERT_FALSE(model.CurrentTrack());

    model.Play();
    EXPECT_EQ(model.CurrentPlaylist(), kGaps);
    EXPECT_EQ(model.CurrentEntry(), 1u); // the first playable one
    EXPECT_EQ(model.State(), PlayerState::Playing);
}

TEST_F(PlayerModelTest, StopKeepsTheTrackAndPlayRestartsIt)
{
    model.PlayTrack(kPlain, 1);
    model.Advance(2000);
    // Stop differs from running off the end: the track stays current, and only the position is
    // lost. Play then starts entry 1 again from 0 and not from 2000.
    model.Stop();
    EXPECT_EQ(model.State(), PlayerState::Stopped);
    EXPECT_EQ(model.CurrentEntry(), 1u);
    model.Play();
    EXPECT_EQ(model.CurrentEntry(), 1u);
    EXPECT_EQ(model.PositionMs(), 0);
}

TEST_F(PlayerModelTest, PlaylistWithNothingPlayableBecomesCurrentWithNothingPlaying)
{
    for (std::size_t playlist : {kEmpty, kLost}) {
        // Playing C first gives the model something to drop. If it were left idle, the checks
        // below could not tell clearing the current track from never having had one.
        model.PlayTrack(kPlain, 2);
        // Starting a playlist that has nothing to play counts as success, not as a refusal. The
        // playlist becomes current, and the Play call below finds nothing to start either.
        EXPECT_EQ(model.PlayFirstTrack(playlist), Status::Ok);
        EXPECT_EQ(model.CurrentPlaylist(), playlist);
        EXPECT_FALSE(model.CurrentTrack());
        EXPECT_EQ(model.State(), PlayerState::Stopped);
        model.Play();
        EXPECT_EQ(model.State(), PlayerState::Stopped);
    }
}

TEST_F(PlayerModelTest, PlayTrackPlaysWithinThatPlaylist)
{
    // Track B is entry 1 of Library and of Plain, entry 3 of Gaps.
    EXPECT_EQ(model.PlayTrack(kGaps, 3), Status::Ok);
    EXPECT_EQ(model.CurrentPlaylist(), kGaps);
    // CurrentTrack gives the index in the library, 1 for B, while the entry within Gaps is 3.
    EXPECT_EQ(model.CurrentTrack(), 1u);
    // Entry 4 is missing, so there is nowhere to go. This relies on the builder giving playlists
    // repeat Off, as with another mode the step would wrap to entry 1.
    model.NextTrack();
    EXPECT_FALSE(model.CurrentTrack()); // nothing playable after it in Gaps
}

TEST_F(PlayerModelTest, MissingTrackIsNotPlayedDirectly)
{
    model.PlayTrack(kPlain, 0);
    model.Advance(100);
    // Asking for a missing entry by number is refused, unlike stepping or starting a playlist,
    // which skip it. The refusal must come before any change, so A keeps playing at 100 ms.
    EXPECT_EQ(model.PlayTrack(kGaps, 2), Status::MissingFile);
    EXPECT_EQ(model.CurrentPlaylist(), kPlain);
    EXPECT_EQ(model.CurrentEntry(), 0u);
    EXPECT_EQ(model.PositionMs(), 100);
}

TEST_F(PlayerModelTest, NextAndPreviousWithNothingCurrentDoNothing)
{
    model.NextTrack();
    model.PreviousTrack();
    EXPECT_EQ(model.State(), PlayerState::Stopped);
    EXPECT_FALSE(model.CurrentPlaylist());
}

TEST_F(PlayerModelTest, MovingWhilePausedStaysPaused)
{
    model.PlayTrack(kPlain, 0);
    model.Pause();
    // A step changes the track but not the state, so a paused player does not start to sound when
    // the user moves on.
    model.NextTrack();
    EXPECT_EQ(model.State(), PlayerState::Paused);
    EXPECT_EQ(model.CurrentEntry(), 1u);
}

// One step from a known place: play entry `from` of `playlist`, let `into` ms pass, then go to the
// next or the previous track.
struct StepCase {
    const char* name;
    std::size_t playlist;
    RepeatMode repeat;
    std::size_t from;
    std::int64_t into; // ms into the track before the step
    bool next;
    std::optional<std::size_t> to; // nothing: stopped
};
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class StepTest : public PlayerModelTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(StepTest, MovesWithinThePlayOrder)
{
    const StepCase& c = GetParam();
    // SetRepeat takes the plain number so that it can refuse values outside the enum, hence the
    // cast.
    model.SetRepeat(c.playlist, static_cast<std::int32_t>(c.repeat));
    // ASSERT, because a refused start, such as a case whose `from` is a missing entry, would make
    // the results below meaningless.
    ASSERT_EQ(model.PlayTrack(c.playlist, c.from), Status::Ok);
    model.Advance(c.into);
    c.next ? model.NextTrack() : model.PreviousTrack();
    EXPECT_EQ(model.CurrentEntry(), c.to);
    EXPECT_EQ(model.State(), c.to ? PlayerState::Playing : PlayerState::Stopped);
    // The position is 0 whatever the step did: moved to another track, restarted the same one or
    // stopped.
    EXPECT_EQ(model.PositionMs(), 0);
    EXPECT_EQ(model.CurrentPlaylist(), c.playlist);
}

constexpr bool kNext = true;
constexpr bool kPrevious = false;

// Previous goes back up to and including 3000 ms into a track and restarts it from 3001 ms on.
// With nothing playable before it, it restarts the track unless repeat wraps. Next treats repeat
// One like All: it moves on and wraps at the end, since repeating one song applies to a track that
// ends by itself.
INSTANTIATE_TEST_SUITE_P(
    Steps, StepTest,
    ::testing::Values(StepCase{"NextMovesOn", kPlain, RepeatMode::Off, 0, 0, kNext, 1},
                      StepCase{"NextPastTheLastStops", kPlain, RepeatMode::Off, 2, 0, kNext, std::nullopt},
                      StepCase{"NextPastTheLastWrapsWithRepeatAll", kPlain, RepeatMode::All, 2, 0, kNext, 0},
                      StepCase{"NextPastTheLastWrapsWithRepeatOne", kPlain, RepeatMode::One, 2, 0, kNext, 0},
                      StepCase{"NextWithRepeatOneMovesOn", kPlain, RepeatMode::One, 0, 0, kNext, 1},
                      StepCase{"PreviousWithin3sGoesBack", kPlain, RepeatMode::Off, 1, 3000, kPrevious, 0},
                      StepCase{"PreviousAfter3sRestarts", kPlain, RepeatMode::Off, 1, 3001, kPrevious, 1},
                      StepCase{"PreviousAtTheFirstRestarts", kPlain, RepeatMode::Off, 0, 0, kPrevious, 0},
                      StepCase{"PreviousAtTheFirstWrapsWithRepeatAll", kPlain, RepeatMode::All, 0, 0, kPrevious, 2},
                      StepCase{"NextSkipsMissing", kGaps, RepeatMode::Off, 1, 0, kNext, 3},
                      StepCase{"NextPastTheLastPlayableStops", kGaps, RepeatMode::Off, 3, 0, kNext, std::nullopt},
                      StepCase{"NextWrapsOverMissing", kGaps, RepeatMode::All, 3, 0, kNext, 1},
                      StepCase{"PreviousSkipsMissing", kGaps, RepeatMode::Off, 3, 0, kPrevious, 1},
                      StepCase{"PreviousWrapsOverMissing", kGaps, RepeatMode::All, 1, 0, kPrevious, 3},
                      StepCase{"PreviousAtTheFirstPlayableRestarts", kGaps, RepeatMode::Off, 1, 0, kPrevious, 1}),
    [](const auto& test) { return std::string(test.param.name); });

// The clock starts at the first playable entry and moves `advance` ms in a single call. `entry`
// and `position` say where playback must then be.
struct ClockCase {
    const char* name;
    std::size_t playlist;
    RepeatMode repeat;
    std::int64_t advance;
    std::optional<std::size_t> entry; // nothing: stopped
    std::int64_t position;
};
void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.name; }

class ClockTest : public PlayerModelTest, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(ClockTest, AdvancesFromTheFirstTrack)
{
    const ClockCase& c = GetParam();
    model.SetRepeat(c.playlist, static_cast<std::int32_t>(c.repeat));
    model.PlayFirstTrack(c.playlist);
    // The huge values are whole cycles plus a rest. Plain lasts 15000 ms, so 600'000'000'004'500
    // leaves 4500: A takes 4000, which puts playback 500 ms into B. With repeat One the cycle is A
    // alone, so 1'000'000'000'000'250 leaves 250. Walking through billions of cycles track by
    // track would make these cases take far too long.
    model.Advance(c.advance);
    EXPECT_EQ(model.CurrentEntry(), c.entry);
    EXPECT_EQ(model.PositionMs(), c.position);
    EXPECT_EQ(model.State(), c.entry ? PlayerState::Playing : PlayerState::Stopped);
    EXPECT_EQ(model.CurrentPlaylist(), c.playlist);
}

// Plain: A 4 s, B 5 s, C 6 s (15 s). Gaps: Lost, A, Lost, B, Lost (9 s).
INSTANTIATE_TEST_SUITE_P(
    Playback, ClockTest,
    ::testing::Values(ClockCase{"WithinTheFirstTrack", kPlain, RepeatMode::Off, 500, 0, 500},
                      ClockCase{"ToTheEndOfTheFirst", kPlain, RepeatMode::Off, 4000, 1, 0},
                      ClockCase{"IntoTheSecond", kPlain, RepeatMode::Off, 6500, 1, 2500},
                      ClockCase{"JustBeforeTheEnd", kPlain, RepeatMode::Off, 14999, 2, 5999},
                      ClockCase{"StopsAtTheEnd", kPlain, RepeatMode::Off, 15000, std::nullopt, 0},
                      ClockCase{"StopsLongAfterTheEnd", kPlain, RepeatMode::Off, 1'000'000'000'000'000, std::nullopt, 0},
                      ClockCase{"RepeatOnePlaysItAgain", kPlain, RepeatMode::One, 6500, 0, 2500},
                      ClockCase{"RepeatOneForAges", kPlain, RepeatMode::One, 1'000'000'000'000'250, 0, 250},
                      ClockCase{"RepeatAllWraps", kPlain, RepeatMode::All, 15500, 0, 500},
                      ClockCase{"RepeatAllWrapsOnward", kPlain, RepeatMode::All, 19500, 1, 500},
                      ClockCase{"RepeatAllForAges", kPlain, RepeatMode::All, 600'000'000'004'500, 1, 500},
                      ClockCase{"SkipsMissing", kGaps, RepeatMode::Off, 4000, 3, 0},
                      ClockCase{"StopsAfterTheLastPlayable", kGaps, RepeatMode::Off, 9000, std::nullopt, 0},
                      ClockCase{"RepeatAllWrapsOverMissing", kGaps, RepeatMode::All, 9000, 1, 0},
                      ClockCase{"RepeatAllOverMissingForAges", kGaps, RepeatMode::All, 9'000'000'004'200, 3, 200},
                      ClockCase{"RepeatOneAmongMissingForAges", kGaps, RepeatMode::One, 9'000'000'000'100, 1, 100}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(PlayerModelClock, LeapsMatchSteps)
{
    // Whole cycles are skipped in one go; that must land where small steps do.
    struct Setup {
        Library library;
        std::size_t playlist;
        RepeatMode repeat;
        bool shuffle;
    };
    const Setup setups[] = {{TestLibrary(), kPlain, RepeatMode::All, false},
                            {TestLibrary(), kGaps, RepeatMode::All, false},
                            {TestLibrary(), kPlain, RepeatMode::One, false},
                            {Numbered(), 1, RepeatMode::All, true}};
    for (const Setup& setup : setups) {
        // Both models get the same seed, so the shuffled setup gives them the same order.
        // Otherwise they could end on different entries with a correct clock.
        PlayerModel leap(setup.library, 3);
        PlayerModel steps(setup.library, 3);
        for (PlayerModel* m : {&leap, &steps}) {
            m->SetRepeat(setup.playlist, static_cast<std::int32_t>(setup.repeat));
            m->SetShuffle(setup.playlist, setup.shuffle);
            m->PlayFirstTrack(setup.playlist);
            // Starts the comparison in the middle of a track, so the leap also has to account for
            // a cycle that is already partly played.
            m->Advance(1234);
        }
        // Both models move 123481 ms, here in one call and below in 1273. With the 1234 before,
        // that makes 124715: in Plain with repeat All, 8 cycles of 15000 leave 4715, which is 715
        // ms into B. Steps of 97 ms do not divide the track lengths, so they carry a rest over the
        // track ends.
        leap.Advance(97 * 1273);
        for (int i = 0; i < 1273; ++i)
            steps.Advance(97);
        EXPECT_EQ(leap.CurrentEntry(), steps.CurrentEntry()) << "playlist " << setup.playlist;
        EXPECT_EQ(leap.PositionMs(), steps.PositionMs()) << "playlist " << setup.playlist;
    }
}

TEST(PlayerModelClock, TracksOfUnknownDurationStillEnd)
{
    PlayerModel model(LibraryBuilder().AddTrack(u"Zero", 0).AddTrack(u"A", 1000).Build());
    model.SetRepeat(kLibrary, 2);
    model.PlayFirstTrack(kLibrary);
    // The rest after the whole cycles is 1 ms, which uses up Zero and lands at the start of A. The
    // LL suffix matters because the product does not fit a 32-bit int.
    model.Advance(1001 * 1'000'000'000LL + 1); // Zero plays 1 ms, then whole cycles of 1001 ms
    EXPECT_EQ(model.CurrentEntry(), 1u);
    EXPECT_EQ(model.PositionMs(), 0);
}

TEST(PlayerModelClock, AdvanceDoesNothingUnlessPlaying)
{
    PlayerModel model(TestLibrary());
    model.Advance(1000);
    EXPECT_FALSE(model.CurrentTrack());
    model.PlayFirstTrack(kPlain);
    model.Pause();
    model.Advance(1000);
    model.Play();
    // The model is playing here, so it is the negative value itself that must be ignored and not
    // the state.
    model.Advance(-5);
    EXPECT_EQ(model.PositionMs(), 0);
}

/** The entries played, in order, until the player stops. */
std::vector<std::size_t> PlayToTheEnd(PlayerModel& model)
{
    // The model must already be playing with repeat off, and its tracks must last 1 s. Each step
    // then ends exactly one track. With repeat on, or while paused, CurrentEntry would never
    // become empty and the loop would not end.
    std::vector<std::size_t> played;
    while (const auto entry = model.CurrentEntry()) {
        played.push_back(*entry);
        model.Advance(1000);
    }
    return played;
}

TEST(PlayerModelShuffle, PlaysEveryEntryOnceInTheShuffledOrder)
{
    PlayerModel model(Numbered(), 5);
    model.SetShuffle(1, true);
    model.PlayFirstTrack(1);
    // The order is copied before playback, so it is compared with what was announced at the start
    // and not with something rebuilt along the way.
    const std::vector<std::size_t> order = model.PlayOrder(1);
    const std::vector<std::size_t> played = PlayToTheEnd(model);
    EXPECT_EQ(played, order);
    std::vector<std::size_t> sorted = played;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::size_t> all(20);
    std::iota(all.begin(), all.end(), std::size_t{0});
    EXPECT_EQ(sorted, all);
    // Guards against a shuffle that leaves the entries in place. The seed is fixed, so the outcome
    // is the same on every run and the check cannot fail by chance.
    EXPECT_NE(played, all);
}

TEST(PlayerModelShuffle, OrderFollowsTheSeed)
{
    // A new model for each call starts from the seed alone, so no earlier shuffling can influence
    // the order that is compared.
    const auto orderWith = [](std::uint64_t seed) {
        PlayerModel model(Numbered(), seed);
        model.SetShuffle(1, true);
        return model.PlayOrder(1);
    };
    EXPECT_EQ(orderWith(7), orderWith(7));
    EXPECT_NE(orderWith(7), orderWith(8));
}

TEST(PlayerModelShuffle, TurningItOnKeepsTheCurrentTrackFirst)
{
    PlayerModel model(Numbered(), 11);
    model.PlayTrack(1, 5);
    model.Advance(300);
    // Shuffling during playback must not interrupt the track. Entry 5 moves to the front of the
    // new order, so the other 19 entries still come after it and none is passed over.
    model.SetShuffle(1, true);
    EXPECT_EQ(model.CurrentEntry(), 5u);
    EXPECT_EQ(model.PositionMs(), 300);
    EXPECT_EQ(model.PlayOrder(1).front(), 5u);
    model.NextTrack();
    EXPECT_EQ(model.CurrentEntry(), model.PlayOrder(1)[1]);

    const std::size_t current = *model.CurrentEntry();
    // Turning shuffle off goes back to playlist order from the current entry on, so the next one
    // is current + 1. This needs an entry after the current one, so seed 11 must not place entry
    // 19 second.
    model.SetShuffle(1, false);
    EXPECT_EQ(model.CurrentEntry(), current);
    model.NextTrack();
    EXPECT_EQ(model.CurrentEntry(), current + 1);
}

TEST(PlayerModelShuffle, RepeatAllKeepsTheOrderAcrossTheWrap)
{
    PlayerModel model(Numbered(), 9);
    model.SetShuffle(1, true);
    model.SetRepeat(1, 2);
    model.PlayFirstTrack(1);
    const std::vector<std::size_t> order = model.PlayOrder(1);
    std::vector<std::size_t> played;
    // 40 steps of 1 s make two full passes over the 20 entries. Repeat All keeps a track current
    // throughout, which dereferencing CurrentEntry relies on.
    for (int i = 0; i < 40; ++i) {
        played.push_back(*model.CurrentEntry());
        model.Advance(1000);
    }
    EXPECT_TRUE(std::equal(order.begin(), order.end(), played.begin()));
    // The second pass starts at index 20 and must match the same order, so wrapping may not
    // shuffle again.
    EXPECT_TRUE(std::equal(order.begin(), order.end(), played.begin() + 20));
}

TEST_F(PlayerModelTest, RefusedValuesChangeNothing)
{
    // These values differ from those of a new model, so a refused call that reset something would
    // show up in the snapshot.
    model.PlayTrack(kPlain, 1);
    model.Advance(700);
    model.SetVolume(40);
    model.SetRepeat(kPlain, 2);
    const auto snapshot = [this] {
        return std::tuple(model.State(), model.CurrentPlaylist(), model.CurrentEntry(), model.PositionMs(),
                          model.Volume(), model.Repeat(kPlain), model.Shuffle(kPlain));
    };
    const auto before = snapshot();
    // The values lie just outside the valid ranges: repeat runs from 0 to 2, playlists from 0 to 4
    // and the entries of Plain from 0 to 2. The calls are wrapped in functions so that they run
    // one by one in the loop, with the state checked after each.
    const std::pair<const char*, std::function<Status()>> refused[] = {
        {"repeat -1", [this] { return model.SetRepeat(kPlain, -1); }},
        {"repeat 3", [this] { return model.SetRepeat(kPlain, 3); }},
        {"repeat of no playlist", [this] { return model.SetRepeat(5, 0); }},
        {"shuffle of no playlist", [this] { return model.SetShuffle(5, true); }},
        {"start no playlist", [this] { return model.PlayFirstTrack(5); }},
        {"play no entry", [this] { return model.PlayTrack(kPlain, 3); }},
    };
    for (const auto& [name, call] : refused) {
        EXPECT_EQ(call(), Status::InvalidArgument) << name;
        EXPECT_EQ(snapshot(), before) << name;
    }
    // Volume is held within range instead of refused.
    const std::pair<std::int32_t, std::int32_t> volumes[] = {{-1, 0}, {0, 0}, {150, 100}, {101, 100}, {100, 100}};
    for (const auto& [asked, held] : volumes) {
        model.SetVolume(asked);
        EXPECT_EQ(model.Volume(), held) << asked;
    }
    EXPECT_EQ(model.Volume(), 100);
}

TEST(PlayerModelLibrary, RefusesInconsistentLibraries)
{
    const auto withTrack = [](player::Track track) { return LibraryBuilder().AddTrack(std::move(track)).Build(); };
    Library unknownTrack = withTrack({u"A", u"", u"", 1, 1});
    // The library has one track, so index 1 is the first that names no track.
    unknownTrack.playlists.push_back({u"P", {1}, false, RepeatMode::Off});
    Library badRepeat = withTrack({u"A", u"", u"", 1, 1});
    // The cast makes a RepeatMode that no enumerator names. A library built in code does not pass
    // through the checks of ParseLibrary, so the model has to test the value itself.
    badRepeat.playlists.push_back({u"P", {0}, false, static_cast<RepeatMode>(3)});
    const std::pair<const char*, Library> cases[] = {
        {"negative size", withTrack({u"A", u"", u"", -1, 1})},
        {"negative duration", withTrack({u"A", u"", u"", 1, -1})},
        {"unknown track", unknownTrack},
        {"bad repeat", badRepeat},
    };
    // The constructor has no Status to return, so it refuses by throwing. The braces matter:
    // PlayerModel(library) as a statement would declare a new variable called library instead of
    // constructing a model from this one.
    for (const auto& [name, library] : cases)
        EXPECT_THROW(PlayerModel{library}, std::invalid_argument) << name;
}

} // namespace
