#pragma once
// The library jukebox plays when neither the command line nor the settings name one.

#include <string>

namespace jukebox {

/**
 * The sample library of the tree this program belongs to
 * (share/melodex/sample-library.json beside its bin folder), found from the
 * program's own file with links resolved, never from the working folder; so
 * the build tree, an installed tree and a moved copy each use their own. Empty
 * when the program's file cannot be told (no /proc).
 */
std::string SampleLibraryFile();

} // namespace jukebox
