#pragma once

#include "AbstractCleaningController.h"
#include "AbstractCleaningUnit.h"
#include "AbstractClock.h"
#include "AbstractDevicePowerManager.h"
#include "AbstractDriveController.h"
#include "AbstractDriveMotor.h"
#include "AbstractDriveStrategy.h"
#include "AbstractDustSensor.h"
#include "AbstractObstacleSensor.h"
#include "AbstractSweepingController.h"
#include "DeviceComponent.h"
#include "RealClock.h"

#include <chrono>
#include <exception>
#include <memory>

namespace rvc_core::detail {
class CleaningLoop;
struct CleaningCollaborators;
} // namespace rvc_core::detail

/// The optional parts of a CleaningController (CleaningController::Options),
/// named so that a part added later changes no constructor: build it, then
/// set what differs from the default by name.
struct CleaningControllerOptions {
    /// What the loop pauses on (and the drive controller's back-off, when the
    /// controller builds it); the real clock by default.
    std::shared_ptr<AbstractClock> clock = std::make_shared<RealClock>();
};

/// Runs the cleaning loop on a detached background thread: once a second it
/// reads the obstacle sensor, steers around an obstacle ahead, cleans by the
/// dust reading and drives forward. The loop stops cleaning by itself when all
/// four sides are blocked, or when its drive strategy (if it was given one)
/// has nothing left to do: the sweeper off, the drive stopped, the managed
/// components off, no wind-down.
///
/// When a collaborator throws inside the loop, the exception goes no further:
/// the loop switches the managed components off through the power manager and
/// clears the cleaning flag, makes no wind-down calls (the drive is not told
/// to stop), keeps the exception for lastFailure() and its thread ends. If a
/// newer run() or a switch-on has retired the loop by then, it just ends and
/// leaves all three alone.
///
/// The loop thread shares ownership of what it uses, so the controller may be
/// destroyed while it cleans; the loop then runs on until it stops by itself.
/// waitUntilIdle() tells a host when no loop thread runs any more.
///
/// At most one loop calls the collaborators at a time: run() while an earlier
/// loop winds down retires that loop, which winds down at once, and the new
/// loop starts its first iteration once the old one has ended.
/// turnOnDeviceComponents() retires a winding-down loop as well; that loop
/// then tells the drive to stop and switches nothing off, so that it cannot
/// undo the switch-on.
///
/// Waiting: stop(), turnOffDeviceComponents() and isCleaning() never wait for
/// a loop thread. run() and turnOnDeviceComponents() take the loop's lock,
/// which a loop thread holds while it makes the device calls that must not
/// overlap a new run or a switch-on: its wind-down (three calls), its drive
/// stop when a switch-on retired it, its self-stop when all sides are blocked
/// or a collaborator failed (the power manager's allTurnOff()). So they may
/// wait for those few calls, never for an iteration or a sleep.
///
/// Time: the loop's pause after each iteration and waitUntilIdle()'s timeout
/// are taken on the clock the controller was given, a RealClock unless the
/// options named another; on a SimulatedClock the loop runs its
/// iterations back to back and every rule above holds in simulated time.
///
/// Call run(), stop(), turnOnDeviceComponents() and turnOffDeviceComponents()
/// from one host thread at a time; isCleaning() and waitUntilIdle() may be
/// called from any thread.
class CleaningController : public AbstractCleaningController {
public:
    /// The optional parts of a controller built from devices.
    using Options = CleaningControllerOptions;

    /// Throws std::invalid_argument naming the first empty collaborator
    /// ("CleaningController: dust_sensor is null").
    CleaningController(std::shared_ptr<AbstractDriveController> motor_controller,
                       std::shared_ptr<AbstractSweepingController> sweeping_controller,
                       std::shared_ptr<AbstractDevicePowerManager> device_controller,
                       std::shared_ptr<AbstractDustSensor> dust_sensor,
                       std::shared_ptr<AbstractObstacleSensor> obstacle_sensor);
    /// Builds the drive controller, the sweeping controller and the power
    /// manager (cleaning unit, dust sensor, obstacle sensor) from bare devices,
    /// with the optional parts named in `options`: the loop and the drive
    /// controller's back-off pause on `options.clock`. Throws
    /// std::invalid_argument for a missing device, checked in the order
    /// cleaning unit, drive motor, dust sensor, obstacle sensor; an empty clock
    /// is refused by the drive controller ("DriveController: clock is null")
    /// once the motor is there.
    CleaningController(std::shared_ptr<AbstractDriveMotor> motor,
                       std::shared_ptr<AbstractCleaningUnit> cleaningUnit,
                       std::shared_ptr<AbstractDustSensor> dustSensor,
                       std::shared_ptr<AbstractObstacleSensor> obstacleSensor,
                       Options options = {});

