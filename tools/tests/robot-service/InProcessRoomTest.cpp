// SPDX-License-Identifier: MIT
#include "InProcessRoom.h"

#include "MapParser.h"
#include "RobotThreads.h"
#include "SimulatedBattery.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// A room of its own on the hub of a fleet's threads, counting the changes it
// reports.
struct Served {
    explicit Served(const std::string& map,
                    SimulatedBattery battery = SimulatedBattery(std::nullopt))
        : room(
              threads.roomServer(), {MapParser::parse(map, "test room"), battery}, answers,
              [count = changes] { ++*count; }, "r1") {}

    RobotThreads threads;
    std::shared_ptr<AnswerClock> answers = std::make_shared<AnswerClock>();
    std::shared_ptr<std::atomic<int>> changes = std::make_shared<std::atomic<int>>(0);
    InProcessRoom room;
};

TEST(InProcessRoom, ShowsTheRoomAtOnceAndStartsAsTheMapLies) {
    Served served("#####\n#.>.#\n#####\n");
    EXPECT_EQ(served.room.startHeading(), Heading::east);
    ASSERT_TRUE(served.room.picture().has_value());
    EXPECT_EQ(served.room.picture()->robotX, 2);
    EXPECT_EQ(served.room.picture()->heading, Heading::east);
    ASSERT_EQ(served.room.robotWay()->request("MOVE_FORWARD"), "OK");
    EXPECT_EQ(served.room.picture()->robotX, 3) << "the picture is the room as it is";
    EXPECT_EQ(served.room.finalPicture(std::chrono::steady_clock::time_point::max())->robotX, 3);
}

// The robot's way is the room's own port, its answers on the service's clock,
// and only a command that moves, turns or switches the sweeper is a change.
TEST(InProcessRoom, TellsOfTheCommandsThatChangeTheRoomAndCountsItsAnswers) {
    Served served("#####\n#.^.#\n#...#\n#####\n");
    const int afterPing = served.changes->load();
    const std::shared_ptr<AbstractNetwork> way = served.room.robotWay();
    EXPECT_EQ(way, served.room.robotWay());
    static_cast<void>(way->request("FIND_OBSTACLE"));
    static_cast<void>(way->request("FIND_DUST"));
    EXPECT_EQ(served.changes->load(), afterPing);
    for (const char* command : {"ROTATE_RIGHT", "SWEEPER_ON", "MOVE_BACKWARD"}) {
        ASSERT_FALSE(way->request(command).empty()) << command;
    }
    EXPECT_EQ(served.changes->load(), afterPing + 3);
    EXPECT_EQ(served.answers->silence(AnswerClock::Clock::now() + 10s), 0s);
}

// The robot there drives on the battery it was given, spending it as it
// moves: a program's room runs down as rvc-sim's does.
TEST(InProcessRoom, RunsTheRobotOnTheBatteryItWasGiven) {
    Served endless("#####\n#.>.#\n#####\n");
    EXPECT_EQ(endless.room.robotWay()->request("BATTERY"), "ERROR no battery");
    Served small("#####\n#.>.#\n#####\n", SimulatedBattery(2));
    const std::shared_ptr<AbstractNetwork> way = small.room.robotWay();
    EXPECT_EQ(way->request("BATTERY"), "BATTERY 2 2 0");
    ASSERT_EQ(way->request("MOVE_FORWARD"), "OK");
    EXPECT_EQ(way->request("BATTERY"), "BATTERY 1 2 0");
}

TEST(InProcessRoom, RefusesAnEmptyHub) {
    EXPECT_THROW(InProcessRoom(nullptr, {MapParser::defaultRoom(), SimulatedBattery(std::nullopt)},
                               std::make_shared<AnswerClock>(), {}, "r1"),
                 std::invalid_argument);
}

} // namespace
