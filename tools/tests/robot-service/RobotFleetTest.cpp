// SPDX-License-Identifier: MIT
#include "RobotFleet.h"

#include "MapParser.h"
#include "RealClock.h"
#include "RoomSimulator.h"
#include "ScratchFolder.h"
#include "SimulatedBattery.h"
#include "SimulatedClock.h"
#include "TerminationSignals.h"
#include "UdpSimulatorServer.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Activity = RobotStatus::Activity;

// Linux lists one entry here for each thread of the process. The count takes in threads that are
// not the fleet's, so compare two counts rather than trust one.
std::size_t threadsOfThisProcess() {
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

TEST(RobotFleet, BuildsOneRobotAnIdInTheBuiltInRoom) {
    TerminationSignals signals;
    RobotFleet::Plan plan;
    plan.ids = {"a", "b", "c"};
    plan.drive = RobotDrive{StrategyChoice::Strategy::map};
    RobotFleet fleet(plan, signals);
    ASSERT_EQ(fleet.size(), 3U);
    for (std::size_t index = 0; index < fleet.size(); ++index) {
        EXPECT_EQ(fleet.robot(index).id(), std::string(1, static_cast<char>('a' + index)));
        EXPECT_EQ(fleet.robot(index).picture()->width, MapParser::defaultRoom().width());
        EXPECT_EQ(fleet.robot(index).status().strategy, "map");
    }
    // Each robot has a room of its own.
    fleet.robot(0).apply(RobotCommand::start);
    EXPECT_EQ(fleet.robot(1).status().activity, Activity::docked);
    EXPECT_THROW(fleet.robot(3), std::out_of_range);
}

TEST(RobotFleet, WithASimulatorBuildsTheFirstIdsRobotThatDrivesIt) {
    const UdpSimulatorServer server(std::make_shared<RoomSimulator>(MapParser::defaultRoom()),
                                    "127.0.0.1", 0);
    TerminationSignals signals;
    RobotFleet::Plan plan;
    plan.ids = {"outside", "unused"};
    plan.simulator =
        RobotService::ExternalSimulator{"127.0.0.1", static_cast<std::uint16_t>(server.port())};
    RobotFleet fleet(plan, signals);
    ASSERT_EQ(fleet.size(), 1U);
    EXPECT_EQ(fleet.robot(0).id(), "outside");
    EXPECT_EQ(fleet.robot(0).apply(RobotCommand::start).activity, Activity::cleaning);
    EXPECT_TRUE(fleet.finish());
}

// Once the first robot has started the shared threads (the room server, the
// health watch, a command worker), each robot more adds its simulator
// client's worker alone; a runtime's thread or two may come besides.
TEST(RobotFleet, ItsRobotsShareTheThreadsBesideTheirOwn) {
    constexpr std::size_t more = 12;
    RobotFleet fleet;
    fleet.simulate("first", MapParser::defaultRoom()).apply(RobotCommand::powerOn);
    // Counted after apply() has returned, so that threads started for the first command are in the
    // base and not charged to the robots added below.
    const std::size_t before = threadsOfThisProcess();
    for (std::size_t index = 0; index < more; ++index) {
        fleet.simulate("r" + std::to_string(index), MapParser::defaultRoom());
    }
    // With 12 robots more, up to 14 new threads pass. The counts are unsigned: a fall in the
    // number would wrap round to a huge value and fail.
    EXPECT_LE(threadsOfThisProcess() - before, more + 2);
}

TEST(RobotFleet, FinishPowersEveryRobotOffAndLaterCommandsDoNothing) {
    RobotFleet fleet;
    for (const char* id : {"one", "two", "three"}) {
        fleet.simulate(id, MapParser::defaultRoom()).apply(RobotCommand::start);
    }
    EXPECT_TRUE(fleet.finish());
    for (std::size_t index = 0; index < fleet.size(); ++index) {
        RobotService& robot = fleet.robot(index);
        // Off where it stopped: a wall robot that has driven knows no dock.
        EXPECT_EQ(robot.status().activity, Activity::idle) << robot.id();
        EXPECT_FALSE(robot.status().on) << robot.id();
        const RobotStatus after = robot.apply(RobotCommand::start);
        EXPECT_EQ(after.activity, Activity::idle) << robot.id();
        EXPECT_FALSE(after.on) << robot.id();
    }
}

// Until released, the loop's pause lasts, whatever wakes it, and a wait for
// the loop's rest gives up at once: a robot on this clock does not come to
// rest in time. Released, it is the real clock.
class HeldClock : public RealClock {
public:
    using RealClock::sleepFor;

    bool sleepFor(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                  std::chrono::milliseconds duration, const std::function<bool()>& woken) override {
        lock.unlock();
        {
            std::unique_lock<std::mutex> mine(mutex);
            paused = true;
            changed.notify_all();
            changed.wait(mine, [this] { return released; });
        }
        lock.lock();
        return RealClock::sleepFor(lock, wake, duration, woken);
    }

    bool waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                 std::chrono::milliseconds timeout, const std::function<bool()>& done) override {
        if (!isReleased()) {
            return done();
        }
        return RealClock::waitFor(lock, changed, timeout, done);
    }

    void release() {
        {
            const std::lock_guard<std::mutex> mine(mutex);
            released = true;
        }
        changed.notify_all();
    }

    // True once a loop has begun a pause, within `timeout`.
    bool waitUntilPaused(std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> mine(mutex);
        return changed.wait_for(mine, timeout, [this] { return paused; });
    }

private:
    bool isReleased() {
        const std::lock_guard<std::mutex> mine(mutex);
        return released;
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool paused = false;
    bool released = false;
};

// Releases the clock however the test ends, before the robots go, so that
// the held loop comes to rest.
class ReleaseOnExit {
public:
    explicit ReleaseOnExit(std::shared_ptr<HeldClock> clock) : clock(std::move(clock)) {}
    ~ReleaseOnExit() { clock->release(); }
    ReleaseOnExit(const ReleaseOnExit&) = delete;
    ReleaseOnExit& operator=(const ReleaseOnExit&) = delete;

private:
    std::shared_ptr<HeldClock> clock;
};

// A robot that does not come to rest in time holds up neither the robots
// after it nor their end: each is finished all the same.
TEST(RobotFleet, FinishesEveryRobotWhenOneDoesNotComeToRestInTime) {
    auto clock = std::make_shared<HeldClock>();
    RobotFleet fleet;
    const ReleaseOnExit releasing(clock);
    fleet.simulate("first", MapParser::defaultRoom()).apply(RobotCommand::start);
    RobotService& held = fleet.simulate("held", MapParser::defaultRoom(),
                                        RobotDrive{StrategyChoice::Strategy::wall, clock});
    held.apply(RobotCommand::start);
    ASSERT_TRUE(clock->waitUntilPaused(10s));
    fleet.simulate("last", MapParser::defaultRoom()).apply(RobotCommand::start);
    EXPECT_FALSE(fleet.finish());
    for (std::size_t index = 0; index < fleet.size(); ++index) {
        RobotService& robot = fleet.robot(index);
        EXPECT_FALSE(robot.picture()->sweeping) << robot.id();
        const RobotStatus after = robot.apply(RobotCommand::start);
        EXPECT_EQ(after.activity, Activity::idle) << robot.id();
        EXPECT_FALSE(after.on) << robot.id();
    }
    clock->release();
    EXPECT_TRUE(held.finish(10s));
}

// Where each robot's battery comes from: the plan's (a program's --battery),
// else the map's battery line, else the default. The map robot on simulated
// time shows which it got: 24 units clean the small room only with charges
// taken mid-run, 300 clean it on one (and the built-in living room too), and
// an endless battery has no level.
struct BatterySource {
    const char* name;
    const char* mapLine; // "" for none; nullptr: no map file, the built-in room
    std::optional<SimulatedBattery> planned;
    bool hasLevel;
    bool charges;
};

void PrintTo(const BatterySource& source, std::ostream* out) {
    *out << source.name;
}

class RobotFleetBattery : public ::testing::TestWithParam<BatterySource> {};

TEST_P(RobotFleetBattery, IsThePlansElseTheMapsElseTheDefault) {
    const BatterySource& source = GetParam();
    const ScratchFolder folder;
    TerminationSignals signals;
    RobotFleet::Plan plan;
    plan.ids = {"charged"};
    if (source.mapLine != nullptr) {
        folder.write("room.txt",
                     std::string(source.mapLine) + "#######\n#^....#\n#.....#\n#..*..#\n#######\n");
        plan.mapFile = folder.file("room.txt");
    }
    plan.battery = source.planned;
    plan.drive = RobotDrive{StrategyChoice::Strategy::map, std::make_shared<SimulatedClock>()};
    RobotFleet fleet(plan, signals);
    RobotService& robot = fleet.robot(0);
    std::mutex mutex;
    std::condition_variable told;
    bool chargedMidRun = false;
    bool home = false;
    robot.setListener([&] {
        const RobotStatus status = robot.status();
        {
            const std::lock_guard<std::mutex> lock(mutex);
            chargedMidRun = chargedMidRun || (status.activity == Activity::cleaning &&
                                              status.leg == Activity::docked && status.charging);
            home = status.activity == Activity::docked && status.on;
        }
        told.notify_all();
    });
    robot.apply(RobotCommand::start);
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(told.wait_for(lock, 20s, [&] { return home; }))
            << RobotStatus::word(robot.status().activity);
        EXPECT_EQ(chargedMidRun, source.charges);
    }
    robot.setListener({});
    const RoomPicture room = *robot.picture();
    EXPECT_EQ(room.cleanedCells(), room.freeCells());
    EXPECT_EQ(robot.status().battery.has_value(), source.hasLevel);
    EXPECT_TRUE(fleet.finish());
}

const BatterySource batterySources[] = {
    {"TheDefault", "", std::nullopt, true, false},
    {"TheDefaultInTheBuiltInRoom", nullptr, std::nullopt, true, false},
    {"TheMapsLine", "battery 24\n", std::nullopt, true, true},
    {"TheMapsEndlessLine", "battery none\n", std::nullopt, false, false},
    {"ThePlansOverTheMaps", "battery 24\n", SimulatedBattery(300), true, false},
    {"ThePlansEndlessOverTheMaps", "battery 24\n", SimulatedBattery(std::nullopt), false, false},
    {"ThePlansOverTheDefault", "", SimulatedBattery(24), true, true},
};

INSTANTIATE_TEST_SUITE_P(Table, RobotFleetBattery, ::testing::ValuesIn(batterySources),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
