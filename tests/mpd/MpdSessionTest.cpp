// The plug-in against a jukebox on its MPD backend, on a real MPD: the scripting
// events and the panel, run by the headless host and checked with mpc; and an
// MPD that goes away or refuses the password.

#include "mpd/MpdSession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {

using mpdtest::CurrentTitle;
using mpdtest::ExpectedPlaylists;
using mpdtest::FailedCall;
using mpdtest::Lines;
using mpdtest::LogLines;
using mpdtest::MpdServer;
using mpdtest::MpdSession;
using mpdtest::MpdStatus;
using mpdtest::Queue;
using mpdtest::Status;
using nlohmann::json;

/** How child `pid` ended, reaping it: "" while it runs. */
std::string HowItEnded(pid_t pid)
{
    int status = 0;
    // WNOHANG makes waitpid answer at once: 0 while the child runs, -1 when `pid` is not a child
    // of this process. Neither equals `pid`, so both give the empty string.
    if (::waitpid(pid, &status, WNOHANG) != pid)
        return "";
    // The status word has to be decoded by the matching macro: WTERMSIG holds only for a death by
    // signal, WEXITSTATUS only for a normal exit.
    return WIFSIGNALED(status) ? "was killed by signal " + std::to_string(WTERMSIG(status))
                               : "exited with status " + std::to_string(WEXITSTATUS(status));
}

/** What MPD does after a step, and what the plug-in shows of it. */
struct Expected {
    // The word Status() takes from the brackets in mpc's text, such as "playing" or "paused".
    const char* state;
    const char* title;    // MPD's current song
    const char* playlist; // the stored playlist in MPD's queue: the plug-in's current playlist
    // In percent. Muting shows here as 0, and unmuting brings the earlier value back.
    int volume;
    bool random;
    bool repeat;
    // Together with `repeat` this tells the modes apart: repeat mode 1 is repeat and single, mode
    // 2 is repeat alone, and mode 0 is neither.
    bool single;
};

/** Runs `script`, which ends printing {playlist, title} as the plug-in sees them, and checks that and MPD. */
void RunStep(MpdSession& session, const std::string& script, const Expected& expected)
{
    const CommandResult run = session.Run(script);
    // An ASSERT here leaves only RunStep. The caller's loop goes on with its next step, which then
    // starts from whatever state this one left.
    ASSERT_EQ(run.status, 0) << run.err;
    // A script whose call failed can still end with status 0, so the alert has to be looked for
    // separately.
    EXPECT_FALSE(FailedCall(run)) << run.err;
    // With exceptions off, text that does not parse becomes a discarded value. The is_object check
    // then fails the step and prints the text, where a throw would end the whole test.
    const json seen = json::parse(run.out, nullptr, false);
    ASSERT_TRUE(seen.is_object()) << run.out;
    // `seen` is const, and operator[] on a const json must not be given a missing key; at() throws
    // instead.
    EXPECT_EQ(seen.at("playlist"), expected.playlist);
    EXPECT_EQ(seen.at("title"), expected.title);

    const MpdServer& mpd = session.Mpd();
    const MpdStatus status = Status(mpd);
    EXPECT_EQ(status.state, expected.state);
    EXPECT_EQ(CurrentTitle(mpd), expected.title);
    // Compared as whole vectors, so the queue must hold the playlist's songs in stored order, also
    // in the steps that have random on.
    EXPECT_EQ(Queue(mpd), MpdServer::Titles(expected.playlist));
    EXPECT_EQ(status.volume, expected.volume);
    EXPECT_EQ(status.random, expected.random);
    EXPECT_EQ(status.repeat, expected.repeat);
    EXPECT_EQ(status.single, expected.single);
}

