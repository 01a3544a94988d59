// The plug-in against a jukebox on its MPRIS backend whose player is another
// jukebox, of a sandbox of its own, that publishes its built-in library on the
// same session bus: a player with a TrackList and Playlists. Driven by the
// scripting events and the panel of the headless host; what the other
// jukebox did is read from its own `jukebox status`.

#include "mpris/MprisSession.h"
#include "support/PrivateBus.h"
#include "support/SeparateJukebox.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using mpristest::FailedCall;
using mpristest::MprisSession;
using mpristest::PlayerStatus;
using nlohmann::json;

/** The other jukebox's library: long tracks, so that none ends while the test runs. */
constexpr const char* kLibrary = R"({
  "tracks": [
    {"id": "t1", "name": "Harbour Dawn", "album": "Tidal Hours", "artist": "Ines Varga", "size": 9600000, "duration": 600000},
    {"id": "t2", "name": "Salt Road", "album": "Tidal Hours", "artist": "Ines Varga", "size": 9600000, "duration": 600000},
    {"id": "t3", "name": "Kettle Song", "album": "Kitchen Radio", "artist": "Otto Brand", "size": 9600000, "duration": 600000},
    {"id": "t4", "name": "Nattåg till Oslo", "album": "Kitchen Radio", "artist": "Otto Brand", "size": 9600000, "duration": 600000},
    {"id": "t5", "name": "Ferry Lights", "album": "Tidal Hours", "artist": "Ines Varga", "size": 9600000, "duration": 600000}
  ],
  "playlists": [
    {"name": "Evening", "tracks": ["t3", "t1"]},
    {"name": "Road Trip", "tracks": ["t2", "t4", "t5", "t3"]}
  ]
})";

const json kLibraryTracks = {"Harbour Dawn", "Salt Road", "Kettle Song", "Nattåg till Oslo", "Ferry Lights"};
const json kRoadTrip = {"Salt Road", "Nattåg till Oslo", "Ferry Lights", "Kettle Song"};

/** Runs `script` (which prints one JSON value) in the host; the events must not fail. */
json Events(const MprisSession& session, const std::string& script)
{
    const CommandResult run = session.Run(script);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(FailedCall(run)) << run.err;
    return json::parse(run.out, nullptr, false);
}

/** What the plug-in's events tell of the player after `script`. */
constexpr const char* kSeen = R"js(
$.writeln(JSON.stringify({playlists: app.velmarMelodexPlaylists(), playlist: app.velmarMelodexCurrentPlaylist(),
    track: app.velmarMelodexCurrentTrack(), library: app.velmarMelodexTracks('Library'),
    roadTrip: app.velmarMelodexTracks('Road Trip'), evening: app.velmarMelodexTracks('Evening')}));
)js";

json PlaylistNamed(const json& status, const std::string& name)
{
    for (const json& playlist : status.value("playlists", json::array()))
        if (playlist.value("name", "") == name)
            return playlist;
    return nullptr;
}

