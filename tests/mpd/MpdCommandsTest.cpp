// jukebox's player commands against a jukebox on its MPD backend, on a real
// MPD: what each command does, as mpc sees it; what another MPD client did,
// as the commands print it; and an MPD that goes away.

#include "mpd/MpdSession.h"
#include "support/PipedProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace {

using mpdtest::CurrentTitle;
using mpdtest::ExpectedPlaylists;
using mpdtest::Lines;
using mpdtest::MpdServer;
using mpdtest::MpdSession;
using mpdtest::MpdStatus;
using mpdtest::Queue;
using mpdtest::Status;

/** `jukebox ARGUMENTS...`, its standard output read through a pipe. */
CommandResult Jukebox(const std::vector<std::string>& arguments)
{
    // When the 30 seconds pass without an exit status the result is -1, which no test expects, so
    // a hanging command fails its check. Wait comes before the output is read, which makes that
    // output complete.
    PipedProcess run(JUKEBOX_PATH, arguments);
    const std::optional<int> status = run.Wait(std::chrono::seconds(30));
    return {status.value_or(-1), run.Output(), run.Errors()};
}

TEST(MpdCommands, EachCommandDrivesMpdAsMpcSees)
{
    MpdSession session;
    const MpdServer& mpd = session.Mpd();

    const CommandResult playlists = Jukebox({"playlists"});
    ASSERT_EQ(playlists.status, 0) << playlists.err;
    // One name to a line, each with its newline, compared as one string, so the order of the
    // playlists counts as well.
    EXPECT_EQ(playlists.out, [&] {
        std::string names;
        for (const auto& name : ExpectedPlaylists(mpd))
            names += name.get<std::string>() + "\n";
        return names;
    }());
    const CommandResult tracks = Jukebox({"tracks", "Ferry Ride"});
    ASSERT_EQ(tracks.status, 0) << tracks.err;
    std::vector<std::string> expected;
    // The outer loop follows the playlist, so the expected lines keep its order and not that of
    // the song list. A title without a song adds no line.
    for (const std::string& title : MpdServer::Titles("Ferry Ride"))
        for (const auto& song : MpdServer::Songs())
            if (song.title == title)
                expected.push_back(song.title + "\t" + song.artist + "\t" + song.album);
    EXPECT_EQ(Lines(tracks.out), expected) << "without the missing song";

    // Each row holds the whole state after its command, not just what changed, and starts from the
    // row before. A row put in or moved changes what the later ones must expect: volume 40 stays
    // from the step that sets it to the end.
    const struct Step {
        std::vector<std::string> arguments;
        const char* out;
        const char* state;
        const char* title;
        int volume;
        // MPD has no single switch for the repeat modes: `repeat one` shows as repeat and single
        // together, `repeat all` as repeat alone, and `repeat off` clears both.
        bool random, repeat, single;
    } steps[] = {
        {{"play", "Quiet Hours"}, "", "playing", "Lantern Row", 100, false, false, false},
        {{"current"}, "Lantern Row\tMara Quint\tHarbour Lights\n", "playing", "Lantern Row", 100, false, false, false},
        {{"next"}, "", "playing", "Ember Line", 100, false, false, false},
        {{"previous"}, "", "playing", "Lantern Row", 100, false, false, false},
        {{"pause"}, "", "paused", "Lantern Row", 100, false, false, false},
        {{"toggle"}, "", "playing", "Lantern Row", 100, false, false, false},
        {{"toggle"}, "", "paused", "Lantern Row", 100, false, false, false},
        {{"play"}, "", "playing", "Lantern Row", 100, false, false, false},
        {{"volume", "40"}, "", "playing", "Lantern Row", 40, false, false, false},
        {{"volume"}, "40\n", "playing", "Lantern Row", 40, false, false, false},
        {{"shuffle", "on"}, "", "playing", "Lantern Row", 40, true, false, false},
        {{"shuffle"}, "on\n", "playing", "Lantern Row", 40, true, false, false},
        {{"repeat", "one"}, "", "playing", "Lantern Row", 40, true, true, true},
        {{"repeat", "all"}, "", "playing", "Lantern Row", 40, true, true, false},
        {{"repeat"}, "all\n", "playing", "Lantern Row", 40, true, true, false},
        {{"repeat", "off"}, "", "playing", "Lantern Row", 40, true, false, false},
        {{"shuffle", "off"}, "", "playing", "Lantern Row", 40, false, false, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.arguments.front() + (step.arguments.size() > 1 ? " " + step.arguments.back() : ""));
        const CommandResult run = Jukebox(step.arguments);
        // Stops at the first command that fails, since the rows after it would start from the
        // wrong state.
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, step.out);
        // Asked of MPD directly, so a command that only changed jukebox's own idea of the state
        // would be caught.
        const MpdStatus status = Status(mpd);
        EXPECT_EQ(status.state, step.state);
        EXPECT_EQ(CurrentTitle(mpd), step.title);
        // The same in every step, also with shuffle on: shuffling sets MPD's random flag and
        // leaves the queue in its order.
        EXPECT_EQ(Queue(mpd), MpdServer::Titles("Quiet Hours"));
        EXPECT_EQ(status.volume, step.volume);
        EXPECT_EQ(status.random, step.random);
        EXPECT_EQ(status.repeat, step.repeat);
        EXPECT_EQ(status.single, step.single);
    }

    // Another client moves on; the next command sees it.
    ASSERT_EQ(mpd.Mpc("next").status, 0);
    // "Ember Line" is certain only because the last step turned shuffle off; with random on, MPD
    // could go to another song.
    EXPECT_EQ(Jukebox({"current"}).out, "Ember Line\tThe Fennel Trio\tCopper Wire\n");
}

TEST(MpdCommands, AnMpdThatIsAwayFailsTheCommandWithOneLineAndIsReachedAgainOnceBack)
{
    MpdSession session;
    MpdServer& mpd = session.Mpd();
    // Gets jukebox talking to MPD first, so that the stop below takes away a player already in
    // use.
    ASSERT_EQ(Jukebox({"play", "Quiet Hours"}).status, 0);

    mpd.Stop();
    // One verb that controls, one that lists and one that reads, so the failure is checked for
    // each kind of request.
    for (const char* verb : {"pause", "playlists", "current"}) {
        SCOPED_TRACE(verb);
        const CommandResult run = Jukebox({verb});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
        // rfind with position 0 can match only at the very start, so this tests for a prefix.
        EXPECT_EQ(run.err.rfind("jukebox: the player failed ", 0), 0u) << run.err;
    }

    mpd.Start();
    // Nothing restarts jukebox in between, so the command has to find its own way back to MPD. It
    // asks for another playlist than the one played before the stop, so the title checked next can
    // come only from this command.
    const CommandResult run = Jukebox({"play", "Ferry Ride"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(CurrentTitle(mpd), "Night Ferry");
    EXPECT_EQ(Status(mpd).state, "playing");
}

} // namespace
