#pragma once
// Real players (mpv with mpv-mpris, VLC, Strawberry) on a session bus of the
// test's own (support/PrivateBus.h), playing silent tagged FLAC files, and
// playerctl to look at what they do. Each is ended at the end of its scope.

#include "support/BackgroundProcess.h"
#include "support/ComSandbox.h"
#include "support/PrivateBus.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace mpristest {

/** `word` as one shell word. */
inline std::string ShellQuote(const std::string& word)
{
    std::string quoted = "'";
    for (const char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

inline std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

/** The full path of `program` on PATH; empty when it is not there. */
inline std::string FindProgram(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::filesystem::path candidate = std::filesystem::path(folder) / program;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
    }
    return {};
}

/** mpv's MPRIS plug-in (Debian's mpv-mpris); empty when it is not installed. */
inline std::string MpvMprisPlugin()
{
    for (const char* path : {"/usr/lib/mpv-mpris/mpris.so", "/etc/mpv/scripts/mpris.so"})
        if (::access(path, R_OK) == 0)
            return path;
    return {};
}

/** playerctl -p PLAYER ARGUMENTS: what it printed, trimmed; its exit status in `status` when asked. */
inline std::string Playerctl(const std::string& player, const std::string& arguments, int* status = nullptr)
{
    const CommandResult run = RunCommand("playerctl", "-p " + ShellQuote(player) + " " + arguments);
    if (status)
        *status = run.status;
    return Trimmed(run.out);
}

/** The players playerctl sees on the bus. */
inline std::vector<std::string> PlayersOnTheBus() { return Lines(RunCommand("playerctl", "-l").out); }

/** What playerctl tells of a player. */
struct Seen {
    std::string status;
    std::string title;
    std::string loop;
    std::string volume; // two decimals
    std::string shuffle;
};

inline Seen Look(const std::string& player)
{
    Seen seen{Playerctl(player, "status"), Playerctl(player, "metadata title"), Playerctl(player, "loop"), "",
              Playerctl(player, "shuffle")};
    char volume[16] = "";
    if (const std::string said = Playerctl(player, "volume"); !said.empty())
        std::snprintf(volume, sizeof volume, "%.2f", std::stod(said));
    seen.volume = volume;
    return seen;
}

/** Silent tagged FLAC files in a folder any user may read, long enough that none ends while a test runs. */
class Music {
public:
    struct Song {
        std::string file;
        std::string title;
        std::string artist;
        std::string album;
    };

    Music()
    {
        ::chmod(dir_.Root().c_str(), 0755);
        constexpr std::size_t kRate = 8000, kSeconds = 300;
        const std::string raw = dir_.Path("silence.raw");
        std::ofstream(raw, std::ios::binary) << std::string(kRate * kSeconds, '\0');
        for (const Song& song : Songs()) {
            const CommandResult encoded = RunCommand(
                "flac", "--silent --force-raw-format --endian=little --sign=signed --channels=1 --bps=8 "
                        "--sample-rate=" + std::to_string(kRate) + " --no-padding -T " +
                            ShellQuote("TITLE=" + song.title) + " -T " + ShellQuote("ARTIST=" + song.artist) +
                            " -T " + ShellQuote("ALBUM=" + song.album) + " -o " + ShellQuote(Path(song)) + " " +
                            ShellQuote(raw));
            if (encoded.status != 0)
                throw std::runtime_error("flac failed for " + song.file + ": " + encoded.err);
            ::chmod(Path(song).c_str(), 0644);
        }
        std::filesystem::remove(raw);
    }

    static const std::vector<Song>& Songs()
    {
        static const std::vector<Song> songs = {
            {"01-tidewater.flac", "Tidewater", "Mara Quint", "Harbour Lights"},
            {"02-lantern-row.flac", "Lantern Row", "Mara Quint", "Harbour Lights"},
            {"03-sondag.flac", "Søndag på kajen", "The Fennel Trio", "Copper Wire"},
        };
        return songs;
    }
    std::string Path(const Song& song) const { return dir_.Path(song.file); }
    std::vector<std::string> Files() const
    {
        std::vector<std::string> files;
        for (const Song& song : Songs())
            files.push_back(Path(song));
        return files;
    }
    std::string Folder() const { return dir_.Root().string(); }

private:
    TempDir dir_;
};

/** A real player on the session bus, known by the name it took there (as playerctl -l lists it). */
class Player {
public:
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;
    ~Player() { Quit(); }

    const std::string& Name() const { return name_; }
    pid_t Pid() const { return process_ ? process_->Pid() : 0; }

    /** Ends it and waits until its name has left the bus. */
    void Quit()
    {
        if (!process_)
            return;
        ::kill(process_->Pid(), SIGTERM);
        if (!process_->Wait(std::chrono::seconds(10)))
            ::kill(process_->Pid(), SIGKILL);
        process_.reset();
        WaitUntil([&] { return !OnTheBus(); });
    }

    /** Starts it again, as before. */
    void Start()
    {
        Quit();
        const std::vector<std::string> before = PlayersOnTheBus();
        process_ = std::make_unique<BackgroundProcess>(program_, arguments_);
        if (!process_->Started())
            throw std::runtime_error("cannot start " + program_);
        // Its name: the one that appeared (a second mpv takes mpv.instancePID).
        const bool appeared = WaitUntil([&] {
            for (const std::string& name : PlayersOnTheBus())
                if (std::find(before.begin(), before.end(), name) == before.end() &&
                    name.rfind(family_, 0) == 0) {
                    name_ = name;
                    return true;
                }
            return false;
        });
        if (!appeared)
            throw std::runtime_error(program_ + " did not come up on the bus:\n" + process_->Errors());
        // Answering with its first track.
        if (startsOnATrack_)
            WaitUntil([&] { return !Playerctl(name_, "metadata title").empty(); });
    }

    bool OnTheBus() const
    {
        const std::vector<std::string> names = PlayersOnTheBus();
        return std::find(names.begin(), names.end(), name_) != names.end();
    }

    /** Stops it (SIGSTOP): it stays on the bus but answers nothing; Resume lets it go on. */
    void Freeze() const { ::kill(Pid(), SIGSTOP); }
    void Resume() const { ::kill(Pid(), SIGCONT); }

    std::string Errors() const { return process_ ? process_->Errors() : std::string(); }

protected:
    /** `startsOnATrack`: it comes up with a current track (not stopped before its first). */
    Player(std::string family, std::string program, std::vector<std::string> arguments, bool startsOnATrack = true)
        : family_(std::move(family)), program_(std::move(program)), arguments_(std::move(arguments)),
          startsOnATrack_(startsOnATrack)
    {
    }

    static bool WaitUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

private:
    std::string family_;
    std::string program_;
    std::vector<std::string> arguments_;
    bool startsOnATrack_;
    std::unique_ptr<BackgroundProcess> process_;
    std::string name_;
};

/** mpv, headless, with mpv-mpris, paused on the first of `files`. */
class Mpv final : public Player {
public:
    explicit Mpv(const std::vector<std::string>& files) : Player("mpv", FindProgram("mpv"), Arguments(files))
    {
        Start();
    }

private:
    static std::vector<std::string> Arguments(const std::vector<std::string>& files)
    {
        std::vector<std::string> arguments = {"--no-config", "--no-video", "--ao=null", "--idle=yes", "--pause",
                                              "--no-terminal", "--script=" + MpvMprisPlugin()};
        arguments.insert(arguments.end(), files.begin(), files.end());
        return arguments;
    }
};

/**
 * VLC without an interface, with its D-Bus control, paused on the first of
 * `files`. VLC refuses to run as root: then it runs as nobody, with a home of
 * its own.
 */
class Vlc final : public Player {
public:
    /** Without files it comes up stopped, with nothing to play. */
    explicit Vlc(const std::vector<std::string>& files)
        : Player("vlc", Program(), Arguments(files, home_), !files.empty())
    {
        Start();
        if (files.empty())
            return;
        // It lists its tracks once it has started the first (--start-paused would pause every track it starts).
        Playerctl(Name(), "pause");
        WaitUntil([&] { return Playerctl(Name(), "status") == "Paused"; });
    }

    /** Whether VLC can run here: installed, and a user to run it as when this is root. */
    static bool Available() { return !FindProgram("vlc").empty() && (::geteuid() != 0 || ::getpwnam("nobody")); }

private:
    static std::string Program() { return ::geteuid() == 0 ? FindProgram("setpriv") : FindProgram("vlc"); }

    static std::vector<std::string> Arguments(const std::vector<std::string>& files, const TempDir& home)
    {
        std::vector<std::string> arguments;
        if (::geteuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            if (nobody)
                ::chown(home.Root().c_str(), nobody->pw_uid, nobody->pw_gid);
            arguments = {"--reuid=nobody", "--regid=nogroup", "--clear-groups", FindProgram("env"),
                         "HOME=" + home.Root().string(), FindProgram("vlc")};
        }
        const std::vector<std::string> vlc = {"--intf", "dummy", "--control", "dbus", "--no-video", "--aout",
                                              "dummy", "--no-random", "--no-loop", "--no-repeat"};
        arguments.insert(arguments.end(), vlc.begin(), vlc.end());
        arguments.insert(arguments.end(), files.begin(), files.end());
        return arguments;
    }

    static inline TempDir home_;
};

/**
 * Strawberry, on Qt's offscreen platform, with a home and runtime folder of
 * its own, stopped, its first playlist holding `files`. It offers the
 * player's own playlists (org.mpris.MediaPlayer2.Playlists).
 */
struct StrawberryHome {
    /** Its own folders, made before it starts, gone after it ended. */
    TempDir home_;
};

class Strawberry final : private StrawberryHome, public Player {
public:
    explicit Strawberry(const std::vector<std::string>& files)
        : Player("strawberry", FindProgram("env"), Arguments(home_, files), false)
    {
        Start();
    }

    /** Adds a playlist `name` of `files`, as `strawberry --create` does (to the running one). */
    void Create(const std::string& name, const std::vector<std::string>& files) const
    {
        std::vector<std::string> words = Arguments(home_, {"--create", name});
        words.insert(words.end(), files.begin(), files.end());
        std::string command;
        for (const std::string& word : words)
            command.append(" ").append(ShellQuote(word));
        const CommandResult run = RunCommand(FindProgram("env"), command);
        if (run.status != 0)
            throw std::runtime_error("strawberry --create failed: " + run.err);
    }

    /** Strawberry's playlists, as its Playlists interface lists them (dbus-send, another client). */
    std::vector<std::string> Playlists() const
    {
        const CommandResult run = RunCommand(
            "dbus-send", "--session --print-reply --dest=org.mpris.MediaPlayer2." + Name() +
                             " /org/mpris/MediaPlayer2 org.mpris.MediaPlayer2.Playlists.GetPlaylists uint32:0 "
                             "uint32:100 string:User boolean:false");
        std::vector<std::string> names;
        bool next = false;
        for (const std::string& line : Lines(run.out)) {
            if (next && line.find("string \"") != std::string::npos) {
                const auto start = line.find('"') + 1;
                names.push_back(line.substr(start, line.rfind('"') - start));
            }
            next = line.find("object path") != std::string::npos;
        }
        return names;
    }

private:
    static std::vector<std::string> Arguments(const TempDir& home, const std::vector<std::string>& rest)
    {
        ::chmod(home.Root().c_str(), 0700);
        std::vector<std::string> arguments = {"HOME=" + home.Root().string(), "XDG_RUNTIME_DIR=" + home.Root().string(),
                                              "XDG_CONFIG_HOME=" + home.Path("config"),
                                              "XDG_DATA_HOME=" + home.Path("data"),
                                              "XDG_CACHE_HOME=" + home.Path("cache"), "QT_QPA_PLATFORM=offscreen",
                                              FindProgram("strawberry"), "--quiet"};
        arguments.insert(arguments.end(), rest.begin(), rest.end());
        return arguments;
    }
};

} // namespace mpristest
