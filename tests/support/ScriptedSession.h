#pragma once
// A person's session as a script runs it: pagehost --headless with the built
// plug-ins, its own data folder, and a jukebox registered in a sandbox of its
// own folders.

#include "support/ComSandbox.h"
#include "support/RunCommand.h"

#include <com/ClassRegistry.h>
#include <com/PlayerAutomation.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

class ScriptedSession {
public:
    ScriptedSession()
        : stateHome_("XDG_STATE_HOME", sandbox_.Path("state")), configHome_("XDG_CONFIG_HOME", sandbox_.Path("config"))
    {
        if (com::RegisterLocalServer(CLSID_PlayerApp, JUKEBOX_PATH) != S_OK)
            throw std::runtime_error("cannot register jukebox in the sandbox");
        std::filesystem::create_symlink(MELODEX_LIBRARY_PATH, plugins_.Path("libmelodex.so"));
        std::filesystem::create_symlink(VELMARCOMMON_LIBRARY_PATH, plugins_.Path("libvelmarcommon.so"));
    }

    /** Runs one host with `script` and `options` (shell words); every call is a new run on the same data folder. */
    CommandResult Run(const std::string& script, const std::string& options = {}) const
    {
        std::ofstream(data_.Path("session.js"), std::ios::trunc) << script;
        return RunCommand(PAGEHOST_PATH, HostArguments(data_.Path("session.js")) + " " + options);
    }

    /** The command line of a host that runs the script file `script`, as shell words. */
    std::string HostCommand(const std::string& script) const
    {
        return std::string(PAGEHOST_PATH) + " " + HostArguments(script);
    }

    /** Loads the plug-in library `library` too, from the next run on. */
    void AddPlugin(const std::string& library) const
    {
        std::filesystem::create_symlink(library, plugins_.Path(std::filesystem::path(library).filename().string()));
    }
    /** pagehost's arguments, one by one, for a headless run of the script file `script` on this session's folders. */
    std::vector<std::string> HostArgumentList(const std::string& script) const
    {
        return {"--headless", "--plugins", plugins_.Root().string(), "--data-dir", data_.Root().string(), "--script",
                script};
    }
    /** Makes the jukebox of this session serve the library `json` (library-format.md), not the sample. */
    void UseLibrary(const std::string& json) const
    {
        std::filesystem::create_directories(sandbox_.Path("config/jukebox"));
        std::ofstream(sandbox_.Path("library.json")) << json;
        std::ofstream(sandbox_.Path("config/jukebox/settings.json"))
            << R"({"backend": "builtin", "library": ")" << sandbox_.Path("library.json") << R"("})";
    }
    /** The host's data folder. */
    const TempDir& Data() const { return data_; }

    /** `jukebox status`. */
    static CommandResult PlayerStatus() { return RunCommand(JUKEBOX_PATH, "status"); }

    /** A path in the session's sandbox: "state" and "config" are its XDG_STATE_HOME and XDG_CONFIG_HOME. */
    std::string Path(const std::string& name) const { return sandbox_.Path(name); }
    const comtest::ComSandbox& Sandbox() const { return sandbox_; }

private:
    std::string HostArguments(const std::string& script) const
    {
        return "--headless --plugins " + plugins_.Root().string() + " --data-dir " + data_.Root().string() +
               " --script " + script;
    }

    comtest::ComSandbox sandbox_;
    comtest::ScopedEnv stateHome_;
    comtest::ScopedEnv configHome_;
    TempDir plugins_;
    TempDir data_;
};
