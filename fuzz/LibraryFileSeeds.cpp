// Writes the seed corpus of the library file fuzzer into the folder given: the
// sample library, small libraries using every key, and a few the loader
// refuses.

#include "SeedFolder.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Exits with 2 when there is no folder to write to, with 1 when the copy or a seed fails, and with
// 0 once everything is written.
int main(int argc, char** argv)
{
    const std::optional<std::string> folder = SeedFolder(argc, argv);
    if (!folder)
        return 2;
    std::error_code ec;
    // Passing `ec` makes a failed copy come back as an error code instead of an exception, and
    // overwriting lets the program run again on the same folder.
    std::filesystem::copy_file(SAMPLE_LIBRARY_PATH, *folder + "/sample-library.json",
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
        std::fprintf(stderr, "cannot copy %s: %s\n", SAMPLE_LIBRARY_PATH, ec.message().c_str());
        return 1;
    }
    const std::vector<std::string> seeds = {
        R"({"tracks": []})",
        R"({"tracks": [
  {"id": "t1", "name": "Slow Current", "album": "Tidewater", "artist": "Wren Halloway", "size": 6123520, "duration": 214000},
  {"id": "t2", "name": "Radiator Blues", "size": 0, "duration": 198000}
],
"playlists": [
  {"name": "Focus", "tracks": ["t1", "t2", "t1"], "shuffle": false, "repeat": 2},
  {"name": "Bare", "tracks": [], "shuffle": true, "repeat": 1}
]})",
        R"({"tracks": [{"id": "\ud834\udd1e", "name": "Caf\u00e9 nul\u0000", "size": 2147483647, "duration": 0}],
"playlists": [{"name": "\u00c9t\u00e9", "tracks": ["\ud834\udd1e"], "repeat": 0}]})",
        // Refused: unknown track, duplicate id, bad repeat, too deep, bad syntax.
        R"({"tracks": [{"id": "t1", "name": "A", "size": 1, "duration": 1}], "playlists": [{"name": "P", "tracks": ["t9"]}]})",
        R"({"tracks": [{"id": "t1", "name": "A", "size": 1, "duration": 1}, {"id": "t1", "name": "B", "size": 1, "duration": 1}]})",
        R"({"tracks": [], "playlists": [{"name": "Library", "tracks": [], "repeat": 3}]})",
        R"({"tracks": [[[[[[[[[[]]]]]]]]]]})",
        R"({"tracks": [{"id": "t1", "name": "A", "size": -1, "duration": 1e400}],)",
    };
    // The index names the file, seed-0.json to seed-7.json, so a seed inserted earlier renames
    // those after it.
    for (std::size_t i = 0; i < seeds.size(); ++i)
        if (!WriteSeed(*folder, "seed-" + std::to_string(i) + ".json", seeds[i]))
            return 1;
    return 0;
}
