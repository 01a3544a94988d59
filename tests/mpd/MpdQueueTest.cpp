// MPD's queue as the plug-in sees it through jukebox, with mpc as the other
// client that builds it: listed right after "Library", the current playlist
// whenever it is not what jukebox loaded, played and paused as it is, kept
// before a stored playlist replaces it, and followed at the next refresh.

#include "mpd/MpdSession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using mpdtest::CurrentTitle;
using mpdtest::ExpectedPlaylists;
using mpdtest::FailedCall;
using mpdtest::kQueue;
using mpdtest::Lines;
using mpdtest::LogLines;
using mpdtest::MpdServer;
using mpdtest::MpdSession;
using mpdtest::Queue;
using mpdtest::ShellQuote;
using mpdtest::Status;
using nlohmann::json;

/** The stored playlist in which jukebox keeps the queue it replaced. */
constexpr const char* kKept = "Earlier queue (kept by jukebox)";

/** Has mpc run each of `commands` (shell words), in order; each must succeed. */
::testing::AssertionResult MpcRuns(const MpdServer& mpd, const std::vector<std::string>& commands)
{
    for (const std::string& command : commands)
        if (const CommandResult run = mpd.Mpc(command); run.status != 0)
            return ::testing::AssertionFailure() << "mpc " << command << ": " << run.err;
    return ::testing::AssertionSuccess();
}

/** Another client's queue: mpc replaces the queue with `files` and plays its entry `play` (0-based). */
::testing::AssertionResult BuildQueue(const MpdServer& mpd, const std::vector<std::string>& files, int play)
{
    std::vector<std::string> commands = {"-q clear"};
    for (const std::string& file : files)
        commands.push_back("-q add " + ShellQuote(file));
    commands.push_back("-q play " + std::to_string(play + 1));
    return MpcRuns(mpd, commands);
}

/** The titles of stored playlist `name` as MPD has it now. */
std::vector<std::string> StoredTitles(const MpdServer& mpd, const std::string& name)
{
    return Lines(mpd.Mpc("-f %title% playlist " + ShellQuote(name)).out);
}

/** MPD's stored playlists. */
std::vector<std::string> StoredPlaylists(const MpdServer& mpd) { return Lines(mpd.Mpc("lsplaylists").out); }

/** How many of MPD's stored playlists are called `name`. */
std::size_t StoredCount(const MpdServer& mpd, const std::string& name)
{
    const std::vector<std::string> names = StoredPlaylists(mpd);
    return std::size_t(std::count(names.begin(), names.end(), name));
}

/** The files in MPD's queue. */
std::vector<std::string> QueueFiles(const MpdServer& mpd) { return Lines(mpd.Mpc("-f %file% playlist").out); }

/** `jukebox status`, read. */
json PlayerStatus()
{
    const CommandResult run = ScriptedSession::PlayerStatus();
    EXPECT_EQ(run.status, 0) << run.err;
    return json::parse(run.out, nullptr, false);
}

/**
 * What the scripting events say after `first` runs: the current playlist, the
 * playlists, the queue's tracks and, unless `withTrack` is false (MPD has no
 * current song, which the event answers with an alert), the current track.
 */
json Seen(const MpdSession& session, const std::string& first = {}, bool withTrack = true)
{
    const CommandResult run = session.Run(first + R"js(
$.writeln(JSON.stringify({current: app.velmarMelodexCurrentPlaylist(),
                          track: )js" + std::string(withTrack ? "app.velmarMelodexCurrentTrack()[0] || \"\"" : "\"\"") + R"js(,
                          playlists: app.velmarMelodexPlaylists(), queue: app.velmarMelodexTracks("MPD queue")}));
)js");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(FailedCall(run)) << run.err;
    const json seen = json::parse(run.out, nullptr, false);
    EXPECT_TRUE(seen.is_object()) << run.out;
    return seen.is_object() ? seen : json::object();
}

/** The panel script's helpers: switching the panel on as a person does, and what it shows. */
const std::string kPanel = std::string(mpdtest::kPanelPrelude) + R"js(
function panelOn() {
    var open = host.menuItems("Window:Velmar").some(function (item) { return item.name === "Velmar Melodex" && item.checked; });
    if (!open) host.menu("Window:Velmar:Velmar Melodex");
    if (w(ON_OFF).icon === 145) press(ON_OFF);
}
function selected(list) { var l = w(list); return l.selected < 0 ? "" : l.entries[l.selected]; }
function shows() {
    return {playlist: selected(PLAYLISTS), tracks: w(TRACKS).entries, track: selected(TRACKS), title: w(TITLE).text,
            shuffle: w(SHUFFLE).icon, repeat: w(REPEAT).icon};
}
)js";

