#pragma once
// The player behind the automation objects, in plain C++: what a backend (the
// built-in library, MPD) does for each automation call, with values in and
// out. The automation objects (AutomationObjects.h) map it onto the
// interfaces and their HRESULTs; a backend knows nothing of COM.
//
// What every backend keeps to:
// - One thread: the server's, which makes every call, one at a time. A call
//   may block for as long as its player takes to answer (a remote player's
//   own deadline, below the COM call deadline, bounds it).
// - Values in and out: nothing a call answers refers into the backend; a
//   TrackList shares what it read, and that never changes.
// - Any call may fail, with a Failure and a reason: a player out of reach, a
//   command it refuses, a playlist that is no longer there. A call that
//   failed changed nothing that a player of its kind could keep from
//   changing.
// - A playlist is known by its PlaylistId, which stays the same while the
//   playlist exists, whatever else comes or goes; its position in the listing
//   is only where it was when read.
// - Text is UTF-16, as the automation carries it; a backend converts at its
//   own boundary.
// - Who owns what: the automation objects share the backend (shared_ptr); the
//   backend owns its connection to its player.

#include <player/PlayerValues.h>
#include <player/Result.h>
#include <player/TrackList.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace player {

/**
 * Who a playlist is to its backend. Each backend gives the two parts its own
 * meaning (the built-in library numbers its playlists; MPD names its stored
 * ones and numbers what is not stored); compared whole.
 */
struct PlaylistId {
    std::uint32_t number = 0;
    std::string name;

    bool operator==(const PlaylistId&) const = default;
};

/** A playlist as a listing shows it. */
struct PlaylistInfo {
    PlaylistId id;
    std::u16string name;
    /** Its place in Playlists() when it was read (0 is the library's "Library"); none when it is not listed. */
    std::optional<std::size_t> position;
};

/** The track the player is on, playing or not, and where it sits. */
struct CurrentEntry {
    /** The playlist it plays in (MPD: its queue). */
    PlaylistInfo playlist;
    /** Its entry in that playlist (MPD: its place in the queue). */
    std::size_t entry = 0;
    Track track;
};

class Backend {
public:
    virtual ~Backend() = default;

    // The library.

    /** The library source's name. */
    virtual std::u16string SourceName() = 0;
    /** Every playlist, in the player's order: "Library" (every track) first. */
    virtual Result<std::vector<PlaylistInfo>> Playlists() = 0;
    /** The playlist's tracks, entry by entry, as they are now. */
    virtual Result<TrackList> Tracks(const PlaylistId& playlist) = 0;
    /** Makes the playlist current and plays it from the first track that can play. */
    virtual Result<void> PlayFirstTrack(const PlaylistId& playlist) = 0;
    /** Plays the playlist's entry (0-based), within that playlist: InvalidArgument past its end, MissingFile for a track without its file. */
    virtual Result<void> PlayEntry(const PlaylistId& playlist, std::size_t entry) = 0;
    /** A player with one mode for all its playlists (MPD) answers and sets that one. */
    virtual Result<bool> Shuffle(const PlaylistId& playlist) = 0;
    virtual Result<void> SetShuffle(const PlaylistId& playlist, bool shuffle) = 0;
    virtual Result<RepeatMode> Repeat(const PlaylistId& playlist) = 0;
    virtual Result<void> SetRepeat(const PlaylistId& playlist, RepeatMode mode) = 0;

    // The transport.

    /** Resumes, or starts the current playlist (else the library) when nothing is current. */
    virtual Result<void> Play() = 0;
    /** Pauses while playing; nothing otherwise. */
    virtual Result<void> Pause() = 0;
    virtual Result<void> NextTrack() = 0;
    virtual Result<void> PreviousTrack() = 0;
    virtual Result<PlayerState> State() = 0;
    /** 0 (silent) to 100; while muted, the volume the unmute restores. */
    virtual Result<std::int32_t> Volume() = 0;
    /** Held within 0 to 100, whatever is asked. */
    virtual Result<void> SetVolume(std::int32_t volume) = 0;
    virtual Result<bool> Muted() = 0;
    virtual Result<void> SetMuted(bool muted) = 0;
    /** None when no playlist is current. */
    virtual Result<std::optional<PlaylistInfo>> CurrentPlaylist() = 0;
    /** None when no track is current. */
    virtual Result<std::optional<CurrentEntry>> CurrentTrack() = 0;
};

} // namespace player
