#pragma once
// The MPD backend: the player as an MPD server holds it, through
// libmpdclient, as a Backend. One connection, made on first use and again
// after it broke, so that an MPD that went away and came back is reached on
// the next call. A call fails (Failure::Refused, with MPD's own words) when MPD
// cannot be reached, refuses the password or refuses the command. Main
// thread only.
//
// Playlists: "Library" (MPD's whole database), then MPD's stored playlists in
// MPD's order, each known by its name. MPD's random, repeat and single modes
// are the player's: every playlist shows and sets the same. The current track
// sits in MPD's queue, which is not listed.
//
// What jukebox keeps of its own (CaptureState, in its state file): the
// playlist it last loaded into MPD's queue (the current playlist) and the
// volume a mute put aside.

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

struct MpdSong;

class MpdBackend final : public Backend {
public:
    /**
     * `report` gets one line for each fault of the connection (never the
     * password): once when MPD cannot be reached (ConnectionFault is set by
     * then), again when the reason changes, once when it is reached again
     * (ConnectionFault is empty by then); and one for each connection that broke.
     */
    MpdBackend(MpdAddress address, std::function<void(const std::string&)> report);
    ~MpdBackend() override;
    MpdBackend(const MpdBackend&) = delete;
    MpdBackend& operator=(const MpdBackend&) = delete;

    std::u16string SourceName() override;
    Result<std::vector<PlaylistInfo>> Playlists() override;
    /** For "Library" the whole database; a stored playlist's songs that the database lacks have size 0. */
    Result<TrackList> Tracks(const PlaylistId& playlist) override;
    /** Loads the playlist into MPD's queue and plays its first song; it becomes the current playlist. */
    Result<void> PlayFirstTrack(const PlaylistId& playlist) override;
    /** Loads the playlist into the queue first unless it is the current one and the queue still holds that song there. */
    Result<void> PlayEntry(const PlaylistId& playlist, std::size_t entry) override;
    /** MPD's random mode. */
    Result<bool> Shuffle(const PlaylistId& playlist) override;
    Result<void> SetShuffle(const PlaylistId& playlist, bool shuffle) override;
    /** Off: repeat off; One: repeat and single; All: repeat without single. */
    Result<RepeatMode> Repeat(const PlaylistId& playlist) override;
    Result<void> SetRepeat(const PlaylistId& playlist, RepeatMode mode) override;

    /** With an empty queue, starts the current playlist, else "Library". */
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
    /** The playlist jukebox last loaded, while MPD still has it. */
    Result<std::optional<PlaylistInfo>> CurrentPlaylist() override;
    /** MPD's current song (playing or paused), at its place in the queue. */
    Result<std::optional<CurrentEntry>> CurrentTrack() override;

    /** Where MPD is, as the connection will reach it: "HOST:PORT" or a socket's path; never the password. */
    std::string Address() const;
    /** Why MPD cannot be reached now ("cannot reach MPD at ...: ..."); empty while it can, or before the first call. */
    const std::string& ConnectionFault() const { return lastFault_; }

    /** What jukebox keeps across restarts: {"currentPlaylist": NAME, "mutedVolume": N}, members when set. */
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
    /** The place of playlist `name` in Playlists(); none when MPD does not have it. */
    std::optional<std::size_t> PositionOf(mpd_connection* connection, const std::string& name);
    /** The songs of playlist `name`: for "Library" the whole database. */
    Result<std::vector<MpdSong>> Songs(const std::string& name);
    Result<void> StartPlaylist(const std::string& name);
    Result<void> PlayQueued(std::size_t position);

    MpdAddress address_;
    std::function<void(const std::string&)> report_;
    mpd_connection* connection_ = nullptr;
    std::optional<std::string> currentPlaylist_;
    std::optional<std::int32_t> mutedVolume_;
    std::string lastFault_;
};

} // namespace player