/** Runs `script` after the panel helpers, which may end printing a JSON value; answers that value. */
json RunPanel(const MpdSession& session, const std::string& script)
{
    const CommandResult run = session.Run(kPanel + script);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(FailedCall(run)) << run.err;
    return run.out.empty() ? json() : json::parse(run.out, nullptr, false);
}

const std::string kTidewater = "harbour-lights/01-tidewater.flac", kLanternRow = "harbour-lights/02-lantern-row.flac",
                  kSondag = "harbour-lights/03-sondag.flac", kStaticBloom = "copper-wire/01-static-bloom.flac",
                  kNightFerry = "copper-wire/02-night-ferry.flac", kEmberLine = "copper-wire/03-ember-line.flac";

TEST(MpdQueue, AnotherClientsQueueIsTheCurrentPlaylistWithItsSongs)
{
    MpdSession session;
    const MpdServer& mpd = session.Mpd();
    json seen = Seen(session, "app.velmarMelodexChangeto('Quiet Hours');");
    EXPECT_EQ(seen["current"], "Quiet Hours");
    EXPECT_EQ(seen["queue"], json(MpdServer::Titles("Quiet Hours"))) << "the queue holds jukebox's load";

    // The user replaces the queue with another client and plays it.
    const std::vector<std::string> files = {kStaticBloom, kNightFerry, kEmberLine};
    const std::vector<std::string> titles = MpdServer::TitlesOf(files);
    ASSERT_TRUE(BuildQueue(mpd, files, 2));
    seen = Seen(session);
    EXPECT_EQ(seen["playlists"], ExpectedPlaylists(mpd));
    EXPECT_EQ(seen["playlists"][1], kQueue) << "right after Library";
    EXPECT_EQ(seen["current"], kQueue);
    EXPECT_EQ(seen["queue"], json(titles));
    EXPECT_EQ(seen["track"], "Ember Line");
    const json status = PlayerStatus();
    EXPECT_EQ(status["currentPlaylist"], kQueue);
    EXPECT_EQ(status["currentTrack"]["name"], "Ember Line");

    // The panel, switched on and refreshed, shows the queue with its songs and the one playing.
    const json panel = RunPanel(session, "panelOn(); press(REFRESH); $.writeln(JSON.stringify(shows()));");
    EXPECT_EQ(panel["playlist"], kQueue);
    EXPECT_EQ(panel["tracks"], json(titles));
    EXPECT_EQ(panel["track"], "Ember Line");
    EXPECT_EQ(panel["title"], "Ember Line");

    EXPECT_EQ(Queue(mpd), titles) << "looking changes nothing";
    EXPECT_EQ(CurrentTitle(mpd), "Ember Line");
    EXPECT_EQ(Status(mpd).state, "playing");
    EXPECT_EQ(StoredCount(mpd, kKept), 0u) << "nothing replaced the queue, so nothing was kept";
}

