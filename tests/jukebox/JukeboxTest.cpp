// The bridge against a real jukebox process, started on demand through the
// class registry, in a sandbox of its own folders.

#include "support/ComSandbox.h"
#include "support/RunCommand.h"
#include "support/TestHost.h"

#include "utils/VMXUtils.h"

#include <com/ClassRegistry.h>
#include <com/ComPtr.h>
#include <com/Runtime.h>
#include <com/PlayerAutomation.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "StateStore.h"

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace {

using comtest::ComSandbox;
using comtest::ScopedEnv;
using nlohmann::json;

PMString P(const char* utf8) { return PMString(utf8, PMString::kNoTranslate); }

CommandResult RunJukebox(const std::string& arguments) { return RunCommand(JUKEBOX_PATH, arguments); }

// Members are built in the order they stand and destroyed in reverse. The sandbox comes first
// because the environment entries take their paths from it, and the host comes last so that it
// starts and ends with those variables set. Moving a member up past one it needs breaks that.
class JukeboxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(com::RegisterLocalServer(CLSID_PlayerApp, JUKEBOX_PATH), S_OK);
        ASSERT_TRUE(host.Start());
        host.host->Headless().ClearAlerts();
    }

    std::vector<std::string> Alerts() const { return host.host->Headless().AlertTexts(); }

    /** `jukebox status`, a client of its own. */
    json Status()
    {
        // Each call is a new process that asks the server, so its answer can be held against the
        // bridge's own record in gPlayerState. If a failed run left no JSON, parse throws and ends
        // the test.
        const CommandResult run = RunJukebox("status");
        EXPECT_EQ(run.status, 0) << run.err;
        return json::parse(run.out);
    }

    pid_t ServerPid() const { return sandbox.LockedPid(CLSID_PlayerApp); }

    ComSandbox sandbox;
    ScopedEnv stateHome{"XDG_STATE_HOME", sandbox.Path("state")};
    ScopedEnv configHome{"XDG_CONFIG_HOME", sandbox.Path("config")};
    // A call gives up after 1500 ms, far short of the 10000 ms stall injected further down, so a
    // call that ends by its deadline can be told from one that sat the stall out.
    ScopedEnv deadline{"COMRT_CALL_TIMEOUT_MS", std::string("1500")};
    TestHost host{TestHostOptions::WithoutSibling()};
};

TEST_F(JukeboxTest, TheBridgeStartsTheServerAndDrivesIt)
{
    ASSERT_EQ(ServerPid(), 0) << "nothing runs yet";
    VMXPlayerState* state = VMXUtils::RefreshPlayerState();
    ASSERT_NE(state, nullptr) << testing::PrintToString(Alerts());
    EXPECT_NE(ServerPid(), 0);
    ASSERT_GE(state->playlistNames.size(), 5);
    EXPECT_EQ(state->playlistNames[0].GetUTF8String(), "Library");

    VMXUtils::PlayPausePlaylist(P("Road Trip"));
    json status = Status();
    EXPECT_EQ(status["state"], "playing");
    EXPECT_EQ(status["currentPlaylist"], "Road Trip");
    EXPECT_EQ(status["currentTrack"]["name"], gPlayerState->trackName.GetUTF8String());

    VMXUtils::NextTrack();
    EXPECT_EQ(Status()["currentTrack"]["name"], gPlayerState->trackName.GetUTF8String());
    VMXUtils::Pause();
    EXPECT_EQ(Status()["state"], "paused");
    VMXUtils::PlayPause();
    EXPECT_EQ(Status()["state"], "playing");
    VMXUtils::PreviousTrack();
    VMXUtils::ToggleMute();
    VMXUtils::SetVolume(150);
    VMXUtils::SetShuffle(1);
    VMXUtils::SetRepeatMode(2);
    status = Status();
    EXPECT_EQ(status["mute"], true);
    EXPECT_EQ(status["volume"], 100) << "the server holds the volume within 0 to 100";
    // Shuffle and repeat belong to a playlist, not to the player, so they are looked up in the
    // entry of Road Trip, which was current when they were set.
    for (const json& playlist : status["playlists"])
        if (playlist["name"] == "Road Trip") {
            EXPECT_EQ(playlist["shuffle"], true);
            EXPECT_EQ(playlist["repeatMode"], 2);
        }

    K2Vector<PMString> tracks;
    VMXUtils::GetTrackNames(P("Focus"), tracks);
    ASSERT_FALSE(tracks.empty());
    VMXUtils::PlayTrack(P("Focus"), tracks[2]);
    status = Status();
    EXPECT_EQ(status["currentPlaylist"], "Focus");
    EXPECT_EQ(status["currentTrack"]["name"], tracks[2].GetUTF8String());

    K2Vector<PMString> info;
    VMXUtils::GetCurrentTrackInfo(info);
    ASSERT_EQ(info.size(), 3);
    EXPECT_EQ(status["currentTrack"]["album"], info[1].GetUTF8String());
    EXPECT_EQ(status["currentTrack"]["artist"], info[2].GetUTF8String());
    PMString current;
    VMXUtils::GetCurrentPlaylistName(current);
    EXPECT_EQ(current.GetUTF8String(), "Focus");
    EXPECT_TRUE(Alerts().empty()) << testing::PrintToString(Alerts());
}

