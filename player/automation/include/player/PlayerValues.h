#pragma once
// The values every player speaks in, whatever its backend: its state, a
// playlist's repeat mode, and a track as the automation shows it.

#include <cstdint>
#include <string>

namespace player {

enum class PlayerState : std::int32_t { Stopped = 0, Playing = 1, Paused = 2 };
enum class RepeatMode : std::int32_t { Off = 0, One = 1, All = 2 };

struct Track {
    std::u16string name;
    std::u16string album;
    std::u16string artist;
    /** 0 when the file is missing. */
    std::int32_t sizeBytes = 0;
    std::int32_t durationMs = 0;
};

} // namespace player
