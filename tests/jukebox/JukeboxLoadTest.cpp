// A real jukebox left alone and under load, in a sandbox of its own folders:
// idle, it sleeps and leaves its state file alone, yet saves each change at
// once and moves playback on by itself; flooded with idle connections (under
// a descriptor limit of 1024) or with requests that stall half sent, it
// refuses or drops them at once without spinning, and a real client is
// served meanwhile.

#include "support/ComSandbox.h"
#include "support/ConnectionFlood.h"
#include "support/RunCommand.h"

#include <com/ComPtr.h>
#include <com/PlayerAutomation.h>
#include <com/Runtime.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "StateStore.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace {

using comtest::ComSandbox;
using nlohmann::json;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

/** Starts `jukebox ARGUMENTS...` serving until stopped, with at most `files` descriptors; output to /dev/null. */
pid_t StartJukebox(const std::vector<std::string>& arguments, rlim_t files = 0)
{
    std::vector<char*> argv{const_cast<char*>(JUKEBOX_PATH)};
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        if (files != 0) {
            const rlimit limit{files, files};
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
                ::_exit(126);
        }
        ::execv(JUKEBOX_PATH, argv.data());
        ::_exit(127);
    }
    return child;
}

/** A line of /proc/PID/task/PID/status (the main thread's), as a number; -1 when missing. */
long MainThreadStatus(pid_t pid, const std::string& key)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key + ":", 0) == 0)
            return std::stol(line.substr(key.size() + 1));
    return -1;
}

/** The CPU time `pid` has taken, from /proc/PID/stat. */
Clock::duration CpuTime(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i) // state ... cmajflt: fields 3 to 13
        fields >> skip;
    long long user = 0, system = 0;
    fields >> user >> system;
    const double perTick = 1.0 / double(::sysconf(_SC_CLK_TCK));
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(double(user + system) * perTick));
}