TEST(MpdSession, ScriptEventsDriveMpd)
{
    MpdSession session;
    const MpdServer& mpd = session.Mpd();

    // The lists are read before the changeto, so they show the state before "Ferry Ride" is
    // loaded. Everything is gathered in one object and printed once, which lets the output be
    // parsed as a single JSON text.
    const CommandResult run = session.Run(R"js(
var out = {playlists: app.velmarMelodexPlaylists(), tracks: {}};
for (var i = 0; i < out.playlists.length; ++i)
    out.tracks[out.playlists[i]] = app.velmarMelodexTracks(out.playlists[i]);
app.velmarMelodexChangeto("Ferry Ride");
out.playlist = app.velmarMelodexCurrentPlaylist();
out.track = app.velmarMelodexCurrentTrack();
$.writeln(JSON.stringify(out));
)js");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(FailedCall(run)) << run.err;
    json listed = json::parse(run.out, nullptr, false);
    ASSERT_TRUE(listed.is_object()) << run.out;

    const json playlists = ExpectedPlaylists(mpd);
    // Two more than the stored ones, for "Library" and the queue. ExpectedPlaylists asks MPD
    // itself, so without this check an MPD that had not loaded its playlists would agree with a
    // plug-in that shows none.
    ASSERT_EQ(playlists.size(), MpdServer::Playlists().size() + 2) << mpd.Output();
    EXPECT_EQ(listed["playlists"], playlists);
    for (const auto& stored : MpdServer::Playlists())
        EXPECT_EQ(listed["tracks"][stored.name], json(MpdServer::Titles(stored.name))) << "without the missing song";
    // value() gives an empty vector when there is no "Library" key, so the comparison below
    // reports the difference instead of an exception.
    std::vector<std::string> library = listed["tracks"].value("Library", std::vector<std::string>()), songs;
    for (const auto& song : MpdServer::Songs())
        songs.push_back(song.title);
    // Both sides are sorted because the order of the database is not under test. Duplicates still
    // count, since the vectors are compared in full.
    std::sort(library.begin(), library.end());
    std::sort(songs.begin(), songs.end());
    EXPECT_EQ(library, songs) << "the whole database";
    EXPECT_EQ(listed["playlist"], "Ferry Ride");
    EXPECT_EQ(listed["track"], json::parse(R"(["Night Ferry", "Copper Wire", "The Fennel Trio"])"));
    EXPECT_EQ(Status(mpd).state, "playing");
    EXPECT_EQ(CurrentTitle(mpd), "Night Ferry") << "changeto plays the first song";
    EXPECT_EQ(Queue(mpd), MpdServer::Titles("Ferry Ride"));

    // Appended to each step's script to print what RunStep parses. The title is the first element
    // of the track array; when there is none, `|| ""` keeps the value a string.
    const std::string report = R"js(
$.writeln(JSON.stringify({playlist: app.velmarMelodexCurrentPlaylist(), title: app.velmarMelodexCurrentTrack()[0] || ""}));
)js";
    struct Step {
        const char* mpcFirst; // what another MPD client does first, when not empty
        const char* script;
        Expected after;
    };
    // The steps build on each other in one session, so their order matters. Volume 42, for
    // example, is set in one step, reads 0 while muted in the next, and must be back at 42 after
    // the unmute without being set again. The last step runs no plug-in command: mpc skips to
    // "Static Bloom", and the report must show that the plug-in notices a change made by another
    // client.
    const Step steps[] = {
        {"", "app.velmarMelodexPlayTrack('Quiet Hours', 'Tidewater');",
         {"playing", "Tidewater", "Quiet Hours", 100, false, false, false}},
        // After the missing song: one place further on in the stored playlist than in the queue.
        {"", "app.velmarMelodexPlayTrack('Ferry Ride', 'Tidewater');",
         {"playing", "Tidewater", "Ferry Ride", 100, false, false, false}},
        {"", "app.velmarMelodexNextTrack();", {"playing", "Static Bloom", "Ferry Ride", 100, false, false, false}},
        {"", "app.velmarMelodexPreviousTrack(); app.velmarMelodexPause();",
         {"paused", "Tidewater", "Ferry Ride", 100, false, false, false}},
        {"", "app.velmarMelodexPlay();", {"playing", "Tidewater", "Ferry Ride", 100, false, false, false}},
        {"", "app.velmarMelodexPlaypause();", {"paused", "Tidewater", "Ferry Ride", 100, false, false, false}},
        {"",
         "app.velmarMelodexPlaypause(); app.velmarMelodexSetShuffle(true); app.velmarMelodexSetRepeatmode(1);"
         "app.velmarMelodexSetVolume(42);",
         {"playing", "Tidewater", "Ferry Ride", 42, true, true, true}},
        {"", "app.velmarMelodexSetRepeatmode(2); app.velmarMelodexSetMute(true);",
         {"playing", "Tidewater", "Ferry Ride", 0, true, true, false}},
        {"",
         "app.velmarMelodexSetMute(false); app.velmarMelodexSetRepeatmode(0); app.velmarMelodexSetShuffle(false);",
         {"playing", "Tidewater", "Ferry Ride", 42, false, false, false}},
        {"next", "", {"playing", "Static Bloom", "Ferry Ride", 42, false, false, false}},
    };
    for (const Step& step : steps) {
        // Puts the step's commands into each failure message, including those raised inside
        // RunStep.
        SCOPED_TRACE(std::string(step.mpcFirst) + step.script);
        if (*step.mpcFirst) {
            // This ASSERT stands in the test body, so a failing mpc ends the whole test, unlike
            // the ASSERTs in RunStep.
            ASSERT_EQ(mpd.Mpc(step.mpcFirst).status, 0);
        }
        RunStep(session, step.script + report, step.after);
    }
}

