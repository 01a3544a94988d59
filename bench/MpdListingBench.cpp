// The MPD backend against MPD's own client: a real mpd of the benchmark's own
// (a Unix socket in a temporary folder) with a database of 100,000 songs in
// its queue; `mpc playlist` lists them, and so does a whole `pagehost
// --headless` process through a jukebox serving that MPD. The database is
// MPD's own text format, written directly: the songs' files are not there,
// which listing never looks at, and writing 100,000 audio files for MPD to
// scan would take minutes.

#include "BenchContext.h"
#include "PipedRun.h"

#include "support/ComSandbox.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace linkbench {

namespace {

using namespace std::chrono_literals;

constexpr long kSongs = 100'000;
constexpr long kSongsPerAlbum = 100;

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

/** An mpd process on a generated database of kSongs songs, all of them in its queue. */
class MpdServer {
public:
    MpdServer() : socket_(dir_.Path("socket"))
    {
        WriteDatabase();
        WriteConfig();
        Start();
        const PipedRun added = Mpc({"-q", "add", "/"});
        if (!WIFEXITED(added.status) || WEXITSTATUS(added.status) != 0)
            throw std::runtime_error("mpc add / failed: " + Read(dir_.Path("mpc.err")));
    }
    MpdServer(const MpdServer&) = delete;
    MpdServer& operator=(const MpdServer&) = delete;
    ~MpdServer()
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        if (!comtest::WaitForExit(pid_, 5s)) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }

    const std::string& Socket() const { return socket_; }
    /** What the last mpc said on standard error. */
    std::string Errors() const { return Read(dir_.Path("mpc.err")); }
    std::string Path(const std::string& name) const { return dir_.Path(name); }

    /** `mpc WORDS` on this server, whole, its output read from a pipe. */
    PipedRun Mpc(const std::vector<std::string>& words) const
    {
        std::vector<std::string> command{"mpc"};
        command.insert(command.end(), words.begin(), words.end());
        return RunPiped(command, {"MPD_HOST=" + socket_}, dir_.Path("mpc.err"), 60s);
    }

private:
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path);
        std::ostringstream read;
        read << in.rdbuf();
        return std::move(read).str();
    }

    /** MPD's database file, as MPD writes it for the tags configured below. */
    void WriteDatabase() const
    {
        std::ofstream db(dir_.Path("mpd.db"), std::ios::binary | std::ios::trunc);
        db << "info_begin\nformat: 2\nmpd_version: 0.23.12\nfs_charset: UTF-8\n"
           << "tag: Artist\ntag: Album\ntag: Title\ninfo_end\n";
        for (long album = 0; album < kSongs / kSongsPerAlbum; ++album) {
            const std::string folder = "album" + std::to_string(album);
            db << "directory: " << folder << "\nmtime: 1798000000\nbegin: " << folder << '\n';
            for (long song = 0; song < kSongsPerAlbum; ++song) {
                const long number = album * kSongsPerAlbum + song + 1;
                db << "song_begin: " << song << ".flac\nTime: 200.000000\nTitle: Track " << number
                   << "\nArtist: Artist " << album << "\nAlbum: Album " << album
                   << "\nmtime: 1798000000\nsong_end\n";
            }
            db << "end: " << folder << '\n';
        }
        if (!db.flush())
            throw std::runtime_error("cannot write MPD's database");
        std::filesystem::create_directories(dir_.Path("music"));
        std::filesystem::create_directories(dir_.Path("playlists"));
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
             << "metadata_to_use \"artist,album,title\"\n"
             // A queue this long, and its listing of some 12 MB in one answer, are over MPD's defaults.
             << "max_playlist_length \"" << kSongs << "\"\n"
             << "max_output_buffer_size \"65536\"\n"
             << "filesystem_charset \"UTF-8\"\n"
             << "auto_update \"no\"\n"
             << "zeroconf_enabled \"no\"\n"
             << "audio_output {\n  type \"null\"\n  name \"null\"\n}\n";
    }

    void Start()
    {
        std::string program = "mpd";
        std::string noDaemon = "--no-daemon";
        std::string conf = dir_.Path("mpd.conf");
        char* argv[] = {program.data(), noDaemon.data(), conf.data(), nullptr};
        const std::string errors = dir_.Path("mpd.err");
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ < 0)
            throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(126);
            const int out = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out >= 0) {
                ::dup2(out, STDOUT_FILENO);
                ::dup2(out, STDERR_FILENO);
            }
            ::execvp(argv[0], argv);
            ::_exit(127);
        }
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (socket_.size() >= sizeof address.sun_path)
            throw std::runtime_error(socket_ + ": too long for a socket address");
        std::memcpy(address.sun_path, socket_.c_str(), socket_.size() + 1);
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                throw std::runtime_error("mpd left at start: " + Read(errors) + Read(dir_.Path("mpd.log")));
            }
            const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const bool accepted =
                probe >= 0 && ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
            if (probe >= 0)
                ::close(probe);
            if (accepted)
                return;
            std::this_thread::sleep_for(5ms);
        }
        throw std::runtime_error("mpd did not take connections within 30 s");
    }

    TempDir dir_;
    std::string socket_;
    pid_t pid_ = 0;
};

