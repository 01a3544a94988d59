#pragma once
// The player's state kept across restarts of jukebox: the current playlist and
// track, volume, mute, and each playlist's shuffle and repeat mode, as JSON in
// the user's state folder. Saved atomically (temporary file, flushed, renamed).

#include <player/PlayerModel.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace jukebox {

/** What is kept of `model`: {"version", "volume", "mute", "playlists": [mode...], "current": current}. */
nlohmann::json CaptureState(const player::PlayerModel& model);
/** The member of "playlists" for `playlist`: its name, shuffle and repeat. */
nlohmann::json CapturePlaylistMode(const player::PlayerModel& model, std::size_t playlist);
/** The "current" member: the current playlist (name and index), entry and whether stopped; null when none. */
nlohmann::json CaptureCurrent(const player::PlayerModel& model);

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
/** The text of the state file for `state`. */
std::string StateText(const nlohmann::json& state);
/** Writes the text of a state file (StateText) atomically: a temporary file, flushed, renamed over the old one. */
bool SaveStateText(const std::filesystem::path& file, const std::string& text, std::string& error);

} // namespace jukebox
