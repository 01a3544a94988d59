// jukebox's life as a server, with real processes in sandboxed folders: a
// server started on demand is a daemon with its own log; one that cannot start
// fails every operation at once and says why; `jukebox status` explains each
// failure in words; `jukebox stop` ends it; a lasting fault is said once.

#include "support/ScriptedSession.h"

#include <com/ClassRegistry.h>
#include <com/ComPtr.h>
#include <com/PlayerAutomation.h>
#include <com/Runtime.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Runs the real jukebox program and script hosts as child processes and judges them from outside:
// exit codes, printed text, log lines, the saved state and the server's process id. A test first
// builds its sandbox, since children find their folders through the environment it sets. It then
// brings up a server, either on demand through COM or a command, or by hand with Spawn when the
// server needs its own arguments or mount. After that it changes something, such as a setting, a
// folder or the volume, and reads log and status again. Log checks count lines over the whole
// file, so what a server wrote earlier in the same test counts too.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using comtest::ScopedEnv;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// A file that is missing or empty reads as an empty string, so callers may poll for a log before
// the server has made it.
std::string ReadText(const std::string& path)
{
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

/** The lines of `text` that hold `words`. */
std::vector<std::string> LinesWith(const std::string& text, const std::string& words)
{
    // Counts lines, not hits: a line that holds the words twice is found once, which lets the
    // tests use size() as "said so many times".
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(words) != std::string::npos)
            found.push_back(line);
    return found;
}

