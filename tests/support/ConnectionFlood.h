#pragma once
// Many client processes at once against one local server's socket, each
// holding a number of connections: idle ones, or ones that each send the start
// of a request as far as the socket takes it and then stall. Each child watches
// its connections for a while, reports what the server did with them, and
// keeps the ones still open until the flood ends. For the tests and
// benchmarks of a server under such load; the children make system calls only.

#include <com/Fd.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

namespace comtest {

/** What the server did with a flood's connections, all children together. */
struct FloodReport {
    /** Connections made. */
    long connected = 0;
    /** Of those, closed by the server during the watch. */
    long closed = 0;
    /** Of the closed ones, those that got a reply first (a refusal says why). */
    long answered = 0;
    /** The longest a closed connection stayed open, in ms. */
    long slowestCloseMs = 0;
    /** The longest an answered one did (a refusal), in ms. */
    long slowestRefusalMs = 0;
    /** Bytes of the payloads the server took, as far as the sockets know. */
    long long bytesSent = 0;
};

/** The start of a request of `total` bytes (framing that announces one segment), `sent` bytes of it. */
inline std::vector<std::byte> HalfRequest(std::size_t total, std::size_t sent)
{
    std::vector<std::byte> bytes(sent);
    const std::uint32_t header[2] = {0, std::uint32_t((total - 8) / 8)};
    std::memcpy(bytes.data(), header, std::min(sizeof header, sent));
    return bytes;
}

class ConnectionFlood {
public:
    /**
     * Starts `processes` children; each connects `perProcess` times to the
     * socket at `path`, sends `payload` on each connection as far as it is
     * taken, and watches for `watch`. Throws std::runtime_error when a child
     * cannot be started.
     */
    ConnectionFlood(const std::string& path, int processes, int perProcess, std::chrono::milliseconds watch,
                    std::vector<std::byte> payload = {})
        : payload_(std::move(payload))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path)
            throw std::runtime_error(path + ": too long for a socket address");
        std::memcpy(address.sun_path, path.data(), path.size());
        // The children allocate nothing: the parent may have other threads.
        connections_.resize(std::size_t(perProcess));
        watched_.resize(std::size_t(perProcess));
        const pid_t parent = ::getpid();
        for (int p = 0; p < processes; ++p) {
            int report[2];
            int hold[2];
            if (::pipe2(report, O_CLOEXEC) != 0 || ::pipe2(hold, O_CLOEXEC) != 0)
                throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
            const pid_t child = ::fork();
            if (child < 0)
                throw std::runtime_error("fork: " + std::string(std::strerror(errno)));
            if (child == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (::getppid() != parent)
                    ::_exit(1);
                ::close(report[0]);
                ::close(hold[1]);
                // The earlier children's ends: their hold pipes must end when the parent lets them go.
                for (const ChildProcess& sibling : children_) {
                    ::close(sibling.report.get());
                    ::close(sibling.hold.get());
                }
                Child(address, watch, report[1], hold[0]);
            }
            ::close(report[1]);
            ::close(hold[0]);
            children_.push_back({child, com::Fd(report[0]), com::Fd(hold[1])});
        }
    }
    ConnectionFlood(const ConnectionFlood&) = delete;
    ConnectionFlood& operator=(const ConnectionFlood&) = delete;
    /** Lets the children go (their connections close) and reaps them. */
    ~ConnectionFlood()
    {
        for (ChildProcess& child : children_)
            child.hold.reset();
        for (ChildProcess& child : children_) {
            int status = 0;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (::waitpid(child.pid, &status, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() >= deadline) {
                    ::kill(child.pid, SIGKILL);
                    ::waitpid(child.pid, &status, 0);
                    break;
                }
                ::usleep(2000);
            }
        }
    }

    /** Waits for every child's report (each comes after its watch); the connections stay as they are. */
    FloodReport Report()
    {
        FloodReport total;
        for (ChildProcess& child : children_) {
            FloodReport one;
            std::size_t have = 0;
            auto* bytes = reinterpret_cast<char*>(&one);
            while (have < sizeof one) {
                const ssize_t got = ::read(child.report.get(), bytes + have, sizeof one - have);
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0)
                    throw std::runtime_error("a flood process ended without its report");
                have += std::size_t(got);
            }
            total.connected += one.connected;
            total.closed += one.closed;
            total.answered += one.answered;
            total.slowestCloseMs = std::max(total.slowestCloseMs, one.slowestCloseMs);
            total.slowestRefusalMs = std::max(total.slowestRefusalMs, one.slowestRefusalMs);
            total.bytesSent += one.bytesSent;
        }
        return total;
    }

private:
    struct ChildProcess {
        pid_t pid;
        com::Fd report;
        com::Fd hold;
    };
    /** One connection, in a child. */
    struct Connection {
        int socket = -1;
        long openedMs = 0;
        std::size_t sent = 0;
        bool open = false;
        bool answered = false;
    };

    static long NowMs()
    {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        return long(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
    }

    [[noreturn]] void Child(const sockaddr_un& address, std::chrono::milliseconds watch, int report, int hold)
    {
        std::vector<Connection>& connections = connections_;
        std::vector<pollfd>& watched = watched_;
        FloodReport result;
        for (Connection& c : connections) {
            c.socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (c.socket < 0)
                continue;
            const timeval bound{2, 0};
            ::setsockopt(c.socket, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
            if (::connect(c.socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
                continue;
            ::fcntl(c.socket, F_SETFL, O_NONBLOCK);
            c.openedMs = NowMs();
            c.open = true;
            ++result.connected;
        }
        const long endMs = NowMs() + long(watch.count());
        for (long now = NowMs(); now < endMs; now = NowMs()) {
            std::size_t n = 0;
            for (const Connection& c : connections)
                if (c.open)
                    watched[n++] = {c.socket, short(POLLIN | (c.sent < payload_.size() ? POLLOUT : 0)), 0};
            if (n == 0)
                break;
            ::poll(watched.data(), n, int(endMs - now));
            std::size_t i = 0;
            for (Connection& c : connections) {
                if (!c.open)
                    continue;
                const short events = watched[i++].revents;
                if (events & POLLOUT) {
                    const ssize_t sent =
                        ::send(c.socket, payload_.data() + c.sent, payload_.size() - c.sent, MSG_NOSIGNAL);
                    if (sent > 0) {
                        c.sent += std::size_t(sent);
                        result.bytesSent += sent;
                    }
                }
                if (events & (POLLIN | POLLHUP | POLLERR)) {
                    char reply[256];
                    ssize_t got = 0;
                    while ((got = ::recv(c.socket, reply, sizeof reply, 0)) > 0)
                        c.answered = true;
                    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                        c.open = false;
                        ++result.closed;
                        result.answered += c.answered ? 1 : 0;
                        result.slowestCloseMs = std::max(result.slowestCloseMs, NowMs() - c.openedMs);
                        if (c.answered)
                            result.slowestRefusalMs = std::max(result.slowestRefusalMs, NowMs() - c.openedMs);
                    }
                }
            }
        }
        [[maybe_unused]] const ssize_t written = ::write(report, &result, sizeof result);
        char ignored;
        while (::read(hold, &ignored, 1) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }

    std::vector<std::byte> payload_;
    std::vector<Connection> connections_;
    std::vector<pollfd> watched_;
    std::vector<ChildProcess> children_;
};

} // namespace comtest
