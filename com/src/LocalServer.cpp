#include "ActivationChannel.h"

#include <com/Remote.h>
#include <com/Server.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

namespace com {

namespace {

using Clock = std::chrono::steady_clock;

/** Replies a client has not taken yet beyond this: it is not reading, and goes. */
constexpr std::size_t kMaxPendingOutput = std::size_t(4) << 20;

bool AddressOf(const std::string& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

/** Whether a server listens at `path`. */
bool SomeoneListens(const std::string& path)
{
    sockaddr_un address;
    if (!AddressOf(path, address))
        return false;
    Fd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!probe)
        return false;
    // Non-blocking: a full backlog (EAGAIN) still means somebody listens.
    return ::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
           errno == EAGAIN || errno == EINPROGRESS;
}

bool WriteProcessID(int fd)
{
    const std::string text = std::to_string(::getpid()) + "\n";
    return ::ftruncate(fd, 0) == 0 && ::pwrite(fd, text.data(), text.size(), 0) == ssize_t(text.size());
}

} // namespace

struct LocalServer::Client {
    Client(Fd socket_, REFCLSID clsid, IClassFactory* factory) : socket(std::move(socket_)), session(clsid, factory) {}

    Fd socket;
    ServerSession session;
    /** Replies not yet sent, from `sent` on. */
    std::vector<std::byte> output;
    std::size_t sent = 0;
};

LocalServer::LocalServer(REFCLSID clsid, IClassFactory* factory, ServerOptions options)
    : clsid_(clsid), options_(std::move(options))
{
    if (factory)
        factory->AddRef();
    factory_.reset(factory);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeRead_.reset(ends[0]);
        wakeWrite_.reset(ends[1]);
    }
}

LocalServer::~LocalServer()
{
    clients_.clear();
    Shutdown();
}

void LocalServer::Shutdown()
{
    if (listener_) {
        // The lock is still ours, so the path is too.
        ::unlink(socketPath_.c_str());
        listener_.reset();
    }
    lock_.reset();
}

HRESULT LocalServer::Listen()
{
    if (listener_)
        return S_OK;
    if (!factory_ || !wakeRead_)
        return E_FAIL;
    std::string folder;
    if (const HRESULT hr = PrepareRuntimeFolder(&folder); FAILED(hr))
        return hr;
    socketPath_ = ServerSocketPath(folder, clsid_);
    sockaddr_un address;
    if (!AddressOf(socketPath_, address))
        return E_FAIL;

    Fd lock(::open(ServerLockPath(folder, clsid_).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock)
        return E_FAIL;
    // Another server may be starting (it listens soon) or leaving (it lets go soon).
    const Clock::time_point deadline = Clock::now() + ActivationTimeout();
    while (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR)
            return E_FAIL;
        if (SomeoneListens(socketPath_))
            return S_FALSE;
        if (Clock::now() >= deadline)
            return E_FAIL;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    WriteProcessID(lock.get());

    // Whatever is at the path was left by a server that died.
    ::unlink(socketPath_.c_str());
    Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener || ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return E_FAIL;
    if (::chmod(socketPath_.c_str(), 0600) != 0 || ::listen(listener.get(), SOMAXCONN) != 0) {
        ::unlink(socketPath_.c_str());
        return E_FAIL;
    }
    lock_ = std::move(lock);
    listener_ = std::move(listener);
    AnnounceListening();
    return S_OK;
}

void LocalServer::Stop() noexcept
{
    stop_.store(true);
    const char wake = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeWrite_.get(), &wake, 1);
}

