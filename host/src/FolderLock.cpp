/*
 * Takes an exclusive flock on the folder of a file, trying again until it succeeds, fails for good
 * or the patience runs out. The lock belongs to the open descriptor, so it lasts as long as the
 * object. A failed lock does not throw; the reason is kept for the caller.
 */
#include "FolderLock.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>

namespace pagehost {

FolderLock::FolderLock(const std::string& file, std::chrono::milliseconds patience)
{
    const std::filesystem::path path(file);
    const std::string folder = path.has_parent_path() ? path.parent_path().string() : std::string(".");
    folder_ = UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder_) {
        problem_ = "cannot open the folder '" + folder + "' to lock it: " + std::strerror(errno);
        return;
    }
    // Polled rather than blocking, so that a host stopped while it holds the lock cannot stop this one for ever.
    const auto deadline = std::chrono::steady_clock::now() + patience;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (::flock(folder_.get(), LOCK_EX | LOCK_NB) == 0) {
            held_ = true;
            return;
        }
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK) {
            problem_ = "cannot lock the folder '" + folder + "': " + std::strerror(errno);
            return;
        }
        // Checked after a try, so even a patience of zero gets one attempt.
        if (std::chrono::steady_clock::now() >= deadline) {
            problem_ = "another program has held the lock of the folder '" + folder + "' for more than " +
                       std::to_string(patience.count()) + " ms";
            return;
        }
        std::this_thread::sleep_for(pause);
        // The pauses grow 1, 2, 4, 8, 16, 20, 20 ms: a short wait ends soon, a long one costs
        // little.
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

} // namespace pagehost
