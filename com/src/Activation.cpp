#include "Connection.h"
#include "Proxies.h"

#include <com/ClassRegistry.h>
#include <com/Remote.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace com {

namespace {

using Clock = std::chrono::steady_clock;

/** In the started server, when exec fails: tells the client why, through the report pipe. */
[[noreturn]] void ReportFailure(int report)
{
    const int error = errno;
    [[maybe_unused]] const ssize_t written = ::write(report, &error, sizeof error);
    ::_exit(127);
}

/**
 * The forked child: leaves the client's session, forks the server (so that the
 * client reaps this child at once and the server is nobody's zombie) and execs
 * it with stdin and stdout on /dev/null, stderr kept, and no other descriptor
 * but the report pipe, which the exec closes. Only async-signal-safe calls: the
 * client may have other threads.
 */
[[noreturn]] void RunDetached(const char* program, char* const argv[], int reportPipe)
{
    ::setsid();
    const pid_t server = ::fork();
    if (server != 0)
        ::_exit(server < 0 ? 1 : 0);

    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
        ::sigaction(signal, &byDefault, nullptr);

    // Above the standard descriptors, whichever of them the client had closed.
    const int report = ::fcntl(reportPipe, F_DUPFD_CLOEXEC, 3);
    if (report < 0)
        ::_exit(127);
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(null, 1) < 0)
        ReportFailure(report);
    if (report != 3 && ::dup3(report, 3, O_CLOEXEC) < 0)
        ReportFailure(report);
    if (::close_range(4, ~0U, 0) != 0) {
        for (int fd = 4; fd < 4096; ++fd)
            ::close(fd);
    }
    if (::chdir("/") != 0)
        ReportFailure(3);
    ::execv(program, argv);
    ReportFailure(3);
}

/** Starts `executable --embedding`; `report` reads the errno of a failed exec, or end of file once it ran. */
HRESULT StartServer(const std::string& executable, Fd* report)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return CO_E_SERVER_EXEC_FAILURE;
    Fd readEnd(ends[0]);
    Fd writeEnd(ends[1]);
    std::string program = executable;
    std::string embedding = "--embedding";
    char* const argv[] = {program.data(), embedding.data(), nullptr};

    const pid_t child = ::fork();
    if (child < 0)
        return CO_E_SERVER_EXEC_FAILURE;
    if (child == 0)
        RunDetached(program.c_str(), argv, writeEnd.get());
    writeEnd.reset();
    int status = 0;
    pid_t waited = -1;
    do
        waited = ::waitpid(child, &status, 0);
    while (waited < 0 && errno == EINTR);
    // ECHILD: the client ignores SIGCHLD, so nobody has a status; the report pipe still tells.
    if (waited == child && (!WIFEXITED(status) || WEXITSTATUS(status) != 0))
        return CO_E_SERVER_EXEC_FAILURE;
    *report = std::move(readEnd);
    return S_OK;
}

/** Connects and asks for the object; RPC_E_DISCONNECTED when nothing listens (or the server left as we came). */
HRESULT TryServer(const std::string& socket, REFCLSID clsid, REFIID iid, void** object)
{
    std::shared_ptr<remote::Connection> connection;
    if (const HRESULT hr = remote::Connection::Open(socket, CallTimeout(), &connection); FAILED(hr))
        return hr;
    return remote::CreateRemoteInstance(connection, clsid, iid, object);
}

/** Waits for `duration` or until the report pipe says something; false when the exec failed. */
bool Pause(Fd& report, std::chrono::milliseconds duration)
{
    if (!report) {
        std::this_thread::sleep_for(duration);
        return true;
    }
    pollfd watch{report.get(), POLLIN, 0};
    const int ready = ::poll(&watch, 1, int(duration.count()));
    if (ready <= 0)
        return true;
    int error = 0;
    const ssize_t got = ::read(report.get(), &error, sizeof error);
    if (got > 0)
        return false;
    report.reset();
    return true;
}

} // namespace

HRESULT ActivateLocalServer(REFCLSID clsid, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // A missing folder means nothing listens; the server creates it.
    const std::string folder = RuntimeFolderPath();
    const HRESULT checked = CheckRuntimeFolder(folder);
    if (FAILED(checked))
        return checked;
    const std::string socket = ServerSocketPath(folder, clsid);
    if (checked == S_OK) {
        if (const HRESULT hr = TryServer(socket, clsid, iid, object); hr != RPC_E_DISCONNECTED)
            return hr;
    }

    std::string executable;
    if (const HRESULT hr = LookUpLocalServer(clsid, &executable); FAILED(hr))
        return hr;
    const Clock::time_point deadline = Clock::now() + ActivationTimeout();
    Fd report;
    if (FAILED(StartServer(executable, &report)))
        return CO_E_SERVER_EXEC_FAILURE;
    // Two clients may start a server each: the one that takes the class's lock listens, the other leaves.
    auto wait = std::chrono::milliseconds(1);
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            return CO_E_SERVER_EXEC_FAILURE;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        if (!Pause(report, std::min(wait, left)))
            return CO_E_SERVER_EXEC_FAILURE;
        wait = std::min(wait * 2, std::chrono::milliseconds(20));
        if (const HRESULT hr = TryServer(socket, clsid, iid, object); hr != RPC_E_DISCONNECTED)
            return hr;
    }
}

} // namespace com
