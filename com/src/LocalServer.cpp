/*
 * Serves one COM class to local processes over a Unix socket, on a single thread built around
 * poll. Listen takes a lock file before it touches the socket path, and Run then loops: it waits,
 * lets each client read, execute and reply, drops those past their deadline, and only then accepts
 * new ones. Bytes go from Serve into the client's session, whose replies gather in an output
 * buffer that Flush sends and Pump refills. Clients share one buffer budget and one class factory.
 * Listen must succeed before Run, and Stop ends the loop through a flag and a pipe.
 */
#include "ActivationChannel.h"
#include "Spin.h"
#include "Wire.h"

#include <com/Remote.h>
#include <com/Server.h>

#include <capnp/serialize.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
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

/** A client's requests run only while less than this of its replies waits to be taken. */
constexpr std::size_t kOutputLimit = std::size_t(64) << 10;
/** Descriptors the server keeps for itself (standard streams, listener, lock, wake pipe, reserve, files it writes, a backend's connections) out of its limit. */
constexpr rlim_t kDescriptorsKept = 32;
/** Out of descriptors with no reserve left: how long the listener rests before it is tried again. */
constexpr std::chrono::milliseconds kListenerRest{50};

/** The reply a refused connection gets in place of the answer to its first request. */
std::vector<std::byte> BusyReply()
{
    // Built once by the constructor, so that refusing a connection when memory or descriptors are
    // short needs no allocation.
    capnp::MallocMessageBuilder message;
    wire::Reply::Builder reply = message.initRoot<wire::Reply>();
    reply.setHr(RPC_E_SERVER_TOO_BUSY);
    reply.initResult().setNone();
    const kj::Array<capnp::word> words = capnp::messageToFlatArray(message);
    const auto* begin = reinterpret_cast<const std::byte*>(words.asBytes().begin());
    return std::vector<std::byte>(begin, begin + words.asBytes().size());
}

// May come back empty when descriptors have run out; Run tries again at the start of each pass.
Fd OpenReserve() { return Fd(::open("/dev/null", O_RDONLY | O_CLOEXEC)); }

bool AddressOf(const std::string& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    // One byte is kept for the terminating NUL that the zeroed address supplies: with Linux's
    // 108-byte sun_path, a path of 107 bytes fits and one of 108 is refused.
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
    // Truncating first keeps digits of a longer earlier id from surviving: "77" written over
    // "12345" would otherwise leave a stray tail.
    return ::ftruncate(fd, 0) == 0 && ::pwrite(fd, text.data(), text.size(), 0) == ssize_t(text.size());
}

} // namespace

// State of one connection. While `output` holds anything, the client is polled for writing only,
// so no further requests are read from it until its replies are gone. `sent` never passes the size
// of `output`, and both go back to zero together in Flush.
struct LocalServer::Client {
    Client(Fd socket_, pid_t peer_, REFCLSID clsid, IClassFactory* factory, BufferBudget& budget,
           Clock::time_point now)
        : socket(std::move(socket_)), peer(peer_), session(clsid, factory), lastHeard(now)
    {
        // The budget belongs to the server and is shared by its sessions, so it must outlive every
        // Client.
        session.SetBudget(&budget);
        session.SetOutputLimit(kOutputLimit);
    }

    Fd socket;
    /** The client's process. */
    pid_t peer;
    ServerSession session;
    /** Replies not yet sent, from `sent` on. */
    std::vector<std::byte> output;
    std::size_t sent = 0;
    /** When bytes last came (or the connection was made). */
    Clock::time_point lastHeard;
    /** Since when the request being received has been arriving; none while none is. */
    std::optional<Clock::time_point> arrivingSince;
    /** MessagesTaken when that request began. */
    std::uint64_t takenBefore = 0;
    /** Since when replies have waited for the client to take them; none while none waits. */
    std::optional<Clock::time_point> waitingSince;
};

LocalServer::LocalServer(REFCLSID clsid, IClassFactory* factory, ServerOptions options)
    : clsid_(clsid), options_(std::move(options)), budget_(options_.limits.maxBufferedBytes), busyReply_(BusyReply())
{
    // The caller keeps its own reference; this extra one is what factory_ takes over.
    if (factory)
        factory->AddRef();
    factory_.reset(factory);
    int ends[2];
    // Both ends are non-blocking: Stop must not hang on a full pipe, and Run's draining read must
    // end once the pipe is empty. If this fails, wakeRead_ stays empty and Listen answers E_FAIL.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeRead_.reset(ends[0]);
        wakeWrite_.reset(ends[1]);
    }
}