// Takes back the registration SetUp made, so there is nothing to start. The whole list of alerts
// is compared, so a second alert or another number in the text fails too.
TEST_F(JukeboxTest, NotRegisteredShowsTheConnectionAlert)
{
    ASSERT_EQ(com::UnregisterLocalServer(CLSID_PlayerApp), S_OK);
    VMXUtils::DiscardPlayerState();
    EXPECT_EQ(VMXUtils::Play(), nullptr);
    EXPECT_EQ(Alerts(), std::vector<std::string>{"ERROR Line: 890"});
}

TEST_F(JukeboxTest, AServerThatDiesOrHangsMidOperationGivesTheAlertAndTheNextOperationWorks)
{
    // The server stalls in the operation's second call: killed meanwhile, or
    // left hanging past the call deadline.
    ScopedEnv faults("JUKEBOX_FAULTS", std::string("app.get_LibrarySource=delay:10000"));
    // Both passes expect the same alert. In the first the server's death ends the stalled call; in
    // the second no killer thread exists, and the 1500 ms deadline alone ends it.
    for (const bool kill : {true, false}) {
        SCOPED_TRACE(kill ? "killed" : "hung");
        host.host->Headless().ClearAlerts();
        std::thread killer;
        if (kill)
            killer = std::thread([this] {
                // The lock file names the server once it serves.
                comtest::Eventually([this] { return ServerPid() != 0; });
                // The lock shows that the server serves, not that the operation has reached its
                // stalled call. 300 ms gives it time to get there and is still well inside the
                // 1500 ms deadline, so it is the kill that ends the call.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                ::kill(ServerPid(), SIGKILL);
            });
        K2Vector<PMString> names;
        // A steady clock is not moved by changes to the system time. The two limits, 6000 and 8000
        // ms, leave room for starting a server but stay below the 10000 ms stall.
        const auto started = std::chrono::steady_clock::now();
        VMXUtils::GetPlaylistNames(names);
        const auto took = std::chrono::steady_clock::now() - started;
        if (killer.joinable())
            killer.join();
        EXPECT_EQ(Alerts(), std::vector<std::string>{"ERROR Line: 1018"});
        // Starting the server comes first; a stall of its own length would mean no deadline at all.
        EXPECT_LT(took, std::chrono::milliseconds(kill ? 6000 : 8000)) << "within the call deadline";
        // The hung server would otherwise live on with its fault, and the next operation has to
        // start one of its own.
        comtest::KillChildren();
    }

    // Without the stall, the next operation starts a fresh server and works.
    ::unsetenv("JUKEBOX_FAULTS");
    host.host->Headless().ClearAlerts();
    K2Vector<PMString> names;
    VMXUtils::GetPlaylistNames(names);
    EXPECT_TRUE(Alerts().empty()) << testing::PrintToString(Alerts());
    EXPECT_GE(names.size(), 5);
}

