#pragma once
// Serving a class from a local server process (library `comserver`).
//
// A server process serves one class object (an IClassFactory) under its CLSID
// on the class's socket in the runtime folder (Remote.h), to any number of
// clients of its own user, on one thread: every object method, the tick and the
// idle check run on the thread that calls LocalServer::Run. Peers of another
// user are closed at once. A request with an unknown handle answers E_HANDLE,
// an unknown method (or one the handle's interface lacks) E_NOTIMPL, an argument
// of the wrong type E_INVALIDARG; framing that cannot be right, a message over
// 1 MiB or one that does not decode closes that client's connection. The other
// clients are served on in every case.

#include <com/ComPtr.h>
#include <com/Fd.h>
#include <com/IUnknown.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace com {

/**
 * One client's side of the protocol in the server, without the socket: its
 * handle table (each handle holds one reference on its object) and the
 * decoding and running of its requests. Objects' methods run on the calling
 * thread. Feeding it arbitrary bytes is safe (that is what a fuzzer does).
 */
class ServerSession {
public:
    /** `factory` makes the objects of `clsid`; the session holds a reference on it. */
    ServerSession(REFCLSID clsid, IClassFactory* factory);
    ServerSession(const ServerSession&) = delete;
    ServerSession& operator=(const ServerSession&) = delete;
    /** Releases every handle the client still holds. */
    ~ServerSession();

    /** Where to receive the client's next bytes; never empty. */
    std::span<std::byte> InputSpace();
    /**
     * Takes `count` bytes just received into InputSpace, runs every complete
     * request and appends the replies to `output`. False when the client broke
     * the protocol: close the connection.
     */
    bool Received(std::size_t count, std::vector<std::byte>& output);
    /** Received, for bytes that are somewhere else. */
    bool Feed(std::span<const std::byte> bytes, std::vector<std::byte>& output);

    /** The handles the client holds. */
    std::size_t HandleCount() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

struct ServerOptions {
    /**
     * Leave Run this long after the last client left (or after Run began, when
     * none came). None, the default: serve until Stop.
     */
    std::optional<std::chrono::milliseconds> idleExit;
    /** While this answers true (say, while music plays) an idle server stays. */
    std::function<bool()> keepAlive;
    /** Periodic work on the serving thread (a playback clock), every tickInterval. */
    std::function<void()> tick;
    std::chrono::milliseconds tickInterval{100};
};

class LocalServer {
public:
    /** Serves `factory` (the server holds a reference) as the class object of `clsid`. */
    LocalServer(REFCLSID clsid, IClassFactory* factory, ServerOptions options = {});
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;
    /** Closes every connection, removes the socket and gives up the class's lock. */
    ~LocalServer();

    /**
     * Takes the class's lock (a file next to the socket, which then holds this
     * process's ID), removes a socket a dead server left, and listens. S_OK;
     * S_FALSE when another process serves the class (leave quietly);
     * E_ACCESSDENIED for a runtime folder that is not safe; E_FAIL otherwise.
     * Waits (bounded by ActivationTimeout) while another server holds the lock
     * but does not listen yet, or is on its way out. In a process started by
     * activation it then tells the activator that it listens and points
     * standard error at /dev/null: until then standard error carried the
     * server's start-up messages to the activator, which reports the last of
     * them should the server leave instead.
     */
    HRESULT Listen();
    /** Serves on this thread until Stop or idle exit: S_OK; E_UNEXPECTED when not listening. */
    HRESULT Run();
    /** Makes Run return soon. Any thread; async-signal-safe. */
    void Stop() noexcept;

    /** The path of the socket (after Listen). */
    const std::string& SocketPath() const { return socketPath_; }
    /** Connected clients, and the handles they hold; readable from any thread. */
    std::size_t ClientCount() const { return clientCount_.load(); }
    std::size_t HandleCount() const { return handleCount_.load(); }

private:
    struct Client;
    void Accept();
    /** False when the client must go. */
    bool Serve(Client& client, short events);
    bool Flush(Client& client);
    void Shutdown();

    CLSID clsid_;
    ComPtr<IClassFactory> factory_;
    ServerOptions options_;
    std::string socketPath_;
    Fd lock_;
    Fd listener_;
    Fd wakeRead_;
    Fd wakeWrite_;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> clientCount_{0};
    std::atomic<std::size_t> handleCount_{0};
    std::vector<std::unique_ptr<Client>> clients_;
};

/** Whether the command line asks for a server started by activation: --embedding (or -Embedding, /Embedding). */
bool IsEmbeddingLaunch(int argc, char** argv);

/**
 * The idle exit for a server with this command line: when started by
 * activation, COMRT_IDLE_EXIT_MS (0: never) or 30 s by default; otherwise none.
 */
std::optional<std::chrono::milliseconds> IdleExitForLaunch(int argc, char** argv);

} // namespace com
