#pragma once
// A real MPD for one test: a generated music folder and stored playlists in a
// temporary folder of its own, served on a Unix socket there (no TCP port), and
// `mpc` to look at what it does.

#include "support/ComSandbox.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace mpdtest {

struct Song {
    std::string file; // relative to the music folder
    std::string title;
    std::string artist;
    std::string album;
};

struct StoredPlaylist {
    std::string name;
    std::vector<std::string> files;
};

/** `word` as one shell word. */
inline std::string ShellQuote(const std::string& word)
{
    std::string quoted = "'";
    for (const char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

/** The lines of `text`, without their line ends. */
inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class MpdServer {
public:
    /** A path in one stored playlist that is not in the music folder. */
    static constexpr const char* kMissingFile = "gone/vanished.flac";

    /** Writes the folders and starts MPD; with a `password`, clients need it for everything. */
    explicit MpdServer(std::string password = {}) : password_(std::move(password)), socket_(dir_.Path("mpd.socket"))
    {
        WriteMusic();
        WritePlaylists();
        WriteConfig();
        Start();
    }
    MpdServer(const MpdServer&) = delete;
    MpdServer& operator=(const MpdServer&) = delete;
    ~MpdServer() { Stop(); }

    const std::string& Socket() const { return socket_; }
    /** MPD's playlist folder, where each stored playlist is NAME.m3u. */
    std::string PlaylistFolder() const { return dir_.Path("playlists"); }
    /** What MPD's clients take as MPD_HOST for this server: the socket, after "PASSWORD@" when there is one. */
    std::string Host() const { return password_.empty() ? socket_ : password_ + "@" + socket_; }
    pid_t Pid() const { return pid_; }

    /** `mpc -h HOST arguments`; `arguments` are shell words. */
    CommandResult Mpc(const std::string& arguments) const
    {
        return RunCommand("mpc", "-h " + ShellQuote(Host()) + " " + arguments);
    }

    /**
     * Adds (or replaces) a stored playlist of `files`: paths in the music
     * folder, or URLs. MPD tells a playlist's changes by its file's time, to
     * the second: `modified` sets that time.
     */
    void WritePlaylist(const StoredPlaylist& playlist,
                       std::optional<std::filesystem::file_time_type> modified = std::nullopt) const
    {
        const std::filesystem::path file = std::filesystem::path(PlaylistFolder()) / (playlist.name + ".m3u");
        {
            std::ofstream out(file, std::ios::trunc);
            for (const std::string& entry : playlist.files)
                out << entry << '\n';
        }
        if (modified)
            std::filesystem::last_write_time(file, *modified);
    }

    /** Starts MPD on the folders, bounded, and has it scan the music; throws when it does not come up. */
    void Start()
    {
        if (pid_ > 0)
            return;
        std::error_code ignored;
        std::filesystem::remove(socket_, ignored);

        posix_spawn_file_actions_t io;
        posix_spawn_file_actions_init(&io);
        posix_spawn_file_actions_addopen(&io, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&io, 1, dir_.Path("mpd.out").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&io, 1, 2);
        std::vector<std::string> words = {"mpd", "--no-daemon", dir_.Path("mpd.conf")};
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        const int spawned = ::posix_spawnp(&pid, "mpd", &io, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&io);
        if (spawned != 0)
            throw std::runtime_error(std::string("cannot start mpd: ") + std::strerror(spawned));
        pid_ = pid;

        if (!AcceptsWithin(std::chrono::seconds(10))) {
            Stop();
            throw std::runtime_error("mpd did not come up on " + socket_ + ":\n" + Output());
        }
        const CommandResult update = Mpc("update --wait");
        if (update.status != 0) {
            Stop();
            throw std::runtime_error("mpc update failed: " + update.err + "\n" + Output());
        }
    }

    /** Stops MPD: SIGTERM, then SIGKILL when it has not ended within a bound. */
    void Stop()
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        if (!comtest::WaitForExit(pid_, std::chrono::seconds(10))) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        pid_ = 0;
    }

    /** Everything MPD wrote: its standard output and error, and its log. */
    std::string Output() const
    {
        std::stringstream text;
        for (const char* name : {"mpd.out", "mpd.log"})
            if (std::ifstream file(dir_.Path(name)); file)
                text << file.rdbuf();
        return text.str();
    }

    /** The songs in the music folder. */
    static const std::vector<Song>& Songs()
    {
        static const std::vector<Song> songs = {
            {"harbour-lights/01-tidewater.flac", "Tidewater", "Mara Quint", "Harbour Lights"},
            {"harbour-lights/02-lantern-row.flac", "Lantern Row", "Mara Quint", "Harbour Lights"},
            {"harbour-lights/03-sondag.flac", "Søndag på kajen", "Mara Quint", "Harbour Lights"},
            {"copper-wire/01-static-bloom.flac", "Static Bloom", "The Fennel Trio", "Copper Wire"},
            {"copper-wire/02-night-ferry.flac", "Night Ferry", "The Fennel Trio", "Copper Wire"},
            {"copper-wire/03-ember-line.flac", "Ember Line", "The Fennel Trio", "Copper Wire"},
        };
        return songs;
    }

    /** The stored playlists; "Ferry Ride" holds kMissingFile. */
    static const std::vector<StoredPlaylist>& Playlists()
    {
        static const std::vector<StoredPlaylist> playlists = {
            {"Ferry Ride",
             {"copper-wire/02-night-ferry.flac", "harbour-lights/03-sondag.flac", kMissingFile,
              "harbour-lights/01-tidewater.flac", "copper-wire/01-static-bloom.flac"}},
            {"Quiet Hours",
             {"harbour-lights/02-lantern-row.flac", "copper-wire/03-ember-line.flac",
              "harbour-lights/01-tidewater.flac"}},
            {"Søndagsro", {"harbour-lights/03-sondag.flac", "copper-wire/03-ember-line.flac"}},
        };
        return playlists;
    }

    /** The titles of those of `files` that are in the music folder, in their order. */
    static std::vector<std::string> TitlesOf(const std::vector<std::string>& files)
    {
        std::vector<std::string> titles;
        for (const std::string& file : files)
            for (const Song& song : Songs())
                if (song.file == file)
                    titles.push_back(song.title);
        return titles;
    }

    /** The titles of stored playlist `name`'s songs that are in the music folder, in its order. */
    static std::vector<std::string> Titles(const std::string& name)
    {
        for (const StoredPlaylist& playlist : Playlists())
            if (playlist.name == name)
                return TitlesOf(playlist.files);
        return {};
    }

private:
    /** Silent mono FLAC files, long enough that none ends while a test runs (MPD plays in real time). */
    void WriteMusic() const
    {
        constexpr std::size_t kRate = 8000, kSeconds = 300;
        const std::string raw = dir_.Path("silence.raw");
        std::ofstream(raw, std::ios::binary) << std::string(kRate * kSeconds, '\0');
        for (const Song& song : Songs()) {
            const std::filesystem::path file = std::filesystem::path(dir_.Path("music")) / song.file;
            std::filesystem::create_directories(file.parent_path());
            const CommandResult encoded = RunCommand(
                "flac", "--silent --force-raw-format --endian=little --sign=signed --channels=1 --bps=8 "
                        "--sample-rate=" + std::to_string(kRate) + " --no-padding -T " +
                            ShellQuote("TITLE=" + song.title) + " -T " + ShellQuote("ARTIST=" + song.artist) +
                            " -T " + ShellQuote("ALBUM=" + song.album) + " -o " + ShellQuote(file.string()) + " " +
                            ShellQuote(raw));
            if (encoded.status != 0)
                throw std::runtime_error("flac failed for " + song.file + ": " + encoded.err);
        }
        std::filesystem::remove(raw);
    }

    void WritePlaylists() const
    {
        const std::filesystem::path folder = PlaylistFolder();
        std::filesystem::create_directories(folder);
        for (const StoredPlaylist& playlist : Playlists())
            WritePlaylist(playlist);
    }

    void WriteConfig() const
    {
        std::ofstream conf(dir_.Path("mpd.conf"));
        auto quoted = [](const std::string& value) { return "\"" + value + "\""; };
        conf << "music_directory " << quoted(dir_.Path("music")) << '\n'
             << "playlist_directory " << quoted(dir_.Path("playlists")) << '\n'
             << "db_file " << quoted(dir_.Path("mpd.db")) << '\n'
             << "state_file " << quoted(dir_.Path("mpd.state")) << '\n'
             << "log_file " << quoted(dir_.Path("mpd.log")) << '\n'
             << "bind_to_address " << quoted(socket_) << '\n'
             << "filesystem_charset \"UTF-8\"\n"
             << "auto_update \"no\"\n"
             << "zeroconf_enabled \"no\"\n"
             << "audio_output {\n  type \"null\"\n  name \"null\"\n  mixer_type \"software\"\n}\n";
        if (!password_.empty())
            conf << "password " << quoted(password_ + "@read,add,control,admin") << '\n'
                 << "default_permissions \"\"\n";
    }

    /** Waits up to `bound` for the socket to take a connection; false when MPD ended or the bound passed. */
    bool AcceptsWithin(std::chrono::milliseconds bound)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (socket_.size() >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, socket_.c_str(), socket_.size() + 1);
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                return false;
            }
            const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const bool accepted =
                probe >= 0 && ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
            if (probe >= 0)
                ::close(probe);
            if (accepted)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    TempDir dir_;
    std::string password_;
    std::string socket_;
    pid_t pid_ = 0;
};

} // namespace mpdtest