// No server runs at the start, so the thread's five status processes and the host's twenty
// refreshes can both ask for the first one. Whoever wins, the other must join it and not start a
// second.
TEST_F(JukeboxTest, TwoClientsAtOnceShareOneServer)
{
    std::thread other([this] {
        for (int i = 0; i < 5; ++i)
            Status();
    });
    for (int i = 0; i < 20; ++i)
        VMXUtils::RefreshPlayerState();
    other.join();
    EXPECT_TRUE(Alerts().empty()) << testing::PrintToString(Alerts());
    EXPECT_EQ(comtest::LiveChildren().size(), 1u) << "one server";
}

TEST_F(JukeboxTest, ThePlayersStateSurvivesARestart)
{
    VMXUtils::PlayPausePlaylist(P("Late Night Jazz"));
    VMXUtils::NextTrack();
    VMXUtils::SetVolume(40);
    VMXUtils::SetMute(1);
    VMXUtils::SetShuffle(1);
    const json before = Status();
    const pid_t first = ServerPid();
    ::kill(first, SIGTERM); // saves and leaves
    // The old server has to be gone first; while it lived, the next status could be answered from
    // its memory and not from what it saved.
    ASSERT_TRUE(comtest::WaitForExit(first, std::chrono::seconds(5)));

    const json after = Status();
    EXPECT_NE(ServerPid(), first);
    EXPECT_EQ(after["volume"], 40);
    EXPECT_EQ(after["mute"], true);
    EXPECT_EQ(after["currentPlaylist"], "Late Night Jazz");
    EXPECT_EQ(after["currentTrack"], before["currentTrack"]);
    EXPECT_EQ(after["state"], "paused") << "a track that was playing comes back paused";
    EXPECT_EQ(after["playlists"], before["playlists"]);
}

TEST_F(JukeboxTest, InjectedFaultsReachTheBridgeThroughTheProcess)
{
    // Playlists are numbered from 1 here: the third one's name fails, so the two read before it,
    // at indexes 0 and 1, stay in the list.
    ScopedEnv faults("JUKEBOX_FAULTS", std::string("playlist[3].get_Name=0x80004005"));
    K2Vector<PMString> names;
    VMXUtils::GetPlaylistNames(names);
    EXPECT_EQ(Alerts(), std::vector<std::string>{"ERROR Line: 1033"});
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(names[1].GetUTF8String(), "Focus");
}

/** Starts `jukebox ARGUMENTS...` as a child serving until it is stopped; its output goes to /dev/null. */
pid_t StartJukebox(const std::vector<std::string>& arguments)
{
    // execv wants char* without const but does not write to the strings, which stay owned by the
    // caller's vector. The list is built before the fork because allocating in the child could
    // lock up if the parent has other threads.
    std::vector<char*> argv{const_cast<char*>(JUKEBOX_PATH)};
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The child makes only plain system calls and then becomes jukebox. If execv fails, _exit ends
    // it with 127 without running the test program's exit handlers or flushing its buffers a
    // second time.
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execv(JUKEBOX_PATH, argv.data());
        ::_exit(127);
    }
    return child;
}

