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

    /** Runs one host with `script`; every call is a new run on the same data folder. */
    CommandResult Run(const std::string& script) const
    {
        std::ofstream(data_.Path("session.js"), std::ios::trunc) << script;
        return RunCommand(PAGEHOST_PATH, "--headless --plugins " + plugins_.Root().string() + " --data-dir " +
                                             data_.Root().string() + " --script " + data_.Path("session.js"));
    }

    /** `jukebox status`. */
    static CommandResult PlayerStatus() { return RunCommand(JUKEBOX_PATH, "status"); }

private:
    comtest::ComSandbox sandbox_;
    comtest::ScopedEnv stateHome_;
    comtest::ScopedEnv configHome_;
    TempDir plugins_;
    TempDir data_;
};
