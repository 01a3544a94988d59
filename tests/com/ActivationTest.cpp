// Activation of a real server process (com_test_server) through the class
// registry, and what the client sees when that process dies, hangs or leaves.

#include "support/ComSandbox.h"
#include "TestPlayer.h"

#include <com/ActivationFailure.h>
#include <com/BSTR.h>
#include <com/ClassRegistry.h>
#include <com/Fd.h>
#include <com/Remote.h>
#include <com/Runtime.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <fstream>
#include <latch>
#include <sstream>

namespace comtest {
namespace {

using com::BString;
using com::ComPtr;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

/** What a deadline may overrun by on a loaded machine. */
constexpr milliseconds kSlack{2000};

// The error_code overload returns an empty path instead of throwing, which matters because a
// process may close a descriptor between the listing of its folder and the reading of the link.
std::string LinkTarget(const std::string& path)
{
    std::error_code error;
    return std::filesystem::read_symlink(path, error).string();
}

// The framework builds a new fixture for each test, so each one starts with its own sandbox and
// with the real test server registered. Tests that need another program register it over this
// entry.
class ActivationTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(com::RegisterLocalServer(CLSID_TestPlayer, COM_TEST_SERVER_PATH), S_OK); }

    // A failure is recorded but does not end the test, so the pointer returned may be null.
    // ServerOf accepts that and answers 0, which callers check before they use the pid.
    ComPtr<IPlayerApp> Create()
    {
        ComPtr<IPlayerApp> app;
        EXPECT_EQ(CoCreateInstance(CLSID_TestPlayer, nullptr, CLSCTX_LOCAL_SERVER, IID_IPlayerApp, app.out_void()),
                  S_OK);
        return app;
    }

    /** The process behind `app`, as its library's name tells. */
    static pid_t ServerOf(IPlayerApp* app)
    {
        // The pid comes from calls to the server itself, so this works only while it answers. A
        // name of "test server 4242" gives 4242; a null app, a failed call or another prefix gives
        // 0.
        ComPtr<IPlayerSource> source;
        BString name;
        if (!app || FAILED(app->get_LibrarySource(source.out())) || FAILED(source->get_Name(name.out())))
            return 0;
        const std::u16string_view text = name.view();
        const std::u16string_view prefix = u"test server ";
        if (text.substr(0, prefix.size()) != prefix)
            return 0;
        return pid_t(std::stol(std::string(text.begin() + prefix.size(), text.end())));
    }

    ComSandbox sandbox_;
};

TEST_F(ActivationTest, StartsTheRegisteredServerDetached)
{
    // Inherited by a fork, so the server must close it before it runs.
    const std::string marker = sandbox_.Path("marker");
    // Opened without O_CLOEXEC, so the descriptor survives both fork and exec unless it is closed
    // on purpose.
    com::Fd leaked(::open(marker.c_str(), O_CREAT | O_RDWR, 0600));
    ASSERT_TRUE(leaked);

    ComPtr<IPlayerApp> app = Create();
    // A zero pid would make the /proc paths below meaningless, hence the fatal check.
    const pid_t server = ServerOf(app.get());
    ASSERT_GT(server, 0);
    EXPECT_EQ(sandbox_.LockedPid(CLSID_TestPlayer), server);

    const std::string proc = "/proc/" + std::to_string(server);
    std::ostringstream arguments;
    // The kernel separates the arguments in cmdline with NUL bytes and ends the last with one,
    // which is why the expected text is built with explicit '\0' characters.
    arguments << std::ifstream(proc + "/cmdline").rdbuf();
    EXPECT_EQ(arguments.str(), std::string(COM_TEST_SERVER_PATH) + '\0' + "--embedding" + '\0');
    // A session of its own keeps the server apart from the client's terminal and its hangup or
    // interrupt signals.
    EXPECT_NE(::getsid(server), ::getsid(0));
    EXPECT_EQ(LinkTarget(proc + "/fd/0"), "/dev/null");
    EXPECT_EQ(LinkTarget(proc + "/fd/1"), "/dev/null");
    EXPECT_EQ(LinkTarget(proc + "/fd/2"), "/dev/null") << "once it listens, nothing of its activator's";
    EXPECT_EQ(LinkTarget(proc + "/cwd"), "/");
    for (const auto& fd : std::filesystem::directory_iterator(proc + "/fd"))
        EXPECT_NE(LinkTarget(fd.path().string()), marker) << fd.path();
    // The child that started it is gone, not left a zombie.
    for (const ChildProcess& child : Children())
        EXPECT_FALSE(child.zombie) << child.pid;
}

