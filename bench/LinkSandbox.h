#pragma once
// What the benchmarks run against: temporary runtime, registry, state and
// configuration folders (never the user's own), the generated library files,
// a host for the bridge's alerts, a forked echo process for the floor, and the
// jukebox processes, each killed and reaped when it is no longer needed.

#include "support/ComSandbox.h"
#include "support/TestHost.h"

#include <com/Fd.h>

#include <sys/resource.h>
#include <sys/types.h>

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace linkbench {

/** The playlists the player lists with the playlists library: Library and the declared ones. */
inline constexpr std::size_t kListedPlaylists = 50;
/** The lengths of the playlists of the long library. */
inline constexpr std::array<long, 3> kPlaylistLengths{1'000, 10'000, 100'000};
/** The playlists the player lists with the many-playlists library. */
inline constexpr std::size_t kManyPlaylists = 1'000;
/** The first playlist of the playlists library, which repeats all. */
inline constexpr const char* kFirstMix = "Mix 01";

/** The name of the long library's playlist of `tracks` tracks. */
std::string LongPlaylistName(long tracks);

/** The playlists library: kListedPlaylists - 1 declared playlists of 20 tracks over 1,000. */
std::string PlaylistsLibraryJson();
/** The many-playlists library: as the playlists library, with kManyPlaylists - 1 declared playlists. */
std::string ManyPlaylistsLibraryJson();
/**
 * The long library: 100,000 tracks, with a playlist of each of
 * kPlaylistLengths; `tagged`, each track with an album and an artist too, as
 * real libraries have them.
 */
std::string LongLibraryJson(bool tagged);

/** A forked child that sends back whatever arrives on its end of a socket pair. */
class EchoProcess {
public:
    /** Throws std::runtime_error when the child cannot be started. */
    EchoProcess();
    EchoProcess(const EchoProcess&) = delete;
    EchoProcess& operator=(const EchoProcess&) = delete;
    /** Closes this end, so that the child leaves; reaps it. */
    ~EchoProcess();

    int Socket() const { return socket_.get(); }

private:
    com::Fd socket_;
    pid_t pid_ = -1;
};

/** One jukebox process on a library file of its own, started without --embedding (no idle exit). */
class JukeboxProcess {
public:
    /**
     * Starts it, with at most `files` descriptors when that is not 0 and the
     * arguments `more` after the others, and waits until it serves; throws
     * std::runtime_error when it does not.
     */
    JukeboxProcess(const std::string& library, const std::string& stateFile, const std::string& settingsFile,
                   rlim_t files = 0, const std::vector<std::string>& more = {});
    JukeboxProcess(const JukeboxProcess&) = delete;
    JukeboxProcess& operator=(const JukeboxProcess&) = delete;
    /** SIGTERM (it saves and leaves), SIGKILL when it has not left within 5 s; reaped either way. */
    ~JukeboxProcess();

    pid_t Pid() const { return pid_; }

private:
    void WaitUntilServing();

    pid_t pid_ = -1;
};

/** The generated libraries; Tagged is the long one with albums and artists. */
enum class Library { Playlists, ManyPlaylists, Long, Tagged };

class LinkSandbox {
public:
    /** Sets up the folders, writes the library files and starts the host; throws std::runtime_error. */
    LinkSandbox();
    LinkSandbox(const LinkSandbox&) = delete;
    LinkSandbox& operator=(const LinkSandbox&) = delete;
    ~LinkSandbox();

    /**
     * Makes sure a jukebox serves `library`, stopping one that serves the
     * other first; with `fresh`, a new process even when one serves it.
     */
    void Serve(Library library, bool fresh = false);
    /** The serving jukebox's process ID; -1 when none serves. */
    pid_t JukeboxPid() const;
    /** Stops the jukebox that serves, if one does: for a benchmark that starts its own. */
    void StopJukebox();

    /**
     * The host the bridge alerts through (the plug-in linked in), started
     * again when it was stopped; throws std::runtime_error when it does not start.
     */
    TestHost& Host();
    /** Shuts the host down and lets it go: one host runs at a time in a process. */
    void StopHost();

    /** The alerts the bridge showed since the last call. */
    std::vector<std::string> TakeAlerts();

    /** The file of `library`. */
    std::string LibraryFile(Library library) const;

    /** A path in the sandbox's folder. */
    std::string Path(const std::string& name) const { return sandbox_.Path(name); }

private:
    comtest::ComSandbox sandbox_;
    comtest::ScopedEnv stateHome_{"XDG_STATE_HOME", sandbox_.Path("state")};
    comtest::ScopedEnv configHome_{"XDG_CONFIG_HOME", sandbox_.Path("config")};
    std::string playlistsLibrary_;
    std::string manyPlaylistsLibrary_;
    std::string longLibrary_;
    std::string taggedLibrary_;
    std::unique_ptr<TestHost> host_;
    std::optional<Library> serving_;
    std::unique_ptr<JukeboxProcess> jukebox_;
};

} // namespace linkbench
