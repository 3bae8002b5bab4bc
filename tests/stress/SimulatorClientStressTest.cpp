// Many host threads on one SimulatorClient, and a flood of foreign datagrams,
// against a fake simulator on loopback.

#include "FakeSimulator.h"
#include "Ipv4Address.h"
#include "SimulatorClient.h"
#include "UdpSocket.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <netinet/in.h>

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

constexpr int hostThreads = 8;

double secondsSince(Clock::time_point start) {
    return Seconds(Clock::now() - start).count();
}

// Holds the threads back until all of them are ready, so that they call the
// client at the same moment.
class StartLine {
public:
    explicit StartLine(int runners) : waiting(runners) {}

    void arriveAndWait() {
        std::unique_lock<std::mutex> lock(mutex);
        if (--waiting == 0) {
            allThere.notify_all();
            return;
        }
        allThere.wait(lock, [this] { return waiting == 0; });
    }

private:
    std::mutex mutex;
    std::condition_variable allThere;
    int waiting;
};

void runOnThreads(int count, const std::function<void(int)>& body) {
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(count));
    for (int index = 0; index < count; ++index) {
        threads.emplace_back(body, index);
    }
    for (auto& thread : threads) {
        thread.join();
    }
}

std::string numbered(int thread, int number) {
    return "T" + std::to_string(thread) + " " + std::to_string(number);
}

// Sends datagrams from a loopback socket of its own to one address, in short
// bursts, until it is destroyed or has sent its bound.
class Flood {
public:
    Flood(const std::string& fromHost, std::uint16_t fromPort, const sockaddr_in& to) {
        socket.bind(ipv4Address(fromHost, fromPort));
        thread = std::thread([this, to] { pour(to); });
    }

    ~Flood() {
        stopping = true;
        thread.join();
    }

    Flood(const Flood&) = delete;
    Flood& operator=(const Flood&) = delete;
    Flood(Flood&&) = delete;
    Flood& operator=(Flood&&) = delete;

    std::size_t sent() const { return count; }

