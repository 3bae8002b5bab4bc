// SPDX-License-Identifier: MIT
// A fresh local port after every unanswered exchange, every time. On the
// machine's wide range of ephemeral ports a port given up rarely comes back,
// so these cases cut the range to two ports, in a network namespace of their
// own: there a fresh socket that took its port only at its first send would
// get the old one back about every second time. Each case runs itself again
// under `unshare -rn` (util-linux), which makes the unprivileged user and
// network namespace before the test program starts its threads.

#include "FakeSimulator.h"
#include "SimulatorClient.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <net/if.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t firstPort = 40000;
constexpr std::uint16_t lastPort = 40001;
// Outside the ephemeral range, and alone in its namespace.
constexpr std::uint16_t simulatorPort = 50000;
// Set in the environment of the run inside the namespace.
const char* const insideVariable = "RVC_TEST_INSIDE_NARROW_NAMESPACE";

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream file(path);
    file << text;
    file.close();
    if (!file) {
        throw std::runtime_error("cannot write " + path);
    }
}

void bringLoopbackUp() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(), "socket()");
    }
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (up) {
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
        up = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    const int error = errno;
    ::close(fd);
    if (!up) {
        throw std::system_error(error, std::generic_category(), "bringing lo up");
    }
}

struct ProgramRun {
    int status = -1; // the exit status, or -1 when the program did not exit
    std::string output;
};

// Runs a program with `insideVariable` set and its output collected.
ProgramRun runProgram(const std::vector<std::string>& arguments) {
    std::array<int, 2> ends{};
    if (::pipe2(ends.data(), O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe2()");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    ::setenv(insideVariable, "1", 1);
    pid_t child = -1;
    const int spawned = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    ::unsetenv(insideVariable);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    ProgramRun run;
    if (spawned != 0) {
        ::close(ends[0]);
        run.output =
            "cannot start " + arguments[0] + ": " + std::generic_category().message(spawned);
        return run;
    }
    std::array<char, 512> buffer{};
    for (ssize_t n = 0; (n = ::read(ends[0], buffer.data(), buffer.size())) != 0;) {
        if (n > 0) {
            run.output.append(buffer.data(), static_cast<std::size_t>(n));
        } else if (errno != EINTR) {
            break;
        }
    }
    ::close(ends[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::vector<int> portsOf(const FakeSimulator& simulator) {
    std::vector<int> ports;
    for (const auto& datagram : simulator.datagrams()) {
        ports.push_back(ntohs(datagram.sender.sin_port));
    }
    return ports;
}

struct PortCase {
    const char* name;
    int rounds;
    std::function<void(SimulatorClient&, FakeSimulator&)> exchanges;
};

std::ostream& operator<<(std::ostream& out, const PortCase& c) {
    return out << c.name;
}

class FreshPortTest : public ::testing::TestWithParam<PortCase> {
protected:
    // The checks themselves, inside the namespace.
    static void checkInside(const PortCase& c) {
        bringLoopbackUp();
        writeFile("/proc/sys/net/ipv4/ip_local_port_range",
                  std::to_string(firstPort) + " " + std::to_string(lastPort));
        FakeSimulator simulator(FakeSimulator::silent(), simulatorPort);
        {
            SimulatorClient client("127.0.0.1", simulatorPort);
            c.exchanges(client, simulator);
        }
        const std::vector<int> ports = portsOf(simulator);
        ASSERT_EQ(ports.size(), static_cast<std::size_t>(c.rounds));
        for (std::size_t i = 0; i < ports.size(); ++i) {
            ASSERT_GE(ports[i], firstPort) << "the narrow port range did not hold";
            ASSERT_LE(ports[i], lastPort) << "the narrow port range did not hold";
            if (i > 0) {
                EXPECT_NE(ports[i], ports[i - 1])
                    << "exchange " << i + 1 << " got the port that exchange " << i << " gave up";
            }
        }
    }
};

TEST_P(FreshPortTest, EveryUnansweredExchangeLeavesItsPortBehind) {
    if (std::getenv(insideVariable) != nullptr) {
        checkInside(GetParam());
        return;
    }
    const ProgramRun probe = runProgram({"unshare", "-rn", "true"});
    if (probe.status != 0) {
        GTEST_SKIP() << "no unprivileged user and network namespace here: " << probe.output;
    }
    const auto* const test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    const ProgramRun inside =
        runProgram({"unshare", "-rn", self,
                    std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()});
    EXPECT_EQ(inside.status, 0) << inside.output;
}

constexpr int syncRounds = 8;    // 2 s each
constexpr int queuedRounds = 12; // 1 s each

const PortCase portCases[] = {
    {"Synchronous", syncRounds,
     [](SimulatorClient& client, FakeSimulator&) {
         for (int i = 0; i < syncRounds; ++i) {
             static_cast<void>(client.sendSync("sync " + std::to_string(i)));
         }
     }},
    {"Queued", queuedRounds,
     [](SimulatorClient& client, FakeSimulator& simulator) {
         for (int i = 0; i < queuedRounds; ++i) {
             client.sendAsync("queued " + std::to_string(i));
         }
         static_cast<void>(simulator.waitForDatagrams(queuedRounds, 30s));
     }},
};

INSTANTIATE_TEST_SUITE_P(Paths, FreshPortTest, ::testing::ValuesIn(portCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