TEST(MpdQueue, WhatAnotherClientDoesDecidesWhetherTheQueueIsStillTheStoredPlaylist)
{
    MpdSession session;
    MpdServer& mpd = session.Mpd();
    auto mpc = [&mpd](std::vector<std::string> commands) {
        return [&mpd, commands] { return MpcRuns(mpd, commands); };
    };
    struct Change {
        const char* what;
        std::function<::testing::AssertionResult()> change;
        const char* current;
    };
    const Change changes[] = {
        {"the next song", mpc({"-q next"}), "Quiet Hours"},
        {"modes, volume and a priority", mpc({"-q random on", "-q repeat on", "-q single on", "-q volume 40", "-q prio 5 2"}),
         "Quiet Hours"},
        {"the same songs loaded again", mpc({"-q clear", "-q load 'Quiet Hours'", "-q play"}), "Quiet Hours"},
        {"a song added", mpc({"-q add " + kStaticBloom}), kQueue},
        {"a song removed", mpc({"-q del 2"}), kQueue},
        {"a song moved", mpc({"-q move 1 3"}), kQueue},
        {"another stored playlist loaded", mpc({"-q clear", "-q load Søndagsro", "-q play"}), kQueue},
        {"emptied", mpc({"-q clear"}), kQueue},
        {"the stored playlist changed elsewhere",
         [&mpd] {
             mpd.WritePlaylist({"Quiet Hours", {kLanternRow, kEmberLine}},
                               std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
             return ::testing::AssertionSuccess();
         },
         kQueue},
        // Last: the playlist is gone for good.
        {"the stored playlist deleted", mpc({"-q rm 'Quiet Hours'"}), kQueue},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        ASSERT_TRUE(MpcRuns(mpd, {"-q random off", "-q repeat off", "-q single off"}));
        ASSERT_EQ(Seen(session, "app.velmarMelodexChangeto('Quiet Hours');")["current"], "Quiet Hours");
        ASSERT_TRUE(change.change());
        const std::vector<std::string> before = QueueFiles(mpd);
        const json seen = Seen(session, {}, !CurrentTitle(mpd).empty());
        EXPECT_EQ(seen["current"], change.current);
        EXPECT_EQ(seen["queue"], json(Queue(mpd))) << "the queue listed as it is now";
        EXPECT_EQ(Seen(session, {}, !CurrentTitle(mpd).empty())["queue"], seen["queue"]) << "listed again unchanged";
        EXPECT_EQ(PlayerStatus()["currentPlaylist"], change.current);
        EXPECT_EQ(QueueFiles(mpd), before) << "looking changes nothing";
    }
}

TEST(MpdQueue, PlayPauseOnTheQueueOnlyPlaysOrPauses)
{
    MpdSession session;
    const MpdServer& mpd = session.Mpd();
    const std::vector<std::string> files = {kEmberLine, kTidewater, kNightFerry, kSondag};
    ASSERT_TRUE(BuildQueue(mpd, files, 2));
    const std::vector<std::string> stored = StoredPlaylists(mpd);

    struct Press {
        const char* how;
        const char* script;
        const char* state;
    };
    // The panel comes up switched off in every run (the default tick); switching it on plays.
    const Press presses[] = {
        {"the panel's play/pause", "panelOn(); press(PLAY);", "paused"},
        {"a key", "host.shortcuts.bind('Velmar Melodex', 'Play / Pause Song', 'Ctrl+Alt+P');"
                  "check(host.key('Ctrl+Alt+P'), 'the key ran nothing');",
         "playing"},
        {"a script", "app.velmarMelodexPlaypause();", "paused"},
        {"the panel's play/pause, twice", "panelOn(); press(PLAY); press(PLAY);", "playing"},
    };
    for (const Press& press : presses) {
        SCOPED_TRACE(press.how);
        RunPanel(session, press.script);
        EXPECT_EQ(Status(mpd).state, press.state);
        EXPECT_EQ(CurrentTitle(mpd), "Night Ferry") << "the same song, not the queue started afresh";
        EXPECT_EQ(Queue(mpd), MpdServer::TitlesOf(files));
        EXPECT_EQ(StoredPlaylists(mpd), stored) << "nothing to keep: the queue was not replaced";
        EXPECT_EQ(PlayerStatus()["currentPlaylist"], kQueue);
    }
    // Playing on: switched on, the panel shows the queue it plays.
    const json panel = RunPanel(session, "panelOn(); $.writeln(JSON.stringify(shows()));");
    EXPECT_EQ(panel["playlist"], kQueue);
    EXPECT_EQ(panel["tracks"], json(MpdServer::TitlesOf(files)));
    EXPECT_EQ(panel["track"], "Night Ferry");
    EXPECT_EQ(Queue(mpd), MpdServer::TitlesOf(files));
}

TEST(MpdQueue, StartingAStoredPlaylistKeepsTheQueueItReplacesToChooseAgain)
{
    MpdSession session;
    const MpdServer& mpd = session.Mpd();
    std::vector<std::string> library;
    for (const std::string& file : Lines(mpd.Mpc("listall").out))
        library.push_back(file);

    struct Start {
        const char* how;
        std::vector<std::string> queue; // what another client built first
        const char* script;
        const char* playlist; // what plays then
    };
    const Start starts[] = {
        {"the panel's play/pause with Library chosen", {kEmberLine, kTidewater},
         "panelOn(); choose(PLAYLISTS, 'Library'); press(PLAY);", "Library"},
        {"the panel's play/pause with a stored playlist chosen", {kSondag, kStaticBloom, kLanternRow},
         "panelOn(); choose(PLAYLISTS, 'Quiet Hours'); press(PLAY);", "Quiet Hours"},
        {"a track chosen in the panel", {kNightFerry}, "panelOn(); choose(PLAYLISTS, 'Ferry Ride'); choose(TRACKS, 'Tidewater');",
         "Ferry Ride"},
        {"the changeto event", {kLanternRow, kTidewater, kEmberLine, kNightFerry}, "app.velmarMelodexChangeto('Søndagsro');",
         "Søndagsro"},
        {"the playtrack event, over a queue that holds one song twice", {kStaticBloom, kSondag, kStaticBloom},
         "app.velmarMelodexPlayTrack('Quiet Hours', 'Ember Line');", "Quiet Hours"},
    };
    for (const Start& start : starts) {
        SCOPED_TRACE(start.how);
        const std::vector<std::string> kept = MpdServer::TitlesOf(start.queue);
        ASSERT_TRUE(BuildQueue(mpd, start.queue, 0));
        RunPanel(session, start.script);
        const std::string playlist = start.playlist;
        EXPECT_EQ(Queue(mpd), playlist == "Library" ? MpdServer::TitlesOf(library) : MpdServer::Titles(playlist));
        EXPECT_EQ(PlayerStatus()["currentPlaylist"], playlist);
        EXPECT_EQ(StoredTitles(mpd, kKept), kept);
        EXPECT_EQ(StoredCount(mpd, kKept), 1u) << "the latest queue only";

        // Chosen again in the panel, the kept queue gives the same songs in the same order.
        const json panel = RunPanel(session, std::string("panelOn(); choose(PLAYLISTS, '") + kKept +
                                                 "'); press(PLAY); $.writeln(JSON.stringify(shows()));");
        EXPECT_EQ(Queue(mpd), kept);
        EXPECT_EQ(CurrentTitle(mpd), kept.front());
        EXPECT_EQ(panel["playlist"], kKept);
        EXPECT_EQ(panel["tracks"], json(kept));
        EXPECT_EQ(StoredTitles(mpd, kKept), kept) << "its own load is not kept over it";
    }

    // jukebox's own loads, and an empty queue, are not kept over the queue kept last.
    const std::vector<std::string> last = MpdServer::TitlesOf(std::rbegin(starts)->queue);
    Seen(session, "app.velmarMelodexChangeto('Quiet Hours'); app.velmarMelodexChangeto('Ferry Ride');");
    EXPECT_EQ(StoredTitles(mpd, kKept), last);
    ASSERT_TRUE(MpcRuns(mpd, {"-q clear"}));
    Seen(session, "app.velmarMelodexChangeto('Quiet Hours');");
    EXPECT_EQ(StoredTitles(mpd, kKept), last);
    EXPECT_EQ(StoredCount(mpd, kKept), 1u);
}

TEST(MpdQueue, AQueueThatCannotBeKeptIsNotReplaced)
{
    MpdSession session;
    const MpdServer& mpd = session.Mpd();
    const std::vector<std::string> files = {kNightFerry, kTidewater};
    ASSERT_TRUE(BuildQueue(mpd, files, 1));
    // MPD cannot save a playlist where a folder has its file's name.
    std::filesystem::create_directory(std::filesystem::path(mpd.PlaylistFolder()) / (std::string(kKept) + ".m3u"));

    const std::pair<const char*, const char*> starts[] = {
        {"the changeto event", "app.velmarMelodexChangeto('Quiet Hours');"},
        {"the panel's play/pause with Library chosen",
         "panelOn(); choose(PLAYLISTS, 'Library'); press(PLAY); check(selected(PLAYLISTS) === 'MPD queue', "
         "'the refresh shows ' + selected(PLAYLISTS));"},
    };
    std::size_t tries = 0;
    for (const auto& [how, script] : starts) {
        SCOPED_TRACE(how);
        RunPanel(session, script); // the plug-in does not look at what starting a playlist answers: no alert
        EXPECT_EQ(Queue(mpd), MpdServer::TitlesOf(files)) << "the queue stays as it was";
        EXPECT_EQ(CurrentTitle(mpd), "Tidewater");
        EXPECT_EQ(Status(mpd).state, "playing");
        EXPECT_EQ(PlayerStatus()["currentPlaylist"], kQueue);
        EXPECT_EQ(LogLines(std::string("cannot keep MPD's queue as the stored playlist \"") + kKept + "\"").size(),
                  ++tries);
    }
}

TEST(MpdQueue, OtherClientsChangesShowAtTheNextRefresh)
{
    MpdSession session;
    const MpdServer& mpd = session.Mpd();
    // The panel open (switched off: a refresh still fills it) and a key for the Refresh Panel action.
    RunPanel(session, "app.velmarMelodexChangeto('Quiet Hours'); host.menu('Window:Velmar:Velmar Melodex');"
                      "host.shortcuts.bind('Velmar Melodex', 'Refresh Panel', 'Ctrl+Alt+R');");
    const std::vector<std::string> harbour = MpdServer::TitlesOf({kTidewater, kLanternRow, kSondag});

    struct Step {
        std::vector<std::string> mpc;
        const char* playlist;
        std::vector<std::string> tracks;
        const char* title;
        int shuffleIcon, repeatIcon;
        const char* state;
        int volume;
    };
    const Step steps[] = {
        {{"-q next"}, "Quiet Hours", MpdServer::Titles("Quiet Hours"), "Ember Line", 139, 141, "playing", 100},
        {{"-q random on", "-q repeat on"}, "Quiet Hours", MpdServer::Titles("Quiet Hours"), "Ember Line", 140, 142,
         "playing", 100},
        {{"-q single on", "-q volume 35", "-q pause"}, "Quiet Hours", MpdServer::Titles("Quiet Hours"), "Ember Line", 140,
         143, "paused", 35},
        {{"-q clear", "-q add harbour-lights", "-q play 2"}, kQueue, harbour, "Lantern Row", 140, 143, "playing", 35},
        {{"-q random off", "-q repeat off", "-q single off"}, kQueue, harbour, "Lantern Row", 139, 141, "playing", 35},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.mpc.front());
        ASSERT_TRUE(MpcRuns(mpd, step.mpc));
        const json panel =
            RunPanel(session, "check(host.key('Ctrl+Alt+R'), 'the key ran nothing'); $.writeln(JSON.stringify(shows()));");
        EXPECT_EQ(panel["playlist"], step.playlist);
        EXPECT_EQ(panel["tracks"], json(step.tracks));
        EXPECT_EQ(panel["track"], step.title);
        EXPECT_EQ(panel["title"], step.title);
        EXPECT_EQ(panel["shuffle"], step.shuffleIcon);
        EXPECT_EQ(panel["repeat"], step.repeatIcon);
        const json status = PlayerStatus();
        EXPECT_EQ(status["currentPlaylist"], step.playlist);
        EXPECT_EQ(status["state"], step.state);
        EXPECT_EQ(status["volume"], step.volume);
    }

    // Muted by the plug-in, then turned up by another client: no longer muted, and unmuting leaves that volume.
    Seen(session, "app.velmarMelodexSetMute(true);");
    ASSERT_EQ(Status(mpd).volume, 0);
    ASSERT_TRUE(MpcRuns(mpd, {"-q volume 60"}));
    EXPECT_EQ(PlayerStatus()["mute"], false);
    Seen(session, "app.velmarMelodexSetMute(false);");
    EXPECT_EQ(Status(mpd).volume, 60);
}

