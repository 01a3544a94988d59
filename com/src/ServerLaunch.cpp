/*
 * Starts a server program through an intermediate launcher process and finds out whether it came
 * to listen. The ServerLaunch constructor builds the arguments and environment, then forks the
 * launcher; RunLauncher forks again into RunServer and watches two pipes, one for readiness or an
 * exec error and one for standard error. It sends back a single ReportMessage, which Wait reads
 * and keeps as the outcome, and DescribeOutcome puts that into words.
 */
#include "ServerLaunch.h"

#include "ActivationChannel.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

extern char** environ;

namespace com {

namespace {

constexpr std::size_t kMaxLine = 1000;

/** The launcher's one report to the client, written at once: below PIPE_BUF, it arrives whole. */
struct ReportMessage {
    std::int32_t kind;
    std::int32_t code;
    std::uint32_t length;
    char line[kMaxLine];
};
// Also the size of the shortest valid report, one without a line: three fields of 4 bytes, so 12.
constexpr std::size_t kHeaderSize = offsetof(ReportMessage, line);
static_assert(sizeof(ReportMessage) <= PIPE_BUF);

/** The last line of a stream read piece by piece, in fixed storage: nothing is allocated after the fork. */
class LastLine {
public:
    // An unfinished line carries over between calls: "ab" and then "c\r\n\nd" make "abc" the last
    // line, and "d" takes its place only at End. Bytes of a line beyond kMaxLine are dropped.
    void Take(const char* bytes, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i) {
            if (bytes[i] == '\n')
                Finish();
            else if (bytes[i] != '\r' && currentLength_ < kMaxLine)
                current_[currentLength_++] = bytes[i];
        }
    }
    /** At the end of the stream: a last line without its line end counts too. */
    void End() { Finish(); }

    // Not null-terminated; Length gives its extent.
    const char* Text() const { return last_; }
    std::size_t Length() const { return lastLength_; }

private:
    void Finish()
    {
        // An empty line does not replace the last one that had text.
        if (currentLength_ == 0)
            return;
        std::memcpy(last_, current_, currentLength_);
        lastLength_ = currentLength_;
        currentLength_ = 0;
    }

