#include "support/SyncCounter.h"

#include <atomic>
#include <cerrno>

#include <dlfcn.h>
#include <unistd.h>

namespace synccounter {
namespace {

std::atomic<std::uint64_t> gFlushes{0};

using FlushFn = int (*)(int);

/** The C library's own `name`, which the definitions below stand in front of. */
FlushFn Next(const char* name)
{
    void* found = ::dlsym(RTLD_NEXT, name);
    return reinterpret_cast<FlushFn>(found);
}

int Forward(FlushFn next, int fd)
{
    gFlushes.fetch_add(1, std::memory_order_relaxed);
    if (!next) {
        errno = ENOSYS;
        return -1;
    }
    return next(fd);
}

} // namespace

std::uint64_t Flushes() { return gFlushes.load(std::memory_order_relaxed); }

} // namespace synccounter

// Defined in the executable, these come before the C library's for every
// caller in the process, its shared libraries included.
extern "C" int fsync(int fd)
{
    static const synccounter::FlushFn next = synccounter::Next("fsync");
    return synccounter::Forward(next, fd);
}

extern "C" int fdatasync(int fd)
{
    static const synccounter::FlushFn next = synccounter::Next("fdatasync");
    return synccounter::Forward(next, fd);
}
