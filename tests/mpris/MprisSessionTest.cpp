// The plug-in against a jukebox on its MPRIS backend, on real players on a
// session bus of the test's own: mpv (with mpv-mpris) and VLC, driven by the
// scripting events and the panel of the headless host, checked with
// playerctl; players that quit, hang, or share the bus with another.

#include "mpris/MprisSession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using mpristest::FailedCall;
using mpristest::Look;
using mpristest::Mpv;
using mpristest::MprisSession;
using mpristest::Music;
using mpristest::Playerctl;
using mpristest::PlayerStatus;
using mpristest::Strawberry;
using mpristest::Vlc;
using nlohmann::json;

/** An event that shows the bridge's alert when the player cannot be reached. */
constexpr const char* kListPlaylists = "$.writeln(JSON.stringify(app.velmarMelodexPlaylists()));";

constexpr const char* kReport = R"js(
$.writeln(JSON.stringify({playlist: app.velmarMelodexCurrentPlaylist(), track: app.velmarMelodexCurrentTrack()}));
)js";

/** The current track as the events show it: [name, album, artist]. */
json TrackOf(const Music::Song& song) { return json::array({song.title, song.album, song.artist}); }

/** Runs `script` and then kReport; the events must not fail. Answers what kReport printed. */
json RunStep(const MprisSession& session, const std::string& script)
{
    const CommandResult run = session.Run(script + kReport);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(FailedCall(run)) << run.err;
    const json seen = json::parse(run.out, nullptr, false);
    EXPECT_TRUE(seen.is_object()) << run.out << run.err;
    return seen.is_object() ? seen : json::object();
}

TEST(MprisSession, ScriptEventsDriveMpv)
{
    MPRIS_REQUIRE("dbus-daemon", "mpv", "playerctl", "flac");
    if (mpristest::MpvMprisPlugin().empty())
        GTEST_SKIP() << "mpv-mpris is not installed (test.sh installs it)";
    MprisSession session;
    Music music;
    Mpv mpv(music.Files());
    const auto& songs = Music::Songs();

    struct Step {
        const char* otherClient; // playerctl's arguments, run first when not empty
        const char* script;
        const char* status;
        std::size_t song;
        const char* loop;
        const char* volume;
    };
    // mpv-mpris answers Shuffle true whatever mpv does: shuffle is checked against VLC.
    const Step steps[] = {
        {"", "app.velmarMelodexPlay();", "Playing", 0, "None", "1.00"},
        {"", "app.velmarMelodexNextTrack();", "Playing", 1, "None", "1.00"},
        {"", "app.velmarMelodexNextTrack();", "Playing", 2, "None", "1.00"},
        {"", "app.velmarMelodexPreviousTrack();", "Playing", 1, "None", "1.00"},
        {"", "app.velmarMelodexPause();", "Paused", 1, "None", "1.00"},
        {"", "app.velmarMelodexPlaypause();", "Playing", 1, "None", "1.00"},
        {"", "app.velmarMelodexPlaypause();", "Paused", 1, "None", "1.00"},
        {"", "app.velmarMelodexSetRepeatmode(1); app.velmarMelodexSetVolume(42);", "Paused", 1, "Track", "0.42"},
        {"", "app.velmarMelodexSetRepeatmode(2); app.velmarMelodexSetMute(true);", "Paused", 1, "Playlist", "0.00"},
        {"", "app.velmarMelodexSetMute(false); app.velmarMelodexSetRepeatmode(0);", "Paused", 1, "None", "0.42"},
        {"previous", "", "Paused", 0, "None", "0.42"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.otherClient) + step.script);
        if (*step.otherClient) {
            int status = -1;
            Playerctl(mpv.Name(), step.otherClient, &status);
            ASSERT_EQ(status, 0);
        }
        const json seen = RunStep(session, step.script);
        EXPECT_EQ(seen["playlist"], "Library");
        EXPECT_EQ(seen["track"], TrackOf(songs[step.song]));
        const mpristest::Seen player = Look(mpv.Name());
        EXPECT_EQ(player.status, step.status);
        EXPECT_EQ(player.title, songs[step.song].title);
        EXPECT_EQ(player.loop, step.loop);
        EXPECT_EQ(player.volume, step.volume);
    }

    // Without a TrackList, "Library" is the current track alone.
    const CommandResult run = session.Run(
        "$.writeln(JSON.stringify([app.velmarMelodexPlaylists(), app.velmarMelodexTracks('Library')]));");
    EXPECT_FALSE(FailedCall(run)) << run.err;
    EXPECT_EQ(json::parse(run.out, nullptr, false), json::parse(R"([["Library"], ["Tidewater"]])"));

    const json status = PlayerStatus();
    EXPECT_EQ(status["backend"], "mpris");
    EXPECT_EQ(status["player"], "org.mpris.MediaPlayer2." + mpv.Name());
    EXPECT_EQ(status["currentTrack"]["name"], "Tidewater");
    EXPECT_EQ(status["volume"], 42);
}