/** The run's MPD, made by the first MPD benchmark; and the jukebox serving it, made anew when asked. */
struct MpdRig {
    MpdServer mpd;
    std::unique_ptr<JukeboxProcess> jukebox;

    void ServeFresh()
    {
        jukebox.reset();
        Sandbox().StopJukebox();
        const comtest::ScopedEnv host("MPD_HOST", mpd.Socket());
        jukebox = std::make_unique<JukeboxProcess>(Sandbox().LibraryFile(Library::Playlists), mpd.Path("jukebox-state.json"),
                                                   Sandbox().Path("config/settings.json"), 0,
                                                   std::vector<std::string>{"--backend", "mpd"});
    }
};

std::unique_ptr<MpdRig> gRig;

MpdRig& Rig()
{
    if (!gRig)
        gRig = std::make_unique<MpdRig>();
    return *gRig;
}

void MpcPlaylist(benchmark::State& state)
{
    try {
        MpdRig& rig = Rig();
        for (auto _ : state) {
            const PipedRun run = rig.mpd.Mpc({"playlist"});
            if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0 || run.lines != std::size_t(kSongs))
                return state.SkipWithError(("mpc playlist: status " + std::to_string(run.status) + ", " +
                                            std::to_string(run.lines) + " lines; " + rig.mpd.Errors())
                                               .c_str());
            state.SetIterationTime(Seconds(run.wallTime));
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

/** The queue's tracks listed by a whole `pagehost --headless`; with `fresh`, through a jukebox just started. */
void PagehostListing(benchmark::State& state, bool fresh)
{
    try {
        MpdRig& rig = Rig();
        if (fresh || !rig.jukebox)
            rig.ServeFresh();
        const PluginFolder plugins;
        const TempDir data;
        const std::string script = Sandbox().Path("mpd-listing.js");
        std::ofstream(script, std::ios::binary | std::ios::trunc)
            << "$.writeln(\"listed \" + app.velmarMelodexTracks(\"MPD queue\").length);\n";
        const std::string expected = "listed " + std::to_string(kSongs) + "\n";
        for (auto _ : state) {
            const PipedRun run =
                RunPiped({PAGEHOST_PATH, "--headless", "--plugins", plugins.Path(), "--data-dir", data.Root().string(),
                          "--script", script},
                         {}, Sandbox().Path("mpd-listing.err"), 300s);
            if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0 || run.head != expected)
                return state.SkipWithError(
                    ("pagehost: status " + std::to_string(run.status) + ", output '" + run.head + "'").c_str());
            state.SetIterationTime(Seconds(run.wallTime));
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

} // namespace

void RegisterMpdListingBenchmarks()
{
    const std::string songs = "/songs:" + std::to_string(kSongs);
    benchmark::RegisterBenchmark(("mpd/mpc_playlist" + songs).c_str(), MpcPlaylist)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    // The first listing reads MPD's queue; the ones after find it unchanged.
    benchmark::RegisterBenchmark(("mpd/pagehost_listing" + songs + "/first").c_str(), [](benchmark::State& state) {
        PagehostListing(state, true);
    })->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RegisterBenchmark(("mpd/pagehost_listing" + songs + "/again").c_str(), [](benchmark::State& state) {
        PagehostListing(state, false);
        // The last MPD benchmark: the built-in libraries' jukeboxes come back on demand.
        gRig.reset();
    })->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
}

} // namespace linkbench
