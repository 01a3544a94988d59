#pragma once
// The object paths that stand for jukebox's playlists and tracks on the bus:
// /org/melodex/jukebox/Playlist/N and /org/melodex/jukebox/Playlist/N/Track/E,
// N a number this process gave the playlist when it first showed it (so it
// stays the same while jukebox runs) and E the track's entry in it. Paths
// that come back from the bus are taken only in exactly that form, and only
// with a number given out here. On the backend's thread.

#include <player/Backend.h>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace player::mpris {

/** The path MPRIS reserves for "no track". */
inline constexpr const char* kNoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

struct TrackPath {
    PlaylistId playlist;
    std::size_t entry = 0;
};

class ObjectPaths {
public:
    std::string Playlist(const PlaylistId& playlist);
    std::string Track(const PlaylistId& playlist, std::size_t entry);

    /** The playlist of a path given out by Playlist(); none for any other text. */
    std::optional<PlaylistId> PlaylistOf(const std::string& path) const;
    /** The track of a path given out by Track(); none for any other text. */
    std::optional<TrackPath> TrackOf(const std::string& path) const;

private:
    std::size_t NumberOf(const PlaylistId& playlist);

    std::map<std::pair<std::uint32_t, std::string>, std::size_t> numbers_;
    std::vector<PlaylistId> playlists_;
};

} // namespace player::mpris
