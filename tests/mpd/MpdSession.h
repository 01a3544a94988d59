#pragma once
// A scripted session (the headless host with the plug-ins) whose jukebox plays
// through its MPD backend on a real MPD of its own, and what mpc and the
// plug-in's output say of it.

#include "support/MpdFixture.h"
#include "support/ScriptedSession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace mpdtest {

using nlohmann::json;

/** A scripted session whose jukebox plays through its MPD backend on an MPD of its own. */
class MpdSession {
public:
    explicit MpdSession(const std::string& password = {})
        : mpd_(password), mpdHost_(std::in_place, "MPD_HOST", mpd_.Host()), mpdPort_("MPD_PORT", std::nullopt)
    {
        const std::filesystem::path folder = std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "jukebox";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "settings.json") << R"({"backend": "mpd"})";
    }

    MpdServer& Mpd() { return mpd_; }
    CommandResult Run(const std::string& script) const { return session_.Run(script); }

    /** MPD_HOST for the jukebox started next. */
    void UseHost(const std::string& host)
    {
        mpdHost_.reset();
        mpdHost_.emplace("MPD_HOST", host);
    }

    /** The one jukebox running (this process's child once the host that started it has ended); 0 when not one. */
    pid_t Jukebox() const
    {
        std::vector<pid_t> others;
        for (const pid_t pid : comtest::LiveChildren())
            if (pid != mpd_.Pid())
                others.push_back(pid);
        return others.size() == 1 ? others.front() : 0;
    }

    void StopJukebox() const
    {
        const pid_t jukebox = Jukebox();
        ASSERT_NE(jukebox, 0);
        ::kill(jukebox, SIGTERM);
        ASSERT_TRUE(comtest::WaitForExit(jukebox, std::chrono::seconds(10)));
    }

private:
    ScriptedSession session_; // first made, last gone: MPD is stopped before the sandbox kills what is left
    MpdServer mpd_;
    std::optional<comtest::ScopedEnv> mpdHost_;
    comtest::ScopedEnv mpdPort_;
};

/** `mpc status`, read from its text. */
struct MpdStatus {
    std::string state = "stopped";
    int volume = -1;
    bool random = false;
    bool repeat = false;
    bool single = false;
};

inline MpdStatus Status(const MpdServer& mpd)
{
    const CommandResult run = mpd.Mpc("status");
    EXPECT_EQ(run.status, 0) << run.err;
    MpdStatus status;
    const std::regex state(R"(^\[(\w+)\])"), volume(R"(volume:\s*(\d+)%)");
    std::smatch match;
    for (const std::string& line : Lines(run.out)) {
        if (std::regex_search(line, match, state))
            status.state = match[1];
        if (line.find("random:") == std::string::npos)
            continue;
        if (std::regex_search(line, match, volume))
            status.volume = std::stoi(match[1]);
        status.random = line.find("random: on") != std::string::npos;
        status.repeat = line.find("repeat: on") != std::string::npos;
        status.single = line.find("single: on") != std::string::npos;
    }
    return status;
}

inline std::string CurrentTitle(const MpdServer& mpd)
{
    const std::vector<std::string> lines = Lines(mpd.Mpc("-f %title% current").out);
    return lines.empty() ? "" : lines.front();
}

/** The titles in MPD's queue. */
inline std::vector<std::string> Queue(const MpdServer& mpd) { return Lines(mpd.Mpc("-f %title% playlist").out); }

/** The name under which jukebox lists MPD's queue. */
inline constexpr const char* kQueue = "MPD queue";

/** What the plug-in should list: "Library", MPD's queue, then MPD's stored playlists in MPD's order. */
inline json ExpectedPlaylists(const MpdServer& mpd)
{
    json names = json::array({"Library", kQueue});
    for (const std::string& name : Lines(mpd.Mpc("lsplaylists").out))
        names.push_back(name);
    return names;
}

/** Whether the host showed the bridge's alert "ERROR Line: N". */
inline bool FailedCall(const CommandResult& run)
{
    return std::regex_search(run.err, std::regex(R"((^|\n)alert: ERROR Line: \d+\n)"));
}

/** The lines of jukebox's log that hold `words`. */
inline std::vector<std::string> LogLines(const std::string& words)
{
    const std::filesystem::path log = std::filesystem::path(std::getenv("XDG_STATE_HOME")) / "jukebox/jukebox.log";
    std::vector<std::string> found;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.find(words) != std::string::npos)
            found.push_back(line);
    return found;
}

/** The start of a script that works the panel: its widgets' IDs, and press and choose as a person does. */
inline constexpr const char* kPanelPrelude = R"js(
function check(condition, what) { if (!condition) throw new Error(what); }
var P = 0xA8230, PLAY = 0xA8232, PREV = 0xA8233, NEXT = 0xA8234, PLAYLISTS = 0xA8235, REFRESH = 0xA8236,
    TRACKS = 0xA823A, TITLE = 0xA823B, SHUFFLE = 0xA823F, REPEAT = 0xA8240, ON_OFF = 0xA8241, MUTE = 0xA8242;
function w(id) { return host.panelWidget(P, id); }
function press(id) { check(host.press(P, id), "cannot press " + id); }
function choose(list, name) {
    var index = w(list).entries.indexOf(name);
    check(index >= 0 && host.choose(P, list, index), "cannot choose " + name + " in " + w(list).entries.join());
}
)js";

} // namespace mpdtest
