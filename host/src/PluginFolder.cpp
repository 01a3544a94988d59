/*
 * Follows /proc/self/exe to the program's file and joins the build's relative plug-in path to its
 * folder.
 */
#include "PluginFolder.h"

#include <filesystem>

#ifndef PAGEHOST_PLUGINS_FROM_PROGRAM
#error "PAGEHOST_PLUGINS_FROM_PROGRAM: the plug-in folder's path from the program's folder, set by the build"
#endif

namespace pagehost {

std::string DefaultPluginFolder()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !program.is_absolute())
        return {};
    // The path is tidied as text only: /a/bin/../lib becomes /a/lib.
    return (program.parent_path() / PAGEHOST_PLUGINS_FROM_PROGRAM).lexically_normal().string();
}

} // namespace pagehost
