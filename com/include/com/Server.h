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
// clients are served on in every case. How many connections and bytes the
// server takes on, and how long a message may take, is bounded (ServerLimits.h).

#include <com/BufferBudget.h>
#include <com/ComPtr.h>
#include <com/Fd.h>
#include <com/IUnknown.h>
#include <com/ServerLimits.h>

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

    /**
     * Charges the room a request larger than the receive room (4 KiB) needs to
     * `budget`, which must outlive the session; given back once the request
     * ran. Without one, only the message limit bounds it.
     */
    void SetBudget(BufferBudget* budget);
    /**
     * Runs requests only while `output` holds less than `bytes`; the others
     * wait in the input for Resume. Without it, every complete request runs.
     */
    void SetOutputLimit(std::size_t bytes);

    /**
     * Where to receive the client's next bytes. Never empty without a budget;
     * empty when the budget cannot take the request being received (close the
     * connection: the server is too busy for it).
     */
    std::span<std::byte> InputSpace();
    /**
     * Takes `count` bytes just received into InputSpace, runs the complete
     * requests (within the output limit) and appends the replies to `output`.
     * False when the client broke the protocol: close the connection.
     */
    bool Received(std::size_t count, std::vector<std::byte>& output);
    /** Runs the requests that waited for the output limit, as Received does. */
    bool Resume(std::vector<std::byte>& output) { return Received(0, output); }
    /** Received, for bytes that are somewhere else; false also when the budget cannot take them. */
    bool Feed(std::span<const std::byte> bytes, std::vector<std::byte>& output);

    /** Whether part of a request has arrived and its rest has not. */
    bool AwaitingRest() const;
    /** Whether complete requests wait for Resume. */
    bool RequestsWaiting() const;
    /** The messages taken so far (requests and one-way releases). */
    std::uint64_t MessagesTaken() const;

    /** The handles the client holds. */
    std::size_t HandleCount() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

/**
 * Something besides the clients that the serving thread waits for: a
 * descriptor (a bus connection, say), a time, or both.
 */
struct ServerWatch {
    /** The descriptor to poll; negative for none. */
    int fd = -1;
    short events = 0;
    /** When to be called at the latest, whatever the descriptor does. */
    std::chrono::steady_clock::time_point wakeAt = std::chrono::steady_clock::time_point::max();
};

struct ServerOptions {
    /**
     * Leave Run this long after the last client left (or after Run began, when
     * none came). None, the default: serve until Stop.
     */
    std::optional<std::chrono::milliseconds> idleExit;
    /** While this answers true (say, while music plays) an idle server stays. */
    std::function<bool()> keepAlive;
    /**
     * Work on the serving thread (a playback clock, saving what changed): run
     * tickInterval after Run began, right after every pass that ran requests,
     * and again every tickInterval for as long as it answers true. Once it
     * answers false, the server sleeps until a client comes.
     */
    std::function<bool()> tick;
    std::chrono::milliseconds tickInterval{100};
    /**
     * Asked before every wait for what else to wait on; `watched` is called
     * after every wait with what the poll saw of that descriptor (0 when it
     * saw nothing, or only time passed). Both on the serving thread.
     */
    std::function<ServerWatch()> watch;
    std::function<void(short revents)> watched;
    ServerLimits limits;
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
    using Clock = std::chrono::steady_clock;

    /** Takes every pending connection: keeps it, or refuses it at once. */
    void Accept(Clock::time_point now);
    /** Keeps `socket`, or refuses it; `outOfDescriptors` when it came on the reserve descriptor. */
    void Admit(Fd socket, bool outOfDescriptors, Clock::time_point now);
    /** Tells the client that it is refused, as far as its socket takes that without waiting, and closes the connection. */
    void Refuse(Fd socket) const;
    /** Closes the connection quiet the longest, when one has been quiet long enough: false when none has. */
    bool EvictQuietest(Clock::time_point now);
    /** The connections the descriptor limit leaves room for, within the configured limit. */
    std::size_t ConnectionRoom() const;
    /** False when the client must go. */
    bool Serve(Client& client, short events, Clock::time_point now);
    /** Sends what it can of the replies; false when the connection broke. */
    bool Flush(Client& client);
    /** Runs the requests that waited for the replies to be taken, as long as they are taken. */
    bool Pump(Client& client, Clock::time_point now);
    /** The earliest time one of the client's deadlines passes; max when none runs. */
    Clock::time_point DeadlineOf(const Client& client) const;
    void Shutdown();

    CLSID clsid_;
    ComPtr<IClassFactory> factory_;
    ServerOptions options_;
    std::string socketPath_;
    Fd lock_;
    Fd listener_;
    Fd wakeRead_;
    Fd wakeWrite_;
    /** Held open so that a connection can still be taken, and refused, when the process is out of descriptors. */
    Fd reserve_;
    /** While out of descriptors without a reserve: when to look at the listener again. */
    Clock::time_point listenerPausedUntil_{};
    /** The room that requests larger than a connection's own share (limits.maxBufferedBytes). */
    BufferBudget budget_;
    /** What a refused connection gets in place of the answer to its first request (made beforehand: refusing allocates nothing). */
    std::vector<std::byte> busyReply_;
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
