#pragma once
// Faults a jukebox started for tests injects into the player it serves:
// "OBJECT.CALL=RESULT" entries separated by ";" or ",", RESULT being an
// HRESULT in hexadecimal (0x80004005), "noobject" (S_OK without the
// out-object) or "delay:MS" (the call first waits MS milliseconds, as a player
// that hangs). Objects and calls are named as player/FaultPlan.h names them,
// for example "playlist[3].get_Name=0x80004005;app.get_CurrentTrack=noobject".

#include <player/FaultPlan.h>

#include <stdexcept>
#include <string_view>

namespace jukebox {

/** The environment variable jukebox reads its faults from; unset or empty: none. */
inline constexpr const char* kFaultsVariable = "JUKEBOX_FAULTS";

class FaultOptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/** Adds the faults of `text` to `plan`; throws FaultOptionError naming the entry at fault. */
void ApplyFaults(std::string_view text, player::FaultPlan& plan);

} // namespace jukebox