TEST(MprisSession, JukeboxKeepsTheMuteAcrossItsRestartsUntilSomeoneTurnsTheVolumeUp)
{
    MPRIS_REQUIRE("dbus-daemon", "mpv", "playerctl", "flac");
    if (mpristest::MpvMprisPlugin().empty())
        GTEST_SKIP() << "mpv-mpris is not installed (test.sh installs it)";
    MprisSession session;
    Music music;
    Mpv mpv(music.Files());

    RunStep(session, "app.velmarMelodexSetVolume(30); app.velmarMelodexSetMute(true);");
    EXPECT_EQ(Look(mpv.Name()).volume, "0.00");
    json status = PlayerStatus();
    EXPECT_EQ(status["mute"], true);
    EXPECT_EQ(status["volume"], 30) << "the volume the unmute restores";

    // A new jukebox knows the volume it put aside.
    session.StopJukebox();
    RunStep(session, "app.velmarMelodexSetMute(false);");
    EXPECT_EQ(Look(mpv.Name()).volume, "0.30");

    // Someone else turning the volume up ends the mute: unmuting then leaves the volume alone.
    RunStep(session, "app.velmarMelodexSetMute(true);");
    int code = -1;
    Playerctl(mpv.Name(), "volume 0.8", &code);
    ASSERT_EQ(code, 0);
    status = PlayerStatus();
    EXPECT_EQ(status["mute"], false);
    EXPECT_EQ(status["volume"], 80);
    RunStep(session, "app.velmarMelodexSetMute(false);");
    EXPECT_EQ(Look(mpv.Name()).volume, "0.80");
}

TEST(MprisSession, WhatThePlayerCannotDoFailsTheCall)
{
    MPRIS_REQUIRE("dbus-daemon", "playerctl");
    if (!Vlc::Available())
        GTEST_SKIP() << "vlc is not installed (test.sh installs vlc-bin and vlc-plugin-base)";
    MprisSession session;
    // VLC with nothing to play says CanPlay false.
    Vlc vlc({});
    ASSERT_EQ(Playerctl(vlc.Name(), "status"), "Stopped");

    // jukebox's own commands make the plug-in's calls and say when one fails (the plug-in does not look at what
    // a command answers).
    CommandResult run = RunCommand(JUKEBOX_PATH, "play");
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(Playerctl(vlc.Name(), "status"), "Stopped");
    // What it can do still works.
    run = RunCommand(JUKEBOX_PATH, "repeat all");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Look(vlc.Name()).loop, "Playlist");
}

TEST(MprisSession, ThePanelShowsWhatAnotherClientDidAtItsNextRefresh)
{
    MPRIS_REQUIRE("dbus-daemon", "mpv", "playerctl", "flac");
    if (mpristest::MpvMprisPlugin().empty())
        GTEST_SKIP() << "mpv-mpris is not installed (test.sh installs it)";
    MprisSession session;
    Music music;
    Mpv mpv(music.Files());
    const auto& songs = Music::Songs();

    // Switched on, the panel plays; its next button moves mpv on. "Library" lists the track playing when chosen.
    CommandResult run = session.Run(std::string(mpristest::kPanelPrelude) +
                                    "panelOn(); press(NEXT); $.writeln(JSON.stringify(shows()));");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(FailedCall(run)) << run.err;
    json shown = json::parse(run.out, nullptr, false);
    EXPECT_EQ(shown["playlist"], "Library");
    EXPECT_EQ(shown["tracks"], json::array({songs[0].title})) << "the current track alone";
    EXPECT_EQ(shown["title"], songs[1].title);
    EXPECT_EQ(shown["album"], songs[1].album);
    EXPECT_EQ(shown["artist"], songs[1].artist);
    EXPECT_EQ(Playerctl(mpv.Name(), "status"), "Playing");
    EXPECT_EQ(Playerctl(mpv.Name(), "metadata title"), songs[1].title);

    // Someone else skips with playerctl; the panel shows it at its next refresh.
    int status = -1;
    Playerctl(mpv.Name(), "next", &status);
    ASSERT_EQ(status, 0);
    run = session.Run(std::string(mpristest::kPanelPrelude) +
                      "panelOn(); press(REFRESH); $.writeln(JSON.stringify({after: shows()}));");
    EXPECT_FALSE(FailedCall(run)) << run.err;
    shown = json::parse(run.out, nullptr, false);
    EXPECT_EQ(shown["after"]["title"], songs[2].title);
    EXPECT_EQ(Playerctl(mpv.Name(), "metadata title"), songs[2].title) << "looking changes nothing";
}

