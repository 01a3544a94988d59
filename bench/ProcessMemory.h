#pragma once
// The memory of a process as the kernel reports it in /proc/PID/status, and a
// child process run to its end under ptrace, stopped as it exits (after its
// last instruction of its own, before its memory is released) so that its
// peak and resident memory can still be read there.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace linkbench {

struct MemoryFigures {
    /** VmHWM: the peak resident set, in KiB; -1 when unknown. */
    long peakKiB = -1;
    /** VmRSS: the resident set at the time of reading, in KiB; -1 when unknown. */
    long residentKiB = -1;
    /** RssAnon and RssFile: of the resident set, the anonymous pages (heap, stacks) and the file pages (code, data of libraries). */
    long anonymousKiB = -1;
    long fileKiB = -1;
};

/** The figures of process `pid`; all -1 when they cannot be read. */
MemoryFigures ReadProcessMemory(pid_t pid);

struct FinishedProcess {
    /** The wait status. */
    int status = 0;
    /** Read as it exited; when that stop did not come, the peak is wait4's ru_maxrss and the resident set unknown. */
    MemoryFigures atExit;
    /** From the fork until it was reaped. */
    std::chrono::steady_clock::duration wallTime{};
};

/**
 * Runs `argv` (argv[0] a path) with standard output and standard error in the
 * named files, in this process's environment, until it exits; killed after
 * `bound`. Throws std::runtime_error when it cannot be started.
 */
FinishedProcess RunToExit(const std::vector<std::string>& argv, const std::string& outputFile,
                          const std::string& errorFile, std::chrono::milliseconds bound);

} // namespace linkbench
