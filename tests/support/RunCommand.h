#pragma once
// Runs a program as a person would, through the shell, and keeps what it said.

#include "support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

struct CommandResult {
    /** The exit status; -1 when the program did not exit normally. */
    int status = -1;
    std::string out;
    std::string err;
};

/** Runs `program` with `arguments` (shell words), no standard input. */
inline CommandResult RunCommand(const std::string& program, const std::string& arguments)
{
    TempDir io;
    const std::string command =
        program + " " + arguments + " >" + io.Path("out") + " 2>" + io.Path("err") + " </dev/null";
    const int raw = std::system(command.c_str());
    CommandResult run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::stringstream out, err;
    out << std::ifstream(io.Path("out")).rdbuf();
    err << std::ifstream(io.Path("err")).rdbuf();
    run.out = out.str();
    run.err = err.str();
    return run;
}
