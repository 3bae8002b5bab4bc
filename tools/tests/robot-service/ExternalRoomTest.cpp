// SPDX-License-Identifier: MIT
#include "ExternalRoom.h"

#include "Eventually.h"
#include "FakeSimulator.h"
#include "MapParser.h"
#include "RoomSimulator.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Clock = AnswerClock::Clock;

// An external simulator that answers as rvc-sim does, and the room on it.
struct Outside {
    Outside()
        : simulator([room = room](const FakeSimulator::Datagram& datagram) {
              return std::vector<FakeSimulator::Reply>{{room->reply(datagram.payload) + "\n"}};
          }) {}

    ExternalRoom connect(std::function<void()> changed = {}) {
        return {"127.0.0.1", simulator.port(), answers, std::move(changed)};
    }

    std::shared_ptr<RoomSimulator> room = std::make_shared<RoomSimulator>(MapParser::defaultRoom());
    std::shared_ptr<AnswerClock> answers = std::make_shared<AnswerClock>();
    FakeSimulator simulator;
};

TEST(ExternalRoom, RefusesAnAddressThatIsNotNumericAndASimulatorThatDoesNotAnswer) {
    const auto answers = std::make_shared<AnswerClock>();
    EXPECT_THROW(ExternalRoom("localhost", 9000, answers, {}), std::invalid_argument);
    EXPECT_THROW(ExternalRoom("127.0.0.1", 0, answers, {}), std::invalid_argument);
    const std::uint16_t closed = FakeSimulator::closedPort();
    try {
        ExternalRoom("127.0.0.1", closed, answers, {});
        ADD_FAILURE() << "a closed port was taken for a simulator";
    } catch (const std::runtime_error& refused) {
        EXPECT_EQ(std::string(refused.what()),
                  "no simulator answers at 127.0.0.1:" + std::to_string(closed));
    }
}

// The room is read on a way of its own, twice a second, and told of after
// each read; before the first read there is no picture to show.
TEST(ExternalRoom, ReadsTheRoomOnAWayOfItsOwnAndStartsFacingNorth) {
    Outside outside;
    auto reads = std::make_shared<std::atomic<int>>(0);
    const ExternalRoom room = outside.connect([reads] { ++*reads; });
    EXPECT_EQ(room.startHeading(), Heading::north);
    ASSERT_TRUE(eventually([&] { return reads->load() >= 2; }, 5s));
    ASSERT_TRUE(room.picture().has_value());
    EXPECT_EQ(room.picture()->width, MapParser::defaultRoom().width());
    EXPECT_EQ(room.finalPicture(std::chrono::steady_clock::time_point::max())->width,
              MapParser::defaultRoom().width());
}

// While the clock says the simulator has been silent for 3 s, the robot's way
// gives every exchange up at once and sends nothing; an answer heard on any
// way opens it again. The room reads go unanswered here, so that none of
// them opens the way meanwhile.
TEST(ExternalRoom, ShutsTheRobotsWayWhileTheSimulatorIsSilent) {
    Outside outside;
    const ExternalRoom room = outside.connect();
    outside.simulator.setResponder([](const FakeSimulator::Datagram& datagram) {
        const bool read =
            datagram.payload.rfind("STATUS", 0) == 0 || datagram.payload.rfind("ROW ", 0) == 0;
        return read ? std::vector<FakeSimulator::Reply>{}
                    : std::vector<FakeSimulator::Reply>{{"OK\n"}};
    });
    const std::shared_ptr<AbstractNetwork> way = room.robotWay();
    ASSERT_EQ(way->request("PING"), "OK");
    outside.answers->asked(Clock::now() - AnswerClock::silentAfter - 1s);
    const std::size_t before = outside.simulator.payloads().size();
    const auto asked = Clock::now();
    EXPECT_EQ(way->request("MOVE_FORWARD"), "");
    way->send("STOP");
    EXPECT_LT(Clock::now() - asked, 500ms);
    outside.answers->answered();
    EXPECT_EQ(way->request("PING"), "OK");
    for (const std::string& payload : outside.simulator.payloads()) {
        EXPECT_NE(payload, "MOVE_FORWARD\n");
    }
    EXPECT_GT(outside.simulator.payloads().size(), before);
}

} // namespace
