// jukebox: the local music player server. It serves the player's automation
// objects to any number of clients of the same user, over the COM runtime's
// local-server socket, and simulates playback of its library on a clock.

#include "ControlCommand.h"
#include "FaultLog.h"
#include "FaultOption.h"
#include "KeptState.h"
#include "LogFile.h"
#include "Messages.h"
#include "SampleLibrary.h"
#include "ServerInfo.h"
#include "StateSaver.h"
#include "StateStore.h"
#include "StatusCommand.h"
#include "StopCommand.h"

#include <player/BuiltinBackend.h>
#include <player/FaultPlan.h>
#include <player/LibraryFile.h>
#include <player/MpdBackend.h>
#include <player/MprisBackend.h>
#include <player/MprisPublisher.h>
#include <player/PlayerObjects.h>

#include <com/ClassRegistry.h>
#include <com/ComPtr.h>
#include <com/PlayerAutomation.h>
#include <com/Remote.h>
#include <com/Runtime.h>
#include <com/Server.h>

#include <CLI/CLI.hpp>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <variant>
#include <vector>
#include <nlohmann/json.hpp>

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
    /** Whether jukebox publishes itself on the session bus as an MPRIS player; the settings' "mpris": {"publish": false} turns it off. */
    bool publish = true;
    /** The MPRIS backend's player; from the settings' "mpris" member. */
    player::MprisSettings mpris;
    bool embedding = false;
};

using Say = std::function<void(const std::string&)>;

