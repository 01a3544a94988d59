// The names of the MPRIS protocol, shared by the side that controls players
// (MprisBackend) and the side that publishes jukebox (MprisPublisher).

#pragma once

namespace player::mpris {

/** The one object every MPRIS player serves. */
inline constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
/** The root interface; also the start of every player's bus name. */
inline constexpr const char* kRootInterface = "org.mpris.MediaPlayer2";
inline constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
inline constexpr const char* kTrackListInterface = "org.mpris.MediaPlayer2.TrackList";
inline constexpr const char* kPlaylistsInterface = "org.mpris.MediaPlayer2.Playlists";

} // namespace player::mpris
