#pragma once

#include "CleaningController.h"
#include "DeviceReadings.h"
#include "RVC.h"
#include "SimulatorClient.h"

#include <chrono>
#include <memory>

// A robot on the simulator: the library's RVC on a CleaningController built from the
// library's devices, derived from where they must also drive the simulator
// (drive motor, sweeping unit), the library's obstacle sensor, and a dust
// sensor that asks the simulator. All of them talk through one SimulatorNetwork on
// the given client. Call it from one thread.
class SimulatedRobot final {
public:
    // Throws std::invalid_argument when the client is empty.
    explicit SimulatedRobot(std::shared_ptr<SimulatorClient> client);
    // Finishes, if that has not been done, waiting 20 seconds at most.
    ~SimulatedRobot();
    SimulatedRobot(const SimulatedRobot&) = delete;
    SimulatedRobot& operator=(const SimulatedRobot&) = delete;
    SimulatedRobot(SimulatedRobot&&) = delete;
    SimulatedRobot& operator=(SimulatedRobot&&) = delete;

    // Powers the robot on and starts cleaning. A robot that is on but not
    // cleaning (stopped, or stopped by itself) is powered off and on first:
    // the components a stop switched off come on again only that way.
    void start();
    // False once the robot stopped, also by itself (all four sides blocked).
    bool isCleaning() const;

    // The robot's own operations, for a host that switches power and
    // cleaning apart. None of them waits for the cleaning loop; after
    // finish() they do nothing and isOn() is false.
    void powerOn();
    void stopCleaning();
    void powerOff();
    bool isOn() const;
    // What the sweeping unit and the dust sensor last did, safe to read from
    // any thread while the loop runs.
    const DeviceReadings& readings() const { return *deviceReadings; }
    // Stops cleaning and powers off, then waits until the cleaning loop has
    // made its last call and no loop thread uses the devices any more.
    // Returns false if that did not happen within `timeout`. Calling it
    // again only waits again.
    bool finish(std::chrono::milliseconds timeout);

private:
    std::shared_ptr<DeviceReadings> deviceReadings = std::make_shared<DeviceReadings>();
    std::shared_ptr<CleaningController> controller;
    std::unique_ptr<RVC> robot;
};