    char current_[kMaxLine];
    std::size_t currentLength_ = 0;
    char last_[kMaxLine];
    std::size_t lastLength_ = 0;
};

void CloseFrom(int first)
{
    // If close_range fails, as on a kernel without it, descriptors are closed one by one up to
    // 4095.
    if (::close_range(unsigned(first), ~0U, 0) != 0) {
        for (int fd = first; fd < 4096; ++fd)
            ::close(fd);
    }
}

void ResetSignals()
{
    // The signal mask and ignored signals survive an exec, so without this the server would
    // inherit the client's.
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
        ::sigaction(signal, &byDefault, nullptr);
}

// Uses _exit, so the exit handlers and unflushed stdio buffers copied from the client do not run
// here.
[[noreturn]] void Report(int channel, LaunchOutcome::Kind kind, int code, const LastLine* line)
{
    ReportMessage message;
    message.kind = std::int32_t(kind);
    message.code = code;
    message.length = line ? std::uint32_t(line->Length()) : 0;
    if (line)
        std::memcpy(message.line, line->Text(), line->Length());
    // Only the used part of the line is sent: 20 characters make a write of 32 bytes.
    [[maybe_unused]] const ssize_t written = ::write(channel, &message, kHeaderSize + message.length);
    ::_exit(0);
}

/** The server: standard error and the activation channel on the launcher's pipes, then exec. */
[[noreturn]] void RunServer(const char* program, char* const argv[], char* const envp[], int errorPipe,
                            int readyPipe)
{
    // Standard input and output are the launcher's /dev/null already.
    if (::dup2(errorPipe, STDERR_FILENO) < 0 || ::dup2(readyPipe, kActivationFd) < 0)
        ::_exit(127);
    // The copies made by dup2 lack close-on-exec and so reach the server; everything above them is
    // closed.
    CloseFrom(kActivationFd + 1);
    if (::chdir("/") == 0)
        ::execve(program, argv, envp);
    // Reached only when chdir or execve failed. The errno is saved before the write below can
    // change it.
    const int error = errno;
    char message[1 + sizeof error];
    message[0] = kExecFailedByte;
    std::memcpy(message + 1, &error, sizeof error);
    [[maybe_unused]] const ssize_t written = ::write(kActivationFd, message, sizeof message);
    ::_exit(127);
}

/** The launcher: detaches, starts the server, and reports once it listens or has left. */
[[noreturn]] void RunLauncher(const char* program, char* const argv[], char* const envp[], int reportPipe)
{
    ::setsid();
    ResetSignals();
    // None of the client's descriptors but the report pipe (at kActivationFd); the standard ones on /dev/null.
    const int report = ::fcntl(reportPipe, F_DUPFD_CLOEXEC, 10);
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    // The report pipe was first copied to 10 or higher, so that filling descriptors 0 to 2 cannot
    // overwrite it. A failure here leaves without a report, which Wait takes as LaunchFailed with
    // code 0.
    if (report < 0 || null < 0 || ::dup2(null, STDIN_FILENO) < 0 || ::dup2(null, STDOUT_FILENO) < 0 ||
        ::dup2(null, STDERR_FILENO) < 0 || ::dup3(report, kActivationFd, O_CLOEXEC) < 0)
        ::_exit(127);
    CloseFrom(kActivationFd + 1);
    // RunServer puts the ready pipe at this same number, which also keeps the report pipe out of
    // the server.
    const int channel = kActivationFd;

    int errorEnds[2];
    int readyEnds[2];
    if (::pipe2(errorEnds, O_CLOEXEC) != 0 || ::pipe2(readyEnds, O_CLOEXEC) != 0)
        Report(channel, LaunchOutcome::Kind::LaunchFailed, errno, nullptr);
    const pid_t server = ::fork();
    if (server < 0)
        Report(channel, LaunchOutcome::Kind::LaunchFailed, errno, nullptr);
    if (server == 0)
        RunServer(program, argv, envp, errorEnds[1], readyEnds[1]);
    ::close(errorEnds[1]);
    ::close(readyEnds[1]);

    LastLine line;
    int execError = 0;
    bool readyOpen = true;
    bool errorOpen = true;
    // Ends when both pipes have reached their end, which is possible only because the launcher
    // closed its own write ends above.
    while (readyOpen || errorOpen) {
        // poll ignores a negative descriptor, so a finished pipe drops out of the watch.
        pollfd watch[2] = {{readyOpen ? readyEnds[0] : -1, POLLIN, 0}, {errorOpen ? errorEnds[0] : -1, POLLIN, 0}};
        if (::poll(watch, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // Tests for more than POLLIN, since a hang-up must also lead to the read that returns 0.
        if (watch[0].revents != 0) {
            char bytes[16];
            const ssize_t got = ::read(readyEnds[0], bytes, sizeof bytes);
            if (got > 0 && bytes[0] == kListeningByte)
                Report(channel, LaunchOutcome::Kind::Listening, 0, nullptr);
            // Only noted here; the loop goes on until the pipes end, and the report follows once
            // the server is reaped.
            if (got >= ssize_t(1 + sizeof execError) && bytes[0] == kExecFailedByte)
                std::memcpy(&execError, bytes + 1, sizeof execError);
            if (got == 0 || (got < 0 && errno != EINTR))
                readyOpen = false;
        }
        if (watch[1].revents != 0) {
            char bytes[4096];
            const ssize_t got = ::read(errorEnds[0], bytes, sizeof bytes);
            if (got > 0)
                line.Take(bytes, std::size_t(got));
            else if (got == 0 || errno != EINTR)
                errorOpen = false;
        }
    }
    line.End();
    int status = 0;
    pid_t waited = -1;
    do
        waited = ::waitpid(server, &status, 0);
    while (waited < 0 && errno == EINTR);
    // Comes before the exit status, because RunServer leaves with 127 after a failed exec and that
    // would pass for the server's own status.
    if (execError != 0)
        Report(channel, LaunchOutcome::Kind::ExecFailed, execError, nullptr);
    if (waited != server)
        Report(channel, LaunchOutcome::Kind::LaunchFailed, errno, &line);
    if (WIFSIGNALED(status))
        Report(channel, LaunchOutcome::Kind::Killed, WTERMSIG(status), &line);
    // waitpid was called without WUNTRACED, so a child not ended by a signal has exited.
    Report(channel, LaunchOutcome::Kind::Exited, WEXITSTATUS(status), &line);
}

/** The client's environment, with the activation channel's variable set. */
std::vector<std::string> ServerEnvironment()
{
    // The equals sign is part of the prefix, so a variable whose name merely begins the same way
    // is kept.
    const std::string prefix = std::string(kActivationFdVariable) + "=";
    std::vector<std::string> variables;
    for (char** entry = environ; entry && *entry; ++entry)
        if (std::string_view(*entry).substr(0, prefix.size()) != prefix)
            variables.emplace_back(*entry);
    variables.push_back(prefix + std::to_string(kActivationFd));
    return variables;
}

} // namespace

std::string DescribeOutcome(const LaunchOutcome& outcome, const std::string& program)
{
    const std::string said = outcome.lastLine.empty() ? std::string() : ": " + outcome.lastLine;
    switch (outcome.kind) {
    case LaunchOutcome::Kind::Listening:
        return program + " listens";
    case LaunchOutcome::Kind::ExecFailed:
        return "cannot run " + program + ": " + std::strerror(outcome.code);
    case LaunchOutcome::Kind::Exited:
        return program + " exited with status " + std::to_string(outcome.code) + " before it listened" + said;
    case LaunchOutcome::Kind::Killed: {
        const char* name = ::strsignal(outcome.code);
        return program + " was killed by signal " + std::to_string(outcome.code) + (name ? " (" + std::string(name) + ")" : "") +
               " before it listened" + said;
    }
    case LaunchOutcome::Kind::LaunchFailed:
        break;
    }
    return "cannot start " + program + (outcome.code != 0 ? ": " + std::string(std::strerror(outcome.code)) : "") + said;
}

ServerLaunch::ServerLaunch(const std::string& program)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        // launcher_ stays -1, so Wait answers this outcome at once and the destructor has nothing
        // to reap.
        outcome_ = LaunchOutcome{LaunchOutcome::Kind::LaunchFailed, errno, {}};
        return;
    }
    Fd readEnd(ends[0]);
    Fd writeEnd(ends[1]);
    std::string path = program;
    std::string embedding = "--embedding";
    char* const argv[] = {path.data(), embedding.data(), nullptr};
    std::vector<std::string> variables = ServerEnvironment();
    std::vector<char*> envp;
    // These pointers lead into `variables`, which must stay unchanged until the fork.
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    const pid_t child = ::fork();
    if (child < 0) {
        outcome_ = LaunchOutcome{LaunchOutcome::Kind::LaunchFailed, errno, {}};
        return;
    }
    // RunLauncher does not return, so the child never goes on into the client's code.
    if (child == 0)
        RunLauncher(path.c_str(), argv, envp.data(), writeEnd.get());
    launcher_ = child;
    report_ = std::move(readEnd);
}