LocalServer::~LocalServer()
{
    // Connections and their sessions end while the lock is still held, so a successor cannot start
    // listening before they are gone.
    clients_.clear();
    Shutdown();
}

void LocalServer::Shutdown()
{
    // The order matters: path, listener, then lock. Were the lock released first, a successor
    // could bind its own socket at the path and the unlink would remove that one. Calling this
    // again does nothing.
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

    // flock belongs to the open file description, so O_CLOEXEC matters: a program started from
    // here that inherited the descriptor would keep the lock after this server is gone.
    Fd lock(::open(ServerLockPath(folder, clsid_).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock)
        return E_FAIL;
    // Another server may be starting (it listens soon) or leaving (it lets go soon).
    const Clock::time_point deadline = Clock::now() + ActivationTimeout();
    // Tries every 5 ms until one of three ends: the lock is free and this server goes on, somebody
    // answers at the path (S_FALSE, nothing to do here), or the time runs out (E_FAIL).
    while (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR)
            return E_FAIL;
        if (SomeoneListens(socketPath_))
            return S_FALSE;
        if (Clock::now() >= deadline)
            return E_FAIL;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The result is not checked: the lock, not the text in the file, decides who serves.
    WriteProcessID(lock.get());

    // Whatever is at the path was left by a server that died.
    ::unlink(socketPath_.c_str());
    Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener || ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return E_FAIL;
    // The mode is set before listen, since no connection can succeed until then; the socket is
    // thus never connectable with wider permissions.
    if (::chmod(socketPath_.c_str(), 0600) != 0 || ::listen(listener.get(), SOMAXCONN) != 0) {
        ::unlink(socketPath_.c_str());
        return E_FAIL;
    }
    // Members are filled only once everything has succeeded. An earlier return closes the local
    // descriptors, which also frees the lock, so a set listener_ implies a held lock_.
    lock_ = std::move(lock);
    listener_ = std::move(listener);
    reserve_ = OpenReserve();
    AnnounceListening();
    return S_OK;
}

void LocalServer::Stop() noexcept
{
    // The flag is set before the byte is written, so the pass that the byte wakes sees it. A write
    // that fails on a full pipe loses nothing, as unread bytes already wake the poll. A stop
    // requested before Run makes Run return at once.
    stop_.store(true);
    const char wake = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeWrite_.get(), &wake, 1);
}

