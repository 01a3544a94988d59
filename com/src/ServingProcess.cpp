#include <com/Fd.h>
#include <com/Remote.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <thread>

namespace com {

namespace {

/** The process ID the lock file holds; 0 when it holds none (yet). */
pid_t ReadProcessID(int fd)
{
    char text[32];
    const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    long pid = 0;
    if (got <= 0)
        return 0;
    const auto [end, error] = std::from_chars(text, text + got, pid);
    return error == std::errc() && pid > 0 ? pid_t(pid) : 0;
}

} // namespace

pid_t ServingProcess(REFCLSID clsid)
{
    const std::string folder = RuntimeFolderPath();
    if (CheckRuntimeFolder(folder) != S_OK)
        return 0;
    Fd lock(::open(ServerLockPath(folder, clsid).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!lock)
        return 0;
    if (::flock(lock.get(), LOCK_SH | LOCK_NB) == 0) {
        ::flock(lock.get(), LOCK_UN);
        return 0;
    }
    if (errno != EWOULDBLOCK)
        return 0;
    // The holder writes its ID just after it took the lock.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (const pid_t pid = ReadProcessID(lock.get()); pid > 0)
            return pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 0;
}

} // namespace com
