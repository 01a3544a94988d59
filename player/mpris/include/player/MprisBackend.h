#pragma once
// The MPRIS backend: any media player on the user's session bus that speaks
// MPRIS (org.mpris.MediaPlayer2.*), through sd-bus, as a Backend. Main
// thread only (the server's): the bus connection is read only inside calls.
//
// Which player: the names in MprisSettings::players, matched as playerctl's
// --player matches them (NAME is org.mpris.MediaPlayer2.NAME or
// org.mpris.MediaPlayer2.NAME.instanceN; the first name that is on the bus
// wins); without names, the one playing, else the one seen most recently
// (appeared, or seen playing). The choice is made anew at each call, from the
// players the bus announced (NameOwnerChanged), so players that come and go
// are followed. A player of this very process is never chosen.
//
// Deadlines: one call of this backend, all its D-Bus calls together, takes at
// most MprisSettings::callTimeout, so that a player or a bus that hangs gives
// this backend's own failure before the COM call's deadline.
//
// Playlists: "Library" first (the player's TrackList where it offers one,
// otherwise its current track alone), then the player's own playlists
// (org.mpris.MediaPlayer2.Playlists) in its order, each known by its object
// path. A playlist of the player's own named "Library" (another jukebox's
// library) is not listed again: "Library" starts it, and is current while it
// is active. A call the player cannot do (CanGoNext false, no Shuffle
// property, no player on the bus) fails with Failure::Refused and the reason.
//
// Mute is jukebox's: muting remembers the player's volume and sets it to 0,
// for that player.

#include <player/Backend.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace player {

struct MprisSettings {
    /** Player names in order of preference, as playerctl's --player takes them; empty: any player. */
    std::vector<std::string> players;
    /** The most one backend call may take, its D-Bus calls together. */
    std::chrono::milliseconds callTimeout{2000};
};

/** The bus name prefix of every MPRIS player. */
inline constexpr const char* kMprisPrefix = "org.mpris.MediaPlayer2.";
/** The name of the playlist that stands for the player's tracks. */
inline constexpr const char* kMprisLibraryName = "Library";

/** Whether bus name `busName` is player `name` as playerctl's --player means it. */
bool MprisNameMatches(const std::string& name, const std::string& busName);
/** Splits a --player style list ("vlc,mpv") into its names; empty names left out. */
std::vector<std::string> SplitPlayerNames(const std::string& list);

class MprisBackend final : public Backend {
public:
    /**
     * `report` gets one line for each lasting fault as it begins or changes
     * (Fault() is set by then: no bus, no player), once when it ends (Fault()
     * is empty by then), and one when the chosen player changes.
     */
    MprisBackend(MprisSettings settings, std::function<void(const std::string&)> report);
    ~MprisBackend() override;
    MprisBackend(const MprisBackend&) = delete;
    MprisBackend& operator=(const MprisBackend&) = delete;

    std::u16string SourceName() override;
    Result<std::vector<PlaylistInfo>> Playlists() override;
    /** "Library": the TrackList's tracks, else the current track alone; the active playlist the same; another none. */
    Result<TrackList> Tracks(const PlaylistId& playlist) override;
    /**
     * "Library": the player's own library where it has one (ActivatePlaylist), else goes to the TrackList's
     * first track and plays; a player's playlist: ActivatePlaylist.
     */
    Result<void> PlayFirstTrack(const PlaylistId& playlist) override;
    /** Goes to the entry's track in the TrackList (GoTo) and plays; without one, entry 0 is the current track. */
    Result<void> PlayEntry(const PlaylistId& playlist, std::size_t entry) override;
    /** The player's Shuffle, one for all its playlists. */
    Result<bool> Shuffle(const PlaylistId& playlist) override;
    Result<void> SetShuffle(const PlaylistId& playlist, bool shuffle) override;
    /** LoopStatus: None is Off, Track is One, Playlist is All. */
    Result<RepeatMode> Repeat(const PlaylistId& playlist) override;
    Result<void> SetRepeat(const PlaylistId& playlist, RepeatMode mode) override;

    Result<void> Play() override;
    /** Nothing unless playing. */
    Result<void> Pause() override;
    Result<void> NextTrack() override;
    Result<void> PreviousTrack() override;
    Result<PlayerState> State() override;
    /** Volume 0.0 to 1.0 as 0 to 100. */
    Result<std::int32_t> Volume() override;
    Result<void> SetVolume(std::int32_t volume) override;
    /** Someone else turning the volume up ends the mute. */
    Result<bool> Muted() override;
    Result<void> SetMuted(bool muted) override;
    /** The player's active playlist where it has one, else "Library". */
    Result<std::optional<PlaylistInfo>> CurrentPlaylist() override;
    /** From Metadata; none when the player has no track. */
    Result<std::optional<CurrentEntry>> CurrentTrack() override;

    /** The bus name of the player the last call went to; empty when there was none. */
    const std::string& ChosenPlayer() const;
    /** Why no player can be reached now; empty while one can, or before the first call. */
    const std::string& Fault() const;

    /** What jukebox keeps across restarts: {"mutedVolume": N, "mutedPlayer": NAME} while muted, else {}. */
    nlohmann::json CaptureState() const;
    /** Takes a kept state back; members of the wrong type are left out. */
    void RestoreState(const nlohmann::json& state);

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace player
