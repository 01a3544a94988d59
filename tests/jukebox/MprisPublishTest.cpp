// jukebox on a private session bus, driven by playerctl and dbus-send as the
// desktop drives a player, and checked with `jukebox status` and through the
// plug-in's scripting events in the headless host.

#include "support/BackgroundProcess.h"
#include "support/PrivateBus.h"
#include "support/ScriptedSession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kName = "org.mpris.MediaPlayer2.jukebox";

json Status()
{
    const CommandResult status = ScriptedSession::PlayerStatus();
    EXPECT_EQ(status.status, 0) << status.err;
    return json::parse(status.out, nullptr, false);
}

json PlaylistNamed(const json& status, const std::string& name)
{
    for (const json& playlist : status.value("playlists", json::array()))
        if (playlist.value("name", "") == name)
            return playlist;
    // A missing name gives JSON null. Its members read as null too, so a comparison such as
    // shuffle against true fails and does not crash.
    return nullptr;
}

/** What `playerctl -p jukebox ARGUMENTS` prints, its line end taken off. */
std::string Playerctl(const std::string& arguments)
{
    const CommandResult run = RunCommand("playerctl", "-p jukebox " + arguments);
    EXPECT_EQ(run.status, 0) << "playerctl " << arguments << ": " << run.err;
    std::string out = run.out;
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

/** A method of jukebox's object called with dbus-send (interface "": the root one): its reply as dbus-send prints it. */
CommandResult Call(const std::string& interface, const std::string& method, const std::string& arguments = {})
{
    // With interface Playlists and method GetPlaylists this gives
    // org.mpris.MediaPlayer2.Playlists.GetPlaylists; with an empty interface and Quit it gives
    // org.mpris.MediaPlayer2.Quit, without a double dot.
    const std::string member = "org.mpris.MediaPlayer2" + (interface.empty() ? "" : "." + interface) + "." + method;
    // --print-reply makes dbus-send wait for the answer and exit with an error status when the
    // answer is an error, which the refusal checks count on.
    return RunCommand("dbus-send", std::string("--session --print-reply --dest=") + kName +
                                       " /org/mpris/MediaPlayer2 " + member + " " + arguments);
}

CommandResult Property(const std::string& interface, const std::string& name)
{
    return RunCommand("dbus-send", std::string("--session --print-reply --dest=") + kName +
                                       " /org/mpris/MediaPlayer2 org.freedesktop.DBus.Properties.Get "
                                       "string:org.mpris.MediaPlayer2." + interface + " string:" + name);
}

/** Every `"text"` and `object path "text"` of a dbus-send reply, in order. */
std::vector<std::string> Quoted(const std::string& reply)
{
    std::vector<std::string> found;
    // An object path "/a" followed by the strings "B" and "" gives /a, B and an empty text. Empty
    // ones are kept, since callers step through the result by position; a text that held a quote
    // itself would break that count.
    const std::regex quoted(R"re("([^"]*)")re");
    for (auto it = std::sregex_iterator(reply.begin(), reply.end(), quoted); it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1]);
    return found;
}

/** Runs `script` in the host, which prints one JSON value, and answers it. */
json RunForJson(const ScriptedSession& session, const std::string& script)
{
    const CommandResult run = session.Run(script);
    EXPECT_EQ(run.status, 0) << run.err;
    // With exceptions off, text that is not JSON becomes a discarded value, which does not match
    // the array a caller expects.
    return json::parse(run.out, nullptr, false);
}

/** Starts the session's jukebox (through activation) and waits until it is on the bus. */
void StartJukebox()
{
    // The first status call starts jukebox, so the session, the bus and any setting or variable it
    // should start with must be in place before this helper runs.
    ASSERT_EQ(ScriptedSession::PlayerStatus().status, 0);
    ASSERT_TRUE(comtest::Eventually([] { return PrivateBus::Owned(kName); })) << "jukebox is not on the bus";
}

TEST(JukeboxOnTheBus, PlayerctlDrivesItAndThePluginSeesWhatItDid)
{
    ScriptedSession session;
    PrivateBus bus;
    StartJukebox();
    EXPECT_EQ(Playerctl("status"), "Stopped");

    // Each command, what playerctl then reads back, and what jukebox and the plug-in say.
    struct Step {
        // command and query are both arguments for playerctl, and answer is the whole text the
        // query must print. check then looks at the same change in jukebox's own status.
        const char* command;
        const char* query;
        const char* answer;
        std::function<void(const json& status)> check;
    };
    // The steps capture this by reference and the loop fills it just before each command, so the
    // check for next compares with the track of that moment and not with that of the time the
    // table was built.
    std::string before;
    // The order matters: each step goes on from where the one before left jukebox. The first
    // play-pause starts it from Stopped and the last one pauses it. Loop Track is repeat mode 1
    // and Playlist is 2; a volume of 0.25 on the bus is 25 of 100 in jukebox.
    const Step steps[] = {
        {"play-pause", "status", "Playing", [](const json& s) { EXPECT_EQ(s["state"], "playing"); }},
        {"next", "status", "Playing",
         [&](const json& s) { EXPECT_NE(s["currentTrack"]["name"], before) << "next moved on"; }},
        {"shuffle On", "shuffle", "On",
         [](const json& s) { EXPECT_EQ(PlaylistNamed(s, s["currentPlaylist"])["shuffle"], true); }},
        {"loop Track", "loop", "Track",
         [](const json& s) { EXPECT_EQ(PlaylistNamed(s, s["currentPlaylist"])["repeatMode"], 1); }},
        {"loop Playlist", "loop", "Playlist",
         [](const json& s) { EXPECT_EQ(PlaylistNamed(s, s["currentPlaylist"])["repeatMode"], 2); }},
        {"volume 0.25", "volume", "0.250000", [](const json& s) { EXPECT_EQ(s["volume"], 25); }},
        {"play-pause", "status", "Paused", [](const json& s) { EXPECT_EQ(s["state"], "paused"); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.command);
        const json was = Status()["currentTrack"];
        // Before the first play there may be no current track; the name is then left empty, as
        // value() would throw on anything but an object.
        before = was.is_object() ? was.value("name", "") : "";
        Playerctl(step.command);
        EXPECT_EQ(Playerctl(step.query), step.answer);
        const json status = Status();
        step.check(status);

        // The track as the bus shows it is the one jukebox and the plug-in have.
        const json& track = status["currentTrack"];
        EXPECT_EQ(Playerctl("metadata title"), track["name"]);
        EXPECT_EQ(Playerctl("metadata album"), track["album"]);
        EXPECT_EQ(Playerctl("metadata artist"), track["artist"]);
        const json seen = RunForJson(session, "$.writeln(JSON.stringify([app.velmarMelodexCurrentPlaylist(),"
                                              "app.velmarMelodexCurrentTrack()]));");
        EXPECT_EQ(seen, json::array({status["currentPlaylist"], {track["name"], track["album"], track["artist"]}}));
    }
    EXPECT_EQ(Status()["currentPlaylist"], "Library") << "play started the library";
}

TEST(JukeboxOnTheBus, WhatThePluginChangesIsSignalled)
{
    ScriptedSession session;
    PrivateBus bus;
    StartJukebox();
    // playerctl prints a line for each PropertiesChanged that changes what it shows.
    BackgroundProcess status("/usr/bin/playerctl", {"-p", "jukebox", "--follow", "status"});
    // One follower for each property keeps their lines apart, so the lines of each can be read in
    // order without knowing how signals for different properties interleave.
    BackgroundProcess volume("/usr/bin/playerctl", {"-p", "jukebox", "--follow", "volume"});
    BackgroundProcess title("/usr/bin/playerctl", {"-p", "jukebox", "--follow", "metadata", "title"});
    // Reading the first lines makes sure these followers listen before anything changes. The title
    // follower is not read here: with no track yet, the first line expected of it is the Focus
    // track below.
    ASSERT_EQ(status.ReadLine(5s), "Stopped") << status.Errors();
    ASSERT_EQ(volume.ReadLine(5s), "1.000000") << volume.Errors();

    ASSERT_EQ(session.Run("app.velmarMelodexChangeto('Focus'); app.velmarMelodexSetVolume(40);").status, 0);
    EXPECT_EQ(status.ReadLine(5s), "Playing") << status.Errors();
    EXPECT_EQ(volume.ReadLine(5s), "0.400000") << volume.Errors();
    const std::string first = Status()["currentTrack"]["name"];
    EXPECT_EQ(title.ReadLine(5s), first) << title.Errors();

    // Next and pause go in one script: the status follower must go straight to Paused, so a
    // repeated Playing line in between would fail the test.
    ASSERT_EQ(session.Run("app.velmarMelodexNextTrack(); app.velmarMelodexPause();").status, 0);
    EXPECT_EQ(status.ReadLine(5s), "Paused") << status.Errors();
    const std::string second = Status()["currentTrack"]["name"];
    EXPECT_NE(second, first);
    EXPECT_EQ(title.ReadLine(5s), second) << title.Errors();

    // MPRIS has no property for mute, so it has to show as volume 0 although the volume set above
    // was 40.
    ASSERT_EQ(session.Run("app.velmarMelodexSetMute(true);").status, 0);
    EXPECT_EQ(volume.ReadLine(5s), "0.000000") << "muted is silent: " << volume.Errors();
}

TEST(JukeboxOnTheBus, PlaylistsAndTheCurrentPlaylistsTracks)
{
    ScriptedSession session;
    PrivateBus bus;
    StartJukebox();

    // Its playlists, in jukebox's order and by name.
    CommandResult listed = Call("Playlists", "GetPlaylists", "uint32:0 uint32:100 string:User boolean:false");
    ASSERT_EQ(listed.status, 0) << listed.err;
    std::vector<std::string> paths, names;
    const std::vector<std::string> quoted = Quoted(listed.out);
    // Each playlist comes as three quoted texts: path, name and an icon left empty, hence the step
    // of 3 with the path at i and the name at i + 1. The bound keeps a cut reply from being read
    // past its end.
    for (std::size_t i = 0; i + 1 < quoted.size(); i += 3) {
        paths.push_back(quoted[i]);
        names.push_back(quoted[i + 1]);
    }
    const json status = Status();
    std::vector<std::string> expected;
    for (const json& playlist : status["playlists"])
        expected.push_back(playlist["name"]);
    EXPECT_EQ(names, expected);
    const CommandResult count = Property("Playlists", "PlaylistCount");
    EXPECT_NE(count.out.find("uint32 " + std::to_string(expected.size())), std::string::npos) << count.out;
    // The arguments are the start index, the largest count, the order and whether to reverse it.
    // Reversing comes first and the index counts in the reversed list: index 1 skips the last
    // name, and two follow.
    listed = Call("Playlists", "GetPlaylists", "uint32:1 uint32:2 string:Alphabetical boolean:true");
    ASSERT_EQ(listed.status, 0) << listed.err;
    auto pathOf = [&](const std::string& name) {
        return paths[std::size_t(std::find(names.begin(), names.end(), name) - names.begin())];
    };
    EXPECT_EQ(Quoted(listed.out), (std::vector<std::string>{pathOf("Odds & Ends"), "Odds & Ends", "",
                                                            pathOf("Nordic & Far East"), "Nordic & Far East", ""}))
        << "by name from the last, the second and third";

    // ActivatePlaylist starts one; the track list is then its tracks.
    const std::size_t roadTrip = std::size_t(std::find(names.begin(), names.end(), "Road Trip") - names.begin());
    ASSERT_LT(roadTrip, names.size());
    CommandResult done = Call("Playlists", "ActivatePlaylist", "objpath:" + paths[roadTrip]);
    ASSERT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(Status()["currentPlaylist"], "Road Trip");
    EXPECT_EQ(Quoted(Property("Playlists", "ActivePlaylist").out), (std::vector<std::string>{paths[roadTrip], "Road Trip", ""}));
    const std::vector<std::string> tracks = Quoted(Property("TrackList", "Tracks").out);
    EXPECT_EQ(tracks.size(), PlaylistNamed(Status(), "Road Trip")["tracks"].get<std::size_t>());
    // tracks[4] is used from here on, so at least five are needed.
    ASSERT_GE(tracks.size(), 5u);

    // GoTo plays one of them; its metadata is the current track's.
    done = Call("TrackList", "GoTo", "objpath:" + tracks[4]);
    ASSERT_EQ(done.status, 0) << done.err;
    const json now = Status();
    const CommandResult metadata = Call("TrackList", "GetTracksMetadata", "array:objpath:" + tracks[4]);
    ASSERT_EQ(metadata.status, 0) << metadata.err;
    EXPECT_NE(metadata.out.find('"' + now["currentTrack"]["name"].get<std::string>() + '"'), std::string::npos)
        << metadata.out;
    EXPECT_EQ(Playerctl("metadata mpris:trackid"), "'" + tracks[4] + "'");
    EXPECT_EQ(Playerctl("metadata title"), now["currentTrack"]["name"]);

    // What is not one of its playlists or current tracks is refused, and changes nothing.
    const std::string zeroed = std::regex_replace(paths[roadTrip], std::regex("/([0-9]+)$"), "/0$1");
    // These come close to real paths: a digit added, a leading zero in the playlist's number, a
    // number of no playlist, one of twenty digits that no 64-bit integer holds, a path nested too
    // deep. Reading numbers loosely, so that 03 passed for 3, would let some through. NoTrack is
    // the path MPRIS keeps for having no track.
    for (const std::string& wrong : {paths[roadTrip] + "0", zeroed, std::string("/org/melodex/jukebox/Playlist/999"),
                                     std::string("/org/melodex/jukebox/Playlist/99999999999999999999"),
                                     tracks[4] + "/Track/1", zeroed + "/Track/4", tracks[0] + "0000000000",
                                     std::string("/org/mpris/MediaPlayer2/TrackList/NoTrack")}) {
        EXPECT_NE(Call("Playlists", "ActivatePlaylist", "objpath:" + wrong).status, 0) << wrong;
        EXPECT_NE(Call("TrackList", "GoTo", "objpath:" + wrong).status, 0) << wrong;
    }
    EXPECT_NE(Call("TrackList", "GoTo", "objpath:" + paths[1] + "/Track/0").status, 0) << "not the current playlist";
    EXPECT_EQ(Status(), now);

    // Quit is jukebox's orderly leave: the name goes with it.
    ASSERT_EQ(Call("", "Quit").status, 0);
    EXPECT_TRUE(comtest::Eventually([] { return !PrivateBus::Owned(kName); }));
}

TEST(JukeboxOnTheBus, TheSettingTurnsItOffAndNoBusIsNoFault)
{
    struct Case {
        const char* settings;
        bool noBus;
        bool serves;
        const char* said; // in the log, or in `jukebox status`'s error when it does not serve
    };
    // Turning it off or having no bus leaves jukebox serving, while a wrong type in the settings
    // stops it from starting. A null `said` means that no message is looked for.
    const Case cases[] = {
        {R"({"mpris": {"publish": false, "player": "mpv"}})", false, true, nullptr},
        {R"({"mpris": {"publish": true}})", true, true, "not published on the session bus ("},
        {R"({"mpris": {"publish": "no"}})", false, false, R"("mpris" "publish" must be true or false)"},
        {R"({"mpris": false})", false, false, R"("mpris" must be an object)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        ScriptedSession session;
        PrivateBus bus;
        std::optional<comtest::ScopedEnv> noBus;
        if (c.noBus)
            noBus.emplace("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + session.Path("no-bus-here"));
        std::filesystem::create_directories(session.Path("config/jukebox"));
        std::ofstream(session.Path("config/jukebox/settings.json")) << c.settings;

        const CommandResult status = ScriptedSession::PlayerStatus();
        std::stringstream log;
        log << std::ifstream(session.Path("state/jukebox/jukebox.log")).rdbuf();
        if (!c.serves) {
            EXPECT_NE(status.status, 0);
            EXPECT_NE(status.err.find(c.said), std::string::npos) << status.err;
            continue;
        }
        ASSERT_EQ(status.status, 0) << status.err;
        // It took the name (or did not) before it served its first request.
        EXPECT_FALSE(PrivateBus::Owned(kName));
        // The message for a missing bus, "not published on the session bus (", does not contain
        // this text, as it goes on with a bracket and not with "as". The two checks therefore do
        // not clash.
        EXPECT_EQ(log.str().find("published on the session bus as"), std::string::npos) << log.str();
        if (c.said) {
            EXPECT_NE(log.str().find(c.said), std::string::npos) << log.str();
        }
        // And it plays on as before.
        ASSERT_EQ(session.Run("app.velmarMelodexChangeto('Focus');").status, 0);
        EXPECT_EQ(Status()["state"], "playing");
    }
}

TEST(JukeboxOnTheBus, AnotherUsersCallsAreRefused)
{
    if (::geteuid() != 0 || RunCommand("id", "-u nobody").status != 0)
        GTEST_SKIP() << "needs root, to call as the user nobody";
    ScriptedSession session;
    // Unlike a session bus, this one lets every user on: jukebox itself must turn the others away.
    PrivateBus bus(PrivateBus::Users::Any);
    StartJukebox();
    const json before = Status();
    // Ends after the object path, so that each member with its arguments can be added. The bus
    // address is passed through env so that the other user's dbus-send reaches this bus.
    const std::string call = "-u nobody -- env DBUS_SESSION_BUS_ADDRESS=" + bus.Address() +
                             " dbus-send --session --print-reply --dest=" + kName + " /org/mpris/MediaPlayer2 ";
    for (const std::string& asked : {std::string("org.mpris.MediaPlayer2.Player.PlayPause"),
                                     std::string("org.mpris.MediaPlayer2.Quit"),
                                     std::string("org.freedesktop.DBus.Properties.Get string:org.mpris.MediaPlayer2.Player "
                                                 "string:Metadata")}) {
        const CommandResult refused = RunCommand("runuser", call + asked);
        EXPECT_NE(refused.status, 0) << asked;
        // The name and text of the error show that jukebox itself refused; a call the bus or
        // runuser turned down would fail too, but with other words.
        EXPECT_NE(refused.err.find("org.freedesktop.DBus.Error.AccessDenied: jukebox serves only its own user"),
                  std::string::npos)
            << asked << ": " << refused.err;
    }
    EXPECT_EQ(Status(), before);
    EXPECT_EQ(Playerctl("status"), "Stopped") << "its own user is served";
}

TEST(JukeboxOnTheBus, BusCallersKeepAJukeboxStartedOnDemand)
{
    ScriptedSession session;
    PrivateBus bus;
    comtest::ScopedEnv idle("COMRT_IDLE_EXIT_MS", "1000");
    StartJukebox();
    // Well past its idle time, it stays while playerctl keeps asking; then it leaves as before.
    const auto until = std::chrono::steady_clock::now() + 2500ms;
    // One question every 250 ms or so, well within the idle time of 1000 ms. Over 2500 ms jukebox
    // would have had ample time to leave if these calls did not count as use.
    while (std::chrono::steady_clock::now() < until) {
        ASSERT_EQ(Playerctl("status"), "Stopped");
        std::this_thread::sleep_for(250ms);
    }
    EXPECT_TRUE(PrivateBus::Owned(kName));
    EXPECT_TRUE(comtest::Eventually([] { return !PrivateBus::Owned(kName); }, 5s)) << "it never left";
    std::stringstream log;
    log << std::ifstream(session.Path("state/jukebox/jukebox.log")).rdbuf();
    // The log gives the reason for leaving, so a crash, which also frees the name, does not pass.
    EXPECT_NE(log.str().find("leaving: no client for a while"), std::string::npos) << log.str();
}

TEST(JukeboxOnTheBus, ThePanelFollowsPlayerctlAtItsNextRefresh)
{
    ScriptedSession session;
    PrivateBus bus;
    // Sent ahead of both scripts, as each run of the host has to define these helpers again.
    // shown() gives the on/off button's icon, the title and the artist, in the order the checks
    // below use.
    const std::string panel = R"js(
var P = 0xA8230, ON_OFF = 0xA8241, REFRESH = 0xA8236, TITLE = 0xA823B, ARTIST = 0xA823D;
function w(id) { return host.panelWidget(P, id); }
function shown() { return [w(ON_OFF).icon, w(TITLE).text, w(ARTIST).text]; }
)js";
    // Switched on (and kept on for the next run), the panel plays the library and shows its song.
    json shown = RunForJson(session, panel + "host.menu('Window:Velmar:Velmar Melodex'); host.press(P, ON_OFF);"
                                             "host.menu('0xA8230kVMXInternalPopupMenuNameKey:Always start turned off');"
                                             "$.writeln(JSON.stringify(shown()));");
    ASSERT_TRUE(PrivateBus::Owned(kName));
    EXPECT_EQ(shown, json::array({144, Playerctl("metadata title"), Playerctl("metadata artist")}));

    // playerctl moves on, twice; the panel's refresh button shows where it went.
    for (const char* command : {"next", "previous"}) {
        SCOPED_TRACE(command);
        const std::string before = Playerctl("metadata title");
        Playerctl(command);
        // Makes sure that the player moved. Otherwise a panel that had not refreshed would still
        // match and the check below would prove nothing.
        EXPECT_NE(Playerctl("metadata title"), before);
        // Nothing switches the panel on here; the first run left it on, so one press of refresh is
        // all it gets.
        shown = RunForJson(session, panel + "host.press(P, REFRESH); $.writeln(JSON.stringify(shown()));");
        EXPECT_EQ(shown, json::array({144, Playerctl("metadata title"), Playerctl("metadata artist")}));
    }
}

} // namespace