ServerLaunch::~ServerLaunch()
{
    // A server that answered its client has said that it listens: the report is on its way.
    if (!outcome_ && launcher_ > 0)
        Wait(std::chrono::milliseconds(50));
    // A launcher that has reported exits by itself; only one without an outcome is killed.
    Reap(!outcome_);
}

std::optional<LaunchOutcome> ServerLaunch::Wait(std::chrono::milliseconds bound)
{
    if (outcome_ || !report_)
        return outcome_;
    pollfd watch{report_.get(), POLLIN, 0};
    // A negative bound becomes 0, since poll would take it as waiting without end.
    const int ready = ::poll(&watch, 1, int(std::max<std::int64_t>(0, bound.count())));
    // A timeout or an interrupted poll records nothing, so the caller may wait again.
    if (ready <= 0)
        return std::nullopt;
    ReportMessage message{};
    ssize_t got = -1;
    do
        got = ::read(report_.get(), &message, sizeof message);
    while (got < 0 && errno == EINTR);
    LaunchOutcome outcome;
    // The kind is checked against the enum's range before the cast. A report that is missing or
    // short keeps the default LaunchFailed with code 0.
    if (got >= ssize_t(kHeaderSize) && message.kind >= 0 &&
        message.kind <= std::int32_t(LaunchOutcome::Kind::LaunchFailed)) {
        outcome.kind = LaunchOutcome::Kind(message.kind);
        outcome.code = message.code;
        // Limited to what arrived: a stated length of 40 in a read of 32 bytes yields 20
        // characters.
        const std::size_t length = std::min<std::size_t>(message.length, std::size_t(got) - kHeaderSize);
        outcome.lastLine.assign(message.line, length);
    }
    outcome_ = std::move(outcome);
    report_.reset();
    Reap(false);
    return outcome_;
}

void ServerLaunch::Reap(bool kill)
{
    if (launcher_ <= 0)
        return;
    if (kill)
        ::kill(launcher_, SIGKILL);
    int status = 0;
    // ECHILD: a client that ignores SIGCHLD has nobody to reap.
    while (::waitpid(launcher_, &status, 0) < 0 && errno == EINTR) {
    }
    // Forgets the process id, so that a later call cannot signal or wait for another process that
    // was given the same number.
    launcher_ = -1;
}

} // namespace com
