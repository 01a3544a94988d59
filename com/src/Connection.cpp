#include "Connection.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <thread>

namespace com {

namespace {
std::atomic<std::size_t> gLiveConnections{0};

timeval TimevalOf(std::chrono::nanoseconds timeout)
{
    // Zero would mean no timeout at all.
    const auto micros = std::max<std::int64_t>(1, std::chrono::duration_cast<std::chrono::microseconds>(timeout).count());
    // 1500 ms, for example, becomes 1 second and 500000 microseconds.
    return timeval{time_t(micros / 1'000'000), suseconds_t(micros % 1'000'000)};
}

bool SetTimeout(int socket, int option, std::chrono::nanoseconds timeout)
{
    const timeval value = TimevalOf(timeout);
    return ::setsockopt(socket, SOL_SOCKET, option, &value, sizeof value) == 0;
}
} // namespace

std::size_t LiveConnectionCount() { return gLiveConnections.load(); }

namespace {
std::atomic<std::uint64_t> gWaits{0};
std::atomic<std::uint64_t> gSpun{0};
std::atomic<std::uint64_t> gCaught{0};
} // namespace

WaitCounts ClientWaitCounts()
{
    return {gWaits.load(std::memory_order_relaxed), gSpun.load(std::memory_order_relaxed),
            gCaught.load(std::memory_order_relaxed)};
}

namespace remote {

namespace {

/** Set once the flusher is gone (the process is leaving): releases are then sent at once. */
constinit std::atomic<bool> gFlusherGone{false};

/**
 * The thread that sends releases nobody's request took along within
 * kReleaseDelay. It sleeps while no connection has releases waiting; the
 * thread starts with the first connection that has some.
 */
class ReleaseFlusher {
public:
    static ReleaseFlusher& Instance()
    {
        static ReleaseFlusher flusher;
        return flusher;
    }

