#pragma once
// The player as an MPD server holds it, through libmpdclient: one connection,
// made on first use and again after it broke, so that an MPD that went away
// and came back is reached on the next call. Every operation answers S_OK or
// a failure HRESULT (E_FAIL for an MPD that cannot be reached, refuses the
// password or refuses the command). Main thread only.
//
// What jukebox keeps of its own (CaptureState, in its state file): the
// playlist it last loaded into MPD's queue (the current playlist) and the
// volume a mute put aside.

#include <player/PlayerModel.h>

#include <com/Types.h>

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

/** One song of a playlist or of the database. */
struct MpdSong {
    std::string uri;
    std::string title;
    std::string album;
    std::string artist;
    unsigned durationSeconds = 0;
    /** False for a stored playlist's entry that the database does not have. */
    bool inDatabase = true;
};

/** The name of the playlist that stands for MPD's whole database. */
inline constexpr const char* kMpdLibraryName = "Library";

class MpdPlayer {
public:
    /**
     * `report` gets one line for each fault of the connection (never the
     * password): once when MPD cannot be reached (ConnectionFault is set by
     * then), again when the reason changes, once when it is reached again
     * (ConnectionFault is empty by then); and one for each connection that broke.
     */
    MpdPlayer(MpdAddress address, std::function<void(const std::string&)> report);
    ~MpdPlayer();
    MpdPlayer(const MpdPlayer&) = delete;
    MpdPlayer& operator=(const MpdPlayer&) = delete;

    /** "Library", then MPD's stored playlists in MPD's order. */
    HRESULT PlaylistNames(std::vector<std::string>& names);
    /** The songs of playlist `name`: for "Library" the whole database. */
    HRESULT Songs(const std::string& name, std::vector<MpdSong>& songs);
    /** Loads playlist `name` into MPD's queue and plays its first song; it becomes the current playlist. */
    HRESULT StartPlaylist(const std::string& name);
    /** Plays entry `entry` (0-based) of playlist `name`, loading the playlist first when it is not the current one. */
    HRESULT PlayEntry(const std::string& name, std::size_t entry);

    HRESULT Play();
    HRESULT Pause();
    HRESULT Next();
    HRESULT Previous();
    HRESULT State(PlayerState& state);
    HRESULT Volume(std::int32_t& volume);
    /** Held within 0..100; while muted it becomes the volume the unmute restores. */
    HRESULT SetVolume(std::int32_t volume);
    HRESULT Muted(bool& muted);
    HRESULT SetMuted(bool muted);
    HRESULT Random(bool& random);
    HRESULT SetRandom(bool random);
    /** 0 off, 1 one song (repeat and single), 2 all (repeat without single). */
    HRESULT Repeat(std::int32_t& mode);
    /** E_INVALIDARG outside 0..2. */
    HRESULT SetRepeat(std::int32_t mode);

    /** The song MPD plays (or paused on) and its queue position; none when there is none. */
    HRESULT CurrentSong(std::optional<MpdSong>& song, std::size_t& position);
    /** Plays the song at queue position `position`. */
    HRESULT PlayQueued(std::size_t position);
    /** The playlist jukebox last loaded, while MPD still has it; none otherwise. */
    HRESULT CurrentPlaylist(std::optional<std::string>& name);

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
    HRESULT Run(const std::function<bool(mpd_connection*)>& call);
    mpd_connection* Connect();
    /** After a failed call: whether the connection can still be used; logs the fault. */
    bool Recover(mpd_connection* connection);
    void Drop();
    bool PlaylistExists(mpd_connection* connection, const std::string& name);

    MpdAddress address_;
    std::function<void(const std::string&)> report_;
    mpd_connection* connection_ = nullptr;
    std::optional<std::string> currentPlaylist_;
    std::optional<std::int32_t> mutedVolume_;
    std::string lastFault_;
};

} // namespace player
