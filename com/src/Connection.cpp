/*
 * Carries a client's requests to a local server over a Unix stream socket and reads the replies.
 * Open makes the connected socket with its timeouts; for each call, Send fixes a deadline and
 * writes the frame, and Receive collects one reply into input_ under that same deadline. Most
 * failures go through Fail, which closes the socket, because a stream cut in mid-message cannot be
 * used again. The exception is a server that closed before taking any bytes: the socket then stays
 * open so that Refusal can read its parting reply.
 */
#include "Connection.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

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

namespace remote {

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
    ++gLiveConnections;
}

Connection::~Connection() { --gLiveConnections; }

// Harmless to repeat on a socket already closed, so callers need not know whether an inner step
// has failed the connection before them.
HRESULT Connection::Fail(HRESULT hr) noexcept
{
    socket_.reset();
    return hr;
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
    std::array<iovec, wire::kMaxSegments + 1> pieces{};
    // The frame header goes first and the segments follow from their own memory, without being
    // copied together.
    pieces[0] = {frame.header.data(), frame.headerBytes};
    for (std::size_t i = 0; i < frame.segmentCount; ++i)
        pieces[i + 1] = {const_cast<capnp::word*>(segments[i].begin()), segments[i].size() * sizeof(capnp::word)};
    msghdr header{};
    header.msg_iov = pieces.data();
    header.msg_iovlen = frame.segmentCount + 1;

    // Covers the whole call: Receive measures against it too, so time spent sending is taken from
    // the time left for the reply.
    deadline_ = std::chrono::steady_clock::now() + timeout_;
    std::size_t left = frame.totalBytes;
    bool shortened = false;
    for (;;) {
        const ssize_t sent = ::sendmsg(socket_.get(), &header, MSG_NOSIGNAL | flags);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            // A server that refuses a connection replies before it closes it; that reply is still to be read.
            if ((errno == EPIPE || errno == ECONNRESET) && left == frame.totalBytes && !(flags & MSG_DONTWAIT))
                return RPC_E_DISCONNECTED;
            return Fail(errno == EAGAIN || errno == EWOULDBLOCK ? RPC_E_TIMEOUT : RPC_E_DISCONNECTED);
        }
        left -= std::size_t(sent);
        if (left == 0)
            break;
        // Some was taken: the rest must follow before the deadline, or the stream is broken.
        if (flags & MSG_DONTWAIT)
            return Fail(RPC_E_TIMEOUT);
        // Steps over what was taken. With a 16-byte header, an 80-byte segment and 40 bytes sent,
        // the header is dropped and the segment starts 24 bytes further on. Since left is not
        // zero, the loop stops at a piece with bytes still to send.
        auto skip = std::size_t(sent);
        while (skip >= header.msg_iov->iov_len) {
            skip -= header.msg_iov->iov_len;
            ++header.msg_iov;
            --header.msg_iovlen;
        }
        header.msg_iov->iov_base = static_cast<char*>(header.msg_iov->iov_base) + skip;
        header.msg_iov->iov_len -= skip;
        const auto remaining = deadline_ - std::chrono::steady_clock::now();
        if (remaining <= std::chrono::nanoseconds(0))
            return Fail(RPC_E_TIMEOUT);
        SetTimeout(socket_.get(), SO_SNDTIMEO, remaining);
        shortened = true;
    }
    // Puts back the full timeout for the next call, which otherwise would start with this one's
    // remainder.
    if (shortened)
        SetTimeout(socket_.get(), SO_SNDTIMEO, timeout_);
    return S_OK;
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

// Loops until the frame's stated size has arrived, growing input_ as needed. Each failure closes
// the connection, as a late remainder would be taken for the next call's reply.
HRESULT Connection::Receive()
{
    std::size_t have = 0;
    std::size_t expected = 0;
    bool shortened = false;
    for (;;) {
        // Taken anew in each round, because resize may move the buffer.
        auto* bytes = reinterpret_cast<unsigned char*>(input_.data());
        const std::size_t room = input_.size() * sizeof(std::uint64_t) - have;
        const ssize_t got = ::recv(socket_.get(), bytes + have, room, 0);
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
            // While the size is unknown, expected is 0 and one byte more is asked for. With 4096
            // bytes held and 10000 expected, the 512 words grow to 1250, the larger of 10000 / 8
            // and twice the old size.
            const std::size_t want = std::max(expected, have + 1);
            if (want > input_.size() * sizeof(std::uint64_t))
                input_.resize(std::max((want + 7) / 8, input_.size() * 2));
        } else if (got == 0) {
            return Fail(RPC_E_DISCONNECTED);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return Fail(RPC_E_TIMEOUT);
        } else if (errno != EINTR) {
            return Fail(RPC_E_DISCONNECTED);
        }
        // Another read: only what is left of the deadline.
        const auto remaining = deadline_ - std::chrono::steady_clock::now();
        if (remaining <= std::chrono::nanoseconds(0))
            return Fail(RPC_E_TIMEOUT);
        // Only reads after the first need this, so a reply that comes in one piece costs no extra
        // system call.
        SetReceiveTimeout(remaining);
        shortened = true;
    }
    if (shortened)
        SetReceiveTimeout(timeout_);
    replyWords_ = expected / sizeof(capnp::word);
    return S_OK;
}

// Sends without waiting and reads nothing back. Any failure to send closes the connection, and
// exceptions end here.
void Connection::ReleaseHandle(std::uint32_t handle) noexcept
{
    if (!socket_)
        return;
    try {
        // The builder starts in scratch_ and clears what it used when destroyed, which keeps the
        // array zero for the next request.
        capnp::MallocMessageBuilder message(
            kj::arrayPtr(reinterpret_cast<capnp::word*>(scratch_.data()), scratch_.size()));
        wire::Request::Builder request = message.initRoot<wire::Request>();
        request.setHandle(handle);
        request.setMethod(wire::Method::RELEASE);
        // A server too stuck to take a few bytes is treated as gone.
        Send(message, MSG_DONTWAIT);
    } catch (...) {
        Fail(E_OUTOFMEMORY);
    }
}

} // namespace remote
} // namespace com
