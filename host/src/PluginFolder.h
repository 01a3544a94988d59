#pragma once
// Where pagehost looks for plug-ins when the command line names no folder.

#include <string>

namespace pagehost {

/**
 * The plug-in folder of the tree this program belongs to (lib/pagehost/plugins
 * beside its bin folder), found from the program's own file with links
 * resolved, never from the working folder; so the build tree, an installed
 * tree and a moved copy each use their own. Empty when the program's file
 * cannot be told (no /proc).
 */
std::string DefaultPluginFolder();

} // namespace pagehost
