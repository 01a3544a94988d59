/*
 * Generates music libraries as JSON text, writes them to files in a temporary folder and runs a
 * jukebox process on one of them at a time. The sandbox writes the files and starts the alert host
 * when it is built; a later Serve swaps the jukebox when another library is asked for. Child
 * processes are forked, tied to the parent's life, and ended through one helper that reaps them. A
 * jukebox counts as started only when its lock file names it and its socket accepts a connection,
 * so callers can connect at once.
 */
#include "LinkSandbox.h"

#include "utils/VMXUtils.h"

#include <com/PlayerAutomation.h>
#include <com/Remote.h>
#include <player/LibraryFile.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace linkbench {

namespace {

using namespace std::chrono_literals;

// Must not be less than the longest entry of kPlaylistLengths: those playlists count up from track
// 1 and would otherwise name tracks that do not exist.
constexpr long kLongLibraryTracks = 100'000;
constexpr long kPlaylistsLibraryTracks = 1'000;
constexpr long kTracksPerMix = 20;

/**
 * Appends `n` tracks "t1".."tN", named "Track 1".."Track N", every one with a
 * file; `tagged`, with an album and an artist for each hundred tracks.
 */
void AppendTracks(std::string& json, long n, bool tagged = false)
{
    // The text is left open inside the "playlists" array: the caller appends the playlists and
    // then the closing "]}".
    json += "{\"tracks\":[\n";
    for (long i = 1; i <= n; ++i) {
        const std::string number = std::to_string(i);
        // Integer division groups by hundreds: tracks 1 to 100 get "0", track 101 gets "1", track
        // 100,000 gets "999".
        const std::string hundred = std::to_string((i - 1) / 100);
        json += "{\"id\":\"t" + number + "\",\"name\":\"Track " + number + "\",";
        if (tagged)
            json += "\"album\":\"Album " + hundred + "\",\"artist\":\"Artist " + hundred + "\",";
        json += "\"size\":4000000,\"duration\":200000}";
        json += i < n ? ",\n" : "\n";
    }
    json += "],\n\"playlists\":[\n";
}

/** Appends a playlist of the tracks first..first+count-1 (library positions, from 1). */
void AppendPlaylist(std::string& json, const std::string& name, long first, long count, bool last, int repeat)
{
    json += "{\"name\":\"" + name + "\",\"repeat\":" + std::to_string(repeat) + ",\"tracks\":[";
    for (long i = first; i < first + count; ++i) {
        json += "\"t" + std::to_string(i) + "\"";
        if (i + 1 < first + count)
            json += ',';
    }
    // Closes this playlist alone. JSON allows no comma after the last element, so exactly the
    // final playlist must be passed as `last`.
    json += last ? "]}\n" : "]},\n";
}

void WriteLibrary(const std::string& path, const std::string& json)
{
    // Checked before the file is opened, so that text over the limit leaves an existing file
    // untouched.
    if (json.size() > player::kMaxLibraryBytes)
        throw std::runtime_error(path + ": " + std::to_string(json.size()) + " bytes, over the library file limit");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << json;
    // Flushing brings buffered write errors to light here; a failed open also ends in this throw,
    // as the stream is then already in a failed state.
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

bool ReapWithin(pid_t pid, std::chrono::milliseconds bound) { return comtest::WaitForExit(pid, bound); }

/** Kills `pid` with `signal` and reaps it, escalating to SIGKILL after 5 s. */
void EndChild(pid_t pid, int signal)
{
    // No child, or one already reaped. The check also matters for kill, where 0 means the whole
    // process group and -1 every process that may be signalled.
    if (pid <= 0)
        return;
    // Signal 0 means that the child has been told to leave in another way, as EchoProcess does by
    // closing its socket.
    if (signal != 0)
        ::kill(pid, signal);
    if (!ReapWithin(pid, 5s)) {
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
}

/** In a child just forked: dies with its parent, even when the parent is killed. */
void DieWithParent(pid_t parent)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died between fork and prctl; the death signal would then never come, but
    // the parent ID has changed.
    if (::getppid() != parent)
        ::_exit(1);
}

} // namespace

std::string LongPlaylistName(long tracks) { return "Tracks " + std::to_string(tracks); }

namespace {

/** 1,000 tracks and `listed` - 1 declared playlists of 20 tracks, "Mix 01" first. */
std::string MixesLibraryJson(std::size_t listed)
{
    std::string json;
    AppendTracks(json, kPlaylistsLibraryTracks);
    const long declared = long(listed) - 1; // the player lists Library first
    for (long p = 1; p <= declared; ++p) {
        char name[32];
        std::snprintf(name, sizeof name, "Mix %02ld", p);
        // Wraps round at the end of the library: playlist 1 starts at track 1, playlist 50 at (49
        // * 20) % 1000 + 1 = 981, playlist 51 at 1 again. As 20 divides 1,000, no playlist runs
        // past the last track.
        const long first = ((p - 1) * kTracksPerMix) % kPlaylistsLibraryTracks + 1;
        AppendPlaylist(json, name, first, kTracksPerMix, p == declared, 2);
    }
    json += "]}\n";
    return json;
}

} // namespace

std::string PlaylistsLibraryJson() { return MixesLibraryJson(kListedPlaylists); }

std::string ManyPlaylistsLibraryJson() { return MixesLibraryJson(kManyPlaylists); }

std::string LongLibraryJson(bool tagged)
{
    std::string json;
    json.reserve(12u << 20);
    AppendTracks(json, kLongLibraryTracks, tagged);
    // Each playlist starts at track 1, so a shorter one is the beginning of the longer ones.
    for (std::size_t i = 0; i < kPlaylistLengths.size(); ++i)
        AppendPlaylist(json, LongPlaylistName(kPlaylistLengths[i]), 1, kPlaylistLengths[i],
                       i + 1 == kPlaylistLengths.size(), 0);
    json += "]}\n";
    return json;
}

EchoProcess::EchoProcess()
{
    int ends[2];
    // Close-on-exec keeps both ends out of programs started later; a stray copy of the parent's
    // end would keep the echo child from seeing it close.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        throw std::runtime_error(std::string("socketpair: ") + std::strerror(errno));
    com::Fd mine(ends[0]);
    com::Fd theirs(ends[1]);
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ < 0)
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid_ == 0) {
        // The child: only system calls from here on.
        DieWithParent(parent);
        // No other descriptor of the parent's: a connection it closes must end.
        const int kept = theirs.get();
        // With `kept` at 7, this closes 3 to 6 and the next call 8 and up. At 3 there is nothing
        // below to close, and the range would be reversed.
        if (kept > 3)
            ::close_range(3, unsigned(kept - 1), 0);
        ::close_range(unsigned(kept + 1), ~0u, 0);
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::recv(theirs.get(), buffer, sizeof buffer, 0);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                ::_exit(0);
            // A stream socket may take fewer bytes than offered, so the rest is sent in further
            // turns.
            for (ssize_t put = 0; put < got;) {
                const ssize_t sent = ::send(theirs.get(), buffer + put, std::size_t(got - put), MSG_NOSIGNAL);
                if (sent < 0 && errno == EINTR)
                    continue;
                if (sent < 0)
                    ::_exit(1);
                put += sent;
            }
        }
    }
    // The parent's copy of the child's end closes with `theirs` on return, so that a dead child
    // shows up as an error or end of stream.
    socket_ = std::move(mine);
}