std::size_t LocalServer::ConnectionRoom() const
{
    // The configured maximum, cut to what the descriptor limit allows and never below 1. A limit
    // of 1024 leaves 992; at 64 or less, subtracting 32 would leave too little, so half is used:
    // 64 gives 32, and 1 gives 1.
    std::size_t room = std::max<std::size_t>(options_.limits.maxConnections, 1);
    if (rlimit files{}; ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
        room = std::min<std::size_t>(room, files.rlim_cur > kDescriptorsKept * 2 ? files.rlim_cur - kDescriptorsKept
                                                                                 : std::max<rlim_t>(files.rlim_cur / 2, 1));
    return room;
}

bool LocalServer::EvictQuietest(Clock::time_point now)
{
    // Of the clients silent for long enough, picks the one heard from longest ago. With a
    // threshold of 10 s and silences of 4, 12 and 30 s, the last goes; with 4 and 9 s nobody does.
    // Only incoming bytes count, so a client that still holds objects can be chosen.
    auto quietest = clients_.end();
    for (auto it = clients_.begin(); it != clients_.end(); ++it)
        if (now - (*it)->lastHeard >= options_.limits.quietBeforeEviction &&
            (quietest == clients_.end() || (*it)->lastHeard < (*quietest)->lastHeard))
            quietest = it;
    if (quietest == clients_.end())
        return false;
    // Closes the connection without a reply and shifts the later clients, which is why this may
    // not run while Run still matches clients to their places in `watched`.
    clients_.erase(quietest);
    return true;
}

void LocalServer::Refuse(Fd socket) const
{
    // One attempt that never blocks. The descriptor is owned by the parameter and closes on
    // return, whether or not the reply went out.
    [[maybe_unused]] const ssize_t sent =
        ::send(socket.get(), busyReply_.data(), busyReply_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

void LocalServer::Admit(Fd socket, bool outOfDescriptors, Clock::time_point now)
{
    ucred peer{};
    socklen_t length = sizeof peer;
    // Processes of another user are dropped without even the busy reply.
    if (::getsockopt(socket.get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::geteuid())
        return;
    const auto fromPeer = std::size_t(std::count_if(clients_.begin(), clients_.end(),
                                                    [&](const auto& client) { return client->peer == peer.pid; }));
    // Tested before any eviction, so a process already at its own limit cannot push out other
    // clients.
    if (fromPeer >= options_.limits.maxConnectionsPerProcess)
        return Refuse(std::move(socket));
    // When descriptors have run out, somebody must leave even though the count is below the room
    // computed from the limit.
    if ((outOfDescriptors || clients_.size() >= ConnectionRoom()) && !EvictQuietest(now))
        return Refuse(std::move(socket));
    try {
        clients_.push_back(std::make_unique<Client>(std::move(socket), peer.pid, clsid_, factory_.get(), budget_, now));
    } catch (const std::bad_alloc&) {
        Refuse(std::move(socket));
    }
}

void LocalServer::Accept(Clock::time_point now)
{
    // Takes connections until none is pending; the usual way out is EAGAIN, which falls through to
    // the return.
    for (;;) {
        Fd socket(::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (socket) {
            Admit(std::move(socket), false, now);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if ((errno == EMFILE || errno == ENFILE) && reserve_) {
            // The connection would wait, keeping the listener readable for ever: take it on the
            // reserve descriptor, make room for it or refuse it, and hold the reserve again.
            reserve_.reset();
            Fd taken(::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
            // Saved at once, because Admit and OpenReserve make calls that may overwrite errno.
            const int error = errno;
            if (taken)
                Admit(std::move(taken), true, now);
            // Reopened only after Admit, which has by then freed a descriptor by evicting a client
            // or by closing the refused connection.
            reserve_ = OpenReserve();
            if (taken || error == EINTR || error == ECONNABORTED)
                continue;
        }
        // The connection stays pending and would make each poll return immediately, so the
        // listener is left out for a while instead of keeping the loop busy.
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
            listenerPausedUntil_ = now + kListenerRest;
        return;
    }
}

bool LocalServer::Flush(Client& client)
{
    // True means the connection is still good, not that all was sent. If 60 of 100 bytes go out
    // before the socket is full, `sent` stays at 60 and the next POLLOUT sends the other 40.
    while (client.sent < client.output.size()) {
        const ssize_t sent = ::send(client.socket.get(), client.output.data() + client.sent,
                                    client.output.size() - client.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            client.sent += std::size_t(sent);
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return true;
        } else {
            return false;
        }
    }
    client.output.clear();
    client.sent = 0;
    return true;
}

bool LocalServer::Pump(Client& client, Clock::time_point now)
{
    // Requests the session held back because of the output limit run here, but only while nothing
    // is left unsent, so a client that does not read cannot make its replies pile up.
    while (client.output.empty() && client.session.RequestsWaiting()) {
        if (!client.session.Resume(client.output) || !Flush(client))
            return false;
    }
    // Partial progress does not move the mark; it is cleared only when the output is empty, so
    // taking a few bytes at a time does not postpone the deadline.
    if (client.output.empty())
        client.waitingSince.reset();
    else if (!client.waitingSince)
        client.waitingSince = now;
    return true;
}

bool LocalServer::Serve(Client& client, short events, Clock::time_point now)
{
    if (events & POLLOUT)
        return Flush(client) && Pump(client, now);
    if (!(events & (POLLIN | POLLHUP | POLLERR)))
        return true;
    // Received later gets only the byte count, as the data is read straight into the session's own
    // buffer.
    const std::span<std::byte> space = client.session.InputSpace();
    if (space.empty()) {
        // A large request while others hold the room for theirs.
        Refuse(std::move(client.socket));
        return false;
    }
    ssize_t got = -1;
    do
        got = ::recv(client.socket.get(), space.data(), space.size(), 0);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK;
    // Zero bytes means the client closed its end; a false from the session likewise ends the
    // connection.
    if (got == 0 || !client.session.Received(std::size_t(got), client.output))
        return false;
    client.lastHeard = now;
    // The clock restarts only when another request has begun, seen by a changed MessagesTaken.
    // More bytes of the same request refresh lastHeard but not arrivingSince, so a request sent in
    // a trickle still runs out of time.
    if (!client.session.AwaitingRest()) {
        client.arrivingSince.reset();
    } else if (!client.arrivingSince || client.session.MessagesTaken() != client.takenBefore) {
        client.arrivingSince = now;
        client.takenBefore = client.session.MessagesTaken();
    }
    return Flush(client) && Pump(client, now);
}

LocalServer::Clock::time_point LocalServer::DeadlineOf(const Client& client) const
{
    // The earlier of the two limits, or max when nothing is pending. With a 30 s deadline, a
    // request arriving since second 10 and replies waiting since second 5 give second 35.
    Clock::time_point deadline = Clock::time_point::max();
    if (client.arrivingSince)
        deadline = *client.arrivingSince + options_.limits.messageDeadline;
    if (client.waitingSince)
        deadline = std::min(deadline, *client.waitingSince + options_.limits.messageDeadline);
    return deadline;
}

HRESULT LocalServer::Run()
{
    if (!listener_)
        return E_UNEXPECTED;
    std::vector<pollfd> watched;
    Clock::time_point idleSince = Clock::now();
    bool ticking = bool(options_.tick);
    Clock::time_point nextTick = Clock::now() + options_.tickInterval;
    // After a pass that ran requests the next request often follows within microseconds: spin for it first.
    remote::SpinPolicy spin;
    bool ranBefore = false;
    while (!stop_.load()) {
        if (!reserve_)
            reserve_ = OpenReserve();
        const bool listening = Clock::now() >= listenerPausedUntil_;
        watched.clear();
        // The places are fixed: 0 is the wake pipe, 1 the listener, and client i sits at i + 2.
        // The loop after the poll relies on this.
        watched.push_back({wakeRead_.get(), POLLIN, 0});
        // A negative descriptor is left out of the poll.
        watched.push_back({listening ? listener_.get() : -1, POLLIN, 0});
        Clock::time_point wakeAt = Clock::time_point::max();
        for (const auto& client : clients_) {
            watched.push_back({client->socket.get(), short(client->output.empty() ? POLLIN : POLLOUT), 0});
            wakeAt = std::min(wakeAt, DeadlineOf(*client));
        }
        if (ticking)
            wakeAt = std::min(wakeAt, nextTick);
        // The other watch comes after the clients, whose places in `watched` are theirs.
        const std::size_t otherAt = watched.size();
        if (options_.watch) {
            const ServerWatch other = options_.watch();
            watched.push_back({other.fd, other.events, 0});
            wakeAt = std::min(wakeAt, other.wakeAt);
        }
        if (options_.idleExit && clients_.empty())
            wakeAt = std::min(wakeAt, idleSince + *options_.idleExit);
        if (!listening)
            wakeAt = std::min(wakeAt, listenerPausedUntil_);
        int timeout = -1;
        // Rounded up, because 0.4 ms rounded down to 0 would poll in a busy loop until the moment
        // came. A moment already past gives 0, and a distant one is cut to a minute, which costs
        // just an extra pass.
        if (wakeAt != Clock::time_point::max())
            timeout = int(std::clamp<std::int64_t>(
                std::chrono::ceil<std::chrono::milliseconds>(wakeAt - Clock::now()).count(), 0, 60'000));

        int ready = 0;
        bool spun = false;
        const Clock::time_point waitFrom = Clock::now();
        if (const remote::SpinPolicy::Duration budget = ranBefore ? spin.Budget() : remote::SpinPolicy::Duration(0);
            budget > remote::SpinPolicy::Duration(0)) {
            spun = true;
            const Clock::time_point spinUntil = waitFrom + budget;
            do {
                ready = ::poll(watched.data(), watched.size(), 0);
                if (ready != 0)
                    break;
                for (int i = 0; i < 8; ++i)
                    remote::Pause();
            } while (Clock::now() < spinUntil);
        }
        const bool caught = ready > 0;
        // Spinning found nothing, or was not tried, so the thread now sleeps in the poll.
        if (ready == 0)
            ready = ::poll(watched.data(), watched.size(), timeout);
        if (ready < 0 && errno != EINTR)
            return E_FAIL;
        if (spun)
            spin.Waited(Clock::now() - waitFrom, caught);

        if (watched[0].revents & POLLIN) {
            char drained[64];
            // Emptied completely, or the remaining bytes would wake the next poll at once.
            while (::read(wakeRead_.get(), drained, sizeof drained) > 0) {
            }
        }
        const Clock::time_point now = Clock::now();
        // Clients first, by their places in `watched`; new ones join after.
        bool ranRequests = false;
        std::size_t kept = 0;
        // Survivors are packed to the front as the loop goes: if B of A, B, C fails, C moves to
        // place 1 and the vector shrinks to two. Moving a unique_ptr onto itself leaves it intact,
        // and `client` stays valid because the object itself does not move. The deadline is looked
        // at after Serve, so progress made in this pass counts.
        for (std::size_t i = 0; i < clients_.size(); ++i) {
            Client& client = *clients_[i];
            const std::uint64_t taken = client.session.MessagesTaken();
            const bool served = Serve(client, watched[i + 2].revents, now);
            ranRequests = ranRequests || client.session.MessagesTaken() != taken;
            // A request that stalled half sent, or replies the client does not take, end the connection.
            if (served && now < DeadlineOf(client))
                clients_[kept++] = std::move(clients_[i]);
        }
        clients_.resize(kept);
        if (listening && (watched[1].revents & POLLIN))
            Accept(now);
        if (options_.watch && options_.watched)
            options_.watched(otherAt < watched.size() ? watched[otherAt].revents : short(0));
        ranBefore = ranRequests;

        std::size_t handles = 0;
        for (const auto& client : clients_)
            handles += client->session.HandleCount();
        // Published once per pass, after departures and arrivals, so readers may see counts one
        // pass old.
        clientCount_.store(clients_.size());
        handleCount_.store(handles);

        // A tick that returns false ends the timed ticks, but a pass that ran requests still calls
        // it, and its answer can start them again.
        if (options_.tick && (ranRequests || (ticking && now >= nextTick))) {
            ticking = options_.tick();
            nextTick = Clock::now() + options_.tickInterval;
        }
        if (!clients_.empty()) {
            // Idle time counts from the last pass that ended with a client connected.
            idleSince = now;
        } else if (options_.idleExit && now - idleSince >= *options_.idleExit) {
            if (options_.keepAlive && options_.keepAlive()) {
                idleSince = now;
            } else {
                // A client that connected just now is served instead.
                pollfd pending{listener_.get(), POLLIN, 0};
                // The next pass accepts the waiting client, since idleSince is left as it was and
                // its poll finds the listener readable.
                if (::poll(&pending, 1, 0) > 0)
                    continue;
                // Gives up the path and the lock before returning, so a new server can start even
                // while this process is still winding down.
                Shutdown();
                return S_OK;
            }
        }
    }
    // After Stop the listener and the lock are still held; Shutdown or the destructor lets them
    // go.
    return S_OK;
}

bool IsEmbeddingLaunch(int argc, char** argv)
{
    // Starts at 1 to pass over the program's name. Only these exact spellings count, with no
    // general disregard of case.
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
    // A server started by hand has no idle limit and runs until it is stopped.
    if (!IsEmbeddingLaunch(argc, argv))
        return std::nullopt;
    if (const char* text = std::getenv("COMRT_IDLE_EXIT_MS"); text && *text) {
        const std::string_view value(text);
        long ms = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), ms);
        // The whole text must be a number of zero or more: "1500" gives 1.5 s and "0" turns the
        // idle exit off, while "10s" or "-5" is ignored and the 30 s default applies.
        if (error == std::errc() && end == value.data() + value.size() && ms >= 0) {
            if (ms == 0)
                return std::nullopt;
            return std::chrono::milliseconds(ms);
        }
    }
    return std::chrono::seconds(30);
}

} // namespace com
