/*
 * Starts a program with its output on a pipe and times the output as it arrives. The argument and
 * environment arrays, the pipe and the error file are prepared before the fork, so the child only
 * rewires its descriptors and execs. The parent then polls and reads until end of file, killing
 * the child at the deadline, and reaps it before it returns or reports a timeout.
 */
#include "PipedRun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace linkbench {

namespace {

using Clock = std::chrono::steady_clock;

class PipeEnd {
public:
    explicit PipeEnd(int fd = -1) : fd_(fd) {}
    PipeEnd(const PipeEnd&) = delete;
    PipeEnd& operator=(const PipeEnd&) = delete;
    ~PipeEnd() { Close(); }
    int get() const { return fd_; }
    void Close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

} // namespace

PipedRun RunPiped(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                  const std::string& errorFile, std::chrono::milliseconds bound)
{
    // Everything the child needs is made before the fork: only exec-safe calls after it.
    std::vector<std::string> words = argv;
    // These pointers refer into the strings of words, which must stay unchanged until the exec.
    std::vector<char*> args;
    for (std::string& word : words)
        args.push_back(word.data());
    args.push_back(nullptr);
    std::vector<std::string> added = environment;
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        // Names are compared up to and including the '=', so an added "PATH=/x" drops the
        // inherited "PATH=/bin" but leaves "PATHEXT=1".
        const bool replaced = std::any_of(added.begin(), added.end(), [&](const std::string& a) {
            const auto equals = a.find('=');
            return entry.substr(0, equals + 1) == std::string_view(a).substr(0, equals + 1);
        });
        if (!replaced)
            env.push_back(*e);
    }
    for (std::string& a : added)
        env.push_back(a.data());
    env.push_back(nullptr);

    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    PipeEnd reading(ends[0]);
    PipeEnd writing(ends[1]);
    const int errors = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (errors < 0)
        throw std::runtime_error(errorFile + ": " + std::strerror(errno));
    PipeEnd errorEnd(errors);
    const pid_t parent = ::getpid();

    PipedRun run;
    const Clock::time_point start = Clock::now();
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no death signal would come, so a changed
        // parent ID ends the child here.
        if (::getppid() != parent)
            ::_exit(126);
        const int null = ::open("/dev/null", O_RDONLY);
        // The copies made by dup2 lack close-on-exec, so they survive the exec while the originals
        // close.
        if (null < 0 || ::dup2(null, STDIN_FILENO) < 0 || ::dup2(writing.get(), STDOUT_FILENO) < 0 ||
            ::dup2(errorEnd.get(), STDERR_FILENO) < 0)
            ::_exit(126);
        ::execvpe(args[0], args.data(), env.data());
        ::_exit(127);
    }
    // While the parent held this end open, its own read would never see end of file.
    writing.Close();
    errorEnd.Close();

    const Clock::time_point deadline = start + bound;
    bool killed = false;
    bool lineEnded = true;
    char block[64 * 1024];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // The child is reaped only after the loop, so its ID still refers to it here.
        if (left <= 0 && !killed) {
            ::kill(pid, SIGKILL);
            killed = true;
        }
        pollfd ready{reading.get(), POLLIN, 0};
        // Once killed, left is no longer positive, and a negative timeout would block without
        // limit, hence the fixed second.
        const int polled = ::poll(&ready, 1, killed ? 1000 : int(std::min<long long>(left, 1000)));
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            continue;
        const ssize_t got = ::read(reading.get(), block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        const std::string_view text(block, std::size_t(got));
        const std::size_t lineEnds = std::size_t(std::count(text.begin(), text.end(), '\n'));
        if (lineEnds > 0) {
            run.lastLine = Clock::now() - start;
            if (run.firstLine.count() < 0)
                run.firstLine = run.lastLine;
        }
        run.lines += lineEnds;
        lineEnded = text.back() == '\n';
        // With 4000 bytes held, a block of 500 adds only 96.
        if (run.head.size() < 4096)
            run.head.append(text.substr(0, 4096 - run.head.size()));
    }
    // "a\nb" has one line end and counts as two lines; empty output stays at zero because
    // lineEnded starts true.
    if (!lineEnded)
        ++run.lines;
    while (::waitpid(pid, &run.status, 0) < 0 && errno == EINTR) {
    }
    run.wallTime = Clock::now() - start;
    // Thrown only after waitpid, so a timeout leaves no zombie.
    if (killed)
        throw std::runtime_error(argv[0] + ": still running after " + std::to_string(bound.count()) + " ms");
    return run;
}

} // namespace linkbench
