#pragma once
// A session bus of one test's own: a real dbus-daemon listening on a socket
// in a folder of the test's, its address set in DBUS_SESSION_BUS_ADDRESS for
// the test and what it starts, stopped at the end. It starts no services of
// the machine's (no service folders), so only what the test runs is on it.

#include "support/ComSandbox.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

class PrivateBus {
public:
    /** Who may connect: the test's own user, as on a session bus; or any local user (a player run as nobody). */
    enum class Users { Own, Any };

    explicit PrivateBus(Users users = Users::Own)
    {
        // Another user's player must reach the socket: the folder may then be entered, not listed.
        if (users == Users::Any)
            ::chmod(dir_.Root().c_str(), 0711);
        std::ofstream(dir_.Path("bus.conf"))
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n  <type>session</type>\n  <listen>unix:path="
            << Socket() << "</listen>\n  <auth>EXTERNAL</auth>\n  <policy context=\"default\">\n"
            << (users == Users::Any ? "    <allow user=\"*\"/>\n" : "")
            << "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n    <allow eavesdrop=\"true\"/>\n"
               "    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n";
        // Without the bus's guid: a bus started again at the same place is the same bus to its clients.
        address_ = "unix:path=" + Socket();
        env_.emplace("DBUS_SESSION_BUS_ADDRESS", address_);
        Start();
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    ~PrivateBus() { Stop(); }

    const std::string& Address() const { return address_; }

    /** Starts dbus-daemon (again, at the same address), which forks and says where it listens and who it is. */
    void Start()
    {
        if (pid_ > 0)
            return;
        const CommandResult started = RunCommand(
            "dbus-daemon", "--config-file=" + dir_.Path("bus.conf") + " --fork --nopidfile --print-address=1 --print-pid=1");
        std::vector<std::string> said;
        std::istringstream lines(started.out);
        for (std::string line; std::getline(lines, line);)
            said.push_back(line);
        if (started.status != 0 || said.size() < 2 || said[0].rfind(address_, 0) != 0)
            throw std::runtime_error("cannot start a session bus: " + started.err);
        pid_ = pid_t(std::stol(said[1]));
    }

    /** Ends dbus-daemon and waits until it has gone (it removes its socket as it leaves). */
    void Stop()
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        // Reaped when it is this process's child (a subreaper's), else watched until it is gone.
        comtest::WaitForExit(pid_, std::chrono::seconds(5));
        for (int i = 0; i < 500 && ::kill(pid_, 0) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        pid_ = 0;
    }

    /** Whether someone owns `name` on this bus now. */
    static bool Owned(const std::string& name)
    {
        const CommandResult asked = RunCommand(
            "dbus-send", "--session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                         "org.freedesktop.DBus.NameHasOwner string:" + name);
        return asked.status == 0 && asked.out.find("boolean true") != std::string::npos;
    }

private:
    std::string Socket() const { return dir_.Path("bus"); }

    TempDir dir_;
    pid_t pid_ = 0;
    std::string address_;
    std::optional<comtest::ScopedEnv> env_;
};