    static constexpr const char* payload = "FOREIGN\n";

private:
    void pour(const sockaddr_in& to) {
        constexpr std::size_t bound = 5'000'000;
        constexpr int burst = 64;
        const std::string text = payload;
        while (!stopping && count < bound) {
            for (int i = 0; i < burst; ++i) {
                if (socket.sendTo(text, to) >= 0) {
                    ++count;
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    }

    UdpSocket socket;
    std::atomic<bool> stopping{false};
    std::atomic<std::size_t> count{0};
    std::thread thread;
};

} // namespace

TEST(SimulatorClientStress, QueuedMessagesOfManyThreadsArriveOnceEachInTheirOrder) {
    constexpr int perThread = 1000;
    FakeSimulator simulator(FakeSimulator::replyWith("OK"));
    const auto start = Clock::now();
    {
        SimulatorClient client("127.0.0.1", simulator.port());
        StartLine startLine(hostThreads);
        runOnThreads(hostThreads, [&](int thread) {
            startLine.arriveAndWait();
            for (int number = 0; number < perThread; ++number) {
                client.sendAsync(numbered(thread, number));
            }
        });
    }
    const double seconds = secondsSince(start);
    // Read once the destructor has returned: everything must be there already.
    const std::vector<std::string> payloads = simulator.payloads();

    std::vector<int> nextNumber(hostThreads, 0);
    std::map<std::string, int> unexpected;
    for (const std::string& payload : payloads) {
        int thread = -1;
        int number = -1;
        if (std::sscanf(payload.c_str(), "T%d %d", &thread, &number) == 2 && thread >= 0 &&
            thread < hostThreads && payload == numbered(thread, number) + "\n" &&
            number == nextNumber[static_cast<std::size_t>(thread)]) {
            ++nextNumber[static_cast<std::size_t>(thread)];
        } else {
            ++unexpected[payload];
        }
    }
    EXPECT_EQ(payloads.size(), static_cast<std::size_t>(hostThreads * perThread));
    EXPECT_TRUE(unexpected.empty()) << "first out-of-order, repeated or foreign datagram: "
                                    << ::testing::PrintToString(unexpected.begin()->first);
    for (int thread = 0; thread < hostThreads; ++thread) {
        EXPECT_EQ(nextNumber[static_cast<std::size_t>(thread)], perThread) << "thread " << thread;
    }
    std::printf("queued: %d messages from %d threads delivered in %.2f s\n",
                hostThreads * perThread, hostThreads, seconds);
}

TEST(SimulatorClientStress, SynchronousCallsOfManyThreadsGetTheirOwnReplies) {
    constexpr int perThread = 250;
    FakeSimulator simulator(FakeSimulator::echo());
    SimulatorClient client("127.0.0.1", simulator.port());
    std::atomic<int> wrongReplies{0};
    StartLine startLine(hostThreads);
    const auto start = Clock::now();
    runOnThreads(hostThreads, [&](int thread) {
        startLine.arriveAndWait();
        for (int number = 0; number < perThread; ++number) {
            const std::string message = numbered(thread, number);
            if (client.sendSync(message) != message) {
                ++wrongReplies;
            }
        }
    });
    const double seconds = secondsSince(start);

    EXPECT_EQ(wrongReplies, 0);
    EXPECT_EQ(simulator.datagrams().size(), static_cast<std::size_t>(hostThreads * perThread));
    std::printf("synchronous: %d exchanges from %d threads in %.2f s\n", hostThreads * perThread,
                hostThreads, seconds);
}

// The flood comes from another port on the simulator's address and from the
// simulator's port on another loopback address, straight at the client's
// synchronous socket.
TEST(SimulatorClientStress, FloodFromForeignSocketsIsNeverTakenForAReply) {
    constexpr int answeredCalls = 40;
    constexpr int unansweredCalls = 2;
    FakeSimulator simulator(FakeSimulator::echo());
    SimulatorClient client("127.0.0.1", simulator.port());
    ASSERT_EQ(client.sendSync("hello"), "hello");
    const sockaddr_in clientAddress = simulator.datagrams().front().sender;

    int foreignReplies = 0;
    int ownReplies = 0;
    int emptyReplies = 0;
    double longest = 0;
    double shortestUnanswered = 1e9;
    std::size_t floodSize = 0;
    {
        const Flood otherPort("127.0.0.1", 0, clientAddress);
        const Flood otherAddress("127.0.0.2", simulator.port(), clientAddress);
        const auto call = [&](const std::string& message) {
            const auto start = Clock::now();
            const std::string reply = client.sendSync(message);
            const double seconds = secondsSince(start);
            longest = std::max(longest, seconds);
            if (reply == message) {
                ++ownReplies;
            } else if (reply.empty()) {
                ++emptyReplies;
            } else {
                ++foreignReplies;
            }
            return seconds;
        };
        for (int number = 0; number < answeredCalls; ++number) {
            call("ask " + std::to_string(number));
        }
        simulator.setResponder(FakeSimulator::silent());
        for (int number = 0; number < unansweredCalls; ++number) {
            shortestUnanswered = std::min(shortestUnanswered, call("unanswered"));
        }
        floodSize = otherPort.sent() + otherAddress.sent();
    }

    EXPECT_EQ(foreignReplies, 0);
    EXPECT_LE(longest, 3.0) << "a call outlasted its 2 s time-out";
    EXPECT_GE(shortestUnanswered, 1.7);
    EXPECT_EQ(ownReplies + emptyReplies, answeredCalls + unansweredCalls);
    EXPECT_GT(floodSize, 0U);
    std::printf("flood: %zu foreign datagrams over %d calls, %d own replies, %d empty, longest "
                "call %.2f s\n",
                floodSize, answeredCalls + unansweredCalls, ownReplies, emptyReplies, longest);
}
