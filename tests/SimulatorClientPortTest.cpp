// SPDX-License-Identifier: MIT
// A fresh local port after every unanswered exchange, every time. On the
// machine's wide range of ephemeral ports a port given up rarely comes back,
// so these cases cut the range to two ports, in a network namespace of their
// own: there a fresh socket that took its port only at its first send would
// get the old one back about every second time.

#include "FakeSimulator.h"
#include "SimulatorClient.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t firstPort = 40000;
constexpr std::uint16_t lastPort = 40001;
// Outside the ephemeral range, and alone in its namespace.
constexpr std::uint16_t simulatorPort = 50000;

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
    const bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0 &&
                    (request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP),
                     ::ioctl(fd, SIOCSIFFLAGS, &request) == 0);
    const int error = errno;
    ::close(fd);
    if (!up) {
        throw std::system_error(error, std::generic_category(), "bringing lo up");
    }
}

// Enters a user and network namespace of its own with loopback up and the
// ephemeral ports cut to firstPort..lastPort; the reason when it cannot.
std::string enterNarrowNamespace() {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
        return "no user and network namespace: " + std::generic_category().message(errno);
    }
    writeFile("/proc/self/setgroups", "deny");
    writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
    writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    bringLoopbackUp();
    writeFile("/proc/sys/net/ipv4/ip_local_port_range",
              std::to_string(firstPort) + " " + std::to_string(lastPort));
    return {};
}

// What the child reports: "skip REASON", "error WHAT" or "ports P1 P2 ...".
void report(int pipe, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(pipe, text.data() + written, text.size() - written);
        if (n <= 0) {
            return;
        }
        written += static_cast<std::size_t>(n);
    }
}

std::string portsOf(const FakeSimulator& simulator) {
    std::ostringstream ports;
    ports << "ports";
    for (const auto& datagram : simulator.datagrams()) {
        ports << ' ' << ntohs(datagram.sender.sin_port);
    }
    return ports.str();
}

// Runs `exchanges` in a child process in the narrow namespace, against a
// silent simulator, and returns the child's report.
std::string
inNarrowNamespace(const std::function<void(SimulatorClient&, FakeSimulator&)>& exchanges) {
    std::array<int, 2> ends{};
    if (::pipe2(ends.data(), O_CLOEXEC) != 0) {
        return "error pipe";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        std::string result;
        try {
            result = enterNarrowNamespace();
            if (!result.empty()) {
                result = "skip " + result;
            } else {
                FakeSimulator simulator(FakeSimulator::silent(), simulatorPort);
                {
                    SimulatorClient client("127.0.0.1", simulatorPort);
                    exchanges(client, simulator);
                }
                result = portsOf(simulator);
            }
        } catch (const std::exception& error) {
            result = std::string("error ") + error.what();
        }
        report(ends[1], result);
        ::_exit(0);
    }
    ::close(ends[1]);
    if (child < 0) {
        ::close(ends[0]);
        return "error fork";
    }
    std::string text;
    std::array<char, 512> buffer{};
    for (ssize_t n = 0; (n = ::read(ends[0], buffer.data(), buffer.size())) != 0;) {
        if (n > 0) {
            text.append(buffer.data(), static_cast<std::size_t>(n));
        } else if (errno != EINTR) {
            break;
        }
    }
    ::close(ends[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "error the child did not end well: " + text;
    }
    return text;
}

struct PortCase {
    const char* name;
    int rounds;
    std::function<void(SimulatorClient&, FakeSimulator&)> exchanges;
};

std::ostream& operator<<(std::ostream& out, const PortCase& c) {
    return out << c.name;
}

class FreshPortTest : public ::testing::TestWithParam<PortCase> {};

TEST_P(FreshPortTest, EveryUnansweredExchangeLeavesItsPortBehind) {
    const PortCase& c = GetParam();
    const std::string report = inNarrowNamespace(c.exchanges);
    std::istringstream in(report);
    std::string kind;
    in >> kind;
    if (kind == "skip") {
        GTEST_SKIP() << report.substr(5);
    }
    ASSERT_EQ(kind, "ports") << report;
    std::vector<int> ports;
    for (int port = 0; in >> port;) {
        ports.push_back(port);
    }
    ASSERT_EQ(ports.size(), static_cast<std::size_t>(c.rounds)) << report;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        ASSERT_GE(ports[i], firstPort) << "the narrow port range did not hold: " << report;
        ASSERT_LE(ports[i], lastPort) << "the narrow port range did not hold: " << report;
        if (i > 0) {
            EXPECT_NE(ports[i], ports[i - 1])
                << "exchange " << i + 1 << " got the port that exchange " << i
                << " gave up: " << report;
        }
    }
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
