// The panel, scripted through the headless host against a real jukebox.

#include "support/ScriptedSession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace {

// check() throws, and an uncaught throw ends the run with a non-zero status, so one failed check
// fails the whole test. The steps build on each other and leave the player in the state that the
// test reads afterwards: Road Trip is current when repeat is pressed three times and shuffle once,
// mute is pressed once, and Focus becomes current through Play. The panel is switched off last. A
// step moved or added in between can change what the C++ checks must expect.
constexpr const char* kScript = R"js(
function check(condition, what) { if (!condition) throw new Error(what); }
var P = 0xA8230;
var ON_OFF = 0xA8241, SHUFFLE = 0xA823F, REPEAT = 0xA8240, MUTE = 0xA8242, PLAY = 0xA8232;
var PLAYLISTS = 0xA8235, TRACKS = 0xA823A, TITLE = 0xA823B, ALBUM = 0xA823C, ARTIST = 0xA823D;
var CONTROLS = 0xA823E, PLAYLIST_ROW = 0xA8237, TRACK_ROW = 0xA8238, DETAILS = 0xA8239;
function w(id) { return host.panelWidget(P, id); }

host.menu("Window:Velmar:Velmar Melodex");
// Fresh: only the control row, dark icons, the playlists disabled.
check(w(CONTROLS).shown && !w(PLAYLIST_ROW).shown && !w(TRACK_ROW).shown && !w(DETAILS).shown, "level 1");
check(w(ON_OFF).icon === 145 && w(SHUFFLE).icon === 139 && w(REPEAT).icon === 141, "fresh icons");
check(!w(PLAYLISTS).enabled, "playlists enabled while off");

// On: playing, enabled, listed, the song shown.
check(host.press(P, ON_OFF), "press on");
check(w(ON_OFF).icon === 144 && w(PLAY).enabled && w(SHUFFLE).enabled && w(PLAYLISTS).enabled, "switched on");
var playlists = w(PLAYLISTS);
check(playlists.entries.length === 6 && playlists.entries[playlists.selected] === "Library", "playlists");
check(w(TITLE).text === "Morning Fog over Kestrel Bay" && w(ARTIST).text !== "", "song shown");
host.advance(20000);
check(w(TITLE).text === "" && w(ALBUM).text === "" && w(ARTIST).text === "", "details cleared");
check(w(PLAYLISTS).entries.length === 6, "lists kept");

// Choosing a playlist lists its tracks; choosing a track plays it.
check(host.choose(P, PLAYLISTS, 3), "choose Road Trip");
var tracks = w(TRACKS).entries;
check(tracks.length === 13, "Road Trip's playable tracks: " + tracks.length);
check(host.choose(P, TRACKS, 1), "choose a track");
check(w(TITLE).text === tracks[1], "track played");

// The repeat button cycles, shuffle and mute reach the player.
var icons = [];
for (var i = 0; i < 3; ++i) { host.press(P, REPEAT); icons.push(w(REPEAT).icon); }
check(icons.join() === "142,143,141", "repeat icons " + icons.join());
host.press(P, SHUFFLE);
host.press(P, MUTE);

// Play/pause with another playlist selected starts it.
check(host.choose(P, PLAYLISTS, 1), "choose Focus");
host.press(P, PLAY);
check(w(PLAYLISTS).entries[w(PLAYLISTS).selected] === "Focus", "Focus current");

// The view-level items and the tips.
var levels = [["Show Playlist", [true, false, false]], ["Show Playlist and Songlist", [true, true, false]],
              ["Show Playlist and Song Details", [true, false, true]],
              ["Show Playlist, Songlist and Song Details", [true, true, true]]];
for (var l = 0; l < levels.length; ++l) {
    host.menu("0xA8230kVMXInternalPopupMenuNameKey:Views...:" + levels[l][0]);
    var shown = [w(PLAYLIST_ROW).shown, w(TRACK_ROW).shown, w(DETAILS).shown];
    check(shown.join() === levels[l][1].join() && w(CONTROLS).shown, levels[l][0] + ": " + shown.join());
}
var tips = [[SHUFFLE, "Turn shuffle on or off."], [REPEAT, "Play playlist once, repeat playlist, or repeat song."],
            [PLAYLISTS, "Available playlists."], [0xA8236, "Refresh list of playlists."], [0xA8233, "Previous Song."],
            [PLAY, "Play / Pause Song."], [0xA8234, "Next Song."], [TRACKS, "Tracks in current playlist."],
            [ON_OFF, "Turn On / Off."], [MUTE, "(Un)Mute sound."], [TITLE, ""], [DETAILS, ""]];
for (var t = 0; t < tips.length; ++t)
    check(w(tips[t][0]).tip === tips[t][1], "tip of " + tips[t][0] + ": " + w(tips[t][0]).tip);

// Off: texts empty, controls disabled, dark icons; the player keeps playing.
host.press(P, ON_OFF);
check(w(ON_OFF).icon === 145 && w(SHUFFLE).icon === 139 && w(REPEAT).icon === 141, "dark icons");
check(!w(PLAY).enabled && !w(MUTE).enabled && !w(PLAYLISTS).enabled && !w(TRACKS).enabled && w(ON_OFF).enabled,
      "disabled");
check(w(TITLE).text === "", "texts empty");
$.writeln("done");
)js";

