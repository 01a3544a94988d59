#pragma once
// A program run beside the test, as a person runs two at once: its standard
// output read through a pipe line by line, its standard error kept in a file,
// every wait bounded. Killed and reaped if it is still running at the end.

#include "support/TempDir.h"

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

class BackgroundProcess {
public:
    /** Starts `program` with `arguments` (not through a shell), no standard input. */
    BackgroundProcess(const std::string& program, const std::vector<std::string>& arguments)
    {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        const std::string err = io_.Path("err");
        pid_ = ::fork();
        if (pid_ == 0) {
            const int in = ::open("/dev/null", O_RDONLY);
            const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(in, 0);
            ::dup2(out[1], 1);
            ::dup2(errFd, 2);
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const std::string& a : arguments)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        out_ = out[0];
    }
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;
    ~BackgroundProcess()
    {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        if (out_ >= 0)
            ::close(out_);
    }

    bool Started() const { return pid_ > 0 && out_ >= 0; }
    pid_t Pid() const { return pid_; }

    /** The next line of its output, waiting up to `bound`; none at its end or when the time is up. */
    std::optional<std::string> ReadLine(std::chrono::milliseconds bound)
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        for (;;) {
            if (const auto end = buffer_.find('\n'); end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                output_ += line + "\n";
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !Fill(int(left.count())))
                return std::nullopt;
        }
    }

    /**
     * Reads its output to the end and waits for it to exit, up to `bound`;
     * its exit status, or none when it did not end in time (it is then
     * killed) or did not exit normally.
     */
    std::optional<int> Wait(std::chrono::milliseconds bound)
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (ReadLine(std::chrono::duration_cast<std::chrono::milliseconds>(
                   deadline - std::chrono::steady_clock::now())))
            ;
        output_ += buffer_;
        buffer_.clear();
        for (;;) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = status;
                break;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                status_ = status;
                return std::nullopt;
            }
            ::usleep(5000);
        }
        return WIFEXITED(*status_) ? std::optional<int>(WEXITSTATUS(*status_)) : std::nullopt;
    }

    /** What it wrote to standard output so far (the lines read). */
    const std::string& Output() const { return output_; }
    /** What it wrote to standard error so far. */
    std::string Errors() const
    {
        std::stringstream text;
        text << std::ifstream(io_.Path("err")).rdbuf();
        return text.str();
    }

private:
    /** Reads what the pipe holds, waiting up to `ms`; false at its end or when nothing came. */
    bool Fill(int ms)
    {
        pollfd ready{out_, POLLIN, 0};
        if (::poll(&ready, 1, ms) <= 0)
            return false;
        char chunk[4096];
        const ssize_t n = ::read(out_, chunk, sizeof chunk);
        if (n <= 0)
            return false;
        buffer_.append(chunk, std::size_t(n));
        return true;
    }

    TempDir io_;
    pid_t pid_ = -1;
    int out_ = -1;
    std::optional<int> status_;
    std::string buffer_;
    std::string output_;
};