// Makes one shell word of any text. Inside single quotes only the quote itself is special, so each
// one closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'. Results
// can be quoted again, as the nested sh -c commands below do.
std::string Quoted(const std::string& word)
{
    std::string quoted = "'";
    for (const char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string LinkTarget(const std::string& path)
{
    // The overload with an error code returns an empty path on failure instead of throwing, so a
    // link that cannot be read shows up as a failed comparison.
    std::error_code error;
    return fs::read_symlink(path, error).string();
}

CommandResult Jukebox(const std::string& arguments) { return RunCommand(JUKEBOX_PATH, arguments); }

/** `program arguments...` as a child with its output on /dev/null; 0 when it cannot be started. */
pid_t Spawn(const std::vector<std::string>& words)
{
    // The actions run in the child in the order they are added: descriptor 2 is copied from 1 only
    // after 1 has been opened on /dev/null.
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_addopen(&io, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&io, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&io, 1, 2);
    std::vector<char*> argv;
    // The pointers lead into the strings of `words`, which outlive the call. `words` must not be
    // empty, as its first entry names the program.
    for (const std::string& word : words)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Returns an error number rather than setting errno. A bare name such as "unshare" is looked
    // up in PATH, and passing environ hands the child the variables set by the sandbox and by
    // ScopedEnv at this moment.
    const int spawned = ::posix_spawnp(&pid, argv[0], &io, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&io);
    return spawned == 0 ? pid : 0;
}

/** One test's folders: runtime and registry (with jukebox registered), state and settings. */
class JukeboxSandbox {
public:
    // The members are initialised before this body runs, so the registration already goes to the
    // sandbox. A constructor cannot use ASSERT, hence the exception, which gtest reports as a
    // failure of the test.
    JukeboxSandbox()
    {
        if (com::RegisterLocalServer(CLSID_PlayerApp, JUKEBOX_PATH) != S_OK)
            throw std::runtime_error("cannot register jukebox in the sandbox");
    }

    std::string Path(const std::string& name) const { return sandbox_.Path(name); }
    std::string LogPath() const { return Path("state/jukebox/jukebox.log"); }
    std::string Log() const { return ReadText(LogPath()); }
    pid_t Server() const { return sandbox_.LockedPid(CLSID_PlayerApp); }

    void WriteSettings(const std::string& settings) const
    {
        fs::create_directories(Path("config/jukebox"));
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the next process is started.
        std::ofstream(Path("config/jukebox/settings.json"), std::ios::trunc) << settings;
    }

private:
    // Must stay the first member: the two below call its Path() in their initialisers, and as
    // members are destroyed in reverse order it also outlives them.
    comtest::ComSandbox sandbox_;
    ScopedEnv stateHome_{"XDG_STATE_HOME", sandbox_.Path("state")};
    ScopedEnv configHome_{"XDG_CONFIG_HOME", sandbox_.Path("config")};
};

/** Sets the volume once a player object is at hand; false when the player cannot be reached. */
bool SetVolume(LONG volume)
{
    com::ComPtr<IPlayerApp> app;
    return CoCreateInstance(CLSID_PlayerApp, nullptr, CLSCTX_LOCAL_SERVER, IID_IPlayerApp, app.out_void()) == S_OK &&
           app->put_SoundVolume(volume) == S_OK;
}

TEST(ServerLife, AScriptWhoseOutputGoesThroughAPipeEndsWhileTheMusicPlays)
{
    ScriptedSession session;
    // As a person runs it; `cat` ends only when every holder of the pipe let go of it.
    const std::string pipeline = session.HostCommand(EXAMPLES_DIR "/focus-mood.js") + " 2>&1 | cat";
    // `timeout` exits with 124 when the 20 seconds run out, which tells a pipe still held open
    // from other failures. The status of a pipeline is that of its last command, here `cat`, so
    // the printed text has to show that the script itself worked.
    const CommandResult run = RunCommand("timeout", "20 sh -c " + Quoted(pipeline));
    ASSERT_NE(run.status, 124) << "the pipe stayed open: " << run.out;
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Playing \"Focus\", shuffled, at volume 30"), std::string::npos) << run.out;

    // The server plays on, holding nothing of the host's.
    const pid_t server = session.Sandbox().LockedPid(CLSID_PlayerApp);
    ASSERT_GT(server, 0);
    const std::string fds = "/proc/" + std::to_string(server) + "/fd/";
    for (const char* fd : {"0", "1", "2"})
        EXPECT_EQ(LinkTarget(fds + fd), "/dev/null") << fd;
    // getsid(0) is the session of the test itself; a daemon must not share it, or it would stay
    // tied to the terminal it was started from.
    EXPECT_NE(::getsid(server), ::getsid(0));
    const CommandResult status = ScriptedSession::PlayerStatus();
    ASSERT_EQ(status.status, 0) << status.err;
    EXPECT_EQ(json::parse(status.out)["state"], "playing");

    // Its messages are in its log, one line each, with the time.
    const std::string log = ReadText(session.Path("state/jukebox/jukebox.log"));
    EXPECT_EQ(LinesWith(log, "serving the library ").size(), 1u) << log;
    // regex_match has to take the whole line, so a message that spills onto a second line without
    // a time stamp fails, and so does an empty message.
    const std::regex line(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d jukebox\[\d+\]: .+)");
    std::istringstream lines(log);
    for (std::string text; std::getline(lines, text);)
        EXPECT_TRUE(std::regex_match(text, line)) << text;
}

