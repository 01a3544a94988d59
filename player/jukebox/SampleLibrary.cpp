/*
 * Derives the sample library's path from the running program's own location in /proc.
 */
#include "SampleLibrary.h"

#include <filesystem>

#ifndef JUKEBOX_DATA_FROM_PROGRAM
#error "JUKEBOX_DATA_FROM_PROGRAM: the data folder's path from the program's folder, set by the build"
#endif

namespace jukebox {

std::string SampleLibraryFile()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !program.is_absolute())
        return {};
    const std::filesystem::path data = program.parent_path() / JUKEBOX_DATA_FROM_PROGRAM;
    // Folds any ".." purely as text; whether the file exists is not checked here.
    return (data / "sample-library.json").lexically_normal().string();
}

} // namespace jukebox