TEST(MpdQueue, TheLoadedPlaylistIsKnownAgainAfterJukeboxOrMpdRestarts)
{
    MpdSession session;
    MpdServer& mpd = session.Mpd();
    // A URL loads into the queue as well: the songs after it play at their own places.
    const mpdtest::StoredPlaylist radio = {"Radio Mix", {"http://radio.invalid/stream", kLanternRow, kStaticBloom}};
    mpd.WritePlaylist(radio);
    json seen = Seen(session, "app.velmarMelodexPlayTrack('Radio Mix', 'Static Bloom');");
    EXPECT_EQ(seen["current"], "Radio Mix");
    EXPECT_EQ(CurrentTitle(mpd), "Static Bloom");
    EXPECT_EQ(QueueFiles(mpd), radio.files);

    struct Restart {
        const char* what;
        std::function<void()> restart;
        const char* current;
    };
    const Restart restarts[] = {
        {"jukebox restarted", [&session] { session.StopJukebox(); }, "Radio Mix"},
        {"MPD restarted, its queue restored", [&mpd] { mpd.Stop(); mpd.Start(); }, "Radio Mix"},
        {"then a song removed", [&mpd] { ASSERT_TRUE(MpcRuns(mpd, {"-q del 1"})); }, kQueue},
    };
    for (const Restart& restart : restarts) {
        SCOPED_TRACE(restart.what);
        restart.restart();
        EXPECT_EQ(Seen(session)["current"], restart.current);
    }
}

} // namespace
