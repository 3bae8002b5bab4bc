// SPDX-License-Identifier: MIT
// The robot service's rooms and jobs: which room lists it takes, what a
// taken one changes, and the names it keeps.
#include "MapParser.h"
#include "RobotFleet.h"
#include "SimulatedClock.h"
#include "StateFolderFixture.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Activity = RobotStatus::Activity;
using Strategy = StrategyChoice::Strategy;

// Two rooms of four by four cells, joined by a doorway; the dock in the right one.
const char* const twoRooms = "###########\n"
                             "#....#....#\n"
                             "#....#....#\n"
                             "#.........#\n"
                             "#....#...^#\n"
                             "###########\n";

RobotDrive onSimulatedTime(Strategy strategy = Strategy::map) {
    return RobotDrive{strategy, std::make_shared<SimulatedClock>()};
}

// Waits, up to a deadline, for the robot's status to come true; the
// listener tells of every change.
class Watching {
public:
    explicit Watching(RobotService& robot) : robot(robot) {
        robot.setListener([this] {
            { const std::lock_guard<std::mutex> lock(mutex); }
            changed.notify_all();
        });
    }
    ~Watching() { robot.setListener({}); }
    Watching(const Watching&) = delete;
    Watching& operator=(const Watching&) = delete;

    template <typename Condition>
    bool waitFor(Condition condition, std::chrono::milliseconds timeout = 20s) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return condition(robot.status()); });
    }
    bool waitUntilDocked() {
        return waitFor([](const RobotStatus& status) {
            return status.activity == Activity::docked && status.on;
        });
    }

private:
    RobotService& robot;
    std::mutex mutex;
    std::condition_variable changed;
};

std::vector<int> idsOf(const RobotStatus& status) {
    std::vector<int> ids;
    for (const RobotStatus::Room& room : status.rooms) {
        ids.push_back(room.id);
    }
    return ids;
}

// A map robot in the two rooms that has cleaned them once, so that it knows them.
class MappedRobot : public ::testing::Test {
protected:
    void SetUp() override {
        robot.apply(RobotCommand::start);
        ASSERT_TRUE(watching.waitUntilDocked());
        ASSERT_EQ(idsOf(robot.status()), (std::vector<int>{1, 2}));
    }

    RobotFleet fleet;
    RobotService& robot =
        fleet.simulate("mapped", MapParser::parse(twoRooms, "two rooms"), onSimulatedTime());
    Watching watching{robot};
};

TEST_F(MappedRobot, FindsTheRoomsOfItsMapWithDefaultNamesAndWhatItCleanedOfEach) {
    const RobotStatus status = robot.status();
    ASSERT_EQ(status.rooms.size(), 2U);
    EXPECT_EQ(status.rooms[0].name, "Room 1");
    EXPECT_EQ(status.rooms[1].name, "Room 2");
    for (const RobotStatus::Room& room : status.rooms) {
        EXPECT_EQ(room.cleanedPercent, 100) << room.name;
        EXPECT_FALSE(room.chosen) << "the whole floor chooses no room";
    }
    EXPECT_TRUE(status.jobRooms.empty());
}

struct RefusedList {
    const char* name;
    std::vector<int> ids;
    const char* why; // a part of the line
};

void PrintTo(const RefusedList& list, std::ostream* out) {
    *out << list.name;
}

class RefusedLists : public MappedRobot, public ::testing::WithParamInterface<RefusedList> {};

TEST_P(RefusedLists, AreRefusedInALineAndChangeNothing) {
    const RobotStatus before = robot.status();
    const std::string refusal = robot.cleanRooms(GetParam().ids);
    EXPECT_NE(refusal.find(GetParam().why), std::string::npos) << refusal;
    EXPECT_EQ(refusal.find('\n'), std::string::npos) << refusal;
    EXPECT_EQ(robot.status(), before);
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedLists,
                         ::testing::Values(RefusedList{"UnknownId", {1, 7}, "no room 7"},
                                           RefusedList{"NegativeId", {-1}, "no room -1"},
                                           RefusedList{"ZeroId", {0}, "no room 0"},
                                           RefusedList{
                                               "RepeatedId", {2, 1, 2}, "room 2 is given twice"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RobotJob, ARobotWithoutAMapKnowsNoRoomsAndRefusesAList) {
    for (const Strategy strategy : {Strategy::wall, Strategy::bounce}) {
        RobotFleet fleet;
        RobotService& robot = fleet.simulate("plain", MapParser::parse(twoRooms, "two rooms"),
                                             onSimulatedTime(strategy));
        const RobotStatus before = robot.status();
        EXPECT_TRUE(before.rooms.empty());
        const std::string refusal = robot.cleanRooms({1});
        EXPECT_NE(refusal.find("keeps no map"), std::string::npos) << refusal;
        EXPECT_EQ(robot.status(), before);
    }
}

TEST_F(MappedRobot, RenamesARoomByItsRulesAndShowsTheName) {
    EXPECT_TRUE(robot.renameRoom(2, "Kitchen"));
    EXPECT_EQ(robot.status().rooms[1].name, "Kitchen");
    EXPECT_FALSE(robot.renameRoom(9, "Hall")) << "no such room";
    EXPECT_FALSE(robot.renameRoom(1, "")) << "an empty name";
    EXPECT_FALSE(robot.renameRoom(1, "two\nlines"));
    EXPECT_FALSE(robot.renameRoom(1, std::string(KnownRooms::maxNameBytes + 1, 'x')));
    EXPECT_EQ(robot.status().rooms[0].name, "Room 1");
}

using KeptRooms = StateFolderFixture;

TEST_F(KeptRooms, ANameIsKeptInTheStateFolderForTheNextProgram) {
    {
        RobotFleet fleet;
        RobotService& robot =
            fleet.simulate("robot", MapParser::parse(twoRooms, "two rooms"), onSimulatedTime());
        auto folder = std::make_shared<StateFolder>(root.string(), "robot");
        robot.keepIn(std::make_shared<KeptMap>(folder, notices),
                     std::make_shared<JobHistory>(folder, notices));
        Watching watching{robot};
        robot.apply(RobotCommand::start);
        ASSERT_TRUE(watching.waitUntilDocked());
        ASSERT_TRUE(robot.renameRoom(1, "Living room"));
    }
    auto folder = std::make_shared<StateFolder>(root.string(), "robot");
    const KnownRooms rooms = KeptMap(folder, notices).rooms();
    const KnownRooms::Room* room = rooms.find(1);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->name, "Living room");
    EXPECT_EQ(notices.str(), "");
}

} // namespace
