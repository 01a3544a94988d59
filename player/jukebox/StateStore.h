#pragma once
// The player's state kept across restarts of jukebox: the current playlist and
// track, volume, mute, and each playlist's shuffle and repeat mode, as JSON in
// the user's state folder. Saved atomically (temporary file, flushed, renamed).

#include <player/PlayerModel.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace jukebox {

/** What is kept of `model`. */
nlohmann::json CaptureState(const player::PlayerModel& model);

/**
 * Puts a kept state back into `model`. Playlists are matched by name; what no
 * longer matches the library is skipped. A track that was playing comes back
 * paused.
 */
void RestoreState(const nlohmann::json& state, player::PlayerModel& model);

/** Reads the state file; null when there is none. Throws std::runtime_error for a malformed one. */
nlohmann::json LoadStateFile(const std::filesystem::path& file);
/** Writes `state` atomically; false (with `error`) when that fails. */
bool SaveStateFile(const std::filesystem::path& file, const nlohmann::json& state, std::string& error);

} // namespace jukebox
