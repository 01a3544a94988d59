#pragma once
// Where pagehost looks for its plug-ins when the command line names no
// folder, and for its desktop front end.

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

/**
 * The desktop front-end library of the tree this program belongs to
 * (lib/pagehost/libpagehost-desktop.so), found as DefaultPluginFolder finds
 * the plug-ins. Empty when the program's file cannot be told.
 */
std::string DesktopLibraryPath();

} // namespace pagehost
