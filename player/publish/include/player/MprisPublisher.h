#pragma once
// jukebox on the session bus: its backend published as an MPRIS media player
// (org.mpris.MediaPlayer2.jukebox at /org/mpris/MediaPlayer2, with the root,
// Player, Playlists and TrackList interfaces), so that playerctl, media keys
// and the desktop's widgets drive it.
//
// Threads: one, the one that owns the backend. The publisher does nothing by
// itself; the serving loop polls what Watch() names and calls Watched() after
// every wait, and every bus call runs on the backend there.
//
// Changes are signalled (PropertiesChanged, TrackListReplaced) whoever made
// them: bus callers at once, the backend's other clients once Nudge() says
// they may have, and the player itself (MPD changed by another client, the
// built-in clock) within a second, by reading the backend again (every ten
// seconds while the player does not answer).
//
// Only callers of the publisher's own user are served; others get AccessDenied.

#include <player/Backend.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace player {

/** What the serving loop waits on for the publisher. */
struct BusWatch {
    /** Negative: none (no bus connection now). */
    int fd = -1;
    short events = 0;
    std::chrono::steady_clock::time_point wakeAt = std::chrono::steady_clock::time_point::max();
};

class MprisPublisher {
public:
    using Say = std::function<void(const std::string&)>;

    /**
     * Publishes `backend` (shared with the automation objects). `quit` is
     * what the bus's Quit does (the server's own orderly leave); `say` takes
     * one line for jukebox's log.
     */
    MprisPublisher(std::shared_ptr<Backend> backend, std::function<void()> quit, Say say);
    MprisPublisher(const MprisPublisher&) = delete;
    MprisPublisher& operator=(const MprisPublisher&) = delete;
    /** Leaves the bus, which gives the name up. */
    ~MprisPublisher();

    /**
     * Connects to the session bus ($DBUS_SESSION_BUS_ADDRESS, else
     * $XDG_RUNTIME_DIR/bus) and takes the name; when another process holds
     * it, org.mpris.MediaPlayer2.jukebox.instancePID. No bus is one line
     * said, and the publisher tries again every few seconds from Watched().
     */
    void Start();
    /** What to wait on before the next Watched(). */
    BusWatch Watch() const;
    /** Serves what the bus brought and signals what changed; `revents` is what the poll saw. */
    void Watched(short revents);
    /** The backend's other clients ran calls: look for changes soon (at most a few times a second). */
    void Nudge();

    /** The bus name held; empty while not published. */
    std::string BusName() const;
    /** Whether a caller called jukebox's object over the bus less than `span` ago (so it is in use). */
    bool CalledWithin(std::chrono::milliseconds span) const;

    struct State;

private:
    void Serve();

    std::unique_ptr<State> state_;
};

} // namespace player
