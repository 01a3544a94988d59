#pragma once
// The player behind the automation interfaces: a library of tracks and
// playlists, the transport, and playback simulated on a clock. Plain C++; the
// built-in backend (BuiltinBackend.h) serves it to the automation objects. Main
// thread only.
//
// Rules worth knowing:
// - Playlist 0 is "Library": every track, in library order. The declared
//   playlists follow in their order. Indices here are 0-based; an entry is a
//   position within a playlist (the same track may sit at several).
// - A track of size 0 is a missing file: it is never current; playback moving
//   on (next, previous, end of a track, starting a playlist) skips it, and
//   playing it directly is refused.
// - Each playlist has a play order: its entries in order, or shuffled when its
//   shuffle is on. A new shuffled order is drawn (from the model's seed) when
//   shuffle is turned on and whenever the playlist starts from its first
//   track; turning shuffle on for the playing playlist keeps the current track
//   and puts it first. Wrapping around with repeat all keeps the order.
// - At the end of a track: repeat off plays the next one and stops after the
//   last; repeat one plays the same one again; repeat all wraps around.
//   Stopping at the end clears the current track; the playlist stays current.
// - NextTrack / PreviousTrack move within the current playlist's play order,
//   wrapping around under repeat one or all. Next past the last track with
//   repeat off stops as at the end; previous before the first restarts it.
//   Previous more than kRestartThresholdMs into a track restarts that track.
//   Moving keeps the state: a paused player stays paused on the new track.
// - A track with duration 0 (unknown) plays for 1 ms.
// - What a restart keeps (volume and mute, each playlist's shuffle and repeat,
//   the current playlist and entry and whether it is stopped) is marked when
//   it changes, so that a saver asks TakeKeptChanges instead of comparing the
//   whole state. The position within a track is not kept, so playback moving
//   within a track marks nothing.

#include <player/PlayerValues.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace player {

/** A declared playlist: tracks by their index in the library. */
struct PlaylistEntries {
    std::u16string name;
    std::vector<std::size_t> tracks;
    bool shuffle = false;
    RepeatMode repeat = RepeatMode::Off;
};

struct Library {
    std::vector<Track> tracks;
    std::vector<PlaylistEntries> playlists;
};

/** What changed of the state a restart keeps, since the model last told (PlayerModel::TakeKeptChanges). */
struct KeptChanges {
    /** Volume or mute. */
    bool volume = false;
    /** The current playlist, its current entry, or whether it is stopped. */
    bool current = false;
    /** The playlists whose shuffle or repeat changed, each once, in the order they first changed. */
    std::vector<std::size_t> playlistModes;

    bool Any() const { return volume || current || !playlistModes.empty(); }
};

/** Why the model refused an operation (it then changed nothing). */
enum class Status {
    Ok,
    /** A value or index out of range. */
    InvalidArgument,
    /** The track's file is missing. */
    MissingFile,
};

class PlayerModel {
public:
    static constexpr std::u16string_view kLibraryName = u"Library";
    static constexpr std::int32_t kMaxVolume = 100;
    static constexpr std::int64_t kRestartThresholdMs = 3000;

    /** Throws std::invalid_argument for a negative size or duration, a bad repeat mode or an unknown track index. */
    explicit PlayerModel(Library library, std::uint64_t shuffleSeed = 0);

    // The library.
    std::u16string_view SourceName() const { return kLibraryName; }
    std::size_t TrackCount() const { return tracks_.size(); }
    /** Throws std::out_of_range outside 0..TrackCount()-1, as do the playlist accessors. */
    const Track& TrackAt(std::size_t track) const { return tracks_.at(track); }
    /** Every track, in library order; the list never changes. */
    const std::vector<Track>& Tracks() const { return tracks_; }
    std::size_t PlaylistCount() const { return playlists_.size(); }
    std::u16string_view PlaylistName(std::size_t playlist) const { return playlists_.at(playlist).name; }
    /** The library indices of the playlist's tracks, entry by entry; the list never changes. */
    const std::vector<std::size_t>& PlaylistTracks(std::size_t playlist) const { return playlists_.at(playlist).tracks; }
    bool Shuffle(std::size_t playlist) const { return playlists_.at(playlist).shuffle; }
    RepeatMode Repeat(std::size_t playlist) const { return playlists_.at(playlist).repeat; }
    /** The playlist's entries in the order they play. */
    std::vector<std::size_t> PlayOrder(std::size_t playlist) const;

