#include "SimulatedRobot.h"

#include "CleaningController.h"
#include "DriveMotor.h"
#include "ObservedDevices.h"
#include "ObstacleSensor.h"
#include "SimulatorDriveMotor.h"
#include "SimulatorDustSensor.h"
#include "SimulatorNetwork.h"
#include "SimulatorSweepingUnit.h"
#include "SweepingUnit.h"

#include <stdexcept>
#include <utility>

namespace {

constexpr auto finishOnDestruction = std::chrono::seconds(20);

} // namespace

SimulatedRobot::SimulatedRobot(std::shared_ptr<SimulatorClient> client)
    : released(std::make_shared<CompletionSignal>()) {
    if (!client) {
        throw std::invalid_argument("SimulatedRobot: client is null");
    }
    // The cleaning loop runs on a detached thread that shares the devices,
    // and with them this network. The network goes when the last device
    // goes, so its deleter tells when the loop has let go of everything.
    const std::shared_ptr<CompletionSignal> done = released;
    const std::shared_ptr<AbstractNetwork> network(new SimulatorNetwork(std::move(client)),
                                                   [done](AbstractNetwork* gone) {
                                                       delete gone;
                                                       done->raise();
                                                   });
    auto motor =
        std::make_shared<SimulatorDriveMotor>(std::make_shared<DriveMotor>(network), network);
    auto unit = std::make_shared<SimulatorSweepingUnit>(
        std::make_shared<ObservedSweepingUnit>(network, deviceReadings), network);
    auto dust = std::make_shared<ObservedDustSensor>(network, deviceReadings);
    auto obstacles = std::make_shared<ObstacleSensor>(network);
    controller = std::make_shared<CleaningController>(std::move(motor), std::move(unit),
                                                      std::move(dust), std::move(obstacles));
    robot = std::make_unique<RVC>(controller);
}

SimulatedRobot::~SimulatedRobot() {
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
    return controller && controller->isCleaning();
}

bool SimulatedRobot::finish(std::chrono::milliseconds timeout) {
    if (robot) {
        robot->powerOff();
    }
    robot.reset();
    controller.reset();
    return released->waitFor(timeout);
}