TEST(MprisSession, APlayerThatQuitsFailsTheCallAndIsControlledOnceBack)
{
    MPRIS_REQUIRE("dbus-daemon", "mpv", "playerctl", "flac");
    if (mpristest::MpvMprisPlugin().empty())
        GTEST_SKIP() << "mpv-mpris is not installed (test.sh installs it)";
    MprisSession session;
    Music music;
    Mpv mpv(music.Files());
    RunStep(session, "app.velmarMelodexPlay();");
    ASSERT_EQ(Playerctl(mpv.Name(), "status"), "Playing");
    const pid_t jukebox = session.Jukebox();
    ASSERT_NE(jukebox, 0);

    mpv.Quit();
    CommandResult run = session.Run(kListPlaylists);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(FailedCall(run)) << run.err;
    EXPECT_EQ(run.out, "[]\n");
    int code = 0;
    json status = PlayerStatus(&code);
    EXPECT_EQ(code, 1) << "the server reports a fault";
    EXPECT_EQ(status["backend"], "mpris");
    EXPECT_TRUE(status["player"].is_null()) << status.dump();
    EXPECT_EQ(status["faults"]["mpris"], "no MPRIS player on the session bus") << status.dump();
    EXPECT_EQ(session.Jukebox(), jukebox) << "jukebox stays up";

    // Back (paused on its first track): the next operation reaches it.
    mpv.Start();
    const json seen = RunStep(session, "app.velmarMelodexPlay(); app.velmarMelodexNextTrack();");
    EXPECT_EQ(seen["track"], TrackOf(Music::Songs()[1]));
    EXPECT_EQ(Playerctl(mpv.Name(), "status"), "Playing");
    EXPECT_EQ(Playerctl(mpv.Name(), "metadata title"), Music::Songs()[1].title);
    status = PlayerStatus(&code);
    EXPECT_EQ(code, 0) << status.dump();
    EXPECT_EQ(status["player"], "org.mpris.MediaPlayer2." + mpv.Name());
    EXPECT_EQ(session.Jukebox(), jukebox) << "the same jukebox";
}

TEST(MprisSession, ASessionBusThatWasRestartedIsReachedAgain)
{
    MPRIS_REQUIRE("dbus-daemon", "mpv", "playerctl", "flac");
    if (mpristest::MpvMprisPlugin().empty())
        GTEST_SKIP() << "mpv-mpris is not installed (test.sh installs it)";
    MprisSession session;
    Music music;
    auto mpv = std::make_unique<Mpv>(music.Files());
    RunStep(session, "app.velmarMelodexPlay();");
    const pid_t jukebox = session.Jukebox();

    // The bus goes, and its players with it.
    mpv.reset();
    session.Bus().Stop();
    CommandResult run = session.Run(kListPlaylists);
    EXPECT_TRUE(FailedCall(run)) << run.err;
    int code = 0;
    const json status = PlayerStatus(&code);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(status["faults"]["mpris"].get<std::string>().rfind("cannot reach the session bus", 0), 0u)
        << status.dump();

    // Back at the same address, with a player: the same jukebox connects again.
    session.Bus().Start();
    mpv = std::make_unique<Mpv>(music.Files());
    const json seen = RunStep(session, "app.velmarMelodexPlay();");
    EXPECT_EQ(seen["track"], TrackOf(Music::Songs()[0]));
    EXPECT_EQ(Playerctl(mpv->Name(), "status"), "Playing");
    EXPECT_EQ(session.Jukebox(), jukebox);
}

