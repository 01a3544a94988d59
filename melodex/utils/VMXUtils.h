#pragma once
// The plug-in's utility module: the player bridge, the about box, preference
// access and the log-level refresh. Static operations, main thread only.
//
// Every bridge operation opens its own connection to the player, does one job,
// releases everything it obtained and returns. A failing step shows the error
// alert "ERROR Line: N", N naming the step; no error reaches the caller, who
// gets the same kind of result as after success. The operations that refresh
// return gPlayerState, which may be null.

#include "utils/VMXPlayerState.h"

struct IPlayerApp;
class ICommand;

class VMXUtils {
public:
    /**
     * Fetches the log level from the maker's shared services and tells them
     * the plug-in did so. Without the services the level stays as it was.
     */
    static void RefreshLogLevel();

    // Transport; each ends with a refresh of gPlayerState.
    static VMXPlayerState* RefreshPlayerState();
    /** Pauses while playing, plays otherwise. */
    static VMXPlayerState* PlayPause();
    static VMXPlayerState* Play();
    static VMXPlayerState* Pause();
    static VMXPlayerState* PreviousTrack();
    static VMXPlayerState* NextTrack();
    /** Toggles mute; callers read gPlayerState afterwards. */
    static void ToggleMute();
    /** Refreshes gPlayerState from the open `player` (creating the record at first). Never alerts but for 774. */
    static void FillPlayerState(IPlayerApp* player);

    // Playlists and tracks.
    /** Empties `names`, then appends the library source's playlist names. */
    static void GetPlaylistNames(K2Vector<PMString>& names);
    /** Sets `name` to the current playlist's name; untouched on failure. */
    static void GetCurrentPlaylistName(PMString& name);
    /** Empties `info`, then appends name, album and artist of the current track. */
    static void GetCurrentTrackInfo(K2Vector<PMString>& info);
    /** Toggles play/pause when `playlist` is current, else starts it; then refreshes. */
    static VMXPlayerState* PlayPausePlaylist(const PMString& playlist);
    /** Starts `playlist` from its first track; no refresh. */
    static void PlayPlaylist(const PMString& playlist);
    /** Empties `names`, then appends the names of the playlist's tracks whose size is above 0. */
    static void GetTrackNames(const PMString& playlist, K2Vector<PMString>& names);
    /** Plays `track` of `playlist` (nothing, silently, when the track is not found); then refreshes. */
    static VMXPlayerState* PlayTrack(const PMString& playlist, const PMString& track);

    // Player settings; none of them refreshes gPlayerState. Values are passed on unclamped.
    static void SetShuffle(bool16 on);
    static void SetRepeatMode(int32 mode);
    static void SetVolume(int32 volume);
    static void SetMute(bool16 on);

    /** Opens the about box; failures are logged, nothing is shown. */
    static void ShowAboutBox();

    // Preferences.
    /** The set-preferences command aimed at the stored record, with a reference; null (logged) when impossible. */
    static ICommand* CreateSetPrefsCmd();
    /** Raises the stored SessionOpCount by one, through the command. */
    static void CountOperation();

    /** Frees the player-state record; the plug-in is being unloaded. */
    static void DiscardPlayerState();
};
