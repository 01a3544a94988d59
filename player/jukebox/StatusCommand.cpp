/*
 * Asks the player for its state as an ordinary client would and prints it as JSON on one stream,
 * with failures in words on the other. Activation comes first: when it fails, the HRESULT and the
 * reason recorded for it choose the words and the exit code, and no JSON is printed. Otherwise the
 * player's answers are merged with what the serving process published about itself, and a fault
 * from either side makes the exit code 1.
 */
#include "StatusCommand.h"

#include "LogFile.h"
#include "ServerInfo.h"
#include "StatusReport.h"

#include <com/ActivationFailure.h>
#include <com/ComPtr.h>
#include <com/PlayerAutomation.h>
#include <com/Runtime.h>

#include <cstdio>

namespace jukebox {

namespace {

using Json = nlohmann::ordered_json;

std::string Hex(HRESULT code)
{
    char text[16];
    // HRESULT is signed while %X takes an unsigned value, hence the cast; "0x", eight digits and
    // the terminator need 11 of the 16 bytes.
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
    return text;
}

} // namespace

const char* const kStatusExitCodesHelp =
    "Exit codes of `jukebox status`: 0 the player answered; 1 it answered, but a call failed or the server\n"
    "reports a fault (MPD out of reach, the state cannot be saved); 2 not registered; 3 refused as unsafe\n"
    "(the registry entry, its program or the runtime folder); 4 the server could not start; 5 the server\n"
    "did not answer in time. `jukebox stop`: 0 stopped, or none was running; 1 otherwise.";

Explanation ExplainActivationFailure(HRESULT code, const std::string& reason)
{
    // An empty reason adds nothing, so no message ends in a dangling colon.
    const std::string why = reason.empty() ? "" : ": " + reason;
    if (code == REGDB_E_CLASSNOTREG)
        return {kStatusNotRegistered, "the player is not registered" + why + "; register it with `jukebox --register`"};
    if (code == E_ACCESSDENIED)
        return {kStatusRefused, "the player was not started, for safety" + why};
    if (code == CO_E_SERVER_EXEC_FAILURE)
        return {kStatusNotStarted,
                "the player's server could not start" + why + " (its log: " + DefaultLogPath().string() + ")"};
    if (code == RPC_E_TIMEOUT || code == RPC_E_DISCONNECTED)
        return {kStatusNoAnswer, "the player's server does not answer" + why + "; `jukebox stop` ends it"};
    // Codes without words of their own share exit code 5, so the hexadecimal value is what tells
    // them apart.
    return {kStatusNoAnswer, "cannot reach the player (" + Hex(code) + ")" + why};
}

int ShowStatus(const std::string& settingsBackend, std::ostream& out, std::ostream& err)
{
    com::ComPtr<IPlayerApp> app;
    const HRESULT hr =
        CoCreateInstance(CLSID_PlayerApp, nullptr, CLSCTX_LOCAL_SERVER, IID_IPlayerApp, app.out_void());
    // A call can succeed and still hand out no object; that case is explained as E_POINTER, which
    // ends in the last branch above with exit code 5.
    if (FAILED(hr) || !app) {
        const com::ActivationFailure failure = com::LastActivationFailure();
        // The recorded reason counts only when its code matches this call's, so that one from
        // another failure is not quoted.
        const Explanation explanation =
            ExplainActivationFailure(FAILED(hr) ? hr : E_POINTER, failure.code == hr ? failure.reason : "");
        err << "jukebox: " << explanation.words << '\n';
        return explanation.exitCode;
    }
    const Json player = ReadStatus(app.get());
    // Read after the calls: a fault they met is in it by now.
    const std::optional<ServerInfo> info = ReadServerInfo();

    Json status = Json::object();
    status["backend"] = info ? Json(info->backend) : Json();
    // The MPRIS backend names the player it controls, or null while none is on the bus.
    if (info && info->backend == "mpris")
        status["player"] = info->source.empty() ? Json() : Json(info->source);
    else if (info && !info->source.empty())
        status[info->backend == "mpd" ? "mpd" : "library"] = info->source;
    if (info && !info->log.empty())
        status["log"] = info->log;
    // ordered_json prints members in the order they were added, so the player's fields follow the
    // server's; a key already present would be overwritten.
    for (const auto& [key, value] : player.items())
        status[key] = value;
    if (info && !info->faults.empty())
        status["faults"] = info->faults;
    out << status.dump(2) << '\n';

    int code = kStatusOk;
    if (player.contains("error")) {
        code = kStatusPlayerFault;
        err << "jukebox: the player answered with a failure: " << player["error"].get<std::string>() << '\n';
    }
    if (info) {
        for (const auto& [source, fault] : info->faults) {
            code = kStatusPlayerFault;
            err << "jukebox: the server reports: " << fault << '\n';
        }
        // Only a hint, which leaves the exit code alone; an empty settingsBackend (unreadable
        // settings) skips it.
        if (!settingsBackend.empty() && !info->backend.empty() && settingsBackend != info->backend)
            err << "jukebox: the settings name the \"" << settingsBackend << "\" backend, but the running server uses \""
                << info->backend << "\"; `jukebox stop` ends it, and the next client starts it with the settings\n";
    }
    return code;
}

} // namespace jukebox
