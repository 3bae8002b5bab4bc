#pragma once

#include "AbstractCleaningController.h"
#include "AbstractCleaningUnit.h"
#include "AbstractDevicePowerManager.h"
#include "AbstractDriveController.h"
#include "AbstractDriveMotor.h"
#include "AbstractDustSensor.h"
#include "AbstractObstacleSensor.h"
#include "AbstractSweepingController.h"
#include "DeviceComponent.h"

#include <memory>

class CleaningLoop;

// Runs the cleaning loop on a detached background thread: once a second it
// reads the obstacle sensor, steers around an obstacle ahead, cleans by the
// dust reading and drives forward. It stops cleaning by itself when all four
// sides are blocked, or when a collaborator throws inside the loop (the
// exception goes no further; the components are switched off).
//
// The loop thread shares ownership of what it uses, so the controller may be
// destroyed while it cleans; the loop then runs on until it stops by itself.
// At most one loop calls the collaborators at a time: run() while an earlier
// loop winds down retires that loop, which winds down at once, and the new
// loop starts its first iteration once the old one has ended.
// turnOnDeviceComponents() retires a winding-down loop without its wind-down,
// so that it cannot switch off what was just switched on. No operation waits
// for the loop, except that run() and turnOnDeviceComponents() wait for a
// wind-down or a self-stop already under way (a few device calls). Call the
// operations from one host thread at a time.
class CleaningController : public AbstractCleaningController {
public:
    // Throws std::invalid_argument naming the first empty collaborator.
    CleaningController(std::shared_ptr<AbstractDriveController> motor_controller,
                       std::shared_ptr<AbstractSweepingController> sweeping_controller,
                       std::shared_ptr<AbstractDevicePowerManager> device_controller,
                       std::shared_ptr<AbstractDustSensor> dust_sensor,
                       std::shared_ptr<AbstractObstacleSensor> obstacle_sensor);

    // Builds the drive controller, the sweeping controller and the power
    // manager (cleaning unit, dust sensor, obstacle sensor) from bare devices.
    // Throws std::invalid_argument for a missing device, checked in the order
    // cleaning unit, drive motor, dust sensor, obstacle sensor.
    CleaningController(std::shared_ptr<AbstractDriveMotor> motor,
                       std::shared_ptr<AbstractCleaningUnit> cleaningUnit,
                       std::shared_ptr<AbstractDustSensor> dustSensor,
                       std::shared_ptr<AbstractObstacleSensor> obstacleSensor);

    CleaningController(const CleaningController&) = delete;
    CleaningController& operator=(const CleaningController&) = delete;
    ~CleaningController() override;

    // The components the power manager switches, in switching order. Empty
    // arguments give empty entries.
    static DeviceArray
    makeDeviceArray(const std::shared_ptr<AbstractCleaningUnit>& cleaningUnit,
                    const std::shared_ptr<AbstractDustSensor>& dustSensor,
                    const std::shared_ptr<AbstractObstacleSensor>& obstacleSensor);

    // Starts the loop thread unless cleaning is under way. Throws
    // std::system_error, with cleaning cleared, when no thread can be started.
    void run() override;
    // Switches the managed components off, then clears the cleaning flag. The
    // loop winds down after its current iteration and sleep.
    void stop() override;
    void turnOnDeviceComponents() override;
    void turnOffDeviceComponents() override;
    bool isCleaning() const override;

private:
    struct Collaborators;
    static Collaborators makeCollaborators(std::shared_ptr<AbstractDriveMotor> motor,
                                           std::shared_ptr<AbstractCleaningUnit> cleaningUnit,
                                           std::shared_ptr<AbstractDustSensor> dustSensor,
                                           std::shared_ptr<AbstractObstacleSensor> obstacleSensor);
    explicit CleaningController(Collaborators collaborators);

    // The five collaborators, the cleaning flag and the loop thread's state:
    // the loop thread shares this object, so it never outlives what it uses.
    std::shared_ptr<CleaningLoop> loop;
};
