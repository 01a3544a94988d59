#pragma once
// A scripted session whose jukebox serves its MPRIS backend, on a session bus
// of the test's own with real players on it (MprisPlayers.h).

#include "mpris/MprisPlayers.h"
#include "support/ScriptedSession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

/** Skips the test unless every program is installed. */
#define MPRIS_REQUIRE(...)                                                                                             \
    for (const char* program : {__VA_ARGS__})                                                                          \
        if (mpristest::FindProgram(program).empty())                                                                   \
            GTEST_SKIP() << program << " is not installed (test.sh installs it)";

namespace mpristest {

using nlohmann::json;

/** A scripted session on the test's own bus whose jukebox serves its MPRIS backend. */
class MprisSession {
public:
    /** `settings`: the "mpris" member of jukebox's settings, when given. */
    explicit MprisSession(const json& mpris = nullptr) { Configure(mpris); }

    /** Writes jukebox's settings: the MPRIS backend, with `mpris` as its "mpris" member when given. */
    void Configure(const json& mpris) const
    {
        const std::filesystem::path folder = std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "jukebox";
        std::filesystem::create_directories(folder);
        json settings = {{"backend", "mpris"}};
        if (!mpris.is_null())
            settings["mpris"] = mpris;
        std::ofstream(folder / "settings.json", std::ios::trunc) << settings.dump();
    }

    CommandResult Run(const std::string& script) const { return session_.Run(script); }

    /** The one jukebox running; 0 when not exactly one. */
    pid_t Jukebox() const
    {
        const pid_t locked = session_.Sandbox().LockedPid(CLSID_PlayerApp);
        return locked > 0 && ::kill(locked, 0) == 0 ? locked : 0;
    }

    PrivateBus& Bus() { return bus_; }

    /** `jukebox stop`: the next client starts it with the settings as they are then. */
    void StopJukebox() const { ASSERT_EQ(RunCommand(JUKEBOX_PATH, "stop").status, 0); }

private:
    ScriptedSession session_; // first made, last gone: its sandbox reaps what is left
    PrivateBus bus_{PrivateBus::Users::Any}; // VLC runs as another user when this is root
};

/** `jukebox status`, read; its exit status in `status`. */
inline json PlayerStatus(int* status = nullptr)
{
    const CommandResult run = ScriptedSession::PlayerStatus();
    if (status)
        *status = run.status;
    return json::parse(run.out, nullptr, false);
}

/** Whether the host showed the bridge's alert "ERROR Line: N". */
inline bool FailedCall(const CommandResult& run)
{
    return std::regex_search(run.err, std::regex(R"((^|\n)alert: ERROR Line: \d+\n)"));
}

/** The start of a script that works the panel as a person does. */
inline constexpr const char* kPanelPrelude = R"js(
function check(condition, what) { if (!condition) throw new Error(what); }
var P = 0xA8230, PLAY = 0xA8232, PREV = 0xA8233, NEXT = 0xA8234, PLAYLISTS = 0xA8235, REFRESH = 0xA8236,
    TRACKS = 0xA823A, TITLE = 0xA823B, ALBUM = 0xA823C, ARTIST = 0xA823D, SHUFFLE = 0xA823F, REPEAT = 0xA8240,
    ON_OFF = 0xA8241, MUTE = 0xA8242;
function w(id) { return host.panelWidget(P, id); }
function press(id) { check(host.press(P, id), "cannot press " + id); }
function choose(list, name) {
    var index = w(list).entries.indexOf(name);
    check(index >= 0 && host.choose(P, list, index), "cannot choose " + name + " in " + w(list).entries.join());
}
function panelOn() {
    var open = host.menuItems("Window:Velmar").some(function (item) {
        return item.name === "Velmar Melodex" && item.checked;
    });
    if (!open) host.menu("Window:Velmar:Velmar Melodex");
    if (w(ON_OFF).icon === 145) press(ON_OFF);
}
function selected(list) { var l = w(list); return l.selected < 0 ? "" : l.entries[l.selected]; }
function shows() {
    return {playlist: selected(PLAYLISTS), tracks: w(TRACKS).entries, track: selected(TRACKS), title: w(TITLE).text,
            album: w(ALBUM).text, artist: w(ARTIST).text};
}
)js";

} // namespace mpristest