TEST(ServerLife, AServerThatCannotStartFailsEachOperationAtOnceAndSaysWhy)
{
    ScriptedSession session;
    // Were the host to wait for the bound, two events would take two minutes.
    ScopedEnv bound("COMRT_ACTIVATION_TIMEOUT_MS", std::string("60000"));
    // Two operations and then a line of output: "done" shows that the script went on after both
    // had failed.
    const std::string script = "app.velmarMelodexPlay(); app.velmarMelodexNextTrack(); $.writeln('done');";
    const auto alerts = [](const CommandResult& run) { return LinesWith(run.err, "alert: ERROR Line: "); };

    // The alerts of a player that is not there at all, to compare with.
    ASSERT_EQ(com::UnregisterLocalServer(CLSID_PlayerApp), S_OK);
    const CommandResult unregistered = session.Run(script);
    ASSERT_EQ(alerts(unregistered).size(), 2u) << unregistered.err;
    ASSERT_EQ(com::RegisterLocalServer(CLSID_PlayerApp, JUKEBOX_PATH), S_OK);

    const std::string missing = session.Path("missing-library.json");
    fs::create_directories(session.Path("config/jukebox"));
    std::ofstream(session.Path("config/jukebox/settings.json")) << json{{"library", missing}}.dump();
    const auto start = Clock::now();
    const CommandResult run = session.Run(script, "--verbose");
    // Twenty seconds is less than a single wait of 60, so the check fails even if only one of the
    // two operations waits for the bound.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "done\n");
    // Compares whole lines in their order: a script sees the same error whether the player is not
    // registered or its server fails to start.
    EXPECT_EQ(alerts(run), alerts(unregistered)) << "the alerts keep their numbers";
    // Verbose, the host says why, once for each operation.
    const std::vector<std::string> reasons = LinesWith(run.err, "comrt: ");
    ASSERT_EQ(reasons.size(), 2u) << run.err;
    for (const std::string& reason : reasons) {
        EXPECT_NE(reason.find(std::string(JUKEBOX_PATH) + " exited with status 1 before it listened: "),
                  std::string::npos) << reason;
        EXPECT_NE(reason.find(missing), std::string::npos) << reason;
    }

    const CommandResult status = ScriptedSession::PlayerStatus();
    EXPECT_EQ(status.status, 4);
    EXPECT_NE(status.err.find("the player's server could not start: "), std::string::npos) << status.err;
    EXPECT_NE(status.err.find(missing), std::string::npos) << status.err;
    // Three servers tried: one for each of the script's two operations and one for the status
    // command. The run without a registration started none.
    EXPECT_EQ(LinesWith(ReadText(session.Path("state/jukebox/jukebox.log")), missing).size(), 3u)
        << "one line from each server that tried";
}