    /// Built from bare devices as above, but driven by `strategy` (which
    /// drives the motor itself) in place of the avoidance rule: the loop
    /// hands it every reading and stops by itself when it has nothing left
    /// to do (see AbstractDriveStrategy); the loop pauses on
    /// `options.clock`. Throws std::invalid_argument for a missing device
    /// ("SweepingController: cleaner is null" first), then for an empty
    /// strategy ("CleaningController: strategy is null"), then as the
    /// constructor from devices, an empty clock last ("CleaningController:
    /// clock is null"). Pass a typed pointer: a bare nullptr first argument
    /// is ambiguous with the constructor from devices.
    CleaningController(std::shared_ptr<AbstractDriveStrategy> strategy,
                       std::shared_ptr<AbstractCleaningUnit> cleaningUnit,
                       std::shared_ptr<AbstractDustSensor> dustSensor,
                       std::shared_ptr<AbstractObstacleSensor> obstacleSensor,
                       Options options = {});

    CleaningController(const CleaningController&) = delete;
    CleaningController& operator=(const CleaningController&) = delete;
    /// Releases the collaborators; stops nothing and waits for nothing.
    ~CleaningController() override;

    /// The components the power manager switches, in switching order. Empty
    /// arguments give empty entries.
    static DeviceArray
    makeDeviceArray(const std::shared_ptr<AbstractCleaningUnit>& cleaningUnit,
                    const std::shared_ptr<AbstractDustSensor>& dustSensor,
                    const std::shared_ptr<AbstractObstacleSensor>& obstacleSensor);

    /// Starts the loop thread unless cleaning is under way, and returns
    /// without waiting for the loop. Throws std::system_error, with cleaning
    /// cleared, when no thread can be started.
    void run() override;
    /// Switches the managed components off, then clears the cleaning flag. The
    /// loop winds down after its current iteration and sleep; should the
    /// sleep end while the stop is still switching off, the loop waits for
    /// the stop, so it never begins another iteration once a stop has begun.
    void stop() override;
    /// Switches the managed components on through the power manager.
    void turnOnDeviceComponents() override;
    /// Switches the managed components off; leaves the cleaning flag alone.
    void turnOffDeviceComponents() override;
    bool isCleaning() const override;

    /// The exception that ended the last loop, once that loop has ended
    /// (waitUntilIdle() tells when); empty while no loop ended that way. The
    /// next run() clears it. Safe to call from any thread, at any time; it
    /// never waits for a loop thread's device calls.
    std::exception_ptr lastFailure() const;

    /// Waits until no loop thread of this controller runs any more, or until
    /// `timeout` has passed; true when no loop thread runs. A loop thread
    /// counts as running from the run() that starts it until it has made its
    /// last call (the wind-down, if any) and let go of its share of the
    /// collaborators, so after `true` no call of a loop thread reaches them and
    /// destroying the controller releases them on the caller's thread.
    ///
    /// Idle, it returns true at once. While cleaning, it waits for the loop to
    /// stop by itself (all four sides blocked, a collaborator failing) or for
    /// a stop() and what follows it: the rest of the iteration under way, its
    /// sleep and the wind-down, about a second (two more when the iteration
    /// backs off). A run() made meanwhile starts a loop that it waits for too.
    /// It takes no part in the other operations and changes nothing they do.
    /// A timeout of milliseconds::max() waits without a limit. The timeout is
    /// counted on the controller's clock.
    bool waitUntilIdle(std::chrono::milliseconds timeout) const;

protected:
    /// The collaborators as the loop holds them, for a subclass (a test's,
    /// say) that brings its own controllers and a clock: the main
    /// constructor's checks, then an empty clock refused ("CleaningController:
    /// clock is null").
    explicit CleaningController(rvc_core::detail::CleaningCollaborators collaborators);

private:
    static rvc_core::detail::CleaningCollaborators
    makeCollaborators(std::shared_ptr<AbstractDriveMotor> motor,
                      std::shared_ptr<AbstractCleaningUnit> cleaningUnit,
                      std::shared_ptr<AbstractDustSensor> dustSensor,
                      std::shared_ptr<AbstractObstacleSensor> obstacleSensor,
                      std::shared_ptr<AbstractClock> clock);
    static rvc_core::detail::CleaningCollaborators
    makeCollaborators(std::shared_ptr<AbstractDriveStrategy> strategy,
                      std::shared_ptr<AbstractCleaningUnit> cleaningUnit,
                      std::shared_ptr<AbstractDustSensor> dustSensor,
                      std::shared_ptr<AbstractObstacleSensor> obstacleSensor,
                      std::shared_ptr<AbstractClock> clock);
    static rvc_core::detail::CleaningCollaborators
    makeSweeping(std::shared_ptr<AbstractCleaningUnit> cleaningUnit,
                 std::shared_ptr<AbstractDustSensor> dustSensor,
                 std::shared_ptr<AbstractObstacleSensor> obstacleSensor,
                 std::shared_ptr<AbstractClock> clock);

    /// The five collaborators, the cleaning flag and the loop threads' state:
    /// each loop thread shares this object, so it never outlives what it uses.
    std::shared_ptr<rvc_core::detail::CleaningLoop> loop;
};
