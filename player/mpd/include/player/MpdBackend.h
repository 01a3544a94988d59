#pragma once
// The MPD backend: the player as an MPD server holds it, through
// libmpdclient, as a Backend. One connection, made on first use and again
// after it broke, so that an MPD that went away and came back is reached on
// the next call. A call fails (Failure::Refused, with MPD's own words) when MPD
// cannot be reached, refuses the password or refuses the command. Main
// thread only.
//
// Playlists: "Library" (MPD's whole database), MPD's queue (kMpdQueueName),
// then MPD's stored playlists in MPD's order, each known by its name. MPD's
// random, repeat and single modes are the player's: every playlist shows and
// sets the same. The current track sits in MPD's queue.
//
// The current playlist is the stored playlist (or "Library") that jukebox
// loaded into the queue while the queue still holds exactly what that load
// put there; otherwise it is the queue, whoever built it. Before a playlist
// replaces a queue that is not such a load, the queue is saved as the stored
// playlist kMpdKeptQueueName (the latest one only), so that it can be
// chosen again.
//
// What jukebox keeps of its own (CaptureState, in its state file): the
// playlist it last loaded into MPD's queue and the volume a mute put aside.

#include <player/Backend.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct mpd_connection;

namespace player {

/** Where the MPD server is; empty host and port 0 leave them to MPD_HOST and MPD_PORT. */
struct MpdAddress {
    std::string host;
    unsigned port = 0;
    /**
     * The deadline of one MPD call; 0: MPD_TIMEOUT (seconds) when it is set,
     * else kDefaultMpdTimeoutMs, below the COM call deadline, so that a hung
     * MPD gives a failure of its own.
     */
    unsigned timeoutMs = 0;
};

inline constexpr unsigned kDefaultMpdTimeoutMs = 2000;

/** The name of the playlist that stands for MPD's whole database. */
inline constexpr const char* kMpdLibraryName = "Library";
/** The name under which MPD's queue is listed, right after "Library". */
inline constexpr const char* kMpdQueueName = "MPD queue";
/** The stored playlist that holds the queue another client built, saved before jukebox replaced it. */
inline constexpr const char* kMpdKeptQueueName = "Earlier queue (kept by jukebox)";

struct MpdSong;

class MpdBackend final : public Backend {
public:
    /**
     * `report` gets one line for each fault of the connection (never the
     * password): once when MPD cannot be reached (ConnectionFault is set by
     * then), again when the reason changes, once when it is reached again
     * (ConnectionFault is empty by then); one for each connection that broke;
     * and one each time it keeps MPD's queue as kMpdKeptQueueName.
     */
    MpdBackend(MpdAddress address, std::function<void(const std::string&)> report);
    ~MpdBackend() override;
    MpdBackend(const MpdBackend&) = delete;
    MpdBackend& operator=(const MpdBackend&) = delete;

    std::u16string SourceName() override;
    Result<std::vector<PlaylistInfo>> Playlists() override;
    /**
     * For "Library" the whole database, for the queue its songs in its order; a
     * stored playlist's songs that the database lacks have size 0. The queue's
     * listing is read again only when MPD's version of the queue changed (or
     * the connection is new); the others are read at each call.
     */
    Result<TrackList> Tracks(const PlaylistId& playlist) override;
    /**
     * Loads the playlist into MPD's queue (keeping the queue first, see above)
     * and plays its first song; it becomes the current playlist. The queue
     * itself plays from its first song, as it is.
     */
    Result<void> PlayFirstTrack(const PlaylistId& playlist) override;
    /** Loads the playlist as PlayFirstTrack does unless it is the current one; the queue's entries play where they are. */
    Result<void> PlayEntry(const PlaylistId& playlist, std::size_t entry) override;
    /** MPD's random mode. */
    Result<bool> Shuffle(const PlaylistId& playlist) override;
    Result<void> SetShuffle(const PlaylistId& playlist, bool shuffle) override;
    /** Off: repeat off; One: repeat and single; All: repeat without single. */
    Result<RepeatMode> Repeat(const PlaylistId& playlist) override;
    Result<void> SetRepeat(const PlaylistId& playlist, RepeatMode mode) override;

