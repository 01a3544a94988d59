/*
 * Takes a snapshot of a backend through separate calls, and converts between its values and
 * MPRIS's strings and volume scale. The state is asked for first and decides whether the player
 * counts as reachable; if that call fails, nothing else is asked. The conversions keep no state of
 * their own.
 */
#include "PlayerView.h"

#include <algorithm>
#include <cmath>

namespace player::mpris {

PlayerView ReadView(Backend& backend)
{
    PlayerView view;
    const Result<PlayerState> state = backend.State();
    if (!state)
        return view;
    view.reachable = true;
    view.state = *state;
    if (const Result<std::int32_t> volume = backend.Volume())
        view.volume = *volume;
    if (const Result<bool> muted = backend.Muted())
        view.muted = *muted;
    if (Result<std::vector<PlaylistInfo>> playlists = backend.Playlists())
        view.playlists = std::move(playlists).value();
    if (Result<std::optional<PlaylistInfo>> playlist = backend.CurrentPlaylist())
        view.playlist = std::move(playlist).value();
    if (Result<std::optional<CurrentEntry>> current = backend.CurrentTrack())
        view.current = std::move(current).value();
    // Needs both playlist reads above to be done. With no current playlist and an empty list,
    // modesOf stays empty and shuffle and repeat are not asked for.
    if (view.playlist)
        view.modesOf = view.playlist->id;
    else if (!view.playlists.empty())
        view.modesOf = view.playlists.front().id;
    if (view.modesOf) {
        if (const Result<bool> shuffle = backend.Shuffle(*view.modesOf))
            view.shuffle = *shuffle;
        if (const Result<RepeatMode> repeat = backend.Repeat(*view.modesOf))
            view.repeat = *repeat;
    }
    return view;
}

const char* StatusName(PlayerState state)
{
    switch (state) {
    case PlayerState::Playing: return "Playing";
    case PlayerState::Paused: return "Paused";
    case PlayerState::Stopped: break;
    }
    return "Stopped";
}

const char* LoopName(RepeatMode mode)
{
    switch (mode) {
    case RepeatMode::One: return "Track";
    case RepeatMode::All: return "Playlist";
    case RepeatMode::Off: break;
    }
    return "None";
}

std::optional<RepeatMode> LoopMode(const std::string& name)
{
    if (name == "None")
        return RepeatMode::Off;
    if (name == "Track")
        return RepeatMode::One;
    if (name == "Playlist")
        return RepeatMode::All;
    return std::nullopt;
}

// Clamping first makes a backend volume of 130 show as 1.0.
double VolumeOf(const PlayerView& view) { return view.muted ? 0.0 : double(std::clamp(view.volume, 0, 100)) / 100.0; }

std::optional<std::int32_t> VolumeFrom(double volume)
{
    // NaN would pass through std::clamp unchanged, and std::lround has no defined result for it.
    if (std::isnan(volume))
        return std::nullopt;
    // Rounds rather than truncates: 0.29 * 100.0 falls just below 29 in binary and would otherwise
    // become 28. Infinity is clamped to 100.
    return std::int32_t(std::lround(std::clamp(volume, 0.0, 1.0) * 100.0));
}

} // namespace player::mpris
