#pragma once

#include "AbstractBatterySensor.h"
#include "AbstractNetwork.h"
#include "BatteryWatch.h"
#include "CleaningController.h"
#include "CleaningJob.h"
#include "DeviceReadings.h"
#include "DriveFence.h"
#include "OwnMap.h"
#include "RVC.h"
#include "RobotDrive.h"
#include "SimulatorClient.h"

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

// A robot on the simulator: the library's RVC on a CleaningController built from the
// library's devices, derived from where they must also drive the simulator
// (drive motor, sweeping unit), the library's obstacle sensor, and a dust
// sensor that asks the simulator; the map and bounce strategies drive a
// NumberedDriveMotor and learn from it and the obstacle sensor whether each
// motion happened and each reading was measured. The library's battery
// sensor is switched with the robot's power and read by a BatteryWatch. All
// of them talk through one SimulatorNetwork on the given client, or through
// the network given. Call it from one thread;
// isCleaning(), readings() and lastFailure() may be read from any thread.
//
// However the robot ends (finish(), abandon(), destruction), the last drive
// command the simulator gets from it is STOP: when the loop did not come to
// rest within finish()'s bound, or ended without its wind-down, finish() sends
// STOP itself. From the power-off on (powerOff(), finish(), abandon()) until
// the next power-on, nothing but STOP and SWEEPER_OFF reaches the simulator:
// no motion, sweeper or reading of a loop iteration under way goes through,
// and the rest of that iteration waits for no answer but theirs.
class SimulatedRobot {
public:
    // Throws std::invalid_argument when the client is empty.
    explicit SimulatedRobot(std::shared_ptr<SimulatorClient> client);
    // The devices talk through `simulator`; `readingsChanged`, when given, is
    // called after a reading changed, on the thread that changed it (mostly
    // the loop's); `drive` chooses the strategy and the clock. Throws
    // std::invalid_argument when the network is empty.
    explicit SimulatedRobot(std::shared_ptr<AbstractNetwork> simulator,
                            std::function<void()> readingsChanged = {},
                            const RobotDrive& drive = {});
    // Finishes, if that has not been done, waiting 20 seconds at most.
    ~SimulatedRobot();
    SimulatedRobot(const SimulatedRobot&) = delete;
    SimulatedRobot& operator=(const SimulatedRobot&) = delete;
    SimulatedRobot(SimulatedRobot&&) = delete;
    SimulatedRobot& operator=(SimulatedRobot&&) = delete;

    // Powers the robot on and starts cleaning. A robot that is on but not
    // cleaning (stopped, or stopped by itself) is powered off and on first:
    // the components a stop switched off come on again only that way. With
    // the map strategy, a return to base asked for and not ended is called off.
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
    // The exception that ended the last cleaning loop, cleared by the next
    // start (see CleaningController::lastFailure()).
    std::exception_ptr lastFailure() const { return controller->lastFailure(); }
    // Stops cleaning and powers off, then waits until the cleaning loop has
    // made its last call and no loop thread uses the devices any more.
    // Returns false if that did not happen within `timeout`. Then, or when
    // the loop ended without telling the drive to stop, it sends STOP,
    // after a drive exchange under way (up to 2 s more each). An exception
    // from powering off reaches the caller after that. Calling it again only
    // waits again.
    bool finish(std::chrono::milliseconds timeout);
    // For a simulator known to have stopped answering: powers off as
    // finish() does, but waits for nothing: unless STOP was the last drive
    // command, it sends one through `lastStop` (a way of its own to the
    // simulator) at once, not waiting for its answer or for a drive exchange
    // still under way on the devices' way. True if the loop was at rest
    // already. finish() may wait for the loop afterwards.
    bool abandon(AbstractNetwork& lastStop);

    // The robot's own map, for the map strategy (nothing for the others):
    // a copy, safe from any thread, never waiting for an exchange.
    std::optional<OwnMap> ownMap() const;
    // With the map strategy: its next run starts from `kept`, a map kept
    // from an earlier run, the robot standing at its start cell (see
    // MapStrategy::startFrom); false, and nothing done, with another
    // strategy.
    bool startFrom(const OwnMap& kept);
    // As startFrom(), keeping the kept map's cleaned cells cleaned: an
    // interrupted job goes on (see MapStrategy::resumeFrom).
    bool resumeFrom(const OwnMap& kept);
    // With the map strategy: cleans `job` from its next iteration on, in
    // place of the one under way (see MapStrategy::setJob); false, and
    // nothing done, with another strategy. Safe from any thread.
    bool setJob(CleaningJob job);
    // With the map strategy: the robot drives back to its start cell from
    // its next iteration and stops there by itself (while it is stopped, once
    // it cleans again); false, and nothing done, with another strategy.
    bool returnToBase();
    // After a person set the robot on its dock facing as at its start (its
    // loop stopped first): the battery stop is over and the battery is read
    // there once (while on); a map robot goes on from its own map at its
    // start cell, the cells it cleaned still cleaned. Exceptions from the
    // battery sensor pass through.
    void carriedToDock();
    // Waits until no loop thread runs any more, or `timeout` has passed on
    // the drive's clock (see CleaningController::waitUntilIdle); stops nothing.
    bool waitUntilIdle(std::chrono::milliseconds timeout) const;

    // The battery as the loop last read it (nothing when unknown: before the
    // first reading, after a failed one, or with a simulator that has no
    // battery), and whether the last run ended for it. Safe from any thread.
    std::optional<BatteryReading> battery() const;
    BatteryWatch::Stop batteryStop() const;

private:
    std::exception_ptr letGoOfTheRobot();

    std::shared_ptr<DeviceReadings> deviceReadings = std::make_shared<DeviceReadings>();
    std::shared_ptr<DriveFence> fence;
    std::shared_ptr<CleaningController> controller;
    std::shared_ptr<MapStrategy> mapStrategy; // empty unless the map strategy drives
    // Switched with the robot's power; read by the watch in each iteration.
    std::shared_ptr<AbstractBatterySensor> batterySensor;
    std::shared_ptr<BatteryWatch> watch;
    std::unique_ptr<RVC> robot;
};