ino_t Inode(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

/** The state file as it is now; an empty object while there is none. */
json StateOf(const std::string& file)
{
    const json state = jukebox::LoadStateFile(file);
    return state.is_object() ? state : json::object();
}

com::ComPtr<IPlayerApp> Player()
{
    com::ComPtr<IPlayerApp> app;
    EXPECT_EQ(CoCreateInstance(CLSID_PlayerApp, nullptr, CLSCTX_LOCAL_SERVER, IID_IPlayerApp, app.out_void()), S_OK);
    return app;
}

/** A library of `tracks` tracks of `durationMs` each, every one in "All" and the Library. */
std::string WriteLibrary(const ComSandbox& sandbox, int tracks, int durationMs)
{
    json library = {{"tracks", json::array()}, {"playlists", json::array()}};
    json all = {{"name", "All"}, {"tracks", json::array()}};
    for (int i = 1; i <= tracks; ++i) {
        const std::string number = std::to_string(i);
        const std::string id = std::string("t").append(number);
        library["tracks"].push_back(
            {{"id", id}, {"name", std::string("Track ").append(number)}, {"size", 1000}, {"duration", durationMs}});
        all["tracks"].push_back(id);
    }
    library["playlists"].push_back(all);
    const std::string path = sandbox.Path("library.json");
    std::ofstream(path) << library.dump();
    return path;
}

class JukeboxIdleTest : public ::testing::Test {
protected:
    void Serve(int tracks, int durationMs)
    {
        pid = StartJukebox({"--library", WriteLibrary(sandbox, tracks, durationMs), "--state-file", stateFile});
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(comtest::Eventually([&] { return sandbox.LockedPid(CLSID_PlayerApp) == pid; }));
        // The server takes its lock before it listens: wait until a client gets through.
        ASSERT_TRUE(comtest::Eventually([] {
            com::ComPtr<IPlayerApp> app;
            return CoCreateInstance(CLSID_PlayerApp, nullptr, CLSCTX_LOCAL_SERVER, IID_IPlayerApp, app.out_void()) ==
                   S_OK;
        }));
    }

    /** The main thread's wake-ups (voluntary context switches) over `span` of doing nothing. */
    long WakeUpsOver(std::chrono::milliseconds span)
    {
        const long before = MainThreadStatus(pid, "voluntary_ctxt_switches");
        std::this_thread::sleep_for(span);
        return MainThreadStatus(pid, "voluntary_ctxt_switches") - before;
    }

    ComSandbox sandbox;
    std::string stateFile = sandbox.Path("state.json");
    pid_t pid = -1;
};

TEST_F(JukeboxIdleTest, SavesEachChangeAtOnceAndOtherwiseSleepsAndLeavesItsStateAlone)
{
    ASSERT_NO_FATAL_FAILURE(Serve(3, 600'000));
    EXPECT_EQ(Inode(stateFile), 0u) << "nothing changed: nothing saved";
    Player()->put_SoundVolume(37);
    ASSERT_TRUE(comtest::Eventually([&] { return StateOf(stateFile).value("volume", -1) == 37; }))
        << "the change is saved while the server runs on";
    const ino_t saved = Inode(stateFile);
    std::this_thread::sleep_for(200ms); // the connection's end comes in
    EXPECT_LE(WakeUpsOver(1s), 2) << "an idle jukebox wakes up on its own";
    EXPECT_EQ(Inode(stateFile), saved) << "written again without a change";

    // Playing, the clock ticks; but playback within a track changes nothing kept.
    Player()->Play();
    ASSERT_TRUE(comtest::Eventually([&] { return StateOf(stateFile)["current"].is_object(); }));
    const ino_t playing = Inode(stateFile);
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(Inode(stateFile), playing) << "written again while the same track plays";
    Player()->Pause();
    std::this_thread::sleep_for(200ms);
    EXPECT_LE(WakeUpsOver(1s), 2) << "a paused jukebox wakes up on its own";
}

TEST_F(JukeboxIdleTest, PlaybackMovesOnByItselfAndEachNewTrackIsKept)
{
    ASSERT_NO_FATAL_FAILURE(Serve(4, 300));
    Player()->Play();
    std::set<long> entries;
    json state;
    ASSERT_TRUE(comtest::Eventually(
        [&] {
            state = StateOf(stateFile);
            if (state.contains("current") && state["current"].is_object())
                entries.insert(state["current"].value("entry", -1L));
            return entries.size() >= 2 && state.contains("current") && state["current"].is_null();
        },
        10s))
        << state.dump();
    // Each track came up in the file with no client asking, then playback stopped after the last one.
    EXPECT_TRUE(entries.count(3)) << "the last track";
    const CommandResult status = RunCommand(JUKEBOX_PATH, "status");
    ASSERT_EQ(status.status, 0) << status.err;
    EXPECT_EQ(json::parse(status.out)["state"], "stopped");
    std::this_thread::sleep_for(200ms);
    EXPECT_LE(WakeUpsOver(1s), 2) << "stopped at the end, it still ticks";
}

TEST(JukeboxUnderLoad, AFloodOfIdleConnectionsIsRefusedAtOnceAndARealClientIsServed)
{
    ComSandbox sandbox;
    const pid_t pid = StartJukebox({"--state-file", sandbox.Path("state.json")}, 1024);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(comtest::Eventually([&] { return sandbox.LockedPid(CLSID_PlayerApp) == pid; }));

    // 1,100 connections from 44 processes, more than the server takes at once (512) or has descriptors for.
    comtest::ConnectionFlood flood(sandbox.SocketPath(CLSID_PlayerApp), 44, 25, 1500ms);
    const comtest::FloodReport report = flood.Report();
    EXPECT_EQ(report.connected, 1100);
    EXPECT_GE(report.closed, 1100 - 512) << "the excess was kept";
    EXPECT_GE(report.answered, 1100 - 512) << "refused connections are told why";
    EXPECT_LT(report.slowestRefusalMs, 1000) << "refused late";

    const Clock::duration cpuBefore = CpuTime(pid);
    std::this_thread::sleep_for(1s);
    EXPECT_LT(CpuTime(pid) - cpuBefore, 200ms) << "the server spins while the connections are held";

    // The held connections have been quiet for a while: a real client takes the place of one.
    const CommandResult status = RunCommand(JUKEBOX_PATH, "status");
    ASSERT_EQ(status.status, 0) << status.err;
    EXPECT_EQ(json::parse(status.out)["state"], "stopped");
    const com::ComPtr<IPlayerApp> app = Player();
    ASSERT_TRUE(app);
    LONG volume = 0;
    EXPECT_EQ(app->get_SoundVolume(&volume), S_OK);
}

TEST(JukeboxUnderLoad, RequestsStalledHalfSentAreDroppedAndARealClientIsServed)
{
    ComSandbox sandbox;
    const pid_t pid = StartJukebox({"--state-file", sandbox.Path("state.json")}, 1024);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(comtest::Eventually([&] { return sandbox.LockedPid(CLSID_PlayerApp) == pid; }));

    // 300 requests of 1 MiB, each sent but for its last byte, from 10 processes.
    constexpr std::size_t kMiB = std::size_t(1) << 20;
    comtest::ConnectionFlood flood(sandbox.SocketPath(CLSID_PlayerApp), 10, 30, 5s,
                                   comtest::HalfRequest(kMiB, kMiB - 1));
    std::this_thread::sleep_for(300ms);
    const CommandResult status = RunCommand(JUKEBOX_PATH, "status");
    ASSERT_EQ(status.status, 0) << status.err;
    EXPECT_EQ(json::parse(status.out)["state"], "stopped");

    const comtest::FloodReport report = flood.Report();
    EXPECT_EQ(report.connected, 300);
    EXPECT_EQ(report.closed, 300) << "a stalled request kept its connection past the deadline";
}

} // namespace
