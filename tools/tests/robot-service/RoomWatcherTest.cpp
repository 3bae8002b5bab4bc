#include "RoomWatcher.h"

#include "CompletionSignal.h"
#include "FakeSimulator.h"
#include "MapParser.h"
#include "RoomSimulator.h"
#include "SimulatorClient.h"
#include "SimulatorNetwork.h"
#include "UdpSimulatorServer.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <poll.h>

namespace {

// Waits up to `timeout` for the watcher's news; true when it came.
bool newsWithin(const RoomWatcher& watcher, std::chrono::milliseconds timeout) {
    pollfd ready{watcher.descriptor(), POLLIN, 0};
    return ::poll(&ready, 1, static_cast<int>(timeout.count())) == 1;
}

std::shared_ptr<SimulatorNetwork> networkTo(int port) {
    return std::make_shared<SimulatorNetwork>(std::make_shared<SimulatorClient>("127.0.0.1", port));
}

TEST(RoomWatcher, ReadsTheRoomAndTellsOfEachRead) {
    const UdpSimulatorServer server(std::make_shared<RoomSimulator>(MapParser::defaultRoom()),
                                    "127.0.0.1", 0);
    RoomWatcher watcher(networkTo(server.port()));
    ASSERT_TRUE(newsWithin(watcher, std::chrono::seconds(5)));
    watcher.clearNews();
    const std::optional<RoomPicture> room = watcher.latest();
    ASSERT_TRUE(room.has_value());
    EXPECT_EQ(room->width, 16);
    EXPECT_EQ(room->height, 9);
    EXPECT_FALSE(watcher.stoppedAnswering());
    // Another read follows within its half second.
    EXPECT_TRUE(newsWithin(watcher, std::chrono::seconds(5)));
    EXPECT_TRUE(watcher.finalRead().has_value());
}

TEST(RoomWatcher, CallsSilenceThreeSecondsWithoutAnAnswerAndReadsOnUntilTheSimulatorIsBack) {
    const auto room = std::make_shared<RoomSimulator>(MapParser::defaultRoom());
    FakeSimulator simulator(FakeSimulator::silent());
    const auto began = std::chrono::steady_clock::now();
    RoomWatcher watcher(networkTo(simulator.port()));
    // One unanswered request (2 s) is not silence yet.
    ASSERT_TRUE(newsWithin(watcher, std::chrono::seconds(5)));
    watcher.clearNews();
    EXPECT_FALSE(watcher.stoppedAnswering());
    while (!watcher.stoppedAnswering() &&
           std::chrono::steady_clock::now() - began < std::chrono::seconds(10)) {
        ASSERT_TRUE(newsWithin(watcher, std::chrono::seconds(5)));
        watcher.clearNews();
    }
    EXPECT_TRUE(watcher.stoppedAnswering());
    EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::seconds(3));
    EXPECT_FALSE(watcher.latest().has_value());

    simulator.setResponder([room](const FakeSimulator::Datagram& datagram) {
        return std::vector<FakeSimulator::Reply>{{room->reply(datagram.payload) + "\n"}};
    });
    const auto back = std::chrono::steady_clock::now();
    while (!watcher.latest() &&
           std::chrono::steady_clock::now() - back < std::chrono::seconds(10)) {
        ASSERT_TRUE(newsWithin(watcher, std::chrono::seconds(5)));
        watcher.clearNews();
    }
    ASSERT_TRUE(watcher.latest().has_value());
    EXPECT_FALSE(watcher.stoppedAnswering());
}

TEST(RoomWatcher, CallsItsCallbackAfterEachRead) {
    const UdpSimulatorServer server(std::make_shared<RoomSimulator>(MapParser::defaultRoom()),
                                    "127.0.0.1", 0);
    CompletionSignal twice;
    std::atomic<int> reads{0};
    RoomWatcher watcher(networkTo(server.port()), [&] {
        if (++reads == 2) {
            twice.raise();
        }
    });
    EXPECT_TRUE(twice.waitFor(std::chrono::seconds(5)));
    watcher.stop();
}

// Half a second between the end of one read and the start of the next: the
// reads neither follow each other at once nor lag behind by much.
TEST(RoomWatcher, ReadsTheRoomEveryHalfSecond) {
    const auto room = std::make_shared<RoomSimulator>(MapParser::defaultRoom());
    FakeSimulator simulator([room](const FakeSimulator::Datagram& datagram) {
        return std::vector<FakeSimulator::Reply>{{room->reply(datagram.payload) + "\n"}};
    });
    constexpr std::size_t reads = 7;
    RoomWatcher watcher(networkTo(simulator.port()));
    // Each read is a STATUS and one ROW a row.
    ASSERT_TRUE(simulator.waitForDatagrams(reads * 10, std::chrono::seconds(20)));
    watcher.stop();
    std::vector<FakeSimulator::Clock::time_point> starts;
    for (const FakeSimulator::Datagram& datagram : simulator.datagrams()) {
        if (datagram.payload.rfind("STATUS", 0) == 0) {
            starts.push_back(datagram.arrival);
        }
    }
    ASSERT_GE(starts.size(), reads);
    for (std::size_t i = 1; i < starts.size(); ++i) {
        EXPECT_GE(starts[i] - starts[i - 1], std::chrono::milliseconds(450)) << "read " << i;
    }
    const auto mean = (starts.back() - starts.front()) / static_cast<int>(starts.size() - 1);
    EXPECT_LE(mean, std::chrono::milliseconds(800));
}

} // namespace
