// The plug-in's scripting events, and the example scripts, run by the headless
// host against a real jukebox and checked against `jukebox status`.

#include "support/ScriptedSession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using nlohmann::json;

/** `jukebox status`, parsed. */
json Status()
{
    const CommandResult status = ScriptedSession::PlayerStatus();
    // EXPECT, because the ASSERT macros return without a value and so do not compile in a function
    // that answers one.
    EXPECT_EQ(status.status, 0) << status.err;
    // With exceptions off, output that is not JSON gives a discarded value instead of a parse
    // error thrown through the test.
    return json::parse(status.out, nullptr, false);
}

/** The status entry of the playlist `name`; null when there is none. */
json PlaylistNamed(const json& status, const std::string& name)
{
    // A status without playlists is walked as an empty array, and an entry without a name compares
    // as the empty string. The entry found is returned as a copy.
    for (const json& playlist : status.value("playlists", json::array()))
        if (playlist.value("name", "") == name)
            return playlist;
    // This becomes a JSON null. Looking up a key in a null that is not const gives another null,
    // so a missing playlist shows up as a failed comparison, not as a crash.
    return nullptr;
}

/** Runs `script`, which prints one JSON value, and answers that value. */
json RunForJson(const ScriptedSession& session, const std::string& script)
{
    const CommandResult run = session.Run(script);
    // The error text is shown with the failure, as the parse below can tell only that there was no
    // JSON.
    EXPECT_EQ(run.status, 0) << run.err;
    return json::parse(run.out, nullptr, false);
}

std::string Example(const std::string& name)
{
    std::stringstream text;
    // The temporary stream lives until the end of the statement, long enough for its buffer to be
    // copied. If the file cannot be opened, nothing is copied and the text stays empty.
    text << std::ifstream(std::string(EXAMPLES_DIR) + "/" + name).rdbuf();
    // An empty example counts as unreadable too. The failure is recorded and the caller goes on
    // with an empty script.
    if (text.str().empty())
        ADD_FAILURE() << "cannot read the example " << name;
    return text.str();
}

