// Writes the seed corpus of the object path fuzzer into the folder given:
// paths jukebox gives out, and near misses it refuses.

#include "SeedFolder.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const std::optional<std::string> folder = SeedFolder(argc, argv);
    if (!folder)
        return 2;
    const std::vector<std::string> seeds = {
        "/org/melodex/jukebox/Playlist/0",
        "/org/melodex/jukebox/Playlist/2",
        "/org/melodex/jukebox/Playlist/1/Track/0",
        "/org/melodex/jukebox/Playlist/2/Track/41",
        "/org/melodex/jukebox/Playlist/02",
        "/org/melodex/jukebox/Playlist/3",
        "/org/melodex/jukebox/Playlist/1/Track/007",
        "/org/melodex/jukebox/Playlist/1/Track/1/Track/2",
        "/org/melodex/jukebox/Playlist/-1",
        "/org/melodex/jukebox/Playlist/99999999999999999999",
        "/org/mpris/MediaPlayer2/TrackList/NoTrack",
    };
    for (std::size_t i = 0; i < seeds.size(); ++i)
        if (!WriteSeed(*folder, "path-" + std::to_string(i), seeds[i].data(), seeds[i].size()))
            return 1;
    return 0;
}