    ReleaseFlusher(const ReleaseFlusher&) = delete;
    ReleaseFlusher& operator=(const ReleaseFlusher&) = delete;
    ~ReleaseFlusher()
    {
        {
            std::lock_guard lock(lock_);
            stopping_ = true;
            gFlusherGone.store(true);
        }
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

    /** `connection` has releases waiting since now: flushed within kReleaseDelay unless a request takes them. */
    void Know(Connection* connection)
    {
        std::lock_guard lock(lock_);
        if (stopping_)
            return;
        const bool wasIdle = known_.empty();
        known_.push_back(connection);
        if (!thread_.joinable())
            thread_ = std::thread([this] { Run(); });
        else if (wasIdle)
            wake_.notify_one();
    }

    /** `connection` goes: once this returns the flusher no longer touches it. */
    void Forget(Connection* connection)
    {
        std::lock_guard lock(lock_);
        known_.erase(std::remove(known_.begin(), known_.end(), connection), known_.end());
    }

private:
    ReleaseFlusher() = default;

    void Run()
    {
        std::unique_lock lock(lock_);
        while (!stopping_) {
            if (known_.empty()) {
                wake_.wait(lock);
                continue;
            }
            // A release that waits is flushed between one and two delays after it was made.
            wake_.wait_for(lock, kReleaseDelay);
            if (stopping_)
                break;
            const auto due = std::chrono::steady_clock::now() - kReleaseDelay;
            std::size_t kept = 0;
            for (Connection* connection : known_) {
                connection->FlushReleasesDue(due);
                if (connection->ReleasesWaiting())
                    known_[kept++] = connection;
            }
            known_.resize(kept);
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::vector<Connection*> known_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace

HRESULT Connection::Open(const std::string& path, std::chrono::milliseconds timeout,
                         std::shared_ptr<Connection>* out)
{
    out->reset();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path as long as sun_path is refused too, so that a terminating zero from the cleared
    // address always remains.
    if (path.size() >= sizeof address.sun_path)
        return E_INVALIDARG;
    std::memcpy(address.sun_path, path.data(), path.size());

    Fd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket)
        return E_FAIL;
    // The send timeout also bounds connect, when the server's backlog is full.
    if (!SetTimeout(socket.get(), SO_SNDTIMEO, timeout) || !SetTimeout(socket.get(), SO_RCVTIMEO, timeout))
        return E_FAIL;
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        switch (errno) {
        case ENOENT:
        case ECONNREFUSED:
        // An interrupted connect is answered as if nothing listened, which ActivateLocalServer
        // takes as a reason to go on trying.
        case EINTR:
            return RPC_E_DISCONNECTED;
        // On a Unix socket this is how a connect that ran out of its send timeout reports itself.
        case EAGAIN:
            return RPC_E_TIMEOUT;
        case EACCES:
        case EPERM:
            return E_ACCESSDENIED;
        default:
            return E_FAIL;
        }
    }
    try {
        *out = std::make_shared<Connection>(std::move(socket), timeout);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

Connection::Connection(Fd socket, std::chrono::milliseconds timeout)
    : socket_(std::move(socket)), timeout_(timeout), input_(512)
{
    waiting_.reserve(64);
    ++gLiveConnections;
}

Connection::~Connection()
{
    bool known = false;
    {
        std::lock_guard lock(sendLock_);
        known = flusherKnows_;
    }
    if (known && !gFlusherGone.load())
        ReleaseFlusher::Instance().Forget(this);
    --gLiveConnections;
}

HRESULT Connection::Fail(HRESULT hr) noexcept
{
    std::lock_guard lock(sendLock_);
    return FailLocked(hr);
}

HRESULT Connection::FailLocked(HRESULT hr) noexcept
{
    socket_.reset();
    waiting_.clear();
    unsent_.clear();
    // The items read ahead went with the connection.
    holders_.clear();
    return hr;
}

void Connection::Changing() noexcept
{
    ++generation_;
    // Each holder releases its items and leaves the list; none comes back during this.
    std::vector<ReadAheadHolder*> holders;
    holders.swap(holders_);
    for (ReadAheadHolder* holder : holders)
        holder->DropReadAhead();
    holders.clear();
    if (holders_.empty())
        holders_.swap(holders);
}

void Connection::Hold(ReadAheadHolder* holder)
{
    if (std::find(holders_.begin(), holders_.end(), holder) == holders_.end())
        holders_.push_back(holder);
}

void Connection::Unhold(ReadAheadHolder* holder) noexcept
{
    holders_.erase(std::remove(holders_.begin(), holders_.end(), holder), holders_.end());
}

void Connection::SetReceiveTimeout(std::chrono::nanoseconds timeout)
{
    SetTimeout(socket_.get(), SO_RCVTIMEO, timeout);
}

HRESULT Connection::Send(capnp::MessageBuilder& message, int flags)
{
    const auto segments = message.getSegmentsForOutput();
    wire::Frame frame;
    if (!wire::MakeFrame(segments, frame))
        return E_INVALIDARG;
    std::array<iovec, wire::kMaxSegments + 2> pieces{};
    std::size_t count = 0;
    if (!unsent_.empty())
        pieces[count++] = {unsent_.data(), unsent_.size()};
    pieces[count++] = {frame.header.data(), frame.headerBytes};
    for (std::size_t i = 0; i < frame.segmentCount; ++i)
        pieces[count++] = {const_cast<capnp::word*>(segments[i].begin()), segments[i].size() * sizeof(capnp::word)};
    msghdr header{};
    header.msg_iov = pieces.data();
    header.msg_iovlen = count;

    const std::size_t total = unsent_.size() + frame.totalBytes;
    const bool mayWait = !(flags & MSG_DONTWAIT);
    // The deadline and the time sent are the call's: a flush that may not block leaves them alone.
    const auto deadline = std::chrono::steady_clock::now() + timeout_;
    if (mayWait)
        deadline_ = deadline;
    std::size_t left = total;
    bool shortened = false;
    for (;;) {
        const ssize_t sent = ::sendmsg(socket_.get(), &header, MSG_NOSIGNAL | flags);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            if (!mayWait) {
                // A flush that may not block keeps what the socket did not take; a broken socket is the next call's to find.
                if (errno != EAGAIN && errno != EWOULDBLOCK)
                    return RPC_E_DISCONNECTED;
                break;
            }
            // A server that refuses a connection replies before it closes it; that reply is still to be read.
            if ((errno == EPIPE || errno == ECONNRESET) && left == total)
                return RPC_E_DISCONNECTED;
            return FailLocked(errno == EAGAIN || errno == EWOULDBLOCK ? RPC_E_TIMEOUT : RPC_E_DISCONNECTED);
        }
        left -= std::size_t(sent);
        auto skip = std::size_t(sent);
        while (header.msg_iovlen > 0 && skip >= header.msg_iov->iov_len) {
            skip -= header.msg_iov->iov_len;
            ++header.msg_iov;
            --header.msg_iovlen;
        }
        if (left == 0)
            break;
        header.msg_iov->iov_base = static_cast<char*>(header.msg_iov->iov_base) + skip;
        header.msg_iov->iov_len -= skip;
        if (!mayWait)
            break;
        // Some was taken: the rest must follow before the deadline, or the stream is broken.
        const auto remaining = deadline - std::chrono::steady_clock::now();
        if (remaining <= std::chrono::nanoseconds(0))
            return FailLocked(RPC_E_TIMEOUT);
        SetTimeout(socket_.get(), SO_SNDTIMEO, remaining);
        shortened = true;
    }
    if (shortened)
        SetTimeout(socket_.get(), SO_SNDTIMEO, timeout_);
    // What the socket did not take waits in unsent_ for the next send (only without waiting).
    std::vector<std::byte> rest;
    rest.reserve(left);
    for (std::size_t i = 0; i < header.msg_iovlen; ++i) {
        const auto* bytes = static_cast<const std::byte*>(header.msg_iov[i].iov_base);
        rest.insert(rest.end(), bytes, bytes + header.msg_iov[i].iov_len);
    }
    unsent_ = std::move(rest);
    if (mayWait)
        sentAt_ = std::chrono::steady_clock::now();
    return S_OK;
}

void Connection::TakeReleases(wire::Request::Builder request)
{
    if (waiting_.empty())
        return;
    // Releases that would take the request over the message limit go first, on their own.
    if ((request.totalSize().wordCount + 8) * sizeof(capnp::word) + waiting_.size() * sizeof(std::uint32_t) >
        wire::kMaxMessageBytes / 2) {
        SendReleases(0);
        return;
    }
    auto released = request.initReleased(capnp::uint(waiting_.size()));
    for (std::size_t i = 0; i < waiting_.size(); ++i)
        released.set(capnp::uint(i), waiting_[i]);
    waiting_.clear();
}

void Connection::SendReleases(int flags) noexcept
{
    if (!socket_ || waiting_.empty())
        return;
    try {
        std::array<capnp::word, 16> first{};
        capnp::MallocMessageBuilder message(kj::arrayPtr(first.data(), first.size()));
        wire::Request::Builder request = message.initRoot<wire::Request>();
        request.setHandle(0);
        request.setMethod(wire::Method::RELEASE);
        auto released = request.initReleased(capnp::uint(waiting_.size()));
        for (std::size_t i = 0; i < waiting_.size(); ++i)
            released.set(capnp::uint(i), waiting_[i]);
        waiting_.clear();
        Send(message, flags);
    } catch (...) {
        // Without room to say it, the handles stay until the connection closes.
        waiting_.clear();
    }
}

void Connection::ReleaseHandle(std::uint32_t handle) noexcept
{
    bool tellFlusher = false;
    {
        std::lock_guard lock(sendLock_);
        if (!socket_)
            return;
        try {
            if (waiting_.empty())
                waitingSince_ = std::chrono::steady_clock::now();
            waiting_.push_back(handle);
        } catch (const std::bad_alloc&) {
            SendReleases(MSG_DONTWAIT);
            return;
        }
        if (waiting_.size() >= kMaxWaitingReleases || gFlusherGone.load()) {
            // A server too stuck to take a few bytes now gets them with the next request.
            SendReleases(MSG_DONTWAIT);
            return;
        }
        tellFlusher = !flusherKnows_;
        flusherKnows_ = true;
    }
    if (tellFlusher) {
        try {
            ReleaseFlusher::Instance().Know(this);
        } catch (...) {
            // No thread to flush them: they go with the next request, or when the connection closes.
        }
    }
}

void Connection::FlushReleasesDue(std::chrono::steady_clock::time_point due) noexcept
{
    std::lock_guard lock(sendLock_);
    if (!waiting_.empty() && waitingSince_ <= due)
        SendReleases(MSG_DONTWAIT);
}

bool Connection::ReleasesWaiting() noexcept
{
    std::lock_guard lock(sendLock_);
    flusherKnows_ = socket_ && (!waiting_.empty() || !unsent_.empty());
    return flusherKnows_;
}

// Called by Call when Send failed but left the socket open. The connection is closed on every
// path, whatever the reply said.
HRESULT Connection::Refusal() noexcept
{
    HRESULT hr = RPC_E_DISCONNECTED;
    try {
        // The server has closed its end: what it wrote before is here, and the read ends without waiting.
        if (Receive() == S_OK) {
            capnp::FlatArrayMessageReader reply(kj::arrayPtr(Input(), replyWords_), wire::ReaderLimits());
            if (reply.getRoot<wire::Reply>().getHr() == RPC_E_SERVER_TOO_BUSY)
                hr = RPC_E_SERVER_TOO_BUSY;
        }
    } catch (const kj::Exception&) {
    } catch (const std::bad_alloc&) {
    }
    return Fail(hr);
}

HRESULT Connection::Receive()
{
    using Clock = std::chrono::steady_clock;
    const SpinPolicy::Duration budget = spin_.Budget();
    const Clock::time_point spinUntil = sentAt_ + budget;
    bool spinning = budget > SpinPolicy::Duration(0);
    bool heard = false;
    gWaits.fetch_add(1, std::memory_order_relaxed);
    if (spinning)
        gSpun.fetch_add(1, std::memory_order_relaxed);

    std::size_t have = 0;
    std::size_t expected = 0;
    bool shortened = false;
    for (;;) {
        auto* bytes = reinterpret_cast<unsigned char*>(input_.data());
        const std::size_t room = input_.size() * sizeof(std::uint64_t) - have;
        const ssize_t got = ::recv(socket_.get(), bytes + have, room, spinning ? MSG_DONTWAIT : 0);
        if (got < 0 && spinning && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (Clock::now() < spinUntil) {
                for (int i = 0; i < 8; ++i)
                    Pause();
                continue;
            }
            // Spun in vain: block for the rest.
            spinning = false;
            continue;
        }
        if (!heard) {
            heard = true;
            if (spinning)
                gCaught.fetch_add(1, std::memory_order_relaxed);
            spin_.Waited(Clock::now() - sentAt_, spinning);
        }
        if (got > 0) {
            have += std::size_t(got);
            expected = wire::FramedSize(bytes, have);
            if (expected == wire::kBadFrame)
                return Fail(RPC_E_DISCONNECTED);
            if (expected != 0 && have >= expected) {
                // Exactly one reply: more would be an answer nobody asked for.
                if (have > expected)
                    return Fail(RPC_E_DISCONNECTED);
                break;
            }
            const std::size_t want = std::max(expected, have + 1);
            if (want > input_.size() * sizeof(std::uint64_t))
                input_.resize(std::max((want + 7) / 8, input_.size() * 2));
            // The rest of a reply is on its way: wait for it as usual.
            spinning = false;
        } else if (got == 0) {
            return Fail(RPC_E_DISCONNECTED);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return Fail(RPC_E_TIMEOUT);
        } else if (errno != EINTR) {
            return Fail(RPC_E_DISCONNECTED);
        }
        // Another read: only what is left of the deadline.
        const auto remaining = deadline_ - Clock::now();
        if (remaining <= std::chrono::nanoseconds(0))
            return Fail(RPC_E_TIMEOUT);
        SetReceiveTimeout(remaining);
        shortened = true;
    }
    if (shortened)
        SetReceiveTimeout(timeout_);
    replyWords_ = expected / sizeof(capnp::word);
    return S_OK;
}

} // namespace remote
} // namespace com
