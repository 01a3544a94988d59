#include "ActivationRecord.h"
#include "Connection.h"
#include "Proxies.h"
#include "ServerLaunch.h"

#include <com/ClassRegistry.h>
#include <com/Remote.h>

#include <algorithm>
#include <cstdio>
#include <thread>

namespace com {

namespace {

using Clock = std::chrono::steady_clock;

/** Connects and asks for the object; RPC_E_DISCONNECTED when nothing listens (or the server left as we came). */
HRESULT TryServer(const std::string& socket, REFCLSID clsid, REFIID iid, void** object)
{
    std::shared_ptr<remote::Connection> connection;
    if (const HRESULT hr = remote::Connection::Open(socket, CallTimeout(), &connection); FAILED(hr))
        return hr;
    return remote::CreateRemoteInstance(connection, clsid, iid, object);
}

/** What a server that took the connection answered, as the record of this activation. */
HRESULT Answered(HRESULT hr, const std::string& socket)
{
    if (hr == RPC_E_TIMEOUT)
        return RecordActivation(hr, "the server at " + socket + " did not answer within " +
                                        std::to_string(CallTimeout().count()) + " ms");
    if (hr == RPC_E_DISCONNECTED)
        return RecordActivation(hr, "the server at " + socket + " closed the connection");
    if (hr == RPC_E_SERVER_TOO_BUSY)
        return RecordActivation(hr, "the server at " + socket + " refused the connection: it has as many as it takes");
    if (hr == E_INVALIDARG)
        return RecordActivation(hr, "the socket path " + socket + " is too long for a Unix socket");
    if (hr == E_ACCESSDENIED)
        return RecordActivation(hr, "the socket " + socket + " may not be reached by this user");
    if (FAILED(hr)) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
        return RecordActivation(hr, "the server at " + socket + " answered " + code);
    }
    return RecordActivation(hr);
}

} // namespace

HRESULT ActivateLocalServer(REFCLSID clsid, REFIID iid, void** object)
{
    if (!object)
        return RecordActivation(E_POINTER, "no place for the object");
    *object = nullptr;
    // A missing folder means nothing listens; the server creates it.
    const std::string folder = RuntimeFolderPath();
    std::string why;
    const HRESULT checked = CheckRuntimeFolder(folder, &why);
    if (FAILED(checked))
        return RecordActivation(checked, why);
    const std::string socket = ServerSocketPath(folder, clsid);
    if (checked == S_OK) {
        if (const HRESULT hr = TryServer(socket, clsid, iid, object); hr != RPC_E_DISCONNECTED)
            return Answered(hr, socket);
    }

    std::string executable;
    if (const HRESULT hr = LookUpLocalServer(clsid, &executable, &why); FAILED(hr))
        return RecordActivation(hr, why);
    const Clock::time_point deadline = Clock::now() + ActivationTimeout();
    ServerLaunch launch(executable);
    // The launcher tells at once when the server listens or leaves; meanwhile the socket is tried now and then,
    // since two clients may start a server each and only the one that takes the class's lock listens.
    auto wait = std::chrono::milliseconds(1);
    std::optional<LaunchOutcome> outcome;
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            return RecordActivation(CO_E_SERVER_EXEC_FAILURE,
                                    executable + " did not listen within " +
                                        std::to_string(ActivationTimeout().count()) + " ms");
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        if (outcome)
            std::this_thread::sleep_for(std::min(wait, left));
        else
            outcome = launch.Wait(std::min(wait, left));
        wait = std::min(wait * 2, std::chrono::milliseconds(20));
        const HRESULT hr = TryServer(socket, clsid, iid, object);
        if (hr != RPC_E_DISCONNECTED)
            return Answered(hr, socket);
        // One that left may have left to another that serves (tried just now); otherwise this is the end.
        if (outcome && outcome->kind != LaunchOutcome::Kind::Listening)
            return RecordActivation(CO_E_SERVER_EXEC_FAILURE, DescribeOutcome(*outcome, executable));
    }
}

} // namespace com
