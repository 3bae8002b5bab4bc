#include "SimulatedRobot.h"

#include "BatterySensor.h"
#include "CleaningController.h"
#include "NumberedDriveMotor.h"
#include "ObservedDevices.h"
#include "ObstacleSensor.h"
#include "SimulatorDriveMotor.h"
#include "SimulatorDustSensor.h"
#include "SimulatorNetwork.h"
#include "SimulatorSweepingUnit.h"

#include <stdexcept>
#include <utility>

namespace {

constexpr auto finishOnDestruction = std::chrono::seconds(20);

std::shared_ptr<AbstractNetwork> networkOn(std::shared_ptr<SimulatorClient> client) {
    if (!client) {
        throw std::invalid_argument("SimulatedRobot: client is null");
    }
    return std::make_shared<SimulatorNetwork>(std::move(client));
}

} // namespace

SimulatedRobot::SimulatedRobot(std::shared_ptr<SimulatorClient> client)
    : SimulatedRobot(networkOn(std::move(client))) {}

SimulatedRobot::SimulatedRobot(std::shared_ptr<AbstractNetwork> simulator,
                               std::function<void()> readingsChanged, const RobotDrive& drive) {
    if (!simulator) {
        throw std::invalid_argument("SimulatedRobot: simulator is null");
    }
    fence = std::make_shared<DriveFence>(std::move(simulator));
    const std::shared_ptr<AbstractNetwork> network = fence;
    auto obstacles = std::make_shared<ObstacleSensor>(network);
    std::shared_ptr<AbstractDriveMotor> motor;
    DriveFeedback feedback;
    if (drive.strategy == StrategyChoice::Strategy::wall) {
        motor = std::make_shared<SimulatorDriveMotor>(network);
    } else {
        // A strategy that decides from its motions must know whether each
        // happened, on a link that may lose the datagram that tells.
        auto numbered = std::make_shared<NumberedDriveMotor>(network);
        feedback = {numbered, obstacles};
        motor = std::move(numbered);
    }
    auto unit = std::make_shared<ObservedSweepingUnit>(fence, deviceReadings, readingsChanged);
    auto dust =
        std::make_shared<ObservedDustSensor>(network, deviceReadings, std::move(readingsChanged));
    batterySensor = std::make_shared<BatterySensor>(network);
    RobotDrive::Built built = drive.build(motor, std::move(unit), std::move(dust),
                                          std::move(obstacles), feedback, batterySensor);
    controller = std::move(built.controller);
    mapStrategy = std::move(built.map);
    watch = std::move(built.watch);
    robot = std::make_unique<RVC>(controller);
}

SimulatedRobot::~SimulatedRobot() {
    if (!robot) {
        return; // finished already
    }
    try {
        finish(finishOnDestruction);
    } catch (...) {
        // A device failed while stopping; the robot is let go all the same.
    }
}

void SimulatedRobot::start() {
    if (!robot) {
        return;
    }
    if (mapStrategy) {
        mapStrategy->resumeCleaning();
    }
    if (robot->isOn() && !controller->isCleaning()) {
        powerOff();
    }
    powerOn();
    robot->startCleaning();
}

void SimulatedRobot::powerOn() {
    if (robot) {
        fence->open();
        robot->powerOn();
        batterySensor->turnOn();
    }
}

void SimulatedRobot::stopCleaning() {
    if (robot) {
        robot->stopCleaning();
    }
}

// The fence closes first, so that the rest of a loop iteration under way
// neither waits for the simulator nor undoes the power-off.
void SimulatedRobot::powerOff() {
    if (robot) {
        fence->close();
        batterySensor->turnOff();
        robot->powerOff();
    }
}

bool SimulatedRobot::isOn() const {
    return robot && robot->isOn();
}

bool SimulatedRobot::isCleaning() const {
    return controller->isCleaning();
}

bool SimulatedRobot::finish(std::chrono::milliseconds timeout) {
    const std::exception_ptr failure = letGoOfTheRobot();
    const bool rested = controller->waitUntilIdle(timeout);
    // A loop at rest told the drive to stop in its wind-down, unless a device
    // failed first; one still under way cannot move the robot again.
    fence->stopDrive();
    if (failure) {
        std::rethrow_exception(failure);
    }
    return rested;
}

bool SimulatedRobot::abandon(AbstractNetwork& lastStop) {
    const std::exception_ptr failure = letGoOfTheRobot();
    fence->stopDriveThrough(lastStop);
    if (failure) {
        std::rethrow_exception(failure);
    }
    return controller->waitUntilIdle(std::chrono::milliseconds(0));
}

// Closes the fence for good and powers off; what powering off threw, to be
// reported once the drive is stopped.
std::exception_ptr SimulatedRobot::letGoOfTheRobot() {
    fence->close();
    batterySensor->turnOff();
    std::exception_ptr failure;
    if (robot) {
        try {
            robot->powerOff();
        } catch (...) {
            failure = std::current_exception();
        }
        robot.reset();
    }
    return failure;
}

std::optional<OwnMap> SimulatedRobot::ownMap() const {
    if (!mapStrategy) {
        return std::nullopt;
    }
    return mapStrategy->ownMap();
}

bool SimulatedRobot::startFrom(const OwnMap& kept) {
    if (!mapStrategy) {
        return false;
    }
    mapStrategy->startFrom(kept);
    return true;
}

bool SimulatedRobot::resumeFrom(const OwnMap& kept) {
    if (!mapStrategy) {
        return false;
    }
    mapStrategy->resumeFrom(kept);
    return true;
}

bool SimulatedRobot::setJob(CleaningJob job) {
    if (!mapStrategy) {
        return false;
    }
    mapStrategy->setJob(std::move(job));
    return true;
}

bool SimulatedRobot::returnToBase() {
    if (!mapStrategy) {
        return false;
    }
    mapStrategy->returnToBase();
    return true;
}

// The map's frame is the one the robot had at its start cell, so the map it
// has is right again from there on.
void SimulatedRobot::carriedToDock() {
    std::optional<BatteryReading> reading;
    if (isOn()) {
        reading = batterySensor->findBattery();
    }
    watch->carriedHome(reading);
    if (mapStrategy) {
        mapStrategy->resumeSetDown(mapStrategy->ownMap());
    }
}

bool SimulatedRobot::waitUntilIdle(std::chrono::milliseconds timeout) const {
    return controller->waitUntilIdle(timeout);
}

std::optional<BatteryReading> SimulatedRobot::battery() const {
    return watch->lastBattery();
}

BatteryWatch::Stop SimulatedRobot::batteryStop() const {
    return watch->stopped();
}
