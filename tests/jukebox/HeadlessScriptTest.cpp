// A person's session, scripted: pagehost --headless --script with the plug-ins
// and a real jukebox.

#include "support/ScriptedSession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace {

// Drives a headless host with a JavaScript session, then checks the outcome from outside. The
// script opens the about box from two menus, flips a preference and back, binds and presses
// shortcuts, and toggles the panel; a failed check throws and ends the session there. Its one line
// of output is the JSON list of shortcut actions, which the C++ test parses and compares. The test
// then asks the jukebox itself for its status, so the effect of the two key presses is confirmed
// by the player and not by the plug-in's own view.
constexpr const char* kScript = R"js(
function check(condition, what) { if (!condition) throw new Error(what); }
function item(menu, name) {
    var items = host.menuItems(menu);
    for (var i = 0; i < items.length; ++i)
        if (items[i].name === name) return items[i];
    throw new Error("no item " + name + " in " + menu);
}

// The about box, from both menus.
var paths = ["Help:About Plug-ins:Velmar:Velmar Melodex...",
             "0xA8230kVMXInternalPopupMenuNameKey:About this plug-in..."];
for (var p = 0; p < paths.length; ++p) {
    host.menu(paths[p]);
    var dialog = host.dialog();
    check(dialog !== null, "no about box from " + paths[p]);
    check(dialog.title === "About Velmar Melodex", "title " + dialog.title);
    check(dialog.texts[0].indexOf("Velmar Melodex, version 4.0.6") === 1, "about text " + dialog.texts[0]);
    host.pressButton("OK");
    check(host.dialog() === null, "the about box stays open");
}

// "Always start turned off", twice through the fly-out menu.
var flyOut = "0xA8230kVMXInternalPopupMenuNameKey";
var name = "Always start turned off";
check(item(flyOut, name).checked === true, "fresh preferences: checked");
host.menu(flyOut + ":" + name);
check(item(flyOut, name).checked === false, "not flipped");
host.menu(flyOut + ":" + name);
check(item(flyOut, name).checked === true, "not flipped back");

// The shortcut editor's area.
var areas = host.shortcuts.areas(), actions = null;
for (var a = 0; a < areas.length; ++a)
    if (areas[a].area === "Velmar Melodex") actions = areas[a].actions;
check(actions !== null, "no Velmar Melodex area");
$.writeln(JSON.stringify(actions));

// Keys for the player.
host.shortcuts.bind("Velmar Melodex", "Play / Pause Song", "Ctrl+Alt+P");
host.shortcuts.bind("Velmar Melodex", "Next Song", "Ctrl+Alt+N");
check(host.key("Ctrl+Alt+P"), "play");
check(host.key("Ctrl+Alt+N"), "next");
// The panel, shown and hidden from the Window menu.
var panelItem = "Window:Velmar:Velmar Melodex";
check(item("Window:Velmar", "Velmar Melodex").checked === false, "the panel is shown at start");
host.menu(panelItem);
check(item("Window:Velmar", "Velmar Melodex").checked === true, "the panel is not shown");
host.menu(panelItem);
check(item("Window:Velmar", "Velmar Melodex").checked === false, "the panel is not hidden");

check(host.alerts().length === 1, "alerts: " + JSON.stringify(host.alerts())); // the first-run greeting
)js";

TEST(HeadlessSession, AboutBoxFlyOutShortcutsAndKeysDriveThePlayer)
{
    ScriptedSession session;
    const CommandResult run = session.Run(kScript);
    // Checked with ASSERT before the output is parsed, because a script that stopped early may
    // have printed no JSON at all.
    ASSERT_EQ(run.status, 0) << run.err;
    // The whole output is parsed as one JSON document, and text after it would make the parse
    // throw. The script may therefore print nothing besides the list of actions.
    const auto actions = nlohmann::json::parse(run.out);
    // JSON arrays compare by order as well as content, so a new action must be added here at the
    // place where the host lists it.
    EXPECT_EQ(actions, nlohmann::json::parse(R"(["(Un)Mute Sound", "Next Song", "Play / Pause Song",
        "Previous Song", "Refresh Panel", "Show Playlist", "Show Playlist and Song Details",
        "Show Playlist and Songlist", "Show Playlist, Songlist and Song Details"])"))
        << "the nine actions, and not About, About this plug-in or Always start turned off";

    // Play started the library at its first track; Next moved on to the second.
    const CommandResult status = ScriptedSession::PlayerStatus();
    // The query runs while the session object is still in scope, and its error output is shown if
    // it fails.
    ASSERT_EQ(status.status, 0) << status.err;
    const auto player = nlohmann::json::parse(status.out);
    EXPECT_EQ(player["state"], "playing");
    EXPECT_EQ(player["currentPlaylist"], "Library");
    EXPECT_EQ(player["currentTrack"]["name"], "Slow Current") << status.out;
}

} // namespace
