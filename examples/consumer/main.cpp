// Assembles a robot from the library's devices on one network link, cleans
// for a moment and shuts it down again. Exits 0 when every step took effect.
#include "CleaningController.h"
#include "DriveMotor.h"
#include "DustSensor.h"
#include "ObstacleSensor.h"
#include "RVC.h"
#include "SweepingUnit.h"
#include "TCPNetwork.h"

#include <chrono>
#include <iostream>
#include <memory>
#include <thread>

namespace {

bool check(bool condition, const char* what) {
    if (!condition) {
        std::cerr << "rvc_consumer: " << what << '\n';
    }
    return condition;
}

} // namespace

int main() {
    const auto network = std::make_shared<TCPNetwork>("127.0.0.1", 9000);
    const auto controller = std::make_shared<CleaningController>(
        std::make_shared<DriveMotor>(network), std::make_shared<SweepingUnit>(network),
        std::make_shared<DustSensor>(network), std::make_shared<ObstacleSensor>(network));
    RVC robot(controller);

    robot.powerOn();
    bool ok = check(robot.isOn(), "robot is not on after powerOn");
    robot.startCleaning();
    ok = check(controller->isCleaning(), "robot is not cleaning after startCleaning") && ok;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    robot.stopCleaning();
    ok = check(!controller->isCleaning(), "robot still cleans after stopCleaning") && ok;
    robot.powerOff();
    ok = check(!robot.isOn(), "robot is still on after powerOff") && ok;

    // The loop thread ends after its sleep and wind-down; wait for it, so
    // that its wind-down lines are not cut off.
    ok = check(controller->waitUntilIdle(std::chrono::seconds(5)),
               "the cleaning loop did not end after stopCleaning") &&
         ok;
    std::cout << std::flush;
    return ok ? 0 : 1;
}