TEST(MpdSession, ThePanelDrivesMpd)
{
    MpdSession session;
    json titles = json::object();
    // The expected titles go into the script as a JavaScript object keyed by playlist name, so
    // that tracksAre can compare them with the panel's list inside the host.
    for (const auto& stored : MpdServer::Playlists())
        titles[stored.name] = MpdServer::Titles(stored.name);
    // The second literal is made a std::string because two plain character pointers cannot be
    // added. The text breaks off after "var titles = ", and the dumped JSON completes the
    // statement.
    const std::string prelude = mpdtest::kPanelPrelude + std::string(R"js(
function tracksAre(playlist) {
    var shown = JSON.stringify(w(TRACKS).entries);
    check(shown === JSON.stringify(titles[playlist]), "tracks of " + playlist + ": " + shown);
}
var titles = )js") + titles.dump() + ";\n";
    // Reads the panel's widgets, not the scripting calls, so RunStep compares MPD with what a
    // person would see. A negative `selected` means that no playlist is chosen and is reported as
    // an empty name.
    const std::string report = R"js(
var playlists = w(PLAYLISTS);
$.writeln(JSON.stringify({playlist: playlists.selected < 0 ? "" : playlists.entries[playlists.selected],
                          title: w(TITLE).text}));
)js";
    // The panel stays open across runs; from the second on it comes up switched on, which plays.
    const std::pair<const char*, Expected> steps[] = {
        {"host.menu('Window:Velmar:Velmar Melodex');"
         "host.menu('0xA8230kVMXInternalPopupMenuNameKey:Always start turned off');"
         "press(ON_OFF); choose(PLAYLISTS, 'Quiet Hours'); tracksAre('Quiet Hours'); press(PLAY);",
         {"playing", "Lantern Row", "Quiet Hours", 100, false, false, false}},
        {"press(PLAY);", {"paused", "Lantern Row", "Quiet Hours", 100, false, false, false}},
        {"press(NEXT);", {"playing", "Ember Line", "Quiet Hours", 100, false, false, false}},
        {"press(PREV);", {"playing", "Lantern Row", "Quiet Hours", 100, false, false, false}},
        {"choose(PLAYLISTS, 'Ferry Ride'); tracksAre('Ferry Ride'); choose(TRACKS, 'Tidewater');",
         {"playing", "Tidewater", "Ferry Ride", 100, false, false, false}},
        {"press(SHUFFLE); press(REPEAT); press(MUTE);", {"playing", "Tidewater", "Ferry Ride", 0, true, true, false}},
        {"check(w(SHUFFLE).icon === 140 && w(REPEAT).icon === 142, 'the modes read back: ' + w(SHUFFLE).icon + ', ' +"
         "w(REPEAT).icon); press(REPEAT); press(MUTE); press(SHUFFLE);",
         {"playing", "Tidewater", "Ferry Ride", 100, false, true, true}},
    };
    // These steps build on each other too: the first opens the panel and the later ones press its
    // buttons. Each press of REPEAT moves the mode on by one, so the first gives repeat alone and
    // the second gives repeat with single.
    for (const auto& [script, expected] : steps) {
        SCOPED_TRACE(script);
        // Each run is a new script, so the helper functions and titles are defined again ahead of
        // the step's own commands.
        RunStep(session, prelude + script + report, expected);
    }
}

// Ends in a newline so that further statements can be appended. When the call fails it still
// prints an empty list, which the tests expect as "[]" and a line break.
constexpr const char* kListPlaylists = "$.writeln(JSON.stringify(app.velmarMelodexPlaylists()));\n";

TEST(MpdSession, AnMpdThatIsAwayFailsTheCallAndIsReachedAgainOnceBack)
{
    MpdSession session;
    MpdServer& mpd = session.Mpd();
    // This first run also gets the jukebox started, which Jukebox() below needs in order to find a
    // process.
    ASSERT_EQ(session.Run("app.velmarMelodexChangeto('Quiet Hours');").status, 0);
    ASSERT_EQ(CurrentTitle(mpd), "Lantern Row");
    // Kept to compare later: a jukebox that had died and been replaced would have another process
    // ID.
    const pid_t jukebox = session.Jukebox();
    ASSERT_NE(jukebox, 0);

    mpd.Stop();
    CommandResult run = session.Run(kListPlaylists);
    // The failed call does not stop the script: it raises the alert, yields an empty list and the
    // host ends normally.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(FailedCall(run)) << run.err;
    EXPECT_EQ(run.out, "[]\n");
    // The message is evaluated only when the check fails, so HowItEnded does not reap anything in
    // a passing run.
    EXPECT_EQ(session.Jukebox(), jukebox) << "the jukebox stays up, but it " << HowItEnded(jukebox);

    mpd.Start();
    // The list comes first, so it is the call that has to find MPD again. The changeto prints
    // nothing, which leaves the output a single JSON array.
    run = session.Run(std::string(kListPlaylists) + "app.velmarMelodexChangeto('Ferry Ride');");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(FailedCall(run)) << run.err;
    EXPECT_EQ(json::parse(run.out, nullptr, false), ExpectedPlaylists(mpd));
    EXPECT_EQ(Status(mpd).state, "playing");
    EXPECT_EQ(CurrentTitle(mpd), "Night Ferry");
    EXPECT_EQ(session.Jukebox(), jukebox) << "the same jukebox connects again";
}

