#pragma once
// A whole process run as a shell runs it in a pipeline: its standard output
// into a pipe that this process reads as it comes, timed from the fork until
// it is reaped, with the moment its first line arrived.

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace linkbench {

struct PipedRun {
    /** The wait status. */
    int status = 0;
    /** From the fork until the first line end arrived on standard output; negative when none came. */
    std::chrono::steady_clock::duration firstLine{-1};
    /** From the fork until the last line end arrived on standard output; negative when none came. */
    std::chrono::steady_clock::duration lastLine{-1};
    /** From the fork until it was reaped. */
    std::chrono::steady_clock::duration wallTime{};
    /** The lines of its standard output (a last line without its end counts too). */
    std::size_t lines = 0;
    /** The first 4 KiB of its standard output. */
    std::string head;
};

/**
 * Runs `argv` (argv[0] a path, or a name looked up in PATH) in this process's
 * environment with `environment` (NAME=VALUE each) added, standard input from
 * /dev/null and standard error into `errorFile`; killed after `bound`.
 * Throws std::runtime_error when it cannot be started.
 */
PipedRun RunPiped(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                  const std::string& errorFile, std::chrono::milliseconds bound);

} // namespace linkbench