// Ten rounds share one state file: each kills a server while a client keeps changing the volume,
// then reads what is on disk. Every later server starts from whatever the kill before it left.
TEST(JukeboxCrashSafety, AServerKilledWhileSavingLeavesAWholeStateFile)
{
    ComSandbox sandbox;
    const std::string stateFile = sandbox.Path("state.json");
    std::mt19937 random(3);
    // Counts on through all rounds; % 101 turns it into 0 to 100, so 100 stays 100 and 101 becomes
    // 0. The client thread that changes it is joined before the next round starts another.
    LONG volume = 0;
    int saved = 0;
    for (int round = 0; round < 10; ++round) {
        const pid_t server = StartJukebox({"--state-file", stateFile});
        ASSERT_GT(server, 0);
        ASSERT_TRUE(comtest::Eventually([&] { return sandbox.LockedPid(CLSID_PlayerApp) == server; }));
        // Volume changes, each saved on the server's next pass, until the kill.
        std::atomic<bool> stop{false};
        std::thread client([&] {
            while (!stop) {
                com::ComPtr<IPlayerApp> app;
                if (CoCreateInstance(CLSID_PlayerApp, nullptr, CLSCTX_LOCAL_SERVER, IID_IPlayerApp, app.out_void()) !=
                        S_OK ||
                    app->put_SoundVolume(++volume % 101) != S_OK)
                    break;
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 200));
        ::kill(server, SIGKILL);
        stop = true;
        client.join();
        ASSERT_TRUE(comtest::WaitForExit(server, std::chrono::seconds(5)));
        if (!std::filesystem::exists(stateFile))
            continue; // killed before its first save
        ++saved;
        json state;
        ASSERT_NO_THROW(state = jukebox::LoadStateFile(stateFile)) << "round " << round;
        ASSERT_TRUE(state.is_object()) << "round " << round;
        // The fallbacks lie outside the range, -1 here and 101 below, so a file without a volume
        // fails as well.
        EXPECT_GE(state.value("volume", -1), 0) << state.dump();
        EXPECT_LE(state.value("volume", 101), 100) << state.dump();
    }
    // Rounds killed before a save check nothing, so at least one has to have got past that point.
    EXPECT_GT(saved, 0) << "the server never saved";
}

/** Connects to `path` and waits up to `waitMs` for anything: 0 when the server closed the connection, 1 when it kept it open, 2 when no connection was made. */
int ConnectAndListen(const std::string& path, int waitMs)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), std::min(path.size(), sizeof address.sun_path - 1));
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Milliseconds are split into seconds and microseconds: 300 becomes 0 and 300000, 5000 becomes
    // 5 and 0.
    const timeval bound{waitMs / 1000, (waitMs % 1000) * 1000};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return 2;
    char byte = 0;
    // recv gives 0 only when the peer closed in order. A byte received gives 1 and a time-out
    // gives -1, and both count as kept open.
    const ssize_t got = ::recv(socket, &byte, 1, 0);
    ::close(socket);
    return got == 0 ? 0 : 1;
}

TEST(JukeboxAccess, AClientOfAnotherUserIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a client of another user needs root here, to take that user's ID";
    ComSandbox sandbox;
    const pid_t server = StartJukebox({"--state-file", sandbox.Path("state.json")});
    ASSERT_GT(server, 0);
    ASSERT_TRUE(comtest::Eventually([&] { return sandbox.LockedPid(CLSID_PlayerApp) == server; }));
    const std::string socket = sandbox.SocketPath(CLSID_PlayerApp);
    // The control case: silence for the full 300 ms reads as 1, so the 0 expected of the other
    // user cannot come from the way of measuring.
    EXPECT_EQ(ConnectAndListen(socket, 300), 1) << "its own user's connection stays open";
    // Changing the user is left to a child, so the test process keeps its own. The child answers
    // through its exit code: 0, 1 or 2 from ConnectAndListen, 77 if it could not switch.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The server sees the effective user; the file system still sees root, to reach the socket.
        if (::setresuid(0, 65534, 0) != 0)
            ::_exit(77);
        ::setfsuid(0);
        // setfsuid reports no error; it returns the ID in force before the call. Asking again for
        // 0 therefore reads back whether the first call took.
        if (::setfsuid(0) != 0)
            ::_exit(77);
        ::_exit(ConnectAndListen(socket, 5000));
    }
    int status = -1;
    ASSERT_TRUE(comtest::Eventually([&] { return ::waitpid(child, &status, WNOHANG) == child; },
                                    std::chrono::milliseconds(20000)));
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "this machine does not let root take another user's ID";
    ASSERT_NE(WEXITSTATUS(status), 2) << "the other user's client could not connect";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the server kept a client of another user";
    // Its own user is still served.
    com::ComPtr<IPlayerApp> app;
    ASSERT_EQ(CoCreateInstance(CLSID_PlayerApp, nullptr, CLSCTX_LOCAL_SERVER, IID_IPlayerApp, app.out_void()), S_OK);
    LONG state = -1;
    EXPECT_EQ(app->get_PlayerState(&state), S_OK);
}

