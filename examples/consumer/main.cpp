// Assembles a robot from the library's devices on one network link, cleans
// for a moment and shuts it down again. Exits 0 when every step took effect.
// It prints the library's version first; built against a package (CMake or
// pkg-config), it is given the package's version in RVC_CONSUMER_PACKAGE_VERSION
// and checks that the version header agrees.
#include "BounceStrategy.h"
#include "CleaningController.h"
#include "DriveMotor.h"
#include "DustSensor.h"
#include "MapStrategy.h"
#include "ObstacleSensor.h"
#include "RVC.h"
#include "SimulatedClock.h"
#include "SweepingUnit.h"
#include "TCPNetwork.h"
#include "rvc_core_version.h"

#include <chrono>
#include <cstring>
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

// The strategies on simulated time: bouncing through open floor for ten
// simulated seconds (in far less real time), and the map strategy, boxed in,
// ending its run at once where it started.
bool strategiesOnSimulatedTime(const std::shared_ptr<AbstractNetwork>& network) {
    const auto clock = std::make_shared<SimulatedClock>();
    const auto bouncing = std::make_shared<CleaningController>(
        std::make_shared<BounceStrategy>(std::make_shared<DriveMotor>(network), 1),
        std::make_shared<SweepingUnit>(network), std::make_shared<DustSensor>(false),
        std::make_shared<ObstacleSensor>(ObstacleReading{}), CleaningController::Options{clock});
    bouncing->turnOnDeviceComponents();
    bouncing->run();
    bool ok = check(!bouncing->waitUntilIdle(std::chrono::seconds(10)),
                    "bouncing ended before ten simulated seconds");
    ok = check(clock->elapsed() >= std::chrono::seconds(10), "no simulated time passed") && ok;
    bouncing->stop();
    ok = check(bouncing->waitUntilIdle(std::chrono::seconds(5)), "bouncing did not stop") && ok;

    const auto strategy = std::make_shared<MapStrategy>(std::make_shared<DriveMotor>(network));
    const auto mapping = std::make_shared<CleaningController>(
        strategy, std::make_shared<SweepingUnit>(network), std::make_shared<DustSensor>(false),
        std::make_shared<ObstacleSensor>(ObstacleReading{1, 1, 1, 1}),
        CleaningController::Options{std::make_shared<SimulatedClock>()});
    mapping->turnOnDeviceComponents();
    mapping->run();
    ok = check(mapping->waitUntilIdle(std::chrono::seconds(5)), "mapping did not end") && ok;
    return check(strategy->ownMap().progress == OwnMap::Progress::home,
                 "the boxed-in map strategy is not home") &&
           ok;
}

} // namespace

int main() {
    std::cout << "rvc_core " << RVC_CORE_VERSION_STRING << '\n';
    bool ok = true;
#ifdef RVC_CONSUMER_PACKAGE_VERSION
    ok = check(std::strcmp(RVC_CONSUMER_PACKAGE_VERSION, RVC_CORE_VERSION_STRING) == 0,
               "the package's version differs from the version header's");
#endif

    const auto network = std::make_shared<TCPNetwork>("127.0.0.1", 9000);
    const auto controller = std::make_shared<CleaningController>(
        std::make_shared<DriveMotor>(network), std::make_shared<SweepingUnit>(network),
        std::make_shared<DustSensor>(network), std::make_shared<ObstacleSensor>(network));
    RVC robot(controller);

    robot.powerOn();
    ok = check(robot.isOn(), "robot is not on after powerOn") && ok;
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
    ok = strategiesOnSimulatedTime(network) && ok;
    std::cout << std::flush;
    return ok ? 0 : 1;
}