TEST(MprisSession, APlayerThatHangsFailsTheCallInsteadOfHangingIt)
{
    MPRIS_REQUIRE("dbus-daemon", "mpv", "playerctl", "flac");
    if (mpristest::MpvMprisPlugin().empty())
        GTEST_SKIP() << "mpv-mpris is not installed (test.sh installs it)";
    // A short COM deadline, so that the test does not wait long; the backend's own is below it.
    comtest::ScopedEnv deadline("COMRT_CALL_TIMEOUT_MS", std::string("1500"));
    MprisSession session;
    Music music;
    Mpv mpv(music.Files());
    RunStep(session, "app.velmarMelodexPlay();");

    mpv.Freeze();
    const CommandResult run = session.Run(kListPlaylists);
    mpv.Resume();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(FailedCall(run)) << run.err;
    // The jukebox answered in time (a failure of its own, not the runtime's lost call): it still serves.
    const json seen = RunStep(session, "app.velmarMelodexPause();");
    EXPECT_EQ(seen["track"], TrackOf(Music::Songs()[0]));
    EXPECT_EQ(Playerctl(mpv.Name(), "status"), "Paused");
}

TEST(MprisSession, TheSettingChoosesOneOfTwoPlayers)
{
    MPRIS_REQUIRE("dbus-daemon", "mpv", "playerctl", "flac");
    if (mpristest::MpvMprisPlugin().empty())
        GTEST_SKIP() << "mpv-mpris is not installed (test.sh installs it)";
    MprisSession session;
    Music music;
    Mpv first(music.Files());
    Mpv second(music.Files());
    ASSERT_NE(first.Name(), second.Name());
    const auto& songs = Music::Songs();

    // playerctl -p mpv would match the second (mpv.instanceN) too: it is told to leave that one alone.
    const auto firstCtl = [&](const std::string& arguments) {
        int status = -1;
        const std::string said = Playerctl(first.Name(), "-i " + second.Name() + " " + arguments, &status);
        EXPECT_EQ(status, 0) << arguments;
        return said;
    };

    // Without a setting: the one playing, although the other came later.
    firstCtl("play");
    RunStep(session, "app.velmarMelodexNextTrack();");
    EXPECT_EQ(firstCtl("metadata title"), songs[1].title);
    EXPECT_EQ(Playerctl(second.Name(), "metadata title"), songs[0].title);
    EXPECT_EQ(PlayerStatus()["player"], "org.mpris.MediaPlayer2." + first.Name());

    // Neither playing: the one that played last.
    firstCtl("pause");
    RunStep(session, "app.velmarMelodexNextTrack();");
    EXPECT_EQ(firstCtl("metadata title"), songs[2].title);
    EXPECT_EQ(Playerctl(second.Name(), "metadata title"), songs[0].title);

    // The setting names the other, as playerctl --player does: it is controlled, though the first plays.
    firstCtl("play");
    session.Configure({{"player", second.Name()}});
    session.StopJukebox();
    const json seen = RunStep(session, "app.velmarMelodexPlay(); app.velmarMelodexNextTrack();");
    EXPECT_EQ(seen["track"], TrackOf(songs[1]));
    EXPECT_EQ(Playerctl(second.Name(), "status"), "Playing");
    EXPECT_EQ(Playerctl(second.Name(), "metadata title"), songs[1].title);
    EXPECT_EQ(firstCtl("metadata title"), songs[2].title) << "the first is left alone";
    EXPECT_EQ(PlayerStatus()["player"], "org.mpris.MediaPlayer2." + second.Name());

    // A name that is not on the bus: no other player stands in.
    session.Configure({{"player", "vlc"}});
    session.StopJukebox();
    const CommandResult run = session.Run(kListPlaylists);
    EXPECT_TRUE(FailedCall(run)) << run.err;
    int code = 0;
    const json report = PlayerStatus(&code);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(report["faults"]["mpris"], "no MPRIS player \"vlc\" on the session bus") << report.dump();
    EXPECT_EQ(Playerctl(second.Name(), "metadata title"), songs[1].title);
}

