#pragma once
// The client's end of one connection to a local server, shared by the proxies
// of one object tree. One request and one reply per call, each a single
// sendmsg and (usually) a single recv; the socket's own send and receive
// timeouts carry the call's deadline. Used on one thread at a time.

#include <com/Fd.h>
#include "Wire.h"

#include <com/Remote.h>

#include <capnp/serialize.h>
#include <kj/exception.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace com::remote {

class Connection {
public:
    /**
     * Connects to the socket at `path`: S_OK; RPC_E_DISCONNECTED when nothing
     * listens there; RPC_E_TIMEOUT when the server does not take the connection
     * within `timeout`; E_ACCESSDENIED, E_INVALIDARG (path too long) or E_FAIL.
     */
    static HRESULT Open(const std::string& path, std::chrono::milliseconds timeout, std::shared_ptr<Connection>* out);

    explicit Connection(Fd socket, std::chrono::milliseconds timeout);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    /**
     * Sends the request that `fill(wire::Request::Builder)` completes and hands
     * the reply to `read(wire::Reply::Reader)`, which answers the call's result.
     * A reply that cannot be read ends the connection.
     */
    template <class Fill, class Read>
    HRESULT Call(std::uint32_t handle, std::uint16_t method, Fill&& fill, Read&& read) noexcept;

    /** Tells the server to drop `handle`; no reply. */
    void ReleaseHandle(std::uint32_t handle) noexcept;

    /** Ends the connection for good and answers `hr`: for a server that broke the protocol. */
    HRESULT Fail(HRESULT hr) noexcept;
    bool Broken() const { return !socket_; }

private:
    /**
     * Writes the message in one sendmsg where the socket takes it. When the
     * server had closed the connection before any of it went out, answers
     * RPC_E_DISCONNECTED with the socket left open, for Refusal to read.
     */
    HRESULT Send(capnp::MessageBuilder& message, int flags);
    /** After the server closed the connection unasked: RPC_E_SERVER_TOO_BUSY when it refused it, else RPC_E_DISCONNECTED. */
    HRESULT Refusal() noexcept;
    /** Reads one reply into input_ before the deadline that Send set. */
    HRESULT Receive();
    void SetReceiveTimeout(std::chrono::nanoseconds timeout);
    capnp::word* Input() { return reinterpret_cast<capnp::word*>(input_.data()); }

    Fd socket_;
    std::chrono::milliseconds timeout_;
    std::chrono::steady_clock::time_point deadline_{};
    /** The first segment of every request; zero between uses (the builder clears what it used). */
    std::array<std::uint64_t, 64> scratch_{};
    /** The reply being read, as words; grows up to the message limit. */
    std::vector<std::uint64_t> input_;
    std::size_t replyWords_ = 0;
};

template <class Fill, class Read>
HRESULT Connection::Call(std::uint32_t handle, std::uint16_t method, Fill&& fill, Read&& read) noexcept
{
    if (!socket_)
        return RPC_E_DISCONNECTED;
    bool sent = false;
    try {
        capnp::MallocMessageBuilder message(
            kj::arrayPtr(reinterpret_cast<capnp::word*>(scratch_.data()), scratch_.size()));
        wire::Request::Builder request = message.initRoot<wire::Request>();
        request.setHandle(handle);
        request.setMethod(method);
        fill(request);
        if (const HRESULT hr = Send(message, 0); FAILED(hr))
            return Broken() ? hr : Refusal();
        sent = true;
        if (const HRESULT hr = Receive(); FAILED(hr))
            return hr;
        capnp::FlatArrayMessageReader reply(kj::arrayPtr(Input(), replyWords_), wire::ReaderLimits());
        return read(reply.getRoot<wire::Reply>());
    } catch (const kj::Exception&) {
        // Before sending, the request could not be built; after, the reply could not be read.
        return sent ? Fail(RPC_E_DISCONNECTED) : E_INVALIDARG;
    } catch (const std::bad_alloc&) {
        return sent ? Fail(E_OUTOFMEMORY) : E_OUTOFMEMORY;
    }
}

} // namespace com::remote