TEST(MpdSession, InjectedFaultsNameMpdsPlaylistsByTheirPlaceHoweverReached)
{
    // playlist[1] is "Library", playlist[2] the queue; the stored ones follow.
    comtest::ScopedEnv faults("JUKEBOX_FAULTS",
                              std::string("playlist[4].PlayFirstTrack=0x80004005;playlist[3].get_Name=0x80004005"));
    // Made after the faults are set, so that the jukebox inherits them in its environment when it
    // starts.
    MpdSession session;
    const MpdServer& mpd = session.Mpd();
    const json playlists = ExpectedPlaylists(mpd);
    // At least two stored playlists are needed besides "Library" and the queue, or the index below
    // would run past the end.
    ASSERT_GE(playlists.size(), 4u) << mpd.Output();
    // The array counts from 0 and the fault names from 1: playlists[2] is playlist[3], whose name
    // fails, and playlists[3] is playlist[4], which does not start.
    const std::string first = playlists[2], second = playlists[3];

    // Reached by name, the second stored one does not start (the plug-in does not look at that answer): MPD's queue stays empty.
    CommandResult run = session.Run("app.velmarMelodexChangeto('" + second + "');");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Queue(mpd), std::vector<std::string>());

    // The first starts; reached as the current playlist it is playlist[3] again, whose name fails.
    run = session.Run("app.velmarMelodexChangeto('" + first + "');");
    // No alert, so changing to a playlist by name does not trip over its planned get_Name failure.
    EXPECT_FALSE(FailedCall(run)) << run.err;
    EXPECT_EQ(Queue(mpd), MpdServer::Titles(first));
    run = session.Run("$.writeln(app.velmarMelodexCurrentPlaylist());");
    EXPECT_TRUE(FailedCall(run)) << run.err;
}

TEST(MpdSession, StatusSaysWhereMpdIsAndWhyItIsOutOfReachAndTheLogSaysItOnce)
{
    MpdSession session;
    MpdServer& mpd = session.Mpd();
    CommandResult status = ScriptedSession::PlayerStatus();
    // Must hold before the parse below, which throws on text that is not JSON.
    ASSERT_EQ(status.status, 0) << status.err;
    json seen = json::parse(status.out);
    EXPECT_EQ(seen["backend"], "mpd");
    EXPECT_EQ(seen["mpd"], mpd.Socket());

    mpd.Stop();
    // Several failing calls, so that finding one log line further down shows that repeats are left
    // out.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(FailedCall(session.Run(kListPlaylists)));
    status = ScriptedSession::PlayerStatus();
    EXPECT_EQ(status.status, 1);
    // Ends before the reason, whose wording is not fixed here. The same text is sought in the
    // status output and in the log.
    const std::string away = "cannot reach MPD at " + mpd.Socket() + ": ";
    EXPECT_NE(status.err.find("jukebox: the server reports: " + away), std::string::npos) << status.err;
    EXPECT_EQ(LogLines(away).size(), 1u) << "once, however many calls failed";

    mpd.Start();
    EXPECT_FALSE(FailedCall(session.Run(kListPlaylists)));
    status = ScriptedSession::PlayerStatus();
    EXPECT_EQ(status.status, 0) << status.err;
    EXPECT_EQ(LogLines("MPD at " + mpd.Socket() + " is reachable again").size(), 1u);
    // Still one: the recovery adds a line of its own and does not repeat the old one.
    EXPECT_EQ(LogLines(away).size(), 1u);
}

TEST(MpdSession, AWrongPasswordFailsTheCall)
{
    MpdSession session("secret");
    const MpdServer& mpd = session.Mpd();
    // Set before the first run, so the jukebox starts with the wrong password. MPD_HOST takes the
    // form password@host, where the host may be a socket path.
    session.UseHost("wrong@" + mpd.Socket());
    CommandResult run = session.Run(kListPlaylists);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(FailedCall(run)) << run.err;
    EXPECT_EQ(run.out, "[]\n");

    // The jukebox reads MPD_HOST as it starts: the next one has the right password.
    session.StopJukebox();
    // StopJukebox has waited for the old process to exit, so the next run cannot be answered by a
    // jukebox that still holds the wrong password.
    session.UseHost(mpd.Host());
    run = session.Run(kListPlaylists);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(FailedCall(run)) << run.err;
    EXPECT_EQ(json::parse(run.out, nullptr, false), ExpectedPlaylists(mpd));
}

} // namespace