EchoProcess::~EchoProcess()
{
    // Must come before the wait: the child sits in recv until this end closes, and no signal is
    // sent to it.
    socket_.reset();
    EndChild(pid_, 0);
}

JukeboxProcess::JukeboxProcess(const std::string& library, const std::string& stateFile,
                               const std::string& settingsFile, rlim_t files, const std::vector<std::string>& more)
{
    // Everything the child needs is ready before the fork.
    std::vector<std::string> words{JUKEBOX_PATH, "--library", library, "--state-file", stateFile,
                                   "--settings", settingsFile};
    words.insert(words.end(), more.begin(), more.end());
    std::vector<char*> argv;
    // The pointers refer into `words`, which must not change from here until the exec.
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ < 0)
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid_ == 0) {
        DieWithParent(parent);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
        }
        // A failure here exits with 126 and a failed exec with 127. WaitUntilServing reports the
        // raw wait status, so 127 appears as 127 * 256 = 32512.
        if (files != 0) {
            const rlimit limit{files, files};
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
                ::_exit(126);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    try {
        WaitUntilServing();
    } catch (...) {
        // The destructor does not run when a constructor throws, so the child must be ended here.
        // If it was already reaped, pid_ is -1 and this does nothing.
        EndChild(pid_, SIGKILL);
        throw;
    }
}

JukeboxProcess::~JukeboxProcess() { EndChild(pid_, SIGTERM); }

