#pragma once
// The client's end of one connection to a local server, shared by the proxies
// of one object tree. One request and one reply per call, each a single
// sendmsg and (usually) a single recv; the socket's own send and receive
// timeouts carry the call's deadline. The wait for a reply spins a little
// first while that pays (Spin.h). Releases are not sent on their own: they
// wait for the next request and go in it; a flusher thread sends those still
// waiting after kReleaseDelay, and at once when kMaxWaitingReleases wait.
//
// Threads: used on one thread at a time (the proxies' thread); the flusher
// only ever writes waiting releases, under the connection's send lock.

#include <com/Fd.h>
#include "Spin.h"
#include "Wire.h"

#include <com/Remote.h>

#include <capnp/serialize.h>
#include <kj/exception.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace com::remote {

/** The longest a release waits for a request to go with. */
inline constexpr std::chrono::milliseconds kReleaseDelay{5};
/** The most releases that wait: one more sends them all at once. */
inline constexpr std::size_t kMaxWaitingReleases = 512;

/** Something that holds read-ahead items of a connection (a collection proxy): dropped when the player changes. */
class ReadAheadHolder {
public:
    /** Releases every item read ahead and not taken; the holder stays registered only if it says so again. */
    virtual void DropReadAhead() noexcept = 0;

protected:
    ~ReadAheadHolder() = default;
};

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
    /** Closes the socket: the server then drops every handle, those of waiting releases too. */
    ~Connection();

    /**
     * Sends the request that `fill(wire::Request::Builder)` completes, with
     * the releases that wait, and hands the reply to
     * `read(wire::Reply::Reader)`, which answers the call's result. A reply
     * that cannot be read ends the connection.
     */
    template <class Fill, class Read>
    HRESULT Call(std::uint32_t handle, std::uint16_t method, Fill&& fill, Read&& read) noexcept;

    /** Tells the server to drop `handle`, with the next request (or the flusher); no reply. */
    void ReleaseHandle(std::uint32_t handle) noexcept;

    /**
     * Before a call that may change the player: every holder's read-ahead
     * items are dropped (their releases go with that call) and the
     * generation moves on, so that reads answered ahead are asked again.
     */
    void Changing() noexcept;
    /** Which state of the player reads answered ahead belong to: they count only while this stays. */
    std::uint64_t Generation() const { return generation_; }
    /** `holder` holds read-ahead items until Changing or Unhold; it must Unhold before it goes. */
    void Hold(ReadAheadHolder* holder);
    void Unhold(ReadAheadHolder* holder) noexcept;

    /** Ends the connection for good and answers `hr`: for a server that broke the protocol. */
    HRESULT Fail(HRESULT hr) noexcept;
    bool Broken() const { return !socket_; }

    /** For the flusher: sends the waiting releases if they have waited since before `due`, without blocking. */
    void FlushReleasesDue(std::chrono::steady_clock::time_point due) noexcept;
    /** For the flusher, under its own lock: whether releases still wait (else it forgets the connection). */
    bool ReleasesWaiting() noexcept;

private:
    /**
     * Writes what is left of an earlier message, then the message, in one
     * sendmsg where the socket takes it (the send lock held). When the server
     * had closed the connection before any of it went out, answers
     * RPC_E_DISCONNECTED with the socket left open, for Refusal to read. With
     * MSG_DONTWAIT what the socket does not take is kept for the next send.
     */
    HRESULT Send(capnp::MessageBuilder& message, int flags);
    /** Sends the waiting releases on their own (the send lock held). */
    void SendReleases(int flags) noexcept;
    /** Puts the waiting releases into `request` (the send lock held). */
    void TakeReleases(wire::Request::Builder request);
    HRESULT FailLocked(HRESULT hr) noexcept;
    /** After the server closed the connection unasked: RPC_E_SERVER_TOO_BUSY when it refused it, else RPC_E_DISCONNECTED. */
    HRESULT Refusal() noexcept;
    /** Reads one reply into input_ before the deadline that Send set, spinning first as spin_ says. */
    HRESULT Receive();
    void SetReceiveTimeout(std::chrono::nanoseconds timeout);
    capnp::word* Input() { return reinterpret_cast<capnp::word*>(input_.data()); }

    Fd socket_;
    std::chrono::milliseconds timeout_;
    std::chrono::steady_clock::time_point deadline_{};
    std::chrono::steady_clock::time_point sentAt_{};
    SpinPolicy spin_;

    /** Held while writing to the socket, changing it, or touching what waits to be sent. */
    std::mutex sendLock_;
    /** Handles released and not yet sent, since `waitingSince_`. */
    std::vector<std::uint32_t> waiting_;
    std::chrono::steady_clock::time_point waitingSince_{};
    /** Whether the flusher knows the connection. */
    bool flusherKnows_ = false;
    /** Bytes of a message the socket did not take all of (a flush that may not block): they go first. */
    std::vector<std::byte> unsent_;
    /** The first segment of every message; zero between uses (the builder clears what it used). */
    std::array<std::uint64_t, 256> scratch_{};

    std::uint64_t generation_ = 0;
    std::vector<ReadAheadHolder*> holders_;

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
        {
            std::lock_guard lock(sendLock_);
            capnp::MallocMessageBuilder message(
                kj::arrayPtr(reinterpret_cast<capnp::word*>(scratch_.data()), scratch_.size()));
            wire::Request::Builder request = message.initRoot<wire::Request>();
            request.setHandle(handle);
            request.setMethod(method);
            fill(request);
            TakeReleases(request);
            if (const HRESULT hr = Send(message, 0); FAILED(hr)) {
                if (Broken())
                    return hr;
            } else {
                sent = true;
            }
        }
        if (!sent)
            return Refusal();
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