TEST(MprisSession, AnotherJukeboxsTrackListAndPlaylists)
{
    MPRIS_REQUIRE("dbus-daemon", "dbus-send");
    MprisSession session(json{{"player", "jukebox"}});
    SeparateJukebox other(kLibrary);
    ASSERT_TRUE(other.Status().is_object()) << other.Run("status").err;
    ASSERT_TRUE(comtest::Eventually([] { return PrivateBus::Owned("org.mpris.MediaPlayer2.jukebox"); }))
        << "the other jukebox is not on the bus";
    json status = other.Status();
    ASSERT_TRUE(status["currentPlaylist"].is_null()) << status.dump();

    // "Library" is the other's TrackList, empty while none of its playlists is current; then its own playlists,
    // its "Library" standing in the first place.
    json seen = Events(session, "$.writeln(JSON.stringify({playlists: app.velmarMelodexPlaylists(), "
                                "playlist: app.velmarMelodexCurrentPlaylist(), library: app.velmarMelodexTracks('Library')}));");
    EXPECT_EQ(seen["playlists"], json({"Library", "Evening", "Road Trip"}));
    EXPECT_EQ(seen["playlist"], "Library");
    EXPECT_EQ(seen["library"], json::array());
    EXPECT_EQ(PlayerStatus()["player"], "org.mpris.MediaPlayer2.jukebox");

    // Starting one of its playlists (ActivatePlaylist) makes it the other's current one; the TrackList follows.
    seen = Events(session, std::string("app.velmarMelodexChangeto('Road Trip');") + kSeen);
    status = other.Status();
    EXPECT_EQ(status["currentPlaylist"], "Road Trip");
    EXPECT_EQ(status["state"], "playing");
    EXPECT_EQ(status["currentTrack"]["name"], "Salt Road");
    EXPECT_EQ(seen["playlist"], "Road Trip");
    EXPECT_EQ(seen["track"], json({"Salt Road", "Tidal Hours", "Ines Varga"}));
    EXPECT_EQ(seen["library"], kRoadTrip) << "the TrackList is the current playlist's tracks";
    EXPECT_EQ(seen["roadTrip"], kRoadTrip);
    EXPECT_EQ(seen["evening"], json::array()) << "MPRIS lists no tracks of a playlist that is not active";

    // A track chosen plays (GoTo); the commands and settings reach the other jukebox.
    struct Step {
        const char* script;
        const char* state;
        const char* track;
        bool shuffle;
        int repeat;
        int volume;
    };
    const Step steps[] = {
        {"app.velmarMelodexPlayTrack('Road Trip', 'Ferry Lights');", "playing", "Ferry Lights", false, 0, 100},
        {"app.velmarMelodexPause();", "paused", "Ferry Lights", false, 0, 100},
        {"app.velmarMelodexPlaypause();", "playing", "Ferry Lights", false, 0, 100},
        {"app.velmarMelodexNextTrack();", "playing", "Kettle Song", false, 0, 100},
        {"app.velmarMelodexPreviousTrack();", "playing", "Ferry Lights", false, 0, 100},
        {"app.velmarMelodexPlayTrack('Library', 'Salt Road');", "playing", "Salt Road", false, 0, 100},
        {"app.velmarMelodexSetShuffle(true); app.velmarMelodexSetRepeatmode(2);", "playing", "Salt Road", true, 2, 100},
        {"app.velmarMelodexSetShuffle(false); app.velmarMelodexSetRepeatmode(1);", "playing", "Salt Road", false, 1, 100},
        {"app.velmarMelodexSetRepeatmode(0); app.velmarMelodexSetVolume(35);", "playing", "Salt Road", false, 0, 35},
        {"app.velmarMelodexSetMute(true);", "playing", "Salt Road", false, 0, 0},
        {"app.velmarMelodexSetMute(false);", "playing", "Salt Road", false, 0, 35},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.script);
        seen = Events(session, step.script + std::string(kSeen));
        status = other.Status();
        EXPECT_EQ(status["state"], step.state);
        EXPECT_EQ(status["currentPlaylist"], "Road Trip");
        EXPECT_EQ(status["currentTrack"]["name"], step.track);
        EXPECT_EQ(PlaylistNamed(status, "Road Trip")["shuffle"], step.shuffle);
        EXPECT_EQ(PlaylistNamed(status, "Road Trip")["repeatMode"], step.repeat);
        EXPECT_EQ(status["volume"], step.volume);
        EXPECT_EQ(seen["playlist"], "Road Trip");
        EXPECT_EQ(seen["track"][0], step.track);
    }

    // "Library" started from here starts the other's library.
    seen = Events(session, std::string("app.velmarMelodexChangeto('Library');") + kSeen);
    status = other.Status();
    EXPECT_EQ(status["currentPlaylist"], "Library");
    EXPECT_EQ(status["currentTrack"]["name"], "Harbour Dawn");
    EXPECT_EQ(seen["playlist"], "Library");
    EXPECT_EQ(seen["library"], kLibraryTracks);
    EXPECT_EQ(seen["roadTrip"], json::array());

    // The panel shows what the other's own command line did, at its next refresh.
    const std::string shows = std::string(mpristest::kPanelPrelude) + "panelOn();";
    json shown = Events(session, shows + "$.writeln(JSON.stringify(shows()));");
    EXPECT_EQ(shown["playlist"], "Library");
    EXPECT_EQ(shown["tracks"], kLibraryTracks);
    EXPECT_EQ(shown["title"], "Harbour Dawn");
    ASSERT_EQ(other.Run("next").status, 0);
    ASSERT_EQ(other.Run("next").status, 0);
    shown = Events(session, shows + "press(REFRESH); $.writeln(JSON.stringify(shows()));");
    EXPECT_EQ(shown["track"], "Kettle Song");
    EXPECT_EQ(shown["title"], "Kettle Song");
    EXPECT_EQ(shown["album"], "Kitchen Radio");
    EXPECT_EQ(shown["artist"], "Otto Brand");
    EXPECT_EQ(other.Status()["currentTrack"]["name"], "Kettle Song") << "looking changes nothing";
}

} // namespace
