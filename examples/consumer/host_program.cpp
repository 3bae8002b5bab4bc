// The README's host program: a robot of the library's classes that cleans,
// for five seconds, the room of an rvc-sim running on this machine.
#include "CleaningController.h"
#include "ObstacleSensor.h"
#include "RVC.h"
#include "SimulatorClient.h"
#include "SimulatorDriveMotor.h"
#include "SimulatorDustSensor.h"
#include "SimulatorNetwork.h"
#include "SimulatorSweepingUnit.h"

#include <chrono>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>

int main(int argc, char* argv[]) {
    int port = 24680; // rvc-sim --port 24680, or the port given as the first argument
    if (argc > 1 && !(std::istringstream(argv[1]) >> port)) {
        std::cerr << "usage: host_program [PORT]\n";
        return 2;
    }
    auto simulator = std::make_shared<SimulatorClient>("127.0.0.1", port);
    if (simulator->sendSync("PING") != "OK") {
        std::cerr << "no simulator answers at 127.0.0.1:" << port
                  << " (start one: build/default/tools/rvc-sim --port " << port << ")\n";
        return 1;
    }

    // One network serves all four devices: requests are exchanged one at a
    // time, so every motion is carried out before the next obstacle reading.
    auto network = std::make_shared<SimulatorNetwork>(simulator);
    auto controller = std::make_shared<CleaningController>(
        std::make_shared<SimulatorDriveMotor>(network),
        std::make_shared<SimulatorSweepingUnit>(network),
        std::make_shared<SimulatorDustSensor>(network), std::make_shared<ObstacleSensor>(network));
    RVC robot(controller);

    robot.powerOn();       // cleaning unit, dust sensor, obstacle sensor on
    robot.startCleaning(); // the loop runs on its own thread, once a second
    std::this_thread::sleep_for(std::chrono::seconds(5));
    robot.stopCleaning(); // components off; the loop winds down after its iteration
    robot.powerOff();
    // The loop's last call, the wind-down's drive stop, comes about a second later.
    if (!controller->waitUntilIdle(std::chrono::seconds(5))) {
        std::cerr << "the cleaning loop did not come to rest\n";
        return 1;
    }
}
