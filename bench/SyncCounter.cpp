#include "SyncCounter.h"

#include <dlfcn.h>

#include <atomic>
#include <cerrno>

namespace {

std::atomic<std::uint64_t> gSyncs{0};

using SyncFn = int (*)(int);

/** The C library's `name`, which the definitions below stand in front of. */
SyncFn Next(const char* name) { return reinterpret_cast<SyncFn>(::dlsym(RTLD_NEXT, name)); }

int Counted(SyncFn next, int fd)
{
    if (!next) {
        errno = ENOSYS;
        return -1;
    }
    gSyncs.fetch_add(1, std::memory_order_relaxed);
    return next(fd);
}

} // namespace

// They take the place of the C library's for the whole process, count the call and pass it on.
extern "C" __attribute__((visibility("default"))) int fsync(int fd)
{
    static const SyncFn next = Next("fsync");
    return Counted(next, fd);
}

extern "C" __attribute__((visibility("default"))) int fdatasync(int fd)
{
    static const SyncFn next = Next("fdatasync");
    return Counted(next, fd);
}

namespace linkbench {

std::uint64_t SyncsMade() { return gSyncs.load(std::memory_order_relaxed); }

} // namespace linkbench