// All steps drive one player, so each starts from where the last one left it: stopped, then Road
// Trip playing, then Focus paused on Graphite, then the three rows of settings.
TEST(ScriptEventSession, EveryEventReachesTheRealPlayer)
{
    ScriptedSession session;

    // A fresh player: nothing current. Then the lists, and a playlist started.
    json listed = RunForJson(session, R"js(
var out = {noPlaylist: app.velmarMelodexCurrentPlaylist(), noTrack: app.velmarMelodexCurrentTrack(),
           playlists: app.velmarMelodexPlaylists(), tracks: {}};
for (var i = 0; i < out.playlists.length; ++i)
    out.tracks[out.playlists[i]] = app.velmarMelodexTracks(out.playlists[i]);
app.velmarMelodexChangeto("Road Trip");
out.playlist = app.velmarMelodexCurrentPlaylist();
out.track = app.velmarMelodexCurrentTrack();
$.writeln(JSON.stringify(out));
)js");
    // With nothing current the events answer an empty string and an empty array; they raise no
    // error.
    EXPECT_EQ(listed["noPlaylist"], "");
    EXPECT_EQ(listed["noTrack"], json::array());

    // Taken after Road Trip was started and before Focus is touched. The end of the test uses it
    // again as the state that the other playlists must have kept.
    json started = Status();
    json names = json::array();
    for (const json& playlist : started["playlists"]) {
        const std::string name = playlist["name"];
        names.push_back(name);
        // Library and Road Trip hold Radiator Blues, whose file is missing: it is left out.
        const std::size_t missing = name == "Library" || name == "Road Trip" ? 1 : 0;
        // The status counts each track of the playlist, the events only the playable ones. For
        // Road Trip the events list 13 and the status says 14, so 13 + 1 must equal 14.
        EXPECT_EQ(listed["tracks"][name].size() + missing, playlist["tracks"].get<std::size_t>()) << name;
    }
    // JSON arrays compare element by element, so the order of the names is checked as well.
    EXPECT_EQ(listed["playlists"], names);
    EXPECT_EQ(started["state"], "playing");
    EXPECT_EQ(started["currentPlaylist"], "Road Trip");
    EXPECT_EQ(listed["playlist"], "Road Trip");
    json current = started["currentTrack"];
    EXPECT_EQ(listed["track"], json::array({current["name"], current["album"], current["artist"]}));
    EXPECT_EQ(listed["track"][0], listed["tracks"]["Road Trip"][0]) << "changeto starts at the first track";

    // A track of another playlist by name, on to the next and back, then paused.
    const json moved = RunForJson(session, R"js(
function name() { return app.velmarMelodexCurrentTrack()[0]; }
app.velmarMelodexPlayTrack({playlist: "Focus", named: "Graphite"});
var names = [name()];
app.velmarMelodexNextTrack();
names.push(name());
app.velmarMelodexPreviousTrack();
names.push(name());
app.velmarMelodexPause();
$.writeln(JSON.stringify(names));
)js");
    EXPECT_EQ(moved, json::parse(R"(["Graphite", "Blueprint", "Graphite"])")) << "Focus, in its order";
    json paused = Status();
    EXPECT_EQ(paused["currentPlaylist"], "Focus");
    EXPECT_EQ(paused["currentTrack"]["name"], "Graphite");
    EXPECT_EQ(paused["state"], "paused");

    // Transport and settings; shuffle and repeat act on the current playlist, Focus (not shuffled, repeat all).
    struct Step {
        const char* script;
        const char* state;
        int volume;
        bool mute;
        bool shuffle;
        int repeatMode;
    };
    // A row gives the whole state expected after its script, including what earlier rows set: the
    // second touches neither shuffle nor repeat and still expects true and 1. Play/pause is called
    // once in the second row and once in the third, which takes the player from playing to paused
    // and back. The volumes include 0 and 100, and some arguments are passed by name.
    const Step steps[] = {
        {"app.velmarMelodexPlay(); app.velmarMelodexSetShuffle(true); app.velmarMelodexSetRepeatmode(1);"
         "app.velmarMelodexSetVolume(42);",
         "playing", 42, false, true, 1},
        {"app.velmarMelodexPlaypause(); app.velmarMelodexSetMute(true); app.velmarMelodexSetVolume({toValue: 0});",
         "paused", 0, true, true, 1},
        {"app.velmarMelodexPlaypause(); app.velmarMelodexSetMute(false); app.velmarMelodexSetShuffle({toValue: false});"
         "app.velmarMelodexSetRepeatmode(0); app.velmarMelodexSetVolume(100);",
         "playing", 100, false, false, 0},
    };
    // Declared outside the loop, because the comparison after it needs the status that followed
    // the last row.
    json status;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.script);
        const CommandResult run = session.Run(step.script);
        // Stops the test, since the rows after a failed one would start from the wrong state.
        ASSERT_EQ(run.status, 0) << run.err;
        status = Status();
        EXPECT_EQ(status["state"], step.state);
        EXPECT_EQ(status["volume"], step.volume);
        EXPECT_EQ(status["mute"], step.mute);
        EXPECT_EQ(status["currentPlaylist"], "Focus");
        json focus = PlaylistNamed(status, "Focus");
        EXPECT_EQ(focus["shuffle"], step.shuffle);
        EXPECT_EQ(focus["repeatMode"], step.repeatMode);
    }
    for (const json& playlist : started["playlists"]) {
        if (playlist["name"] != "Focus") {
            // Whole entries are compared, so a change to any field of another playlist shows, not
            // just one to shuffle or repeat.
            EXPECT_EQ(PlaylistNamed(status, playlist["name"].get<std::string>()), playlist)
                << "only the current playlist changes";
        }
    }
}

TEST(ScriptEventSession, AnUncaughtEventErrorEndsTheRunAndLeavesThePlayerAlone)
{
    ScriptedSession session;
    // Kept as raw text: the comparison at the end then covers the complete status, with no field
    // left out.
    const std::string before = ScriptedSession::PlayerStatus().out;
    const CommandResult run = session.Run(R"js(// Starts a playlist, but forgets to say which.
var playlist = "Focus";
app.velmarMelodexChangeto();
app.velmarMelodexChangeto(playlist);
$.writeln("not reached");
)js");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("/session.js:3: Error: velmar melodex changeto: the parameter 'playlist' is missing\n"),
              std::string::npos)
        << run.err;
    // Neither the correct call after the failed one nor the print was reached.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ScriptedSession::PlayerStatus().out, before);
}

TEST(ExampleScripts, NowPlayingTellsTheCurrentTrackOrThatNothingPlays)
{
    ScriptedSession session;
    const std::string script = Example("now-playing.js");
    CommandResult run = session.Run(script);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Nothing is playing.\n");

    // The ampersand in the name must reach the player and come back in the output unchanged.
    ASSERT_EQ(session.Run("app.velmarMelodexChangeto('Odds & Ends');").status, 0);
    run = session.Run(script);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Playlist: Odds & Ends\n"
                       "Track:    Demo Tape #4\n"
                       "Album:    (unknown)\n"
                       "Artist:   Pip Arkwright\n");
}

TEST(ExampleScripts, ListPlaylistsCountsThePlayableTracksOfEach)
{
    ScriptedSession session;
    const CommandResult run = session.Run(Example("list-playlists.js"));
    ASSERT_EQ(run.status, 0) << run.err;
    // These are playable tracks, so Library and Road Trip each show one fewer than the player's
    // status counts. The order is the player's own.
    EXPECT_EQ(run.out, "Library: 41 tracks\n"
                       "Focus: 10 tracks\n"
                       "Late Night Jazz: 9 tracks\n"
                       "Road Trip: 13 tracks\n"
                       "Nordic & Far East: 8 tracks\n"
                       "Odds & Ends: 3 tracks\n");
}