TEST(ServerLife, StatusExplainsEachFailureInWords)
{
    // The expected words are a function because they hold paths of a sandbox that exists only once
    // the case runs.
    struct Case {
        const char* what;
        std::function<void(JukeboxSandbox&)> arrange;
        int exitCode;
        std::function<std::string(const JukeboxSandbox&)> words;
    };
    const std::string entry = "/" + FormatGUID(CLSID_PlayerApp);
    // The exit code tells the kinds of failure apart: 2 when there is no registration, 3 when
    // starting was refused for safety, 4 when the server ended before it listened, and 1 when a
    // running server reports a fault.
    const Case cases[] = {
        {"not registered", [](JukeboxSandbox&) { ASSERT_EQ(com::UnregisterLocalServer(CLSID_PlayerApp), S_OK); }, 2,
         [&](const JukeboxSandbox& s) {
             return "the player is not registered: " + FormatGUID(CLSID_PlayerApp) + " is not registered (no entry " +
                    s.Path("classes") + entry + "); register it with `jukebox --register`";
         }},
        {"an entry others may write",
         [&](JukeboxSandbox& s) { ASSERT_EQ(::chmod((s.Path("classes") + entry).c_str(), 0646), 0); }, 3,
         [&](const JukeboxSandbox& s) {
             return "the player was not started, for safety: the registry entry " + s.Path("classes") + entry +
                    " is writable by others (mode 0646)";
         }},
        {"a program in a folder others may write",
         [](JukeboxSandbox& s) {
             fs::create_directory(s.Path("open"));
             // Set by chmod, because the mode of a new folder is cut by the umask: with 022, 0777
             // would become 0755 and others could not write. In 0757 the last digit holds their
             // write bit.
             ASSERT_EQ(::chmod(s.Path("open").c_str(), 0757), 0);
             // The program itself stays where it is; only the link lies in the open folder. The
             // expected message names the folder of the link, so the path is judged as it was
             // registered.
             fs::create_symlink(JUKEBOX_PATH, s.Path("open/jukebox"));
             ASSERT_EQ(com::RegisterLocalServer(CLSID_PlayerApp, s.Path("open/jukebox")), S_OK);
         },
         3,
         [](const JukeboxSandbox& s) {
             return "the player was not started, for safety: the folder " + s.Path("open") +
                    " is writable by others (mode 0757)";
         }},
        {"a runtime folder others may enter",
         [](JukeboxSandbox& s) {
             // mkdir fails if the folder is already there, so this also shows that nothing has
             // made the runtime folder yet. The chmod then gives exactly the 0755 that the message
             // quotes.
             ASSERT_EQ(::mkdir(s.Path("run").c_str(), 0700), 0);
             ASSERT_EQ(::chmod(s.Path("run").c_str(), 0755), 0);
         },
         3,
         [](const JukeboxSandbox& s) {
             return "the player was not started, for safety: the runtime folder " + s.Path("run") +
                    " is not safe: its mode is 0755, not 0700";
         }},
        {"a library that is not there", [](JukeboxSandbox& s) { s.WriteSettings(R"({"library": "/nowhere.json"})"); },
         4,
         [](const JukeboxSandbox&) {
             return std::string("the player's server could not start: ") + JUKEBOX_PATH +
                    " exited with status 1 before it listened: jukebox: /nowhere.json: cannot open";
         }},
        {"an unknown backend", [](JukeboxSandbox& s) { s.WriteSettings(R"({"backend": "winamp"})"); }, 4,
         [](const JukeboxSandbox&) {
             return std::string(JUKEBOX_PATH) +
                    " exited with status 1 before it listened: jukebox: unknown backend \"winamp\"";
         }},
        {"MPD out of reach",
         [](JukeboxSandbox& s) {
             // The host is a socket path where nothing exists. Unlike a bad library or backend
             // name this does not keep the server from starting, so the case expects 1 and not 4.
             s.WriteSettings(json{{"backend", "mpd"}, {"mpd", {{"host", s.Path("no-mpd.socket")}}}}.dump());
         },
         1,
         [](const JukeboxSandbox& s) {
             return "the server reports: cannot reach MPD at " + s.Path("no-mpd.socket") +
                    ": No such file or directory";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new sandbox for each case keeps a changed mode, entry or setting from reaching the
        // next one.
        JukeboxSandbox sandbox;
        c.arrange(sandbox);
        const CommandResult run = Jukebox("status");
        EXPECT_EQ(run.status, c.exitCode) << run.err;
        EXPECT_NE(run.err.find(c.words(sandbox)), std::string::npos) << run.err;
    }
    const CommandResult help = Jukebox("--help");
    EXPECT_NE(help.out.find("Exit codes of `jukebox status`: 0 the player answered"), std::string::npos) << help.out;
}

TEST(ServerLife, StopEndsAPlayingServerThatKeepsItsState)
{
    JukeboxSandbox sandbox;
    {
        // The inner block releases the player object before the server is looked at, so from then
        // on the music keeps it alive and not this client.
        com::ComPtr<IPlayerApp> app;
        ASSERT_EQ(CoCreateInstance(CLSID_PlayerApp, nullptr, CLSCTX_LOCAL_SERVER, IID_IPlayerApp, app.out_void()),
                  S_OK);
        ASSERT_EQ(app->put_SoundVolume(40), S_OK);
        ASSERT_EQ(app->Play(), S_OK);
    }
    const pid_t server = sandbox.Server();
    ASSERT_GT(server, 0);
    CommandResult run = Jukebox("status");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(json::parse(run.out)["state"], "playing") << "playing, it would never leave by itself";

    run = Jukebox("stop");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "stopped jukebox (process " + std::to_string(server) + ")\n");
    // A wait of zero leaves no grace: `stop` itself has to wait until the process is gone.
    EXPECT_TRUE(comtest::WaitForExit(server, std::chrono::milliseconds(0))) << "it has left when stop returns";
    EXPECT_EQ(LinesWith(sandbox.Log(), "stopped by SIGTERM").size(), 1u) << sandbox.Log();
    const json state = json::parse(ReadText(sandbox.Path("state/jukebox/state.json")));
    // The fallback of -1 keeps a state file without a volume from passing for one that holds 40.
    EXPECT_EQ(state.value("volume", -1), 40);

    run = Jukebox("stop");
    EXPECT_EQ(run.status, 0) << "nothing to stop is no failure";
    EXPECT_EQ(run.out, "jukebox is not running\n");
}

TEST(ServerLife, StatusNamesTheBackendAndAChangeTakesEffectAfterStop)
{
    JukeboxSandbox sandbox;
    // With no settings written yet this starts a server on the default backend, and the checks
    // after the settings change rely on that same server still running.
    CommandResult run = Jukebox("status");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(json::parse(run.out)["backend"], "builtin");

    // A running server keeps the backend it started with. Status therefore still answers "builtin"
    // with exit code 0, and the mismatch goes to stderr, where it leaves the JSON whole.
    sandbox.WriteSettings(json{{"backend", "mpd"}, {"mpd", {{"host", sandbox.Path("no-mpd.socket")}}}}.dump());
    run = Jukebox("status");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(json::parse(run.out)["backend"], "builtin");
    EXPECT_NE(run.err.find("the settings name the \"mpd\" backend, but the running server uses \"builtin\"; "
                           "`jukebox stop` ends it"),
              std::string::npos)
        << run.err;

    ASSERT_EQ(Jukebox("stop").status, 0);
    run = Jukebox("status");
    EXPECT_EQ(run.status, 1) << "no MPD there: " << run.err;
    // Even when it fails, status prints its JSON, so the backend that cannot be reached is still
    // named.
    const json status = json::parse(run.out);
    EXPECT_EQ(status["backend"], "mpd");
    EXPECT_EQ(status["mpd"], sandbox.Path("no-mpd.socket"));
}

/** Changes the volume every 50 ms for a second: each change a save the server tries. */
void KeepChangingTheVolume()
{
    // Twenty values, 10 to 29, at 50 ms each make the second. Every value differs from the one
    // before, also when a later call starts again at 10 after 29.
    for (LONG volume = 10; volume < 30; ++volume) {
        ASSERT_TRUE(SetVolume(volume));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

TEST(ServerLife, ALastingFaultIsSaidOnceAgainWhenItChangesAndOnceWhenItClears)
{
    JukeboxSandbox sandbox;
    const std::string stateFile = sandbox.Path("kept/state.json");
    fs::create_directories(sandbox.Path("kept"));
    // Has to be set before Spawn, as the child gets its copy of the environment when it starts.
    ScopedEnv idle("COMRT_IDLE_EXIT_MS", std::string("0"));
    const pid_t server = Spawn({JUKEBOX_PATH, "--embedding", "--state-file", stateFile});
    ASSERT_GT(server, 0);
    // Wait until this server is up before the first COM call; otherwise that call could start
    // another one, without the --state-file argument.
    ASSERT_TRUE(comtest::Eventually([&] { return !LinesWith(sandbox.Log(), "serving the library").empty(); }));

    // The phases build on each other and must run in this order: each starts from the folders the
    // one before has left.
    struct Phase {
        const char* what;
        std::function<void()> arrange;
        std::string said;
    };
    const Phase phases[] = {
        {"the state file's place is taken by a folder", [&] { fs::create_directories(stateFile + "/inside"); },
         stateFile + ": cannot save the state: Is a directory"},
        {"and then its temporary file's",
         [&] {
             // Clearing the first obstacle leaves only the new one. Both give "Is a directory",
             // but for a different path, and that counts as a changed fault which is said anew.
             fs::remove_all(stateFile);
             fs::create_directories(stateFile + ".tmp/inside");
         },
         stateFile + ".tmp: Is a directory"},
        {"the way is clear again", [&] { fs::remove_all(stateFile + ".tmp"); },
         stateFile + ": the state is saved again"},
    };
    // The server's own lines, but for those of the session bus, which it tries
    // to join (and says so) while the phases run.
    const auto ownLines = [](const std::string& log) {
        std::size_t n = 0;
        // The comparison adds 1 for a line that does not mention the session bus and 0 for one
        // that does.
        for (const std::string& line : LinesWith(log, "jukebox["))
            n += line.find("session bus") == std::string::npos;
        return n;
    };
    // Taken after start-up, so those lines are not charged to the first phase. With 1 line here
    // the phases must end at 2, 3 and 4.
    std::size_t before = ownLines(sandbox.Log());
    for (const Phase& phase : phases) {
        SCOPED_TRACE(phase.what);
        phase.arrange();
        KeepChangingTheVolume();
        const std::string log = sandbox.Log();
        // The log still holds the earlier phases, but the three texts differ, so each is found
        // once although about twenty saves ran into it.
        EXPECT_EQ(LinesWith(log, phase.said).size(), 1u) << log;
        EXPECT_EQ(ownLines(log), before + 1) << "one line for the phase: " << log;
        before = ownLines(log);
        const CommandResult status = Jukebox("status");
        // The last phase is the one without a fault. In the others status keeps reporting what the
        // log said only once.
        if (&phase != &phases[2]) {
            EXPECT_EQ(status.status, 1);
            EXPECT_NE(status.err.find("the server reports: " + phase.said), std::string::npos) << status.err;
        } else {
            EXPECT_EQ(status.status, 0) << status.err;
        }
    }
    // 29 is the last value KeepChangingTheVolume sets, so the newest volume and not an older one
    // must reach the file.
    EXPECT_TRUE(comtest::Eventually([&] { return json::parse(ReadText(stateFile), nullptr, false).value("volume", -1) == 29; }))
        << ReadText(stateFile);
}

TEST(ServerLife, AFullDiskIsSaidOnceAndOnceMoreWhenThereIsRoomAgain)
{
    // A small file system of its own, in a mount namespace of the server's alone.
    if (RunCommand("unshare", "-m sh -c " + Quoted("mount -t tmpfs -o size=64k tmpfs /mnt")).status != 0)
        GTEST_SKIP() << "no private mount namespace here (it needs root)";
    JukeboxSandbox sandbox;
    const std::string disk = sandbox.Path("disk");
    fs::create_directories(disk);
    ScopedEnv idle("COMRT_IDLE_EXIT_MS", std::string("0"));
    // `unshare` and the shell's `exec` each replace the running program without a new process, so
    // the pid from Spawn becomes that of jukebox itself. The comparison with the server's pid and
    // the nsenter calls depend on it. The && keeps jukebox from starting on the ordinary disk if
    // the mount fails.
    const pid_t server =
        Spawn({"unshare", "-m", "sh", "-c",
               "mount -t tmpfs -o size=64k tmpfs " + Quoted(disk) + " && exec " + Quoted(JUKEBOX_PATH) +
                   " --embedding --state-file " + Quoted(disk + "/state.json")});
    ASSERT_GT(server, 0);
    ASSERT_TRUE(comtest::Eventually([&] { return sandbox.Server() == server; }));
    // The mount is visible only in the server's namespace; from the test's own the folder looks
    // empty. Commands on the full disk therefore enter that namespace by the server's pid.
    const auto inside = [&](const std::string& command) {
        return RunCommand("nsenter", "-t " + std::to_string(server) + " -m sh -c " + Quoted(command));
    };
    // `cat` ends with an error once the disk is full, so a semicolon and not && leads on to the
    // check; the status is that of grep.
    ASSERT_EQ(inside("cat /dev/zero > " + Quoted(disk + "/filler") + "; df " + Quoted(disk) + " | grep -q 100%").status,
              0);

    // A full disk may stop the save at its temporary file or at a later step, with different
    // words. Either will do, but the two counts must add up to one.
    const std::string full = disk + "/state.json.tmp: No space left on device";
    const std::string fullOnWrite = disk + "/state.json: cannot save the state: No space left on device";
    KeepChangingTheVolume();
    std::string log = sandbox.Log();
    EXPECT_EQ(LinesWith(log, full).size() + LinesWith(log, fullOnWrite).size(), 1u) << log;

    ASSERT_EQ(inside("rm " + Quoted(disk + "/filler")).status, 0);
    KeepChangingTheVolume();
    log = sandbox.Log();
    // The whole log is counted again: the fault must not have been repeated, and its end must be
    // said once.
    EXPECT_EQ(LinesWith(log, "No space left on device").size(), 1u) << log;
    EXPECT_EQ(LinesWith(log, disk + "/state.json: the state is saved again").size(), 1u) << log;
}

} // namespace
