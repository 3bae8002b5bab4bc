// SPDX-License-Identifier: MIT
// A drive strategy in the cleaning loop: it is handed every reading first,
// and when it has nothing left to do the loop stops as when boxed in.

#include "CleaningController.h"
#include "DustSensor.h"
#include "MapStrategy.h"
#include "ObstacleSensor.h"
#include "RecordingCollaborators.h"
#include "RecordingDriveMotor.h"
#include "SimulatedClock.h"
#include "SweepingUnit.h"

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// A strategy that logs its calls and is done after `iterations` readings.
class RecordingStrategy : public AbstractDriveStrategy {
public:
    RecordingStrategy(std::shared_ptr<CallLog> log, int iterations)
        : log(std::move(log)), left(iterations) {}
    bool proceed(const ObstacleReading& reading) override {
        std::string call = "strategy.proceed";
        for (const auto side : reading) {
            call += " " + std::to_string(side);
        }
        log->add(call);
        return left-- > 0;
    }
    void avoid(const ObstacleReading& /*reading*/) override { log->add("drive.avoid"); }
    void moveForward() override { log->add("drive.moveForward"); }
    void stop() override { log->add("drive.stop"); }

private:
    std::shared_ptr<CallLog> log;
    int left;
};

TEST(StrategyLoop, HandsTheStrategyEveryReadingAndStopsByItselfWhenItIsDone) {
    RecordingRig rig;
    int readings = 0;
    rig.obstacle->next = [&] {
        return ++readings == 2 ? ObstacleReading{1, 0, 0, 1} : ObstacleReading{0, 1, 0, 0};
    };
    auto strategy = std::make_shared<RecordingStrategy>(rig.log, 2);
    auto controller = std::make_shared<CleaningController>(
        strategy, std::make_shared<SweepingUnit>(nullptr), std::make_shared<DustSensor>(false),
        rig.obstacle, CleaningController::Options{std::make_shared<SimulatedClock>()});
    controller->turnOnDeviceComponents();
    controller->run();
    ASSERT_TRUE(controller->waitUntilIdle(1h));
    EXPECT_EQ(rig.log->snapshot(),
              (std::vector<std::string>{
                  "obstacle.turnOn", "obstacle.findObstacle", "strategy.proceed 0 1 0 0",
                  "drive.moveForward", "obstacle.findObstacle", "strategy.proceed 1 0 0 1",
                  "drive.stop", "drive.avoid", "drive.moveForward", "obstacle.findObstacle",
                  "strategy.proceed 0 1 0 0", "drive.stop", "obstacle.turnOff"}));
    EXPECT_FALSE(controller->isCleaning());
    EXPECT_FALSE(controller->lastFailure());
}

TEST(StrategyLoop, AnEmptyStrategyIsRefusedAfterTheDevices) {
    const auto construct = [](bool unit) {
        try {
            CleaningController controller(std::shared_ptr<MapStrategy>(),
                                          unit ? std::make_shared<SweepingUnit>(nullptr) : nullptr,
                                          std::make_shared<DustSensor>(false),
                                          std::make_shared<ObstacleSensor>(nullptr));
        } catch (const std::invalid_argument& error) {
            return std::string(error.what());
        }
        return std::string("no exception");
    };
    EXPECT_EQ(construct(true), "CleaningController: strategy is null");
    EXPECT_EQ(construct(false), "SweepingController: cleaner is null");
    EXPECT_EQ(
        [] {
            try {
                MapStrategy strategy(nullptr);
            } catch (const std::invalid_argument& error) {
                return std::string(error.what());
            }
            return std::string("no exception");
        }(),
        "MapStrategy: motor is null");
}

} // namespace
