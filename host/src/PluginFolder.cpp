/*
 * Turns two relative paths fixed by the build into full paths, starting from the folder of the
 * running program's own file.
 */
#include "PluginFolder.h"

#include <filesystem>

#ifndef PAGEHOST_PLUGINS_FROM_PROGRAM
#error "PAGEHOST_PLUGINS_FROM_PROGRAM: the plug-in folder's path from the program's folder, set by the build"
#endif
#ifndef PAGEHOST_DESKTOP_FROM_PROGRAM
#error "PAGEHOST_DESKTOP_FROM_PROGRAM: the desktop library's path from the program's folder, set by the build"
#endif

namespace pagehost {

namespace {

/** `relative` from the folder of this program's file; empty when that cannot be told. */
std::string FromProgramFolder(const char* relative)
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    // A link that cannot be read or is not absolute gives an empty string, which callers must test
    // for.
    if (error || !program.is_absolute())
        return {};
    // Works on the text alone, so the result need not exist: "/opt/bin" with "../lib" gives
    // "/opt/lib".
    return (program.parent_path() / relative).lexically_normal().string();
}

} // namespace

std::string DefaultPluginFolder() { return FromProgramFolder(PAGEHOST_PLUGINS_FROM_PROGRAM); }

std::string DesktopLibraryPath() { return FromProgramFolder(PAGEHOST_DESKTOP_FROM_PROGRAM); }

} // namespace pagehost
