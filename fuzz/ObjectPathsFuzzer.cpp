// jukebox's reading of the object paths that come back from the session bus
// (ActivatePlaylist, GoTo, GetTracksMetadata): whatever the text, a path it
// takes is exactly one it gives out for what it took it as.

#include "ObjectPaths.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static player::mpris::ObjectPaths* paths = [] {
        static player::mpris::ObjectPaths made;
        // Playlists known as the built-in library and MPD name them.
        made.Playlist({0, ""});
        made.Playlist({0, "Road Trip"});
        made.Playlist({7, ""});
        return &made;
    }();
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (const auto playlist = paths->PlaylistOf(text); playlist && paths->Playlist(*playlist) != text)
        std::abort();
    if (const auto track = paths->TrackOf(text); track && paths->Track(track->playlist, track->entry) != text)
        std::abort();
    return 0;
}