    // The player.
    PlayerState State() const { return state_; }
    std::optional<std::size_t> CurrentPlaylist() const { return currentPlaylist_; }
    /** The current track's entry in the current playlist. */
    std::optional<std::size_t> CurrentEntry() const;
    /** The current track's library index. */
    std::optional<std::size_t> CurrentTrack() const;
    std::int64_t PositionMs() const { return positionMs_; }
    std::int32_t Volume() const { return volume_; }
    bool Muted() const { return muted_; }

    /** Stopped without a current track: starts the current playlist (else the first) from its first track; paused: resumes. */
    void Play();
    void Pause();
    /** Stops and rewinds; the current track stays. */
    void Stop();
    void NextTrack();
    void PreviousTrack();
    /** Makes the playlist current and plays it from the first track of its play order (nothing when none can play). */
    Status PlayFirstTrack(std::size_t playlist);
    /** Plays the playlist's entry, within that playlist. */
    Status PlayTrack(std::size_t playlist, std::size_t entry);
    Status SetShuffle(std::size_t playlist, bool shuffle);
    /** `mode` 0 off, 1 one, 2 all. */
    Status SetRepeat(std::size_t playlist, std::int32_t mode);
    /** Held within 0..kMaxVolume, whatever is asked: 150 gives 100, -5 gives 0. */
    void SetVolume(std::int32_t volume);
    void SetMute(bool muted);

    /** Moves playback on by `ms` (nothing when not playing or `ms` <= 0). */
    void Advance(std::int64_t ms);

    /** What changed of the kept state since the last call (since construction, the first time); clears the marks. */
    KeptChanges TakeKeptChanges();

private:
    struct Playlist {
        std::u16string name;
        std::vector<std::size_t> tracks;
        bool shuffle = false;
        RepeatMode repeat = RepeatMode::Off;
        /** While shuffled, its entries in the order they play; empty otherwise, when they play in order. */
        std::vector<std::size_t> order;
        /** Its shuffle or repeat changed since the last TakeKeptChanges. */
        bool modeChanged = false;
    };

    /** The kept part of what is current: playlist, entry and stopped, when there is a current entry. */
    struct CurrentKey {
        std::size_t playlist = 0;
        std::size_t entry = 0;
        bool stopped = false;
        bool operator==(const CurrentKey&) const = default;
    };
    std::optional<CurrentKey> KeyOfCurrent() const;
    /** Marks the current track changed, as its scope ends, when it is no longer what it was as the scope began. */
    class CurrentWatch {
    public:
        explicit CurrentWatch(PlayerModel& model);
        CurrentWatch(const CurrentWatch&) = delete;
        CurrentWatch& operator=(const CurrentWatch&) = delete;
        ~CurrentWatch();

    private:
        PlayerModel& model_;
        std::optional<CurrentKey> before_;
    };
    /** Marks a playlist's shuffle or repeat changed. */
    void NoteMode(std::size_t playlist);

    /** The entry at `orderIndex` of the playlist's play order, and the place of `entry` in it. */
    static std::size_t EntryAt(const Playlist& playlist, std::size_t orderIndex);
    static std::size_t OrderIndexOf(const Playlist& playlist, std::size_t entry);
    bool Playable(const Playlist& playlist, std::size_t orderIndex) const;
    /** The next playable order index after `from` (from the start when none), wrapping around when asked. */
    std::optional<std::size_t> StepForward(const Playlist& playlist, std::optional<std::size_t> from, bool wrap) const;
    std::optional<std::size_t> StepBack(const Playlist& playlist, std::size_t from, bool wrap) const;
    /** Draws a new order; `first` (an entry) goes to its front. */
    void Reshuffle(Playlist& playlist, std::optional<std::size_t> first);
    std::int64_t CurrentDuration() const;
    /** How long until the current track comes round again at its start; 0 when it will not. */
    std::int64_t CyclePeriod() const;
    void EndOfTrack();
    void StopAtEnd();

    std::vector<Track> tracks_;
    std::vector<Playlist> playlists_;
    std::uint64_t randomState_;

    PlayerState state_ = PlayerState::Stopped;
    std::optional<std::size_t> currentPlaylist_;
    /** Index into the current playlist's play order. */
    std::optional<std::size_t> cursor_;
    std::int64_t positionMs_ = 0;
    std::int32_t volume_ = kMaxVolume;
    bool muted_ = false;
    KeptChanges kept_;
};

} // namespace player
