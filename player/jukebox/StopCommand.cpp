#include "StopCommand.h"

#include <com/PlayerAutomation.h>
#include <com/Remote.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace jukebox {

namespace {

using Clock = std::chrono::steady_clock;

/** The effective user of process `pid`, from /proc; -1 when it is gone. */
long OwnerOf(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Uid:", 0) != 0)
            continue;
        std::istringstream fields(line.substr(4));
        long real = -1, effective = -1;
        fields >> real >> effective;
        return effective;
    }
    return -1;
}

/** Whether `pid` has ended (a zombie that its parent has not reaped yet has). */
bool Ended(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

} // namespace

int StopServer(std::chrono::milliseconds bound, std::ostream& out, std::ostream& err)
{
    const std::string folder = com::RuntimeFolderPath();
    std::string why;
    if (FAILED(com::CheckRuntimeFolder(folder, &why))) {
        err << "jukebox: cannot tell whether a server runs: " << why << '\n';
        return 1;
    }
    const pid_t pid = com::ServingProcess(CLSID_PlayerApp);
    if (pid == 0) {
        out << "jukebox is not running\n";
        return 0;
    }
    // Even for root, only a process of this user: the lock file could name anybody's.
    if (const long owner = OwnerOf(pid); owner >= 0 && owner != long(::geteuid())) {
        err << "jukebox: the process " << pid << " that holds the player's lock belongs to user " << owner
            << "; not stopping it\n";
        return 1;
    }
    if (::kill(pid, SIGTERM) != 0 && errno != ESRCH) {
        err << "jukebox: cannot stop process " << pid << ": " << std::strerror(errno) << '\n';
        return 1;
    }
    // It saves its state before it lets go of the lock.
    const Clock::time_point deadline = Clock::now() + bound;
    while (com::ServingProcess(CLSID_PlayerApp) == pid || !Ended(pid)) {
        if (Clock::now() >= deadline) {
            err << "jukebox: process " << pid << " did not leave within " << bound.count() << " ms\n";
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    out << "stopped jukebox (process " << pid << ")\n";
    return 0;
}

} // namespace jukebox
