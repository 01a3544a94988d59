#pragma once
// A jukebox of a sandbox of its own beside the test's session: its own
// runtime folder, class registry, settings and state, given to each of its
// commands alone, so that the test's own environment stays the session's. It
// shares the test's session bus (DBUS_SESSION_BUS_ADDRESS), where it
// publishes itself. Driven as a person does, through its command line; what
// its commands start is ended at the end of its scope.

#include "support/RunCommand.h"
#include "support/TempDir.h"

#include <com/GUID.h>
#include <com/PlayerAutomation.h>

#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

class SeparateJukebox {
public:
    /** Registered in its own folders, serving the library file whose text is `library` (library-format.md). */
    explicit SeparateJukebox(const std::string& library)
    {
        for (const char* folder : {"run", "xdg-runtime", "config/jukebox", "state"})
            std::filesystem::create_directories(dir_.Path(folder));
        ::chmod(dir_.Path("run").c_str(), 0700);
        ::chmod(dir_.Path("xdg-runtime").c_str(), 0700);
        std::ofstream(dir_.Path("library.json")) << library;
        std::ofstream(dir_.Path("config/jukebox/settings.json"))
            << nlohmann::json{{"backend", "builtin"}, {"library", dir_.Path("library.json")}}.dump();
        if (const CommandResult registered = Run("--register"); registered.status != 0)
            throw std::runtime_error("cannot register the separate jukebox: " + registered.err);
    }
    SeparateJukebox(const SeparateJukebox&) = delete;
    SeparateJukebox& operator=(const SeparateJukebox&) = delete;
    /** Stops its server, and kills it when it does not leave. */
    ~SeparateJukebox()
    {
        const pid_t server = Server();
        Run("stop");
        for (int i = 0; server > 0 && i < 200 && ::kill(server, 0) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (server > 0 && ::kill(server, 0) == 0)
            ::kill(server, SIGKILL);
    }

    /** `jukebox ARGUMENTS` (shell words) in this sandbox. */
    CommandResult Run(const std::string& arguments) const
    {
        std::string environment;
        for (const auto& [name, folder] : {std::pair{"COMRT_RUNTIME_DIR", "run"}, {"COMRT_CLASS_REGISTRY", "classes"},
                                           {"XDG_RUNTIME_DIR", "xdg-runtime"}, {"XDG_CONFIG_HOME", "config"},
                                           {"XDG_STATE_HOME", "state"}})
            environment += std::string(" ") + name + "=" + Quoted(dir_.Path(folder));
        return RunCommand("env", environment + " " + Quoted(JUKEBOX_PATH) + " " + arguments);
    }

    /** `jukebox status` in this sandbox, read; null when it did not answer with a report. */
    nlohmann::json Status() const { return nlohmann::json::parse(Run("status").out, nullptr, false); }

    /** The server serving this sandbox (from its lock file); 0 when none runs. */
    pid_t Server() const
    {
        std::ifstream lock(dir_.Path("run") + "/" + FormatGUID(CLSID_PlayerApp) + ".lock");
        long pid = 0;
        return lock >> pid && ::kill(pid_t(pid), 0) == 0 ? pid_t(pid) : 0;
    }

private:
    static std::string Quoted(const std::string& word)
    {
        std::string quoted = "'";
        for (const char c : word)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return quoted + "'";
    }

    TempDir dir_;
};