void JukeboxProcess::WaitUntilServing()
{
    const std::string folder = com::RuntimeFolderPath();
    const std::string socketPath = com::ServerSocketPath(folder, CLSID_PlayerApp);
    const std::string lockPath = com::ServerLockPath(folder, CLSID_PlayerApp);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // One byte must remain for the terminating null, which the zeroed address provides.
    if (socketPath.size() >= sizeof address.sun_path)
        throw std::runtime_error(socketPath + ": too long for a socket address");
    std::memcpy(address.sun_path, socketPath.data(), socketPath.size());

    const auto deadline = std::chrono::steady_clock::now() + 60s;
    for (;;) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            // waitpid has reaped the child and its ID may be reused, so it must not be signalled
            // again.
            pid_ = -1;
            throw std::runtime_error("jukebox left before serving (status " + std::to_string(status) + ")");
        }
        // Ours serves once the lock names it and the socket takes a connection.
        long locked = 0;
        // A missing or unreadable lock file leaves 0, which never equals the child's ID.
        std::ifstream(lockPath) >> locked;
        if (locked == pid_) {
            com::Fd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
            if (probe && ::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
                return;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            throw std::runtime_error("jukebox did not serve within 60 s");
        std::this_thread::sleep_for(1ms);
    }
}

LinkSandbox::LinkSandbox()
    : playlistsLibrary_(sandbox_.Path("playlists-library.json")),
      manyPlaylistsLibrary_(sandbox_.Path("many-playlists-library.json")),
      longLibrary_(sandbox_.Path("long-library.json")), taggedLibrary_(sandbox_.Path("tagged-library.json"))
{
    WriteLibrary(playlistsLibrary_, PlaylistsLibraryJson());
    WriteLibrary(manyPlaylistsLibrary_, ManyPlaylistsLibraryJson());
    WriteLibrary(longLibrary_, LongLibraryJson(false));
    WriteLibrary(taggedLibrary_, LongLibraryJson(true));
    Host();
}

LinkSandbox::~LinkSandbox()
{
    // Comes while the jukebox and the host still exist; the temporary folder goes last, with the
    // members.
    VMXUtils::DiscardPlayerState();
    jukebox_.reset();
    StopHost();
}

TestHost& LinkSandbox::Host()
{
    if (!host_) {
        auto host = std::make_unique<TestHost>(TestHostOptions::WithoutSibling());
        if (!host->Start())
            throw std::runtime_error("the host did not start: " + host->diagnostics.str());
        host->host->Headless().ClearAlerts();
        // Stored only after a successful start, so a failed one leaves no host and the next call
        // tries again.
        host_ = std::move(host);
    }
    return *host_;
}

void LinkSandbox::StopHost()
{
    if (!host_)
        return;
    host_->Shutdown();
    host_.reset();
}

pid_t LinkSandbox::JukeboxPid() const { return jukebox_ ? jukebox_->Pid() : -1; }

void LinkSandbox::StopJukebox()
{
    jukebox_.reset();
    serving_.reset();
}

void LinkSandbox::Serve(Library library, bool fresh)
{
    if (serving_ == library && jukebox_ && !fresh)
        return;
    // The old process is gone before the new one starts, as both would use the same socket and
    // lock paths. With `serving_` cleared too, a failed start is not taken for a serving jukebox.
    jukebox_.reset();
    serving_.reset();
    std::filesystem::create_directories(sandbox_.Path("state"));
    // A state file for each library, so that what one jukebox saves is not loaded with another
    // library's tracks.
    const char* state = library == Library::Playlists       ? "state/playlists.json"
                        : library == Library::ManyPlaylists ? "state/many-playlists.json"
                        : library == Library::Tagged        ? "state/tagged.json"
                                                            : "state/long.json";
    jukebox_ = std::make_unique<JukeboxProcess>(LibraryFile(library), sandbox_.Path(state),
                                                sandbox_.Path("config/settings.json"));
    serving_ = library;
}

std::string LinkSandbox::LibraryFile(Library library) const
{
    switch (library) {
    case Library::Playlists:
        return playlistsLibrary_;
    case Library::ManyPlaylists:
        return manyPlaylistsLibrary_;
    case Library::Tagged:
        return taggedLibrary_;
    case Library::Long:
        break;
    }
    // Library::Long leaves the switch to end here, which also gives the function a result on every
    // path.
    return longLibrary_;
}

std::vector<std::string> LinkSandbox::TakeAlerts()
{
    pagehost::HeadlessFrontEnd& front = Host().host->Headless();
    // Copied before the clear, so that each alert is handed out once. If the host was stopped,
    // Host() has just started a new one with its alerts cleared.
    std::vector<std::string> alerts = front.AlertTexts();
    front.ClearAlerts();
    return alerts;
}

} // namespace linkbench