TEST(PanelSession, TheScriptedPanelDrivesTheRealPlayer)
{
    ScriptedSession session;
    const CommandResult run = session.Run(kScript);
    // The error text goes into the failure, as it holds the message of the check that threw.
    ASSERT_EQ(run.status, 0) << run.err;
    // The script prints this word in its last statement, so the exact match shows that it ran to
    // its end and printed nothing else.
    EXPECT_EQ(run.out, "done\n");

    // The checks in the script see only the panel's widgets. This asks the player itself, after
    // the host's run has ended, whether the button presses reached it.
    const auto status = nlohmann::json::parse(ScriptedSession::PlayerStatus().out);
    EXPECT_EQ(status["state"], "playing") << "switching off leaves the player playing";
    EXPECT_EQ(status["mute"], true);
    // Choosing Focus in the list only selected it; the press on Play that followed made it
    // current.
    EXPECT_EQ(status["currentPlaylist"], "Focus");
    // Shuffle and repeat belong to a playlist. They were pressed while Road Trip was current, so
    // they must be found there although Focus is current by now.
    for (const auto& playlist : status["playlists"])
        if (playlist["name"] == "Road Trip") {
            // The third click also brought back icon 141, the one the panel showed when fresh,
            // which fits a mode that is back at 0.
            EXPECT_EQ(playlist["repeatMode"], 0) << "three clicks: 2, 1, 0";
            EXPECT_EQ(playlist["shuffle"], true);
        }
}

// One session serves all three runs, because the stored on state, the menu's tick and the open
// panel have to carry over from one run to the next.
TEST(PanelSession, TheStoredOnStateComesBackOnlyWithoutTheTick)
{
    ScriptedSession session;
    // Each run is a script of its own, so the helpers are put before every one. As a std::string
    // it can be joined with the plain character pointers in the table.
    const std::string prelude = R"js(
function check(condition, what) { if (!condition) throw new Error(what); }
var P = 0xA8230, ON_OFF = 0xA8241;
function icon() { return host.panelWidget(P, ON_OFF).icon; }
)js";
    // Each run: the script, and what the panel shows when the run starts (it stays open across runs).
    const std::pair<const char*, const char*> runs[] = {
        {"host.menu('Window:Velmar:Velmar Melodex'); check(icon() === 145, 'fresh: off'); host.press(P, ON_OFF);",
         "first run: switched on and stored"},
        {"check(icon() === 145, 'stored on, but the tick: off');"
         "host.menu('0xA8230kVMXInternalPopupMenuNameKey:Always start turned off');",
         "second run: comes up off; the tick taken away"},
        {"check(icon() === 144, 'stored on, no tick: on');", "third run: comes up on"},
    };
    // The order counts: the first run stores "on", the second finds the panel off because of the
    // tick and takes the tick away, and only then can the third find it on.
    for (const auto& [script, what] : runs) {
        SCOPED_TRACE(what);
        const CommandResult run = session.Run(prelude + script);
        // An assertion, not an expectation: a later run means nothing once an earlier one has
        // failed to leave its state behind.
        ASSERT_EQ(run.status, 0) << run.err;
    }
    // The first run's press started the player. The panel coming up off in the second run must not
    // have stopped it.
    const auto status = nlohmann::json::parse(ScriptedSession::PlayerStatus().out);
    EXPECT_EQ(status["state"], "playing");
}

// Each case runs another kind of operation before the panel is first opened, then expects level 1
// and the icons as declared, and at last level 2 once the menu asks for it.
TEST(PanelSession, APanelOpenedAfterAnOperationShowsOnlyItsControlRow)
{
    // Whatever was counted first, the set-up leaves the panel as the host built it: as declared.
    const std::pair<const char*, const char*> firsts[] = {
        {"a script event", "app.velmarMelodexPlaylists();"},
        {"a shortcut", "host.shortcuts.bind('Velmar Melodex', 'Refresh Panel', 'Ctrl+Alt+R');"
                       "check(host.key('Ctrl+Alt+R'), 'the key ran nothing');"},
        {"the about box", "host.menu('Help:About Plug-ins:Velmar:Velmar Melodex...'); host.pressButton('OK');"},
    };
    for (const auto& [what, first] : firsts) {
        SCOPED_TRACE(what);
        // A session for each case, since the operation under test must be the very first one. In a
        // shared session that would hold for the first case alone.
        ScriptedSession session;
        // The std::string is needed because two character pointers cannot be added. The helpers
        // come before the case's own code, since the shortcut case calls check() itself.
        const CommandResult run = session.Run(std::string(R"js(
function check(condition, what) { if (!condition) throw new Error(what); }
var P = 0xA8230;
function w(id) { return host.panelWidget(P, id); }
)js") + first + R"js(
host.menu("Window:Velmar:Velmar Melodex");
check(host.panelLevel(P) === 1, "level " + host.panelLevel(P));
check(w(0xA823E).shown && !w(0xA8237).shown && !w(0xA8238).shown && !w(0xA8239).shown, "only the control row");
check(w(0xA8241).icon === 145 && w(0xA823F).icon === 139 && w(0xA8240).icon === 141, "the declared icons");
// The first request still shows the levels.
host.menu("0xA8230kVMXInternalPopupMenuNameKey:Views...:Show Playlist");
check(host.panelLevel(P) === 2 && w(0xA8237).shown, "level 2 from the menu");
)js");
        // The cases do not depend on each other, so a failure is noted and the loop goes on.
        EXPECT_EQ(run.status, 0) << run.err;
    }
}

} // namespace