    /** With an empty queue, starts the playlist jukebox loaded last, else "Library"; otherwise plays the queue as it is. */
    Result<void> Play() override;
    Result<void> Pause() override;
    /** Nothing while stopped. */
    Result<void> NextTrack() override;
    Result<void> PreviousTrack() override;
    Result<PlayerState> State() override;
    /** Fails for an MPD without a mixer. */
    Result<std::int32_t> Volume() override;
    Result<void> SetVolume(std::int32_t volume) override;
    /** Muting remembers the volume and sets 0; someone else turning the volume up ends the mute. */
    Result<bool> Muted() override;
    Result<void> SetMuted(bool muted) override;
    /** The playlist jukebox last loaded while the queue is exactly that load, else the queue: never none. */
    Result<std::optional<PlaylistInfo>> CurrentPlaylist() override;
    /** MPD's current song (playing or paused), at its place in the queue. */
    Result<std::optional<CurrentEntry>> CurrentTrack() override;

    /** Where MPD is, as the connection will reach it: "HOST:PORT" or a socket's path; never the password. */
    std::string Address() const;
    /** Why MPD cannot be reached now ("cannot reach MPD at ...: ..."); empty while it can, or before the first call. */
    const std::string& ConnectionFault() const { return lastFault_; }

    /** What jukebox keeps across restarts: {"currentPlaylist": NAME (the one loaded last), "mutedVolume": N}, members when set. */
    nlohmann::json CaptureState() const;
    /** Takes a kept state back; members of the wrong type are left out. */
    void RestoreState(const nlohmann::json& state);

private:
    /** Runs `call` on a working connection (made when needed, made once more when a kept one broke). */
    Result<void> Run(const std::function<bool(mpd_connection*)>& call);
    mpd_connection* Connect();
    /** After a failed call: whether the connection can still be used; logs the fault. */
    bool Recover(mpd_connection* connection);
    void Drop();
    /** The songs of `playlist`: for "Library" the whole database, for the queue its songs. */
    Result<std::vector<MpdSong>> Songs(const PlaylistId& playlist);
    /** The queue's songs as tracks: read when its version or the connection changed since the last read, else the last read. */
    Result<TrackList> QueueTracks();
    Result<void> StartPlaylist(const std::string& name);
    Result<void> PlayQueued(std::size_t position);

    /** Where the playlist jukebox loaded last stands now. */
    struct LoadedNow {
        /** Its place in Playlists(); none when nothing was loaded or MPD no longer has it. */
        std::optional<std::size_t> position;
        /** Whether the queue holds exactly what loading it gives now. */
        bool inQueue = false;
    };
    /** Finds where the loaded playlist stands; false when MPD failed (the connection says why). */
    bool ExamineLoaded(mpd_connection* connection, LoadedNow& now);
    /** Saves the queue as kMpdKeptQueueName unless it is empty or exactly the loaded playlist; false when MPD failed. */
    bool KeepQueue(mpd_connection* connection);
    /** Replaces the queue with playlist `name` (keeping the queue first) and makes `name` the loaded playlist. */
    bool Replace(mpd_connection* connection, const std::string& name);
    /** Notes what tells, cheaply, that the queue is still the playlist just loaded (when MPD fails, the next look compares). */
    void MarkLoaded(mpd_connection* connection);

    /**
     * What changes whenever the queue or the loaded playlist does, read on one
     * connection: MPD numbers its queue's versions anew when it restarts, so
     * marks read on another connection tell nothing.
     */
    struct Marks {
        std::uint64_t connection = 0;
        unsigned queueVersion = 0;
        unsigned queueLength = 0;
        /** The stored playlist's modification time; the database's last update for "Library". */
        unsigned long playlistModified = 0;

        bool operator==(const Marks&) const = default;
    };
    /**
     * Reads the marks of the loaded playlist, where it is listed and, when MPD
     * tells without a listing ("Library"), how many songs its load gives;
     * false when MPD failed.
     */
    bool ReadMarks(mpd_connection* connection, Marks& marks, LoadedNow& now, std::optional<unsigned>& loadedLength);

    /** The playlist jukebox loaded into the queue last. */
    struct Loaded {
        std::string name;
        /** The marks when the queue was last compared with the playlist; none before the first comparison. */
        std::optional<Marks> compared;
        /** What that comparison found: the queue held exactly the playlist's load. */
        bool inQueue = false;
    };

    MpdAddress address_;
    std::function<void(const std::string&)> report_;
    mpd_connection* connection_ = nullptr;
    /** Counts the connections made, so that marks are compared only within one. */
    std::uint64_t connections_ = 0;
    std::optional<Loaded> loaded_;
    /** The queue as last read, with the version MPD gave it on that connection. */
    struct QueueListing {
        std::uint64_t connection = 0;
        unsigned version = 0;
        TrackList tracks;
    };
    std::optional<QueueListing> queueListing_;
    std::optional<std::int32_t> mutedVolume_;
    std::string lastFault_;
};

} // namespace player