TEST(MprisSession, VlcsTrackListIsTheLibrary)
{
    MPRIS_REQUIRE("dbus-daemon", "playerctl", "flac");
    if (!Vlc::Available())
        GTEST_SKIP() << "vlc is not installed (test.sh installs vlc-bin and vlc-plugin-base)";
    MprisSession session;
    Music music;
    Vlc vlc(music.Files());
    const auto& songs = Music::Songs();

    CommandResult run = session.Run(
        "$.writeln(JSON.stringify([app.velmarMelodexPlaylists(), app.velmarMelodexTracks('Library')]));");
    EXPECT_FALSE(FailedCall(run)) << run.err;
    json titles = json::array();
    for (const auto& song : songs)
        titles.push_back(song.title);
    EXPECT_EQ(json::parse(run.out, nullptr, false), json::array({json::array({"Library"}), titles}));

    // The panel lists the TrackList and marks the track playing.
    run = session.Run(std::string(mpristest::kPanelPrelude) + "panelOn(); $.writeln(JSON.stringify(shows()));");
    EXPECT_FALSE(FailedCall(run)) << run.err;
    const json shown = json::parse(run.out, nullptr, false);
    EXPECT_EQ(shown["tracks"], titles);
    EXPECT_EQ(shown["track"], Playerctl(vlc.Name(), "metadata title"));
    EXPECT_EQ(shown["title"], shown["track"]);
    EXPECT_EQ(PlayerStatus()["player"].get<std::string>().rfind("org.mpris.MediaPlayer2.vlc", 0), 0u);

    // A track of the list plays; next and previous move along the list; shuffle and loop reach VLC.
    struct Step {
        const char* script;
        std::size_t song;
        const char* shuffle;
        const char* loop;
    };
    const Step steps[] = {
        {"app.velmarMelodexPlayTrack('Library', 'Søndag på kajen');", 2, "Off", "None"},
        {"app.velmarMelodexPreviousTrack();", 1, "Off", "None"},
        {"app.velmarMelodexPlayTrack('Library', 'Tidewater'); app.velmarMelodexNextTrack();", 1, "Off", "None"},
        {"app.velmarMelodexSetShuffle(true); app.velmarMelodexSetRepeatmode(2);", 1, "On", "Playlist"},
        {"app.velmarMelodexSetShuffle(false); app.velmarMelodexSetRepeatmode(1);", 1, "Off", "Track"},
        {"app.velmarMelodexSetRepeatmode(0);", 1, "Off", "None"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.script);
        const json seen = RunStep(session, step.script);
        EXPECT_EQ(seen["playlist"], "Library");
        EXPECT_EQ(seen["track"], TrackOf(songs[step.song]));
        const mpristest::Seen player = Look(vlc.Name());
        EXPECT_EQ(player.status, "Playing");
        EXPECT_EQ(player.title, songs[step.song].title);
        EXPECT_EQ(player.shuffle, step.shuffle);
        EXPECT_EQ(player.loop, step.loop);
    }
}

TEST(MprisSession, StrawberrysOwnPlaylistsAreListedAndStarted)
{
    MPRIS_REQUIRE("dbus-daemon", "dbus-send", "playerctl", "flac", "strawberry");
    MprisSession session;
    Music music;
    const auto& songs = Music::Songs();
    const std::vector<std::string> files = music.Files();
    Strawberry strawberry({files[0], files[1]});
    strawberry.Create("Night Drive", {files[2]});
    std::vector<std::string> own;
    for (int attempt = 0; attempt < 100 && own.size() < 2; ++attempt) {
        own = strawberry.Playlists();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(own.size(), 2u) << "Strawberry's first playlist and the one made";

    json listed = json::array({"Library"});
    for (const std::string& name : own)
        listed.push_back(name);
    CommandResult run = session.Run(kListPlaylists);
    EXPECT_FALSE(FailedCall(run)) << run.err;
    EXPECT_EQ(json::parse(run.out, nullptr, false), listed) << "\"Library\", then the player's own, in its order";

    // Each starts with ActivatePlaylist. Strawberry's TrackList lists nothing: "Library" is the track playing.
    struct Start {
        std::string playlist;
        json tracks;
    };
    const Start starts[] = {
        {"Night Drive", json::array({songs[2].title})},
        {own[0], json::array({songs[0].title})},
    };
    for (const Start& start : starts) {
        SCOPED_TRACE(start.playlist);
        run = session.Run("app.velmarMelodexChangeto(" + json(start.playlist).dump() +
                          "); $.writeln(JSON.stringify(app.velmarMelodexTracks('Library')));");
        EXPECT_FALSE(FailedCall(run)) << run.err;
        EXPECT_EQ(json::parse(run.out, nullptr, false), start.tracks);
        EXPECT_EQ(Playerctl(strawberry.Name(), "status"), "Playing");
        EXPECT_EQ(Playerctl(strawberry.Name(), "metadata title"), start.tracks[0]);
    }
}

} // namespace
