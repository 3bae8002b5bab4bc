#pragma once

#include "AbstractCleaningController.h"
#include "AbstractClock.h"
#include "AbstractDevicePowerManager.h"
#include "AbstractDriveController.h"
#include "AbstractDustSensor.h"
#include "AbstractObstacleSensor.h"
#include "AbstractSweepingController.h"
#include "CallLog.h"
#include "CleaningController.h"
#include "CleaningLoop.h"

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

class RecordingObstacleSensor : public AbstractObstacleSensor {
public:
    explicit RecordingObstacleSensor(std::shared_ptr<CallLog> log) : log(std::move(log)) {}
    bool isOn() const override {
        log->add("obstacle.isOn");
        return on;
    }
    void turnOn() override { log->add("obstacle.turnOn"); }
    void turnOff() override { log->add("obstacle.turnOff"); }
    ObstacleReading findObstacle() override {
        log->add("obstacle.findObstacle");
        if (failing) {
            throw std::runtime_error("sensor broken");
        }
        return next ? next() : ObstacleReading{};
    }

    std::function<ObstacleReading()> next; // set before run()
    std::atomic<bool> failing{false};

private:
    std::shared_ptr<CallLog> log;
};

class RecordingDustSensor : public AbstractDustSensor {
public:
    explicit RecordingDustSensor(std::shared_ptr<CallLog> log) : log(std::move(log)) {}
    bool isOn() const override {
        log->add("dust.isOn");
        return on;
    }
    void turnOn() override { log->add("dust.turnOn"); }
    void turnOff() override { log->add("dust.turnOff"); }
    bool findDust() override {
        log->add("dust.findDust");
        return answer;
    }

    bool answer = false; // set before run()

private:
    std::shared_ptr<CallLog> log;
};

class RecordingSweepingController : public AbstractSweepingController {
public:
    explicit RecordingSweepingController(std::shared_ptr<CallLog> log) : log(std::move(log)) {}
    void turnOn() override { log->add("sweeping.turnOn"); }
    void turnOff() override { log->add("sweeping.turnOff"); }
    bool isOn() const override {
        log->add("sweeping.isOn");
        return answer;
    }
    void clean(bool dust) override {
        log->add(dust ? "sweeping.clean true" : "sweeping.clean false");
    }

    bool answer = true; // set before run()

private:
    std::shared_ptr<CallLog> log;
};

class RecordingDriveController : public AbstractDriveController {
public:
    explicit RecordingDriveController(std::shared_ptr<CallLog> log) : log(std::move(log)) {}
    void avoid(const ObstacleReading& reading) override {
        std::string call = "drive.avoid";
        for (const auto side : reading) {
            call += " " + std::to_string(side);
        }
        log->add(call);
    }
    void moveForward() override { log->add("drive.moveForward"); }
    void stop() override { log->add("drive.stop"); }

private:
    std::shared_ptr<CallLog> log;
};

class RecordingPowerManager : public AbstractDevicePowerManager {
public:
    explicit RecordingPowerManager(std::shared_ptr<CallLog> log) : log(std::move(log)) {}
    void allTurnOn() override { log->add("power.allTurnOn"); }
    void allTurnOff() override { log->add("power.allTurnOff"); }

private:
    std::shared_ptr<CallLog> log;
};

// A cleaning controller as a robot sees it: logs each call, and throws
// std::runtime_error from the call named in `failOn` (a call log name, set
// before the robot calls).
class RecordingCleaningController : public AbstractCleaningController {
public:
    void run() override { record("controller.run"); }
    void stop() override { record("controller.stop"); }
    void turnOnDeviceComponents() override { record("controller.turnOnDeviceComponents"); }
    void turnOffDeviceComponents() override { record("controller.turnOffDeviceComponents"); }
    bool isCleaning() const override {
        log->add("controller.isCleaning");
        return false;
    }

    const std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    std::string failOn;

private:
    void record(const std::string& call) {
        log->add(call);
        if (call == failOn) {
            throw std::runtime_error(call + " failed");
        }
    }
};

// A controller on collaborators of a test's own, its loop pausing on a clock
// of the test's: the main constructor's shape with a clock.
class ClockedController : public CleaningController {
public:
    explicit ClockedController(rvc_core::detail::CleaningCollaborators collaborators)
        : CleaningController(std::move(collaborators)) {}
};

// The five recording collaborators, writing one call log, and a controller
// built on them.
struct RecordingRig {
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    std::shared_ptr<RecordingDriveController> drive =
        std::make_shared<RecordingDriveController>(log);
    std::shared_ptr<RecordingSweepingController> sweeping =
        std::make_shared<RecordingSweepingController>(log);
    std::shared_ptr<RecordingPowerManager> power = std::make_shared<RecordingPowerManager>(log);
    std::shared_ptr<RecordingDustSensor> dust = std::make_shared<RecordingDustSensor>(log);
    std::shared_ptr<RecordingObstacleSensor> obstacle =
        std::make_shared<RecordingObstacleSensor>(log);

    std::shared_ptr<CleaningController> makeController() const {
        return std::make_shared<CleaningController>(drive, sweeping, power, dust, obstacle);
    }

    // The same, its loop pausing on `clock`.
    std::shared_ptr<CleaningController> makeController(std::shared_ptr<AbstractClock> clock) const {
        return std::make_shared<ClockedController>(collaborators(std::move(clock)));
    }

    rvc_core::detail::CleaningCollaborators
    collaborators(std::shared_ptr<AbstractClock> clock) const {
        rvc_core::detail::CleaningCollaborators all;
        all.motor_controller = drive;
        all.sweeping_controller = sweeping;
        all.device_controller = power;
        all.dust_sensor = dust;
        all.obstacle_sensor = obstacle;
        all.clock = std::move(clock);
        return all;
    }

    // Drops the rig's own references; the returned pointer expires once the
    // loop thread has let go of the collaborators too.
    std::weak_ptr<void> release() {
        std::weak_ptr<void> watch = obstacle;
        drive.reset();
        sweeping.reset();
        power.reset();
        dust.reset();
        obstacle.reset();
        return watch;
    }
};