TEST(ExampleScripts, FocusMoodStartsItsPlaylistShuffledQuietAndUnmuted)
{
    ScriptedSession session;
    const std::string script = Example("focus-mood.js");

    // A playlist the player lacks: an error that lists those it has, and nothing started.
    std::string lacking = script;
    const std::string chosen = "var playlist = \"Focus\";";
    const std::size_t at = lacking.find(chosen);
    // Without this, a reworded example would pass npos to replace(), which throws, and the test
    // would end without saying which line it looked for.
    ASSERT_NE(at, std::string::npos) << "the line that chooses the playlist";
    lacking.replace(at, chosen.size(), "var playlist = \"Deep Work\";");
    // The mute comes first and takes effect although the script then fails. The player is
    // therefore muted when the real example runs, and the last check on mute shows that the script
    // cleared it.
    const CommandResult refused = session.Run("app.velmarMelodexSetMute(true);\n" + lacking);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("Error: there is no playlist \"Deep Work\"; the playlists are: Library, Focus, "
                               "Late Night Jazz, Road Trip, Nordic & Far East, Odds & Ends\n"),
              std::string::npos)
        << refused.err;
    json untouched = Status();
    EXPECT_EQ(untouched["state"], "stopped");
    // Comparing with nullptr asks for a JSON null, which is what the status holds while no
    // playlist is current.
    EXPECT_EQ(untouched["currentPlaylist"], nullptr);

    const CommandResult run = session.Run(script);
    ASSERT_EQ(run.status, 0) << run.err;
    json status = Status();
    EXPECT_EQ(status["currentPlaylist"], "Focus");
    EXPECT_EQ(status["state"], "playing");
    EXPECT_EQ(PlaylistNamed(status, "Focus")["shuffle"], true);
    EXPECT_EQ(status["volume"], 30);
    EXPECT_EQ(status["mute"], false);
    json track = status["currentTrack"];
    // The playlist starts shuffled, so the first track is not known beforehand. The expected line
    // is built from what the player reports as current.
    EXPECT_EQ(run.out, "Playing \"Focus\", shuffled, at volume 30: " + track.value("name", "") + " by " +
                           track.value("artist", "") + "\n");
}

TEST(ScriptEventSession, NamesOutsideTheBasicPlaneGoInAndComeOutWhole)
{
    ScriptedSession session;
    session.UseLibrary(R"({"tracks": [
        {"id": "a", "name": "\ud834\udd1e Clef", "album": "Signs \ud83c\udfb5", "artist": "Ensemble",
         "size": 9, "duration": 1000},
        {"id": "b", "name": "Plain", "size": 9, "duration": 1000}],
      "playlists": [{"name": "\ud83d\ude00 Emoji", "tracks": ["a", "b"]}, {"name": "Other", "tracks": ["b"]}]})");
    // The names are written both as characters and as escapes, and the two forms must meet the
    // same entries. The length of 7 counts UTF-16 units: two for the clef, one for the space and
    // four for "Clef".
    const CommandResult run = session.Run(R"js(
function check(condition, what) { if (!condition) throw new Error(what); }
check(app.velmarMelodexPlaylists().indexOf("😀 Emoji") === 1, "listed: " + app.velmarMelodexPlaylists());
var tracks = app.velmarMelodexTracks("😀 Emoji");
check(tracks.length === 2 && tracks[0] === "\uD834\uDD1E Clef" && tracks[0].length === 7, "tracks: " + tracks);
app.velmarMelodexPlayTrack("\uD83D\uDE00 Emoji", "𝄞 Clef");
var now = app.velmarMelodexCurrentTrack();
check(now[1] === "Signs 🎵", "album: " + now[1]);
$.writeln(app.velmarMelodexCurrentPlaylist(), " | ", now.join(" | "));
)js");
    ASSERT_EQ(run.status, 0) << run.err;
    // Each symbol must come out as one sequence of four UTF-8 bytes. Surrogates encoded one by one
    // would give six.
    EXPECT_EQ(run.out, "\xF0\x9F\x98\x80 Emoji | \xF0\x9D\x84\x9E Clef | Signs \xF0\x9F\x8E\xB5 | Ensemble\n");
    // A status of 0 does not rule out an alert, since a run can report one and still end normally.
    EXPECT_EQ(run.err.find("alert: ERROR"), std::string::npos) << run.err;
    const auto status = nlohmann::json::parse(ScriptedSession::PlayerStatus().out);
    EXPECT_EQ(status["currentPlaylist"], "\xF0\x9F\x98\x80 Emoji");
    EXPECT_EQ(status["state"], "playing");
}

} // namespace
