/*
 * Carries quit signals out of the handler, where hardly anything may be called, to the event loop,
 * where the quit callback can run freely. OnQuitSignal writes to one end of a socket pair, the
 * notifier on the other end wakes the loop, and Drain empties it and calls back. The handler finds
 * its end through gWriteEnd, set before the handlers go in and cleared after they come out.
 */
#include "QuitSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pagehost {
namespace {

/** The write end of the live QuitSignals; -1 when there is none. */
volatile std::sig_atomic_t gWriteEnd = -1;

extern "C" void OnQuitSignal(int signal)
{
    // The write may change errno under the code the signal interrupted, so it is put back at the
    // end.
    const int saved = errno;
    const int fd = gWriteEnd;
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signal);
        // A full socket already holds a request to quit: nothing is lost.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals(std::function<void()> quit) : quit_(std::move(quit))
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, sockets_) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot make the socket for quit signals");
    notifier_ = new QSocketNotifier(sockets_[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { Drain(); });
    gWriteEnd = sockets_[0];
    struct sigaction action = {};
    action.sa_handler = &OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &action, &previous_[i]);
}

QuitSignals::~QuitSignals()
{
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &previous_[i], nullptr);
    gWriteEnd = -1;
    delete notifier_;
    ::close(sockets_[0]);
    ::close(sockets_[1]);
}

void QuitSignals::Drain()
{
    unsigned char bytes[64];
    bool any = false;
    // Three signals before the loop wakes leave three bytes but cause one quit; the non-blocking
    // read fails on the empty socket and ends this loop.
    while (::read(sockets_[1], bytes, sizeof bytes) > 0)
        any = true;
    if (any)
        quit_();
}

} // namespace pagehost
