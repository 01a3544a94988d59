#pragma once
// Local servers seen from the client: the per-user runtime folder that holds
// their sockets, activation, and the deadlines of calls across processes.
//
// Objects of a local server are proxies: every call answers synchronously, in
// the caller's order, over the connection that created the object tree (the
// object CoCreateInstance answered and everything reached from it). Releases
// go with the next request; a collection read item after item is read ahead
// and answered from what was read until the tree calls a method that changes
// the player (docs/com-runtime.md). Proxies are used
// on one thread at a time; the connection closes when the tree's last proxy is
// released. Failures: RPC_E_DISCONNECTED when the server went away or broke the
// protocol, RPC_E_TIMEOUT when it did not answer within the call deadline;
// after either, every call on that tree fails at once with RPC_E_DISCONNECTED.
// Out-parameters are null (or 0) on failure.

#include <com/IUnknown.h>

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

/** A handle the server does not know (an interface pointer it never gave out, or already released). */
inline constexpr HRESULT E_HANDLE = MakeHResult(0x80070006);
/**
 * The server takes no more connections now (HRESULT_FROM_WIN32 of
 * RPC_S_SERVER_TOO_BUSY): it refused this one at once, with this reply.
 */
inline constexpr HRESULT RPC_E_SERVER_TOO_BUSY = MakeHResult(0x800706BB);

namespace com {

/** COMRT_RUNTIME_DIR when set, else $XDG_RUNTIME_DIR/comrt, else /tmp/comrt-<uid>. */
std::string RuntimeFolderPath();

/**
 * Creates the runtime folder with mode 0700 when it is missing (its parent must
 * exist) and checks it: S_OK with its path in `folder` when it is a directory
 * (not a link) owned by this user with mode exactly 0700; E_ACCESSDENIED
 * otherwise, saying why in `reason` when given.
 */
HRESULT PrepareRuntimeFolder(std::string* folder, std::string* reason = nullptr);

/**
 * Checks `folder` as PrepareRuntimeFolder does without creating it: S_OK,
 * S_FALSE when missing, E_ACCESSDENIED (why in `reason`, when given).
 */
HRESULT CheckRuntimeFolder(const std::string& folder, std::string* reason = nullptr);

/** Where the server of `clsid` listens: FOLDER/{CLSID}. */
std::string ServerSocketPath(const std::string& folder, REFCLSID clsid);
/** The file the serving process holds locked, with its process ID: FOLDER/{CLSID}.lock. */
std::string ServerLockPath(const std::string& folder, REFCLSID clsid);

/**
 * The process serving `clsid` now: the ID its lock file holds while a process
 * holds the class's lock (Server.h); 0 when none does, or when the runtime
 * folder is missing or not safe.
 */
pid_t ServingProcess(REFCLSID clsid);

/** The deadline of one call: COMRT_CALL_TIMEOUT_MS, default 3000 ms. Read when a connection opens. */
std::chrono::milliseconds CallTimeout();
/** How long activation waits for a started server to listen: COMRT_ACTIVATION_TIMEOUT_MS, default 5000 ms. */
std::chrono::milliseconds ActivationTimeout();

/**
 * The local-server activator CoCreateInstance uses by default (Runtime.h):
 * connects to the class's server, or when nothing listens starts the
 * registered executable with --embedding (detached, in a session of its own)
 * and waits until it listens; then asks it for an object and answers its `iid`
 * as a proxy. REGDB_E_CLASSNOTREG when the class is not registered,
 * CO_E_SERVER_EXEC_FAILURE when the server cannot be started or does not listen
 * in time, E_ACCESSDENIED for a runtime folder that is not safe, E_NOINTERFACE
 * for an interface that cannot cross, or the server's answer.
 */
HRESULT ActivateLocalServer(REFCLSID clsid, REFIID iid, void** object);

/** Proxies alive in this process. */
std::size_t LiveProxyCount();
/** Connections to local servers open in this process. */
std::size_t LiveConnectionCount();

/** How this process's calls waited for their replies, since it started. */
struct WaitCounts {
    /** Replies waited for. */
    std::uint64_t waits = 0;
    /** Waits that spun before blocking (never on a single processor). */
    std::uint64_t spun = 0;
    /** Waits whose spin caught the reply, without blocking. */
    std::uint64_t caught = 0;
};
WaitCounts ClientWaitCounts();

} // namespace com
