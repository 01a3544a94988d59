// jukebox: the local music player server. It serves the player's automation
// objects to any number of clients of the same user, over the COM runtime's
// local-server socket, and simulates playback of its library on a clock.

#include "FaultOption.h"
#include "StateStore.h"
#include "StatusReport.h"

#include <player/FaultPlan.h>
#include <player/LibraryFile.h>
#include <player/MpdObjects.h>
#include <player/PlayerObjects.h>

#include <com/ClassRegistry.h>
#include <com/ComPtr.h>
#include <com/PlayerAutomation.h>
#include <com/Remote.h>
#include <com/Runtime.h>
#include <com/Server.h>

#include <CLI/CLI.hpp>

#include <malloc.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <nlohmann/json.hpp>

#ifndef JUKEBOX_DEFAULT_LIBRARY
#define JUKEBOX_DEFAULT_LIBRARY ""
#endif

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path UserFolder(const char* xdgVariable, const char* homeFallback)
{
    if (const char* xdg = std::getenv(xdgVariable); xdg && *xdg == '/')
        return fs::path(xdg) / "jukebox";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/tmp") / homeFallback / "jukebox";
}

struct Options {
    std::string settingsFile = (UserFolder("XDG_CONFIG_HOME", ".config") / "settings.json").string();
    /** Empty: the backend's own file in the user's state folder. */
    std::string stateFile;
    std::string library;
    std::string backend;
    /** The MPD server; from the settings' "mpd" member, else MPD_HOST and MPD_PORT. */
    player::MpdAddress mpd;
    bool embedding = false;
};

/** Fills what the command line left open from the settings file; false (reported) when it is malformed. */
bool ReadSettings(Options& options)
{
    std::ifstream in(options.settingsFile, std::ios::binary);
    nlohmann::json settings = nlohmann::json::object();
    if (in) {
        try {
            settings = nlohmann::json::parse(in);
        } catch (const nlohmann::json::exception& e) {
            std::cerr << "jukebox: " << options.settingsFile << ": malformed settings: " << e.what() << '\n';
            return false;
        }
    }
    auto text = [&](const char* key, std::string& value) {
        if (!value.empty() || !settings.is_object() || !settings.contains(key))
            return true;
        if (!settings.at(key).is_string()) {
            std::cerr << "jukebox: " << options.settingsFile << ": \"" << key << "\" must be a string\n";
            return false;
        }
        value = settings.at(key).get<std::string>();
        return true;
    };
    if (!text("backend", options.backend) || !text("library", options.library))
        return false;
    if (settings.is_object() && settings.contains("mpd")) {
        const nlohmann::json& mpd = settings.at("mpd");
        const auto bad = [&](const char* what) {
            std::cerr << "jukebox: " << options.settingsFile << ": \"mpd\" " << what << '\n';
            return false;
        };
        if (!mpd.is_object())
            return bad("must be an object");
        if (mpd.contains("host") && !mpd.at("host").is_string())
            return bad("\"host\" must be a string (a host name or a socket path)");
        if (mpd.contains("port") && !(mpd.at("port").is_number_unsigned() && mpd.at("port") <= 65535))
            return bad("\"port\" must be a port number");
        if (mpd.contains("timeoutMs") && !(mpd.at("timeoutMs").is_number_unsigned() && mpd.at("timeoutMs") > 0))
            return bad("\"timeoutMs\" must be a positive number");
        if (mpd.contains("password"))
            return bad("takes no password: give it as MPD's clients do, in MPD_HOST (password@host)");
        options.mpd.host = mpd.value("host", std::string());
        options.mpd.port = mpd.value("port", 0u);
        options.mpd.timeoutMs = mpd.value("timeoutMs", options.mpd.timeoutMs);
    }
    if (options.backend.empty())
        options.backend = "builtin";
    if (options.stateFile.empty())
        options.stateFile =
            (UserFolder("XDG_STATE_HOME", ".local/state") / (options.backend == "mpd" ? "mpd-state.json" : "state.json"))
                .string();
    if (options.library.empty())
        options.library = JUKEBOX_DEFAULT_LIBRARY;
    return true;
}

com::LocalServer* gServer = nullptr;

extern "C" void StopOnSignal(int)
{
    if (gServer)
        gServer->Stop();
}

