#pragma once
// A program started as a person starts it from a shell, with its standard
// output read through a pipe as it comes and its standard error kept in a
// file; it can be sent signals and waited for. Killed and reaped at the end
// if it is still running.

#include "support/TempDir.h"

#include <chrono>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

class PipedProcess {
public:
    /** Starts `program` with `arguments` and this process's environment plus `environment` (NAME=VALUE). */
    PipedProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment = {})
    {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("cannot make a pipe");
        out_ = out[0];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, errors_.Path("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> words{program};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        // The given variables replace those of the same name.
        std::vector<std::string> variables = environment;
        for (char** variable = environ; *variable; ++variable) {
            const std::string inherited = *variable;
            const std::string name = inherited.substr(0, inherited.find('=') + 1);
            bool replaced = false;
            for (const std::string& given : environment)
                replaced = replaced || given.compare(0, name.size(), name) == 0;
            if (!replaced)
                variables.push_back(inherited);
        }
        std::vector<char*> envp;
        for (std::string& variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        const int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (spawned != 0) {
            ::close(out_);
            throw std::runtime_error("cannot start " + program);
        }
    }
    PipedProcess(const PipedProcess&) = delete;
    PipedProcess& operator=(const PipedProcess&) = delete;
    ~PipedProcess()
    {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        ::close(out_);
    }

    pid_t Pid() const { return pid_; }

    /** Reads standard output until it holds `text` or `bound` has passed; true when it does. */
    bool WaitForOutput(const std::string& text, std::chrono::milliseconds bound)
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (output_.find(text) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !ReadSome(int(left.count())))
                return output_.find(text) != std::string::npos;
        }
        return true;
    }

    void Signal(int signal) const { ::kill(pid_, signal); }

    /**
     * Waits up to `bound` for the program to end, reading the rest of its
     * output; its exit status, or none when it did not end in time or was
     * ended by a signal.
     */
    std::optional<int> Wait(std::chrono::milliseconds bound)
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (!status_) {
            int status = 0;
            const pid_t done = ::waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                status_ = status;
                break;
            }
            if (std::chrono::steady_clock::now() >= deadline)
                return std::nullopt;
            ReadSome(5);
        }
        while (ReadSome(0)) {
        }
        return WIFEXITED(*status_) ? std::optional<int>(WEXITSTATUS(*status_)) : std::nullopt;
    }

    const std::string& Output() const { return output_; }
    std::string Errors() const
    {
        std::stringstream text;
        text << std::ifstream(errors_.Path("err")).rdbuf();
        return text.str();
    }

private:
    /** Reads what is there within `timeoutMs`; false at the end of the output or when nothing came. */
    bool ReadSome(int timeoutMs)
    {
        pollfd ready{out_, POLLIN, 0};
        if (::poll(&ready, 1, timeoutMs) <= 0)
            return false;
        char buffer[4096];
        const ssize_t n = ::read(out_, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        output_.append(buffer, std::size_t(n));
        return true;
    }

    TempDir errors_;
    pid_t pid_ = -1;
    int out_ = -1;
    std::string output_;
    std::optional<int> status_;
};
