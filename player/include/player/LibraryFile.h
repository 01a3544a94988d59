#pragma once
// The library file: JSON naming the tracks and the declared playlists (see
// docs/library-format.md). The file is untrusted input: every fault gives a
// LibraryError, never a crash, and the work done is bounded by kMaxLibraryBytes.
// A regular file is parsed as it is read, never held whole, and no document of
// it is built: loading takes little more memory than the Library it gives.

#include <player/PlayerModel.h>

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string_view>

namespace player {

/** One line naming the place and the fault, e.g. `playlists[2].tracks[0]: unknown track "t9"`. */
class LibraryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/** Longer texts and files are refused. */
inline constexpr std::size_t kMaxLibraryBytes = 16 * 1024 * 1024;

/** Throws LibraryError. */
Library ParseLibrary(std::string_view json);
/** Throws LibraryError, its message starting with the path. */
Library LoadLibraryFile(const std::filesystem::path& path);

} // namespace player
