#pragma once
// A session bus of one test's own: a real dbus-daemon, its address set in
// DBUS_SESSION_BUS_ADDRESS for the test and what it starts, stopped at the end.

#include "support/ComSandbox.h"
#include "support/RunCommand.h"

#include <signal.h>
#include <sys/wait.h>

#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

class PrivateBus {
public:
    /** A bus as the session's is; with `configFile`, one configured by that file instead. */
    explicit PrivateBus(const std::string& configFile = {})
    {
        const std::string kind = configFile.empty() ? "--session" : "--config-file=" + configFile;
        const CommandResult started = RunCommand("dbus-daemon", kind + " --fork --nopidfile --print-address=1 --print-pid=1");
        std::istringstream lines(started.out);
        std::string address;
        long pid = 0;
        if (started.status != 0 || !std::getline(lines, address) || !(lines >> pid) || address.empty())
            throw std::runtime_error("cannot start a session bus: " + started.err);
        pid_ = pid_t(pid);
        address_ = address;
        env_.emplace("DBUS_SESSION_BUS_ADDRESS", address_);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    ~PrivateBus()
    {
        ::kill(pid_, SIGTERM);
        // A child once its forking parent left, when this process is a subreaper; reaped if so.
        comtest::WaitForExit(pid_, std::chrono::seconds(2));
    }

    const std::string& Address() const { return address_; }

    /** Whether someone owns `name` on this bus now. */
    static bool Owned(const std::string& name)
    {
        const CommandResult asked = RunCommand(
            "dbus-send", "--session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                         "org.freedesktop.DBus.NameHasOwner string:" + name);
        return asked.status == 0 && asked.out.find("boolean true") != std::string::npos;
    }

private:
    pid_t pid_ = 0;
    std::string address_;
    std::optional<comtest::ScopedEnv> env_;
};