TEST(JukeboxCommandLine, RefusesAMalformedLibraryWithOneLine)
{
    ComSandbox sandbox;
    TempDir io;
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before jukebox reads it.
    std::ofstream(io.Path("bad.json")) << R"({"tracks": [{"id": "t1", "name": 5}]})";
    const CommandResult run = RunJukebox("--library " + io.Path("bad.json"));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find(io.Path("bad.json")), std::string::npos) << run.err;
}

TEST(JukeboxCommandLine, RefusesUnusableBackendSettingsWithOneLine)
{
    // Each pair holds the settings and a part of the message they must bring. A port of 70000 is
    // above 65535, and blanks around a comma make a list without a name.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"backend": "winamp"})", "unknown backend \"winamp\" (this build has: builtin, mpd, mpris)"},
        {R"({"backend": "mpd", "mpd": []})", "\"mpd\" must be an object"},
        {R"({"backend": "mpd", "mpd": {"port": 70000}})", "\"port\" must be a port number"},
        {R"({"backend": "mpd", "mpd": {"host": 5}})", "\"host\" must be a string"},
        // A password would sit in the clear in the settings: MPD's clients take it from MPD_HOST.
        {R"({"backend": "mpd", "mpd": {"password": "secret"}})", "takes no password"},
        {R"({"backend": "mpris", "mpris": "vlc"})", "\"mpris\" must be an object"},
        {R"({"backend": "mpris", "mpris": {"player": ["vlc"]}})", "\"player\" must be a string"},
        {R"({"backend": "mpris", "mpris": {"player": " , "}})", "\"player\" names no player"},
    };
    for (const auto& [settings, fault] : cases) {
        ComSandbox sandbox;
        TempDir io;
        std::ofstream(io.Path("settings.json")) << settings;
        const CommandResult run = RunJukebox("--settings " + io.Path("settings.json"));
        EXPECT_EQ(run.status, 1) << settings;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find(fault), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("secret"), std::string::npos) << "the password is never repeated";
    }
}

TEST(JukeboxCommandLine, RegistersAndUnregistersItself)
{
    ComSandbox sandbox;
    EXPECT_EQ(RunJukebox("--register").status, 0);
    std::string registered;
    ASSERT_EQ(com::LookUpLocalServer(CLSID_PlayerApp, &registered), S_OK);
    EXPECT_EQ(std::filesystem::canonical(registered), std::filesystem::canonical(JUKEBOX_PATH));
    EXPECT_EQ(RunJukebox("--unregister").status, 0);
    EXPECT_EQ(com::LookUpLocalServer(CLSID_PlayerApp, &registered), REGDB_E_CLASSNOTREG);
    const CommandResult help = RunJukebox("--help");
    for (const char* word : {"--register", "--unregister", "--embedding", "status", "stop", "--library", "--backend",
                             "mpd", "mpris", "MPD_HOST", "DBUS_SESSION_BUS_ADDRESS", "JUKEBOX_FAULTS", "jukebox/jukebox.log", "Exit codes"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
}

TEST(JukeboxCommandLine, DoesNotRegisterItselfWhereOthersCouldReplaceIt)
{
    ComSandbox sandbox;
    const std::string open = sandbox.Path("open");
    std::filesystem::create_directory(open);
    // Set by chmod because the mode of a new folder is cut by the umask. 0757 lets others write
    // but not the group, so the refusal rests on the last digit alone.
    ASSERT_EQ(::chmod(open.c_str(), 0757), 0);
    std::filesystem::copy_file(JUKEBOX_PATH, open + "/jukebox");
    const CommandResult run = RunCommand(open + "/jukebox", "--register");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "jukebox: not registered: the folder " + open + " is writable by others (mode 0757)\n");
    std::string registered;
    EXPECT_EQ(com::LookUpLocalServer(CLSID_PlayerApp, &registered), REGDB_E_CLASSNOTREG);
}

} // namespace
