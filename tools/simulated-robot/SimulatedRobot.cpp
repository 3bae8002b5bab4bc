#include "SimulatedRobot.h"

#include "CleaningController.h"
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

} // namespace

SimulatedRobot::SimulatedRobot(std::shared_ptr<SimulatorClient> client) {
    if (!client) {
        throw std::invalid_argument("SimulatedRobot: client is null");
    }
    const std::shared_ptr<AbstractNetwork> network =
        std::make_shared<SimulatorNetwork>(std::move(client));
    auto motor = std::make_shared<SimulatorDriveMotor>(network);
    auto unit = std::make_shared<ObservedSweepingUnit>(network, deviceReadings);
    auto dust = std::make_shared<ObservedDustSensor>(network, deviceReadings);
    auto obstacles = std::make_shared<ObstacleSensor>(network);
    controller = std::make_shared<CleaningController>(std::move(motor), std::move(unit),
                                                      std::move(dust), std::move(obstacles));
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
    if (robot->isOn() && !controller->isCleaning()) {
        robot->powerOff();
    }
    robot->powerOn();
    robot->startCleaning();
}

void SimulatedRobot::powerOn() {
    if (robot) {
        robot->powerOn();
    }
}

void SimulatedRobot::stopCleaning() {
    if (robot) {
        robot->stopCleaning();
    }
}

void SimulatedRobot::powerOff() {
    if (robot) {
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
    if (robot) {
        robot->powerOff();
        robot.reset();
    }
    return controller->waitUntilIdle(timeout);
}