/** What a backend hands the server loop. */
struct Backend {
    com::ComPtr<IClassFactory> factory;
    /** Keeps the server up while it answers true (a playing simulation). */
    std::function<bool()> keepAlive;
    /** Runs on every pass of the server loop. */
    std::function<void()> tick;
    /** The state to keep across restarts, as it is now. */
    std::function<nlohmann::json()> capture;
};

std::optional<Backend> BuiltinBackend(const Options& options)
{
    std::shared_ptr<player::PlayerModel> model;
    try {
        const auto seed = std::uint64_t(std::chrono::system_clock::now().time_since_epoch().count());
        model = std::make_shared<player::PlayerModel>(player::LoadLibraryFile(options.library), seed);
    } catch (const std::exception& e) {
        std::cerr << "jukebox: " << e.what() << '\n';
        return std::nullopt;
    }
    // The parsed document is gone; hand the memory it took back to the system (a large library's is most of it).
    ::malloc_trim(0);
    try {
        jukebox::RestoreState(jukebox::LoadStateFile(options.stateFile), *model);
    } catch (const std::exception& e) {
        std::cerr << "jukebox: " << e.what() << "; starting afresh\n";
    }
    auto last = std::make_shared<Clock::time_point>(Clock::now());
    return Backend{player::CreatePlayerAppFactory(model),
                   [model] { return model->State() == player::PlayerState::Playing; },
                   [model, last] {
                       const Clock::time_point now = Clock::now();
                       model->Advance(std::chrono::duration_cast<std::chrono::milliseconds>(now - *last).count());
                       *last = now;
                   },
                   [model] { return jukebox::CaptureState(*model); }};
}

std::optional<Backend> MpdBackend(const Options& options)
{
    auto mpd = std::make_shared<player::MpdPlayer>(options.mpd, [](const std::string& line) {
        std::cerr << "jukebox: " << line << '\n';
    });
    try {
        mpd->RestoreState(jukebox::LoadStateFile(options.stateFile));
    } catch (const std::exception& e) {
        std::cerr << "jukebox: " << e.what() << "; starting afresh\n";
    }
    // MPD plays on by itself: nothing keeps the server up, nothing to simulate.
    return Backend{player::CreateMpdAppFactory(mpd), [] { return false; }, [] {},
                   [mpd] { return mpd->CaptureState(); }};
}

int Serve(Options& options, int argc, char** argv)
{
    if (!ReadSettings(options))
        return 1;
    // A write to a peer that went away (an MPD that stopped) fails the call instead of ending the server.
    std::signal(SIGPIPE, SIG_IGN);
    std::optional<Backend> backend;
    if (options.backend == "builtin") {
        backend = BuiltinBackend(options);
    } else if (options.backend == "mpd") {
        backend = MpdBackend(options);
    } else {
        std::cerr << "jukebox: unknown backend \"" << options.backend << "\" (this build has: builtin, mpd)\n";
        return 1;
    }
    if (!backend)
        return 1;

    com::ComPtr<IClassFactory> factory = backend->factory;
    if (const char* faults = std::getenv(jukebox::kFaultsVariable); faults && *faults) {
        auto plan = std::make_shared<player::FaultPlan>();
        plan->SetRecording(false);
        try {
            jukebox::ApplyFaults(faults, *plan);
        } catch (const std::exception& e) {
            std::cerr << "jukebox: " << jukebox::kFaultsVariable << ": " << e.what() << '\n';
            return 1;
        }
        factory = player::WrapFactory(std::move(factory), plan);
    }

    nlohmann::json saved = backend->capture();
    auto save = [&] {
        nlohmann::json now = backend->capture();
        if (now == saved)
            return;
        std::string error;
        if (jukebox::SaveStateFile(options.stateFile, now, error))
            saved = std::move(now);
        else
            std::cerr << "jukebox: " << error << '\n';
    };

    com::ServerOptions serverOptions;
    serverOptions.idleExit = com::IdleExitForLaunch(argc, argv);
    serverOptions.keepAlive = backend->keepAlive;
    serverOptions.tick = [&] {
        backend->tick();
        save();
    };

    com::LocalServer server(CLSID_PlayerApp, factory.get(), serverOptions);
    const HRESULT listening = server.Listen();
    if (listening == S_FALSE)
        return 0; // another jukebox serves already
    if (listening != S_OK) {
        std::cerr << "jukebox: cannot listen in " << com::RuntimeFolderPath() << " (0x" << std::hex
                  << static_cast<unsigned>(listening) << ")\n";
        return 1;
    }
    gServer = &server;
    std::signal(SIGTERM, StopOnSignal);
    std::signal(SIGINT, StopOnSignal);
    const HRESULT ran = server.Run();
    gServer = nullptr;
    save();
    return ran == S_OK ? 0 : 1;
}

