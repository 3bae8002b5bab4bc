// SPDX-License-Identifier: MIT
#include "ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void check(int error, const char* what) {
    if (error != 0) {
        throw std::system_error(error, std::generic_category(), what);
    }
}

// Where the child's standard streams go.
class SpawnFiles {
public:
    SpawnFiles(const std::string& outFile, const std::string& errFile) {
        check(::posix_spawn_file_actions_init(&actions), "posix_spawn_file_actions_init()");
        try {
            open(STDIN_FILENO, "/dev/null", O_RDONLY);
            open(STDOUT_FILENO, outFile, O_WRONLY | O_CREAT | O_APPEND);
            open(STDERR_FILENO, errFile, O_WRONLY | O_CREAT | O_APPEND);
        } catch (...) {
            ::posix_spawn_file_actions_destroy(&actions);
            throw;
        }
    }
    ~SpawnFiles() { ::posix_spawn_file_actions_destroy(&actions); }
    SpawnFiles(const SpawnFiles&) = delete;
    SpawnFiles& operator=(const SpawnFiles&) = delete;
    SpawnFiles(SpawnFiles&&) = delete;
    SpawnFiles& operator=(SpawnFiles&&) = delete;

    const posix_spawn_file_actions_t* get() const { return &actions; }

private:
    void open(int descriptor, const std::string& path, int flags) {
        check(::posix_spawn_file_actions_addopen(&actions, descriptor, path.c_str(), flags, 0644),
              "posix_spawn_file_actions_addopen()");
    }

    posix_spawn_file_actions_t actions{};
};

// The child starts with no signal blocked, whatever this process blocks.
class SpawnSignals {
public:
    SpawnSignals() {
        check(::posix_spawnattr_init(&attributes), "posix_spawnattr_init()");
        sigset_t none;
        sigemptyset(&none);
        const int masked = ::posix_spawnattr_setsigmask(&attributes, &none);
        const int flagged =
            masked != 0 ? masked : ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
        if (flagged != 0) {
            ::posix_spawnattr_destroy(&attributes);
            check(flagged, "posix_spawnattr_setsigmask()");
        }
    }
    ~SpawnSignals() { ::posix_spawnattr_destroy(&attributes); }
    SpawnSignals(const SpawnSignals&) = delete;
    SpawnSignals& operator=(const SpawnSignals&) = delete;
    SpawnSignals(SpawnSignals&&) = delete;
    SpawnSignals& operator=(SpawnSignals&&) = delete;

    const posix_spawnattr_t* get() const { return &attributes; }

private:
    posix_spawnattr_t attributes{};
};

std::vector<std::string> childEnvironment(const std::vector<std::string>& added) {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        // The child's state folder is chosen below, never the caller's.
        if (std::strncmp(*entry, "RVC_", 4) != 0 &&
            std::strncmp(*entry, "XDG_STATE_HOME=", 15) != 0) {
            variables.emplace_back(*entry);
        }
    }
    variables.insert(variables.end(), added.begin(), added.end());
    return variables;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    result.reserve(strings.size() + 1);
    for (std::string& text : strings) {
        result.push_back(text.data());
    }
    result.push_back(nullptr);
    return result;
}

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& command, const std::string& outFile,
                           const std::string& errFile,
                           const std::vector<std::string>& environment) {
    std::vector<std::string> arguments = command;
    std::vector<std::string> variables = childEnvironment(environment);
    const bool stateGiven =
        std::any_of(environment.begin(), environment.end(),
                    [](const auto& entry) { return entry.rfind("XDG_STATE_HOME=", 0) == 0; });
    if (!stateGiven) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "rvc-state-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::system_error(errno, std::generic_category(), "cannot make " + pattern);
        }
        stateHome = pattern;
        variables.push_back("XDG_STATE_HOME=" + stateHome);
    }
    const SpawnFiles files(outFile, errFile);
    const SpawnSignals signals;
    const std::vector<char*> argv = pointers(arguments);
    const std::vector<char*> envp = pointers(variables);
    const int error =
        ::posix_spawnp(&child, argv[0], files.get(), signals.get(), argv.data(), envp.data());
    if (error != 0) {
        if (!stateHome.empty()) {
            ::rmdir(stateHome.c_str());
        }
        throw std::system_error(error, std::generic_category(), "cannot start " + command[0]);
    }
}

ChildProcess::~ChildProcess() {
    if (!reaped) {
        signal(SIGKILL);
        static_cast<void>(wait(std::chrono::seconds(10)));
    }
    if (!stateHome.empty()) {
        std::error_code ignored; // a test's scratch folder: nothing to do when it stays
        std::filesystem::remove_all(stateHome, ignored);
    }
}

void ChildProcess::signal(int number) const {
    // Once reaped, the number may already be another process's. A child that
    // has ended but is not reaped yet takes the signal without harm.
    if (!reaped) {
        static_cast<void>(::kill(child, number));
    }
}

bool ChildProcess::isRunning() {
    return wait(std::chrono::milliseconds(0)) == -1;
}

int ChildProcess::wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!reaped) {
        int raw = 0;
        const pid_t done = ::waitpid(child, &raw, WNOHANG);
        if (done == child) {
            reaped = true;
            status = WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : WEXITSTATUS(raw);
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status;
}