/** Fills what the command line left open from the settings file; false (said) when it is malformed. */
bool ReadSettings(Options& options, const Say& say)
{
    std::ifstream in(options.settingsFile, std::ios::binary);
    nlohmann::json settings = nlohmann::json::object();
    if (in) {
        try {
            settings = nlohmann::json::parse(in);
        } catch (const nlohmann::json::exception& e) {
            say(options.settingsFile + ": malformed settings: " + e.what());
            return false;
        }
    }
    auto text = [&](const char* key, std::string& value) {
        if (!value.empty() || !settings.is_object() || !settings.contains(key))
            return true;
        if (!settings.at(key).is_string()) {
            say(options.settingsFile + ": \"" + key + "\" must be a string");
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
            say(options.settingsFile + ": \"mpd\" " + what);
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
    // "mpris": whether jukebox publishes itself, and the MPRIS backend's player.
    if (settings.is_object() && settings.contains("mpris")) {
        const nlohmann::json& mpris = settings.at("mpris");
        const auto bad = [&](const char* what) {
            say(options.settingsFile + ": \"mpris\" " + what);
            return false;
        };
        if (!mpris.is_object())
            return bad("must be an object");
        if (mpris.contains("publish")) {
            if (!mpris.at("publish").is_boolean())
                return bad("\"publish\" must be true or false");
            options.publish = mpris.at("publish").get<bool>();
        }
        if (mpris.contains("player")) {
            if (!mpris.at("player").is_string())
                return bad("\"player\" must be a string (a player's name, as playerctl --player takes it)");
            options.mpris.players = player::SplitPlayerNames(mpris.at("player").get<std::string>());
            if (options.mpris.players.empty())
                return bad("\"player\" names no player");
        }
    }
    // Each MPRIS call ends well before the COM call's deadline, so that a player that hangs gives its own failure.
    options.mpris.callTimeout = std::max(std::chrono::milliseconds(100), com::CallTimeout() * 2 / 3);
    if (options.backend.empty())
        options.backend = "builtin";
    if (options.stateFile.empty()) {
        const char* name = options.backend == "mpd"     ? "mpd-state.json"
                           : options.backend == "mpris" ? "mpris-state.json"
                                                        : "state.json";
        options.stateFile = (UserFolder("XDG_STATE_HOME", ".local/state") / name).string();
    }
    if (options.library.empty())
        options.library = jukebox::SampleLibraryFile();
    return true;
}

com::LocalServer* gServer = nullptr;
volatile std::sig_atomic_t gStopSignal = 0;

extern "C" void StopOnSignal(int signal)
{
    gStopSignal = signal;
    if (gServer)
        gServer->Stop();
}

/** What a backend hands the server loop. */
struct ServedBackend {
    com::ComPtr<IClassFactory> factory;
    /** Keeps the server up while it answers true (a playing simulation). */
    std::function<bool()> keepAlive;
    /** Moves the backend's clock on; answers whether it needs to be called again in a moment (music plays). */
    std::function<bool()> tick;
    /** The state to keep across restarts when it changed since the last call; null otherwise. */
    std::function<const nlohmann::json*()> changedState;
    /**
     * What it serves, for the log and `jukebox status`: the library file, MPD's
     * address; empty for MPRIS, whose player chosen is published as it changes.
     */
    std::string source;
    /** The backend itself, which the factory's objects share; what the session bus is served from. */
    std::shared_ptr<player::Backend> player;
};

std::optional<ServedBackend> ServeBuiltin(const Options& options, const Say& say)
{
    std::shared_ptr<player::PlayerModel> model;
    // Large blocks (the tracks, the tables that find them while reading) always come from their own pages, so
    // that each goes back to the system as soon as it is freed, instead of staying as part of the peak.
    ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    try {
        const auto seed = std::uint64_t(std::chrono::system_clock::now().time_since_epoch().count());
        model = std::make_shared<player::PlayerModel>(player::LoadLibraryFile(options.library), seed);
    } catch (const std::exception& e) {
        say(e.what());
        return std::nullopt;
    }
    // What reading took besides the library is freed; hand it back to the system.
    ::malloc_trim(0);
    try {
        jukebox::RestoreState(jukebox::LoadStateFile(options.stateFile), *model);
    } catch (const std::exception& e) {
        say(std::string(e.what()) + "; starting afresh");
    }
    auto kept = std::make_shared<jukebox::KeptState>(model);
    auto builtin = std::make_shared<player::BuiltinBackend>(model);
    auto playing = [model] { return model->State() == player::PlayerState::Playing; };
    // Playback moves on by the time that passed while it played, from one tick to the next.
    auto last = std::make_shared<std::optional<Clock::time_point>>();
    return ServedBackend{player::CreateAppFactory(builtin), playing,
                   [model, last, playing] {
                       const Clock::time_point now = Clock::now();
                       if (*last)
                           model->Advance(std::chrono::duration_cast<std::chrono::milliseconds>(now - **last).count());
                       *last = playing() ? std::optional(now) : std::nullopt;
                       return playing();
                   },
                   [kept] { return kept->TakeChanged(); }, options.library, builtin};
}

std::optional<ServedBackend> ServeMpd(const Options& options, jukebox::FaultLog& faults, const Say& say)
{
    // MPD out of reach is a fault that lasts (MpdBackend says each new reason once); a broken connection is an event.
    auto self = std::make_shared<std::weak_ptr<player::MpdBackend>>();
    auto mpd = std::make_shared<player::MpdBackend>(options.mpd, [self, &faults, say](const std::string& line) {
        const std::shared_ptr<player::MpdBackend> player = self->lock();
        if (player && !player->ConnectionFault().empty() && line == player->ConnectionFault())
            faults.Fault("mpd", line);
        else if (player && player->ConnectionFault().empty() && faults.Current().count("mpd"))
            faults.Cleared("mpd", line);
        else
            say(line);
    });
    *self = mpd;
    try {
        mpd->RestoreState(jukebox::LoadStateFile(options.stateFile));
    } catch (const std::exception& e) {
        say(std::string(e.what()) + "; starting afresh");
    }
    // MPD plays on by itself: nothing keeps the server up, nothing to simulate.
    // What jukebox keeps of it is two members, compared after each request.
    auto kept = std::make_shared<nlohmann::json>(mpd->CaptureState());
    return ServedBackend{player::CreateAppFactory(mpd), [] { return false; }, [] { return false; },
                   [mpd, kept]() -> const nlohmann::json* {
                       nlohmann::json now = mpd->CaptureState();
                       if (now == *kept)
                           return nullptr;
                       *kept = std::move(now);
                       return kept.get();
                   },
                   mpd->Address(), mpd};
}

/** `chosen` gets the bus name of each player chosen in turn (empty: none). */
std::optional<ServedBackend> ServeMpris(const Options& options, jukebox::FaultLog& faults, const Say& say,
                                        std::function<void(const std::string&)> chosen)
{
    // No player on the bus (or no bus) is a fault that lasts; the player chosen is said once per change.
    auto self = std::make_shared<std::weak_ptr<player::MprisBackend>>();
    auto report = [self, &faults, say, chosen](const std::string& line) {
        const std::shared_ptr<player::MprisBackend> player = self->lock();
        if (player && !player->Fault().empty() && line == player->Fault())
            faults.Fault("mpris", line);
        else if (player && player->Fault().empty() && faults.Current().count("mpris"))
            faults.Cleared("mpris", line);
        else
            say(line);
        if (player)
            chosen(player->ChosenPlayer());
    };
    auto mpris = std::make_shared<player::MprisBackend>(options.mpris, report);
    *self = mpris;
    try {
        mpris->RestoreState(jukebox::LoadStateFile(options.stateFile));
    } catch (const std::exception& e) {
        say(std::string(e.what()) + "; starting afresh");
    }
    // The player plays on by itself; what jukebox keeps of it (a mute) is compared after each request.
    auto kept = std::make_shared<nlohmann::json>(mpris->CaptureState());
    return ServedBackend{player::CreateAppFactory(mpris), [] { return false; }, [] { return false; },
                   [mpris, kept]() -> const nlohmann::json* {
                       nlohmann::json now = mpris->CaptureState();
                       if (now == *kept)
                           return nullptr;
                       *kept = std::move(now);
                       return kept.get();
                   },
                   std::string(), mpris};
}

int Serve(Options& options, int argc, char** argv)
{
    // Started on demand it is a daemon: its messages go to its log as well.
    jukebox::Messages messages =
        options.embedding ? jukebox::Messages(jukebox::LogFile(jukebox::DefaultLogPath())) : jukebox::Messages();
    const Say say = [&messages](const std::string& line) { messages.Say(line); };
    if (!ReadSettings(options, say))
        return 1;
    // A write to a peer that went away (an MPD that stopped) fails the call instead of ending the server.
    std::signal(SIGPIPE, SIG_IGN);

    // What `jukebox status` learns of this server, published once it serves.
    jukebox::ServerInfo info;
    bool serving = false;
    jukebox::FaultLog faultLog(say, [&] {
        if (serving) {
            info.faults = faultLog.Current();
            jukebox::PublishServerInfo(info);
        }
    });
    std::optional<ServedBackend> backend;
    if (options.backend == "builtin") {
        backend = ServeBuiltin(options, say);
    } else if (options.backend == "mpd") {
        backend = ServeMpd(options, faultLog, say);
    } else if (options.backend == "mpris") {
        backend = ServeMpris(options, faultLog, say, [&](const std::string& player) {
            if (player == info.source)
                return;
            info.source = player;
            if (serving)
                jukebox::PublishServerInfo(info);
        });
    } else {
        say("unknown backend \"" + options.backend + "\" (this build has: builtin, mpd, mpris)");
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
            say(std::string(jukebox::kFaultsVariable) + ": " + e.what());
            return 1;
        }
        factory = player::WrapFactory(std::move(factory), plan);
    }

    com::ServerOptions serverOptions;
    // Saved when it changed, and only then, at most once a tick; a write that failed is tried again.
    jukebox::StateSaver saver(
        options.stateFile, [&faultLog](const std::string& error) { faultLog.Fault("save", error); },
        serverOptions.tickInterval);
    auto save = [&] {
        if (const nlohmann::json* changed = backend->changedState())
            saver.Changed(*changed);
        if (!saver.Flush())
            return false;
        faultLog.Cleared("save", options.stateFile + ": the state is saved again");
        return true;
    };
    serverOptions.idleExit = com::IdleExitForLaunch(argc, argv);
    serverOptions.keepAlive = backend->keepAlive;
    // On the session bus, served from this loop on the backend's thread. Never for a backend that is itself
    // an MPRIS player: it would show up as a second one, and drive itself through its own copy.
    std::unique_ptr<player::MprisPublisher> publisher;
    com::LocalServer* running = nullptr;
    bool quitFromBus = false;
    if (options.publish && options.backend != "mpris") {
        publisher = std::make_unique<player::MprisPublisher>(
            backend->player,
            [&running, &quitFromBus] {
                quitFromBus = true;
                if (running)
                    running->Stop();
            },
            say);
        serverOptions.watch = [&publisher] {
            const player::BusWatch bus = publisher->Watch();
            return com::ServerWatch{bus.fd, bus.events, bus.wakeAt};
        };
        serverOptions.watched = [&publisher](short revents) { publisher->Watched(revents); };
        // Someone who drives it over the bus uses it as much as a COM client does.
        if (serverOptions.idleExit)
            serverOptions.keepAlive = [keepAlive = backend->keepAlive, &publisher, idle = *serverOptions.idleExit] {
                return keepAlive() || publisher->CalledWithin(idle);
            };
    }
    serverOptions.tick = [&] {
        const bool playing = backend->tick();
        const bool saved = save();
        // The automation's clients or the clock may have changed what the bus shows.
        if (publisher)
            publisher->Nudge();
        return playing || !saved;
    };

    com::LocalServer server(CLSID_PlayerApp, factory.get(), serverOptions);
    running = &server;
    const HRESULT listening = server.Listen();
    if (listening == S_FALSE)
        return 0; // another jukebox serves already
    if (listening != S_OK) {
        std::string folder, why;
        if (FAILED(com::PrepareRuntimeFolder(&folder, &why)))
            say("cannot listen: " + why);
        else
            say("cannot listen in " + folder);
        return 1;
    }
    info = {::getpid(), options.backend, options.backend == "mpris" ? info.source : backend->source,
            messages.Log() ? messages.Log()->Path().string() : std::string(), faultLog.Current()};
    serving = true;
    jukebox::PublishServerInfo(info);
    if (options.backend == "mpris")
        say("serving the MPRIS player " +
            (options.mpris.players.empty() ? std::string("that plays, else the one seen last,")
                                           : "named \"" + options.mpris.players.front() + "\"") +
            " on the session bus");
    else
        say(std::string("serving ") + (options.backend == "mpd" ? "MPD at " : "the library ") + backend->source);
    if (publisher)
        publisher->Start();
    gServer = &server;
    std::signal(SIGTERM, StopOnSignal);
    std::signal(SIGINT, StopOnSignal);
    const HRESULT ran = server.Run();
    gServer = nullptr;
    if (const nlohmann::json* changed = backend->changedState())
        saver.Changed(*changed);
    if (saver.FlushNow())
        faultLog.Cleared("save", options.stateFile + ": the state is saved again");
    serving = false;
    jukebox::RemoveServerInfo();
    if (gStopSignal != 0)
        say(std::string("stopped by ") + (gStopSignal == SIGTERM ? "SIGTERM" : "SIGINT"));
    else if (quitFromBus)
        say("leaving: asked to quit over the session bus");
    else
        say("leaving: no client for a while");
    return ran == S_OK ? 0 : 1;
}

int Status(Options& options)
{
    // Only to point out a server that serves another backend than the settings name.
    const bool readable = ReadSettings(options, [](const std::string&) {});
    return jukebox::ShowStatus(readable ? options.backend : std::string(), std::cout, std::cerr);
}

int Register(bool add)
{
    std::error_code ec;
    const fs::path self = fs::canonical("/proc/self/exe", ec);
    if (std::string why; add && FAILED(com::CheckServerProgram(self.string(), &why))) {
        std::cerr << "jukebox: not registered: " << why << '\n';
        return 1;
    }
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
                 "Without a command it serves the player (built-in library, MPD or MPRIS backend) until stopped;\n"
                 "serving the built-in library or MPD, it shows itself on the session bus as the MPRIS player\n"
                 "org.mpris.MediaPlayer2.jukebox.\n"
                 "Clients reach it as class " +
                 FormatGUID(CLSID_PlayerApp) + ", interface " + FormatGUID(IID_IPlayerApp) +
                 ";\nthe COM runtime starts it on demand (--embedding) once it is registered.\n\n"
                 "Environment: COMRT_CLASS_REGISTRY (registry folder), COMRT_RUNTIME_DIR (socket folder),\n"
                 "COMRT_CALL_TIMEOUT_MS (call deadline), COMRT_IDLE_EXIT_MS (idle exit when started on demand),\n"
                 "JUKEBOX_FAULTS (faults to inject, for tests: \"playlist[3].get_Name=0x80004005;app.Play=noobject\"),\n"
                 "MPD_HOST, MPD_PORT, MPD_TIMEOUT (the MPD backend's server, as MPD's own clients read them;\n"
                 "MPD_HOST may be a socket path and may begin with PASSWORD@),\n"
                 "DBUS_SESSION_BUS_ADDRESS (the MPRIS backend's session bus).\n\n"
                 "Started on demand, it runs detached and writes its messages, one line each with the time, to\n"
                 "$XDG_STATE_HOME/jukebox/jukebox.log (default ~/.local/state; at most 1 MiB, then .log.1);\n"
                 "started by hand, it prints them to standard error.\n\n"
                 "The player commands (play ... current) are clients of the player as the plug-in is: they start\n"
                 "a jukebox when none serves. Output is plain text, one item a line; names are printed as they\n"
                 "are, with control characters (tabs, line breaks, terminal escapes) as spaces.\n\n" +
                 std::string(jukebox::kStatusExitCodesHelp) + "\n" + jukebox::kControlExitCodesHelp +
                 "\nA wrong command line exits with 64 and one line on standard error."};
    Options options;
    bool registerServer = false;
    bool unregisterServer = false;
    app.add_flag("--register", registerServer, "Record this executable as the player's local server and exit");
    app.add_flag("--unregister", unregisterServer, "Remove the player's class registration and exit");
    app.add_flag("--embedding,-E", options.embedding, "Started by activation: leave when idle");
    app.add_option("--library", options.library, "The library file (JSON); default from the settings, else the sample library");
    app.add_option("--settings", options.settingsFile,
                   "The settings file: {\"backend\": \"builtin\", \"mpd\" or \"mpris\", \"library\": FILE, "
                   "\"mpd\": {\"host\": HOST or SOCKET, \"port\": N, \"timeoutMs\": N}, "
                   "\"mpris\": {\"publish\": false (stay off the session bus), "
                   "\"player\": NAME[,NAME...] (the MPRIS backend's player)}}")
        ->capture_default_str();
    app.add_option("--state-file", options.stateFile,
                   "Where the player's state is kept across restarts (default: state.json, or mpd-state.json for "
                   "the MPD backend, mpris-state.json for the MPRIS backend, in $XDG_STATE_HOME/jukebox)");
    app.add_option("--backend", options.backend,
                   "The player backend: builtin (the library file, simulated playback), mpd (an MPD server, "
                   "addressed by MPD_HOST and MPD_PORT as MPD's clients do, unless the settings name it) or mpris "
                   "(a player on the session bus: the one the settings name, else the one playing, else the one "
                   "seen last)");
    CLI::App* status = app.add_subcommand(
        "status", "Print the player's state and backend as JSON (starts the server when needed); failures in words");
    CLI::App* stop = app.add_subcommand("stop", "Stop the running server: it saves its state and leaves");
    struct VerbCommand {
        jukebox::Verb verb;
        CLI::App* command;
        std::vector<std::string> words;
    };
    std::vector<VerbCommand> verbs;
    verbs.reserve(jukebox::Verbs().size());
    for (const jukebox::VerbInfo& info : jukebox::Verbs()) {
        const std::string arguments = info.arguments;
        CLI::App* command =
            app.add_subcommand(info.name, arguments.empty() ? info.help : arguments + "  " + info.help);
        verbs.push_back({info.verb, command, {}});
        // The words are checked, with a message of their own, before the player is reached.
        if (info.word)
            command->add_option(info.word, verbs.back().words, arguments)->type_name("");
    }
    // One command a run: after a verb, every word is that verb's.
    app.require_subcommand(0, 1);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success))
            return app.exit(e);
        // Words after a verb that takes none: said as for any verb's wrong arguments.
        if (dynamic_cast<const CLI::ExtrasError*>(&e))
            for (const VerbCommand& verb : verbs)
                if (verb.command->parsed() && !verb.command->remaining().empty()) {
                    const auto request = jukebox::ParseControl(verb.verb, verb.command->remaining());
                    if (const auto* usage = std::get_if<jukebox::UsageError>(&request)) {
                        std::cerr << "jukebox: " << usage->words << '\n';
                        return jukebox::kControlUsage;
                    }
                }
        std::string words = e.what();
        // A first word that is no command: say so, rather than that an argument was not expected.
        if (dynamic_cast<const CLI::ExtrasError*>(&e) && app.get_subcommands().empty() && !app.remaining().empty() &&
            app.remaining().front().rfind('-', 0) != 0)
            words = "unknown command \"" + app.remaining().front() + "\"";
        for (char& c : words)
            if (c == '\n')
                c = ' ';
        std::cerr << "jukebox: " << words << "; see `jukebox --help`\n";
        return jukebox::kControlUsage;
    }

    for (const VerbCommand& verb : verbs) {
        if (!verb.command->parsed())
            continue;
        // The server's options would not reach the server that activation starts: say so rather than ignore them.
        for (const char* serving : {"--library", "--backend", "--state-file", "--settings", "--embedding", "--register",
                                    "--unregister"})
            if (app.count(serving) > 0) {
                std::cerr << "jukebox: " << serving << " is for serving, not for `jukebox " << verb.command->get_name()
                          << "`: the player that serves uses its own settings; see `jukebox --help`\n";
                return jukebox::kControlUsage;
            }
        const auto request = jukebox::ParseControl(verb.verb, verb.words);
        if (const auto* usage = std::get_if<jukebox::UsageError>(&request)) {
            std::cerr << "jukebox: " << usage->words << '\n';
            return jukebox::kControlUsage;
        }
        return jukebox::RunControl(std::get<jukebox::ControlRequest>(request), std::cout, std::cerr);
    }
    if (registerServer || unregisterServer)
        return Register(registerServer);
    if (status->parsed())
        return Status(options);
    if (stop->parsed())
        return jukebox::StopServer(std::chrono::seconds(10), std::cout, std::cerr);
    return Serve(options, argc, argv);
}
