#include "ProcessMemory.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace linkbench {

namespace {

using Clock = std::chrono::steady_clock;

void* PtraceData(long value) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(value)); }

/** In the child just forked: everything up to the exec, only system calls. */
[[noreturn]] void ExecTraced(char* const argv[], const char* outputFile, const char* errorFile, pid_t parent)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(1);
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(outputFile, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errorFile, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 ||
        ::dup2(err, STDERR_FILENO) < 0)
        ::_exit(126);
    ::close_range(3, ~0U, 0);
    // Without ptrace the parent still gets the peak from wait4.
    ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    ::execv(argv[0], argv);
    ::_exit(127);
}

/**
 * Kills a child that outlives its bound, from a thread of its own, so that
 * the parent can wait for it without polling (which would take the CPU from
 * the processes measured).
 */
class Watchdog {
public:
    // Through syscall: glibc 2.36's <sys/pidfd.h> does not declare its functions for C++.
    Watchdog(pid_t pid, std::chrono::milliseconds bound)
        : pid_(pid), pidfd_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)))
    {
        thread_ = std::thread([this, bound] {
            std::unique_lock lock(mutex_);
            if (done_.wait_for(lock, bound, [this] { return finished_; }))
                return;
            fired_ = true;
            // Through the pidfd the signal cannot reach another process that took the ID.
            if (pidfd_ >= 0)
                ::syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0);
            else
                ::kill(pid_, SIGKILL);
        });
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    ~Watchdog()
    {
        {
            const std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        thread_.join();
        if (pidfd_ >= 0)
            ::close(pidfd_);
    }

    bool Fired()
    {
        const std::lock_guard lock(mutex_);
        return fired_;
    }

private:
    pid_t pid_;
    int pidfd_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    bool fired_ = false;
    std::thread thread_;
};

} // namespace

MemoryFigures ReadProcessMemory(pid_t pid)
{
    MemoryFigures figures;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        std::istringstream fields(line);
        std::string key;
        long kib = -1;
        fields >> key >> kib;
        if (key == "VmHWM:")
            figures.peakKiB = kib;
        else if (key == "VmRSS:")
            figures.residentKiB = kib;
        else if (key == "RssAnon:")
            figures.anonymousKiB = kib;
        else if (key == "RssFile:")
            figures.fileKiB = kib;
    }
    return figures;
}

FinishedProcess RunToExit(const std::vector<std::string>& argv, const std::string& outputFile,
                          const std::string& errorFile, std::chrono::milliseconds bound)
{
    // Everything the child needs is ready before the fork.
    std::vector<std::string> words = argv;
    std::vector<char*> pointers;
    for (std::string& word : words)
        pointers.push_back(word.data());
    pointers.push_back(nullptr);
    const pid_t parent = ::getpid();

    FinishedProcess finished;
    const Clock::time_point start = Clock::now();
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid == 0)
        ExecTraced(pointers.data(), outputFile.c_str(), errorFile.c_str(), parent);

    Watchdog watchdog(pid, bound);
    bool traced = false;
    bool readAtExit = false;
    for (;;) {
        int status = 0;
        rusage usage{};
        const pid_t got = ::wait4(pid, &status, 0, &usage);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw std::runtime_error(std::string("wait4: ") + std::strerror(errno));
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            finished.status = status;
            finished.wallTime = Clock::now() - start;
            if (!readAtExit)
                finished.atExit = MemoryFigures{usage.ru_maxrss, -1, -1, -1};
            break;
        }
        if (!WIFSTOPPED(status))
            continue;
        const int signal = WSTOPSIG(status);
        if (!traced && signal == SIGTRAP) {
            // The stop at the exec: from now on, stop once more as it exits.
            traced = true;
            ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PtraceData(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL));
            ::ptrace(PTRACE_CONT, pid, nullptr, nullptr);
        } else if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            finished.atExit = ReadProcessMemory(pid);
            readAtExit = finished.atExit.peakKiB >= 0;
            ::ptrace(PTRACE_CONT, pid, nullptr, nullptr);
        } else {
            // Any other signal is the process's own: pass it on.
            ::ptrace(PTRACE_CONT, pid, nullptr, PtraceData(signal));
        }
    }
    if (watchdog.Fired())
        throw std::runtime_error(argv.front() + " did not finish within " + std::to_string(bound.count()) + " ms");
    return finished;
}

} // namespace linkbench