TEST_F(ActivationTest, ASecondClientUsesTheRunningServer)
{
    ComPtr<IPlayerApp> first = Create();
    ComPtr<IPlayerApp> second = Create();
    // The equal pids show that one process answers both clients; the child count shows that no
    // second server was started and left running.
    EXPECT_EQ(ServerOf(first.get()), ServerOf(second.get()));
    EXPECT_EQ(LiveChildren().size(), 1u);
}

TEST_F(ActivationTest, UnregisteredClassIsNotStarted)
{
    ASSERT_EQ(com::UnregisterLocalServer(CLSID_TestPlayer), S_OK);
    // The variable starts out pointing at itself, so it is surely not null, and a null afterwards
    // proves that the failing call cleared it.
    void* object = &object;
    EXPECT_EQ(CoCreateInstance(CLSID_TestPlayer, nullptr, CLSCTX_LOCAL_SERVER, IID_IPlayerApp, &object),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
    EXPECT_TRUE(Children().empty());
}

TEST_F(ActivationTest, ServersThatNeverListenFailWithinTheBound)
{
    // The allowed time is 400 ms plus 2000 ms of slack, far below the sleeper's 30 seconds, so
    // that case can pass only if the bound cuts the wait short.
    const milliseconds bound{400};
    ScopedEnv timeout("COMRT_ACTIVATION_TIMEOUT_MS", std::to_string(bound.count()));
    const std::string plainFile = sandbox_.Path("not-a-program");
    std::ofstream(plainFile) << "data";
    const std::string sleeper = sandbox_.Path("sleeper");
    // With exec the shell becomes the sleep process instead of waiting for it as a child, so there
    // is only one process to kill.
    std::ofstream(sleeper) << "#!/bin/sh\nexec sleep 30\n";
    std::filesystem::permissions(sleeper, std::filesystem::perms::owner_all);
    struct Case {
        const char* what;
        std::string path;
    };
    const Case cases[] = {
        {"missing", "/nonexistent/server"},
        {"not executable", plainFile},
        {"exits at once", "/bin/true"},
        {"runs but never listens", sleeper},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(com::RegisterLocalServer(CLSID_TestPlayer, c.path), S_OK);
        const auto start = Clock::now();
        void* object = &object;
        EXPECT_EQ(CoCreateInstance(CLSID_TestPlayer, nullptr, CLSCTX_LOCAL_SERVER, IID_IPlayerApp, &object),
                  CO_E_SERVER_EXEC_FAILURE);
        EXPECT_LT(Clock::now() - start, bound + kSlack);
        EXPECT_EQ(object, nullptr);
        // Whatever an attempt leaves running must not be around for the next case.
        KillChildren();
    }
}

/** A shell script of `body` in the sandbox, executable by its user only. */
std::string Script(const ComSandbox& sandbox, const std::string& name, const std::string& body)
{
    const std::string path = sandbox.Path(name);
    std::ofstream(path) << "#!/bin/sh\n" << body;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

TEST_F(ActivationTest, AServerThatCannotStartFailsAtOnceWithItsReason)
{
    // Far beyond what the test allows: the failure must come from the server's end, not the bound.
    ScopedEnv timeout("COMRT_ACTIVATION_TIMEOUT_MS", std::string("60000"));
    const std::string plainFile = sandbox_.Path("not-a-program");
    std::ofstream(plainFile) << "data";
    struct Case {
        const char* what;
        std::string path;
        std::string reason;
    };
    // The script writes two lines and then a blank one, while the expected reason quotes just the
    // last line that has text. The crasher's output has no newline at all and must still be
    // quoted.
    const std::string quitter =
        Script(sandbox_, "quitter", "echo 'loading the library' >&2\nprintf 'no such library: /x.json\\n\\n' >&2\nexit 3\n");
    // In the shell, $$ is the script's own pid, so the script dies by signal 11 rather than by an
    // exit status.
    const std::string crasher = Script(sandbox_, "crasher", "printf 'half a line' >&2\nkill -SEGV $$\n");
    const std::string silent = Script(sandbox_, "silent", "exit 0\n");
    // The first three programs run and end before they listen, so their reasons tell how they
    // ended and, if they wrote anything, what. The last two cannot be executed, so theirs carry
    // the system's error text.
    const Case cases[] = {
        {"exits saying why", quitter, quitter + " exited with status 3 before it listened: no such library: /x.json"},
        {"killed by a signal", crasher,
         crasher + " was killed by signal 11 (Segmentation fault) before it listened: half a line"},
        {"leaves without a word", silent, silent + " exited with status 0 before it listened"},
        {"missing", "/nonexistent/server", "cannot run /nonexistent/server: No such file or directory"},
        {"not executable", plainFile, "cannot run " + plainFile + ": Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(com::RegisterLocalServer(CLSID_TestPlayer, c.path), S_OK);
        const auto start = Clock::now();
        void* object = &object;
        EXPECT_EQ(CoCreateInstance(CLSID_TestPlayer, nullptr, CLSCTX_LOCAL_SERVER, IID_IPlayerApp, &object),
                  CO_E_SERVER_EXEC_FAILURE);
        // Two seconds against a bound of 60: a launcher that merely waited for the timeout would
        // fail here.
        EXPECT_LT(Clock::now() - start, kSlack);
        EXPECT_EQ(object, nullptr);
        EXPECT_EQ(com::LastActivationFailure().code, CO_E_SERVER_EXEC_FAILURE);
        EXPECT_EQ(com::LastActivationFailure().reason, c.reason);
        // Nothing is left of the attempt: the launcher is reaped, the server gone.
        EXPECT_TRUE(Children().empty());
    }
    // A later success must reset the recorded failure, or a caller would read the reason of an
    // older attempt.
    ComPtr<IPlayerApp> app;
    ASSERT_EQ(com::RegisterLocalServer(CLSID_TestPlayer, COM_TEST_SERVER_PATH), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_TestPlayer, nullptr, CLSCTX_LOCAL_SERVER, IID_IPlayerApp, app.out_void()), S_OK);
    EXPECT_EQ(com::LastActivationFailure().code, S_OK);
    EXPECT_EQ(com::LastActivationFailure().reason, "");
}

TEST_F(ActivationTest, AProgramOthersCouldChangeIsNeverStarted)
{
    // It would leave a mark, and never listen.
    const std::string folder = sandbox_.Path("bin");
    std::filesystem::create_directory(folder);
    const std::string mark = sandbox_.Path("started");
    const std::string program = folder + "/server";
    std::ofstream(program) << "#!/bin/sh\ntouch " << mark << "\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    // Registration accepts the path as it is; the permissions are judged when the class is
    // activated.
    ASSERT_EQ(com::RegisterLocalServer(CLSID_TestPlayer, program), S_OK);

    // The program itself is open to its owner only, so the refusal can come only from the group's
    // write bit on the folder.
    ASSERT_EQ(::chmod(folder.c_str(), 0775), 0);
    void* object = &object;
    EXPECT_EQ(CoCreateInstance(CLSID_TestPlayer, nullptr, CLSCTX_LOCAL_SERVER, IID_IPlayerApp, &object),
              E_ACCESSDENIED);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(com::LastActivationFailure().reason, "the folder " + folder + " is writable by its group (mode 0775)");
    EXPECT_FALSE(std::filesystem::exists(mark));

    // The same program in a private folder is started.
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    // The script makes its mark and exits without listening, so this failure code is the expected
    // one. Together with the mark it shows that the program did run, unlike the denied attempt
    // before.
    EXPECT_EQ(CoCreateInstance(CLSID_TestPlayer, nullptr, CLSCTX_LOCAL_SERVER, IID_IPlayerApp, &object),
              CO_E_SERVER_EXEC_FAILURE);
    EXPECT_TRUE(std::filesystem::exists(mark));
}

TEST_F(ActivationTest, TwoClientsAtOnceStartOneServer)
{
    // The latch holds each thread until both have arrived, so the activations overlap. Its count
    // must match the number of threads, or they would wait forever.
    std::latch ready(2);
    pid_t servers[2] = {0, 0};
    HRESULT results[2] = {E_FAIL, E_FAIL};
    auto client = [&](int i) {
        ready.arrive_and_wait();
        ComPtr<IPlayerApp> app;
        // Each thread writes only its own array slots, and these are read after both joins, so no
        // lock is needed. The object is released when the lambda ends.
        results[i] = com::ActivateLocalServer(CLSID_TestPlayer, IID_IPlayerApp, app.out_void());
        servers[i] = ServerOf(app.get());
    };
    std::thread first(client, 0);
    std::thread second(client, 1);
    first.join();
    second.join();
    EXPECT_EQ(results[0], S_OK);
    EXPECT_EQ(results[1], S_OK);
    EXPECT_GT(servers[0], 0);
    EXPECT_EQ(servers[0], servers[1]);
    // A server that lost the race for the lock leaves by itself.
    EXPECT_TRUE(Eventually([&] { return LiveChildren() == std::vector<pid_t>{servers[0]}; }));
}

TEST_F(ActivationTest, ASocketLeftByADeadServerIsReplaced)
{
    // No server has run yet, so the test makes the runtime folder itself before it can bind a
    // socket there.
    ASSERT_EQ(::mkdir(sandbox_.RuntimeFolder().c_str(), 0700), 0);
    {
        com::Fd stale(::socket(AF_UNIX, SOCK_STREAM, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = sandbox_.SocketPath(CLSID_TestPlayer);
        // The path is copied without its terminator; the zero-filled address supplies it.
        std::memcpy(address.sun_path, path.c_str(), path.size());
        // Binding creates the socket file, and closing the descriptor at the end of the block does
        // not remove it. What stays is a path on which nobody listens.
        ASSERT_EQ(::bind(stale.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    }
    // The file has a pid written in it but is not locked by anyone here, so its content alone must
    // not pass for a running server.
    std::ofstream(sandbox_.RuntimeFolder() + "/" + FormatGUID(CLSID_TestPlayer) + ".lock") << "999999\n";
    ComPtr<IPlayerApp> app = Create();
    const pid_t server = ServerOf(app.get());
    EXPECT_GT(server, 0);
    EXPECT_EQ(sandbox_.LockedPid(CLSID_TestPlayer), server);
}

TEST_F(ActivationTest, AServerKilledMidCallFailsTheTreeAndTheNextActivationStartsAnother)
{
    ComPtr<IPlayerApp> app = Create();
    const pid_t server = ServerOf(app.get());
    ASSERT_GT(server, 0);
    // Fetched while the server still lives, to show later that a second object on the same
    // connection fails along with the first.
    ComPtr<IPlayerSource> source;
    ASSERT_EQ(app->get_LibrarySource(source.out()), S_OK);

    // The test server kills itself inside PreviousTrack.
    const auto start = Clock::now();
    EXPECT_EQ(app->PreviousTrack(), RPC_E_DISCONNECTED);
    EXPECT_LT(Clock::now() - start, com::CallTimeout() + kSlack);
    EXPECT_TRUE(WaitForExit(server, kSlack));

    // Everything on that connection fails at once, out-values cleared.
    LONG state = 7;
    EXPECT_EQ(app->get_PlayerState(&state), RPC_E_DISCONNECTED);
    EXPECT_EQ(state, 0);
    BString name;
    EXPECT_EQ(source->get_Name(name.out()), RPC_E_DISCONNECTED);
    EXPECT_EQ(name.get(), nullptr);
    // A non-null value to be cleared; it is only compared and never dereferenced.
    IPlayerPlaylists* playlists = reinterpret_cast<IPlayerPlaylists*>(&state);
    EXPECT_EQ(source->get_Playlists(&playlists), RPC_E_DISCONNECTED);
    EXPECT_EQ(playlists, nullptr);

    ComPtr<IPlayerApp> next = Create();
    const pid_t replacement = ServerOf(next.get());
    EXPECT_GT(replacement, 0);
    // A different pid rules out that the client was handed the dead server's connection again.
    EXPECT_NE(replacement, server);
}

TEST_F(ActivationTest, AServerKilledBetweenCallsGivesDisconnectedNotSIGPIPE)
{
    ComPtr<IPlayerApp> app = Create();
    const pid_t server = ServerOf(app.get());
    ASSERT_GT(server, 0);
    ASSERT_EQ(::kill(server, SIGKILL), 0);
    // Waiting for the exit makes sure the server's end is closed before the next call, so this
    // covers an idle connection and not a call cut off midway.
    ASSERT_TRUE(WaitForExit(server, kSlack));
    // Writing to the dead server's socket must not raise SIGPIPE in this process.
    EXPECT_EQ(app->Play(), RPC_E_DISCONNECTED);
    EXPECT_EQ(app->Pause(), RPC_E_DISCONNECTED);
}

TEST_F(ActivationTest, AStoppedServerTimesOutWithinTheDeadline)
{
    const milliseconds deadline{500};
    ScopedEnv timeout("COMRT_CALL_TIMEOUT_MS", std::to_string(deadline.count()));
    ComPtr<IPlayerApp> app = Create();
    const pid_t server = ServerOf(app.get());
    ASSERT_GT(server, 0);
    // A stopped process keeps its sockets open, so the client sees no disconnect, only silence.
    // That is what makes the deadline, and not a closed connection, end the call.
    ASSERT_EQ(::kill(server, SIGSTOP), 0);

    LONG volume = 7;
    auto start = Clock::now();
    EXPECT_EQ(app->get_SoundVolume(&volume), RPC_E_TIMEOUT);
    EXPECT_LT(Clock::now() - start, deadline + kSlack);
    EXPECT_EQ(volume, 0);
    // A reply that comes late must not be taken for the next call's: the tree is done.
    EXPECT_EQ(app->get_SoundVolume(&volume), RPC_E_DISCONNECTED);

    // A new activation gets in line at the stopped server and times out too.
    start = Clock::now();
    // The kernel can still queue a connection on the stopped server's listening socket, so the
    // attempt gets as far as waiting for an answer.
    void* object = &object;
    EXPECT_EQ(CoCreateInstance(CLSID_TestPlayer, nullptr, CLSCTX_LOCAL_SERVER, IID_IPlayerApp, &object),
              RPC_E_TIMEOUT);
    EXPECT_LT(Clock::now() - start, deadline + kSlack);
    EXPECT_EQ(object, nullptr);
}

TEST_F(ActivationTest, AnActivatedServerLeavesWhenIdle)
{
    const milliseconds idle{200};
    ScopedEnv exit("COMRT_IDLE_EXIT_MS", std::to_string(idle.count()));
    ComPtr<IPlayerApp> app = Create();
    const pid_t server = ServerOf(app.get());
    ASSERT_GT(server, 0);
    // Not while a client holds an object.
    std::this_thread::sleep_for(3 * idle);
    LONG state = 0;
    EXPECT_EQ(app->get_PlayerState(&state), S_OK);

    app.reset();
    // Releasing the last object lets the idle time run; the wait allows 200 ms plus the slack.
    EXPECT_TRUE(WaitForExit(server, idle + kSlack));
    // A server that leaves by itself takes its socket file with it, unlike the dead one imitated
    // in ASocketLeftByADeadServerIsReplaced.
    EXPECT_FALSE(std::filesystem::exists(sandbox_.SocketPath(CLSID_TestPlayer)));
    // The next client starts it again.
    ComPtr<IPlayerApp> again = Create();
    EXPECT_GT(ServerOf(again.get()), 0);
}

} // namespace
} // namespace comtest