int Status()
{
    com::ComPtr<IPlayerApp> app;
    const HRESULT hr =
        CoCreateInstance(CLSID_PlayerApp, nullptr, CLSCTX_LOCAL_SERVER, IID_IPlayerApp, app.out_void());
    if (hr != S_OK || !app) {
        std::cerr << "jukebox: cannot reach the player (0x" << std::hex << static_cast<unsigned>(hr)
                  << "); is it registered? (jukebox --register)\n";
        return 1;
    }
    const nlohmann::ordered_json status = jukebox::ReadStatus(app.get());
    std::cout << status.dump(2) << '\n';
    return status.contains("error") ? 1 : 0;
}

int Register(bool add)
{
    std::error_code ec;
    const fs::path self = fs::canonical("/proc/self/exe", ec);
    const HRESULT hr = add ? com::RegisterLocalServer(CLSID_PlayerApp, self.string())
                           : com::UnregisterLocalServer(CLSID_PlayerApp);
    if (FAILED(hr)) {
        std::cerr << "jukebox: cannot " << (add ? "register" : "unregister") << " in " << com::ClassRegistryFolder()
                  << '\n';
        return 1;
    }
    std::cout << (add ? "registered " + self.string() : std::string("unregistered")) << " as "
              << FormatGUID(CLSID_PlayerApp) << " in " << com::ClassRegistryFolder() << '\n';
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    CLI::App app{"jukebox: the music player's local server.\n"
                 "Without a command it serves the player (built-in library or MPD backend) until stopped.\n"
                 "Clients reach it as class " +
                 FormatGUID(CLSID_PlayerApp) + ", interface " + FormatGUID(IID_IPlayerApp) +
                 ";\nthe COM runtime starts it on demand (--embedding) once it is registered.\n\n"
                 "Environment: COMRT_CLASS_REGISTRY (registry folder), COMRT_RUNTIME_DIR (socket folder),\n"
                 "COMRT_CALL_TIMEOUT_MS (call deadline), COMRT_IDLE_EXIT_MS (idle exit when started on demand),\n"
                 "JUKEBOX_FAULTS (faults to inject, for tests: \"playlist[3].get_Name=0x80004005;app.Play=noobject\"),\n"
                 "MPD_HOST, MPD_PORT, MPD_TIMEOUT (the MPD backend's server, as MPD's own clients read them;\n"
                 "MPD_HOST may be a socket path and may begin with PASSWORD@)."};
    Options options;
    bool registerServer = false;
    bool unregisterServer = false;
    app.add_flag("--register", registerServer, "Record this executable as the player's local server and exit");
    app.add_flag("--unregister", unregisterServer, "Remove the player's class registration and exit");
    app.add_flag("--embedding,-E", options.embedding, "Started by activation: leave when idle");
    app.add_option("--library", options.library, "The library file (JSON); default from the settings, else the sample library");
    app.add_option("--settings", options.settingsFile,
                   "The settings file: {\"backend\": \"builtin\" or \"mpd\", \"library\": FILE, "
                   "\"mpd\": {\"host\": HOST or SOCKET, \"port\": N, \"timeoutMs\": N}}")
        ->capture_default_str();
    app.add_option("--state-file", options.stateFile,
                   "Where the player's state is kept across restarts (default: state.json, or mpd-state.json for "
                   "the MPD backend, in $XDG_STATE_HOME/jukebox)");
    app.add_option("--backend", options.backend,
                   "The player backend: builtin (the library file, simulated playback) or mpd (an MPD server, "
                   "addressed by MPD_HOST and MPD_PORT as MPD's clients do, unless the settings name it)");
    CLI::App* status = app.add_subcommand("status", "Print the player's state as JSON (starts the server when needed)");
    CLI11_PARSE(app, argc, argv);

    if (registerServer || unregisterServer)
        return Register(registerServer);
    if (status->parsed())
        return Status();
    return Serve(options, argc, argv);
}
