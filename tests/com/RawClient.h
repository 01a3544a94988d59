#pragma once
// A client that speaks the wire protocol by hand, to send a server what no
// proxy would: requests built field by field, raw bytes, half messages, many
// requests without reading their replies.

#include "TestPlayer.h"
#include "Wire.h"

#include <com/Fd.h>

#include <capnp/serialize.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace comtest {

using Bytes = std::vector<std::byte>;

/** A framed request that `fill` completes. */
template <class Fill>
Bytes Request(std::uint32_t handle, com::wire::Method method, Fill&& fill)
{
    capnp::MallocMessageBuilder message;
    auto request = message.initRoot<com::wire::Request>();
    request.setHandle(handle);
    request.setMethod(method);
    request.initArg().setNone();
    fill(request);
    const kj::Array<capnp::word> words = capnp::messageToFlatArray(message);
    const auto bytes = words.asBytes();
    const auto* begin = reinterpret_cast<const std::byte*>(bytes.begin());
    return Bytes(begin, begin + bytes.size());
}

inline Bytes Request(std::uint32_t handle, com::wire::Method method)
{
    return Request(handle, method, [](com::wire::Request::Builder) {});
}

inline Bytes CreateApp(const CLSID& clsid = CLSID_TestPlayer, const IID& iid = IID_IPlayerApp)
{
    return Request(0, com::wire::Method::CREATE_INSTANCE, [&](com::wire::Request::Builder r) {
        com::wire::SetGuid(r.initArg().initIid(), iid);
        com::wire::SetGuid(r.initClsid(), clsid);
    });
}

inline Bytes Raw(std::initializer_list<std::uint32_t> words)
{
    Bytes bytes(words.size() * 4);
    std::memcpy(bytes.data(), std::data(words), bytes.size());
    return bytes;
}

struct Answer {
    bool closed = false;
    bool timedOut = false;
    HRESULT hr = S_OK;
    std::uint32_t object = 0;
};

class RawClient {
public:
    /** A socket for `path`, connected unless asked not to; replies are waited for up to `bound`. */
    explicit RawClient(const std::string& path, std::chrono::milliseconds bound = std::chrono::seconds(5),
                       bool connectNow = true)
        : socket_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        address_.sun_family = AF_UNIX;
        std::memcpy(address_.sun_path, path.c_str(), std::min(path.size(), sizeof address_.sun_path - 1));
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(bound).count();
        const timeval wait{time_t(micros / 1'000'000), suseconds_t(micros % 1'000'000)};
        ::setsockopt(socket_.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        if (connectNow)
            Connect();
    }

    /** Connects the socket made before (connecting takes no new descriptor). */
    bool Connect()
    {
        connected_ = ::connect(socket_.get(), reinterpret_cast<const sockaddr*>(&address_), sizeof address_) == 0;
        return connected_;
    }
    bool Connected() const { return connected_; }
    void Send(const Bytes& bytes) { ::send(socket_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    /** Sends as much of `bytes` as the socket takes without waiting; how much that was. */
    std::size_t SendWithoutWaiting(const Bytes& bytes)
    {
        const ssize_t sent = ::send(socket_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        return sent > 0 ? std::size_t(sent) : 0;
    }

    /** The next reply, or that the server closed the connection. */
    Answer Read()
    {
        Answer answer;
        std::vector<std::uint64_t> words(1 << 12);
        auto* bytes = reinterpret_cast<unsigned char*>(words.data());
        std::size_t have = 0;
        for (;;) {
            const std::size_t size = com::wire::FramedSize(bytes, have);
            if (size != 0 && size != com::wire::kBadFrame && have >= size)
                break;
            const ssize_t got = ::recv(socket_.get(), bytes + have, words.size() * 8 - have, 0);
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                answer.timedOut = true;
                return answer;
            }
            if (got <= 0) {
                answer.closed = true;
                return answer;
            }
            have += std::size_t(got);
        }
        capnp::FlatArrayMessageReader message(kj::arrayPtr(reinterpret_cast<const capnp::word*>(words.data()), have / 8));
        const auto reply = message.getRoot<com::wire::Reply>();
        answer.hr = reply.getHr();
        if (reply.getResult().isObject())
            answer.object = reply.getResult().getObject();
        return answer;
    }

    Answer Ask(const Bytes& request)
    {
        Send(request);
        return Read();
    }

    /** Whether the server closed the connection, reading (and dropping) whatever it sent first. */
    bool ClosedByServer()
    {
        char ignored[4096];
        for (;;) {
            const ssize_t got = ::recv(socket_.get(), ignored, sizeof ignored, 0);
            if (got > 0)
                continue;
            return got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
        }
    }

private:
    com::Fd socket_;
    sockaddr_un address_{};
    bool connected_ = false;
};

} // namespace comtest
