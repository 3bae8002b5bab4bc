// SPDX-License-Identifier: MIT
// A robot's status is one consistent snapshot, also while a command is
// carried out: a status read as a fresh robot starts never says it cleans
// while powered off.

#include "MapParser.h"
#include "RobotFleet.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Activity = RobotStatus::Activity;

TEST(RobotStatusSnapshot, NeverCleansWhilePoweredOffAsAFreshRobotStarts) {
    constexpr int rounds = 3;
    int inconsistent = 0;
    for (int round = 0; round < rounds; ++round) {
        RobotFleet fleet;
        RobotService& robot = fleet.simulate("kit", MapParser::defaultRoom());
        std::atomic<bool> started{false};
        std::atomic<int> seen{0};
        std::thread reader([&] {
            while (!started) {
                const RobotStatus status = robot.status();
                if (status.activity != Activity::docked && status.activity != Activity::error &&
                    !status.on) {
                    ++seen;
                }
            }
        });
        const RobotStatus after = robot.apply(RobotCommand::start);
        started = true;
        reader.join();
        EXPECT_TRUE(after.on);
        inconsistent += seen > 0 ? 1 : 0;
        ASSERT_TRUE(robot.finish(5s));
    }
    EXPECT_EQ(inconsistent, 0) << "of " << rounds << " fresh starts";
}

} // namespace