void LocalServer::Accept()
{
    for (;;) {
        Fd socket(::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!socket) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        ucred peer{};
        socklen_t length = sizeof peer;
        if (::getsockopt(socket.get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::geteuid())
            continue;
        try {
            clients_.push_back(std::make_unique<Client>(std::move(socket), clsid_, factory_.get()));
        } catch (const std::bad_alloc&) {
            return;
        }
    }
}

bool LocalServer::Flush(Client& client)
{
    while (client.sent < client.output.size()) {
        const ssize_t sent = ::send(client.socket.get(), client.output.data() + client.sent,
                                    client.output.size() - client.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            client.sent += std::size_t(sent);
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return client.output.size() - client.sent <= kMaxPendingOutput;
        } else {
            return false;
        }
    }
    client.output.clear();
    client.sent = 0;
    return true;
}

bool LocalServer::Serve(Client& client, short events)
{
    if (events & POLLOUT)
        return Flush(client);
    if (!(events & (POLLIN | POLLHUP | POLLERR)))
        return true;
    const std::span<std::byte> space = client.session.InputSpace();
    ssize_t got = -1;
    do
        got = ::recv(client.socket.get(), space.data(), space.size(), 0);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK;
    if (got == 0 || !client.session.Received(std::size_t(got), client.output))
        return false;
    return Flush(client);
}

HRESULT LocalServer::Run()
{
    if (!listener_)
        return E_UNEXPECTED;
    std::vector<pollfd> watched;
    Clock::time_point idleSince = Clock::now();
    Clock::time_point nextTick = Clock::now() + options_.tickInterval;
    while (!stop_.load()) {
        watched.clear();
        watched.push_back({wakeRead_.get(), POLLIN, 0});
        watched.push_back({listener_.get(), POLLIN, 0});
        for (const auto& client : clients_)
            watched.push_back({client->socket.get(), short(client->output.empty() ? POLLIN : POLLOUT), 0});

        Clock::time_point wakeAt = Clock::time_point::max();
        if (options_.tick)
            wakeAt = nextTick;
        if (options_.idleExit && clients_.empty())
            wakeAt = std::min(wakeAt, idleSince + *options_.idleExit);
        int timeout = -1;
        if (wakeAt != Clock::time_point::max())
            timeout = int(std::clamp<std::int64_t>(
                std::chrono::ceil<std::chrono::milliseconds>(wakeAt - Clock::now()).count(), 0, 60'000));

        if (::poll(watched.data(), watched.size(), timeout) < 0 && errno != EINTR)
            return E_FAIL;

        if (watched[0].revents & POLLIN) {
            char drained[64];
            while (::read(wakeRead_.get(), drained, sizeof drained) > 0) {
            }
        }
        // Clients first, by their places in `watched`; new ones join after.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < clients_.size(); ++i) {
            if (Serve(*clients_[i], watched[i + 2].revents))
                clients_[kept++] = std::move(clients_[i]);
        }
        clients_.resize(kept);
        if (watched[1].revents & POLLIN)
            Accept();

        std::size_t handles = 0;
        for (const auto& client : clients_)
            handles += client->session.HandleCount();
        clientCount_.store(clients_.size());
        handleCount_.store(handles);

        const Clock::time_point now = Clock::now();
        if (options_.tick && now >= nextTick) {
            options_.tick();
            nextTick = std::max(nextTick + options_.tickInterval, now);
        }
        if (!clients_.empty()) {
            idleSince = now;
        } else if (options_.idleExit && now - idleSince >= *options_.idleExit) {
            if (options_.keepAlive && options_.keepAlive()) {
                idleSince = now;
            } else {
                // A client that connected just now is served instead.
                pollfd pending{listener_.get(), POLLIN, 0};
                if (::poll(&pending, 1, 0) > 0)
                    continue;
                Shutdown();
                return S_OK;
            }
        }
    }
    return S_OK;
}

bool IsEmbeddingLaunch(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (argument == "--embedding" || argument == "-Embedding" || argument == "/Embedding" ||
            argument == "-embedding")
            return true;
    }
    return false;
}

std::optional<std::chrono::milliseconds> IdleExitForLaunch(int argc, char** argv)
{
    if (!IsEmbeddingLaunch(argc, argv))
        return std::nullopt;
    if (const char* text = std::getenv("COMRT_IDLE_EXIT_MS"); text && *text) {
        const std::string_view value(text);
        long ms = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), ms);
        if (error == std::errc() && end == value.data() + value.size() && ms >= 0) {
            if (ms == 0)
                return std::nullopt;
            return std::chrono::milliseconds(ms);
        }
    }
    return std::chrono::seconds(30);
}

} // namespace com
