#pragma once
// Starting a local server's executable for activation, detached from the
// client, and hearing how that went.

#include <com/Fd.h>

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

namespace com {

/** What became of a started server, as its launcher saw it. */
struct LaunchOutcome {
    enum class Kind {
        /** It listens. */
        Listening,
        /** It could not be run at all; `code` is the errno of exec. */
        ExecFailed,
        /** It exited before it listened; `code` is its exit status. */
        Exited,
        /** A signal ended it before it listened; `code` is the signal. */
        Killed,
        /** The launcher could not start it, or ended without a word; `code` is an errno or 0. */
        LaunchFailed,
    };
    Kind kind = Kind::LaunchFailed;
    int code = 0;
    /** The last line the server wrote to standard error before it left, without its line end. */
    std::string lastLine;
};

/** One line for a failed start: "PROGRAM exited with status 1 before it listened: LAST LINE". */
std::string DescribeOutcome(const LaunchOutcome& outcome, const std::string& program);

/**
 * `program --embedding`, started by a launcher process that is the client's
 * child. The launcher leaves the client's session, points its own standard
 * streams at /dev/null, keeps none of the client's descriptors and starts the
 * server as its child (so that the server is nobody's zombie once the launcher
 * has gone): stdin and stdout on /dev/null, standard error on a pipe to the
 * launcher, working folder /, default signal handling and the activation
 * channel (ActivationChannel.h). The launcher stays until the server listens
 * or leaves, then reports that and exits. Only async-signal-safe calls run
 * after the fork: the client may have other threads. Used on one thread.
 */
class ServerLaunch {
public:
    /** Starts the launcher; Wait then reports LaunchFailed if that did not work. */
    explicit ServerLaunch(const std::string& program);
    ServerLaunch(const ServerLaunch&) = delete;
    ServerLaunch& operator=(const ServerLaunch&) = delete;
    /**
     * Reaps the launcher. One that has not reported yet is killed first; its
     * server, if any, runs on without it.
     */
    ~ServerLaunch();

    /** Waits up to `bound` for the launcher's report: none yet, or the outcome (the same on every later call). */
    std::optional<LaunchOutcome> Wait(std::chrono::milliseconds bound);

private:
    void Reap(bool kill);

    Fd report_;
    pid_t launcher_ = -1;
    std::optional<LaunchOutcome> outcome_;
};

} // namespace com
