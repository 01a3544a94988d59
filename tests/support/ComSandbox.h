#pragma once
// One test's own runtime folder and class registry, set in the environment so
// that nothing touches the user's real folders; and the server processes
// started meanwhile, which become this process's children (it is their
// subreaper) and are killed and reaped at the end.

#include "support/TempDir.h"

#include <com/GUID.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace comtest {

/** Sets (or, with nothing, unsets) one environment variable for a scope. */
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name))
    {
        if (const char* old = std::getenv(name_.c_str()))
            old_ = old;
        Apply(value);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() { Apply(old_); }

private:
    void Apply(const std::optional<std::string>& value)
    {
        if (value)
            ::setenv(name_.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    std::string name_;
    std::optional<std::string> old_;
};

struct ChildProcess {
    pid_t pid;
    bool zombie;
};

/** This process's children, from /proc. */
inline std::vector<ChildProcess> Children()
{
    std::vector<ChildProcess> children;
    const pid_t self = ::getpid();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // pid (comm) state ppid ...; comm may hold anything, so read after the last ')'.
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos || close + 4 > line.size())
            continue;
        const char state = line[close + 2];
        const pid_t parent = pid_t(std::strtol(line.c_str() + close + 4, nullptr, 10));
        if (parent == self)
            children.push_back({pid_t(std::stoi(name)), state == 'Z'});
    }
    return children;
}

inline std::vector<pid_t> LiveChildren()
{
    std::vector<pid_t> alive;
    for (const ChildProcess& child : Children())
        if (!child.zombie)
            alive.push_back(child.pid);
    return alive;
}

/** Waits up to `bound` for child `pid` to end, reaping it; true when it did. */
inline bool WaitForExit(pid_t pid, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno == ECHILD))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

/** Kills and reaps every child of this process. */
inline void KillChildren()
{
    for (const ChildProcess& child : Children()) {
        ::kill(child.pid, SIGKILL);
        int status = 0;
        ::waitpid(child.pid, &status, 0);
    }
}

/** Waits up to `bound` for `done` to hold: for what a server does after a client's last message. */
inline bool Eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds bound = std::chrono::milliseconds(5000))
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class ComSandbox {
public:
    ComSandbox()
        : runtime_("COMRT_RUNTIME_DIR", dir_.Path("run")), registry_("COMRT_CLASS_REGISTRY", dir_.Path("classes"))
    {
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    }
    ComSandbox(const ComSandbox&) = delete;
    ComSandbox& operator=(const ComSandbox&) = delete;
    ~ComSandbox() { KillChildren(); }

    std::string RuntimeFolder() const { return dir_.Path("run"); }
    std::string Path(const std::string& name) const { return dir_.Path(name); }
    std::string SocketPath(REFCLSID clsid) const { return RuntimeFolder() + "/" + FormatGUID(clsid); }

    /** The process ID the class's lock file holds; 0 when there is none. */
    pid_t LockedPid(REFCLSID clsid) const
    {
        std::ifstream lock(RuntimeFolder() + "/" + FormatGUID(clsid) + ".lock");
        long pid = 0;
        return lock >> pid ? pid_t(pid) : 0;
    }

private:
    TempDir dir_;
    ScopedEnv runtime_;
    ScopedEnv registry_;
};

} // namespace comtest
