#include "MessageCounter.h"

#include <dlfcn.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>

namespace {

std::atomic<std::uint64_t> gSent{0};

using SendMessageFn = ssize_t (*)(int, const msghdr*, int);

SendMessageFn NextSendMessage()
{
    static const SendMessageFn next = reinterpret_cast<SendMessageFn>(::dlsym(RTLD_NEXT, "sendmsg"));
    return next;
}

} // namespace

// Takes the place of the C library's sendmsg for the whole process (the COM
// runtime's library included), counts the call and passes it on.
extern "C" __attribute__((visibility("default"))) ssize_t sendmsg(int fd, const msghdr* message, int flags)
{
    const SendMessageFn next = NextSendMessage();
    if (!next) {
        errno = ENOSYS;
        return -1;
    }
    const ssize_t sent = next(fd, message, flags);
    if (sent >= 0)
        gSent.fetch_add(1, std::memory_order_relaxed);
    return sent;
}

namespace linkbench {

std::uint64_t MessagesSent() { return gSent.load(std::memory_order_relaxed); }

void ReportMessages(benchmark::State& state, std::uint64_t before)
{
    state.counters["messages"] =
        benchmark::Counter(double(MessagesSent() - before), benchmark::Counter::kAvgIterations);
}

} // namespace linkbench
