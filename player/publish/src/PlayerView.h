#pragma once
// What the bus shows of a backend at one moment, read in one go: the values
// behind the MPRIS properties, and how to tell which of them changed. Plain
// C++, on the backend's thread.

#include <player/Backend.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace player::mpris {

struct PlayerView {
    /** The player answered; false also before the first read. */
    bool reachable = false;
    PlayerState state = PlayerState::Stopped;
    std::int32_t volume = 0;
    bool muted = false;
    /** The current playlist; none when none is. */
    std::optional<PlaylistInfo> playlist;
    /** Where shuffle and repeat are read and set: the current playlist, else the first listed ("Library"). */
    std::optional<PlaylistId> modesOf;
    bool shuffle = false;
    RepeatMode repeat = RepeatMode::Off;
    std::optional<CurrentEntry> current;
    std::vector<PlaylistInfo> playlists;
};

/** Reads `backend`; a call that fails leaves its part at its default. */
PlayerView ReadView(Backend& backend);

const char* StatusName(PlayerState state);
const char* LoopName(RepeatMode mode);
/** The mode of an MPRIS LoopStatus; none for anything else. */
std::optional<RepeatMode> LoopMode(const std::string& name);

/** 0.0 to 1.0 as MPRIS has it (0 while muted) from jukebox's 0 to 100. */
double VolumeOf(const PlayerView& view);
/** jukebox's 0 to 100 from MPRIS's volume, held within range (NaN: none). */
std::optional<std::int32_t> VolumeFrom(double volume);

} // namespace player::mpris
