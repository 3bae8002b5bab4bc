// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <sys/types.h>

// A child process with its standard input on /dev/null and its standard
// output and error appended to files. The destructor kills it (SIGKILL) if it
// still runs and reaps it. One thread at a time uses an object.
class ChildProcess {
public:
    // The child's environment is this process's without the RVC_ variables
    // (the project's programs take settings and secrets from those, and a
    // developer's shell may hold some), with `environment` entries
    // ("NAME=value") added. Unless those name XDG_STATE_HOME, it is a new
    // empty folder of the child's own, removed with this object, so that a
    // program that keeps state by default neither writes into the real home
    // nor meets another test's robots there. Throws std::runtime_error when
    // it cannot start.
    ChildProcess(const std::vector<std::string>& command, const std::string& outFile,
                 const std::string& errFile, const std::vector<std::string>& environment = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ChildProcess(ChildProcess&&) = delete;
    ChildProcess& operator=(ChildProcess&&) = delete;

    void signal(int number) const;
    bool isRunning();
    // The exit status (128 + N after signal N), or -1 if it still runs after `timeout`.
    int wait(std::chrono::milliseconds timeout);
    pid_t pid() const { return child; }

private:
    std::string stateHome; // made for the child, when it was
    pid_t child = -1;
    int status = -1;
    bool reaped = false;
};
