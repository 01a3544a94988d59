#pragma once
// `jukebox status`: the player's state as a client reads it, as JSON.

#include <com/PlayerAutomation.h>

#include <nlohmann/json.hpp>

namespace jukebox {

/**
 * Reads everything the report shows from `player`. Fields that cannot be read
 * are null; `error` names the first call that failed.
 */
nlohmann::ordered_json ReadStatus(IPlayerApp* player);

} // namespace jukebox
