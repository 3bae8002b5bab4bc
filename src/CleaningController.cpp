#include "CleaningController.h"

#include "CleaningLoop.h"
#include "DevicePowerManager.h"
#include "DriveController.h"
#include "RealClock.h"
#include "SweepingController.h"

#include <stdexcept>
#include <string>
#include <utility>

using rvc_core::detail::CleaningCollaborators;
using rvc_core::detail::CleaningLoop;

namespace {

template <typename Pointer>
void requireCollaborator(const Pointer& collaborator, const char* member) {
    if (!collaborator) {
        throw std::invalid_argument(std::string("CleaningController: ") + member + " is null");
    }
}

} // namespace

CleaningController::CleaningController(
    std::shared_ptr<AbstractDriveController> motor_controller,
    std::shared_ptr<AbstractSweepingController> sweeping_controller,
    std::shared_ptr<AbstractDevicePowerManager> device_controller,
    std::shared_ptr<AbstractDustSensor> dust_sensor,
    std::shared_ptr<AbstractObstacleSensor> obstacle_sensor)
    : CleaningController(CleaningCollaborators{
          std::move(motor_controller), std::move(sweeping_controller), std::move(device_controller),
          std::move(dust_sensor), std::move(obstacle_sensor), std::make_shared<RealClock>(),
          nullptr}) {}

CleaningController::CleaningController(std::shared_ptr<AbstractDriveMotor> motor,
                                       std::shared_ptr<AbstractCleaningUnit> cleaningUnit,
                                       std::shared_ptr<AbstractDustSensor> dustSensor,
                                       std::shared_ptr<AbstractObstacleSensor> obstacleSensor,
                                       Options options)
    : CleaningController(makeCollaborators(std::move(motor), std::move(cleaningUnit),
                                           std::move(dustSensor), std::move(obstacleSensor),
                                           std::move(options.clock))) {}

CleaningController::CleaningController(CleaningCollaborators collaborators) {
    requireCollaborator(collaborators.motor_controller, "motor_controller");
    requireCollaborator(collaborators.sweeping_controller, "sweeping_controller");
    requireCollaborator(collaborators.device_controller, "device_controller");
    requireCollaborator(collaborators.dust_sensor, "dust_sensor");
    requireCollaborator(collaborators.obstacle_sensor, "obstacle_sensor");
    requireCollaborator(collaborators.clock, "clock");
    loop = std::make_shared<CleaningLoop>(std::move(collaborators));
}

CleaningController::~CleaningController() = default;

CleaningController::CleaningController(std::shared_ptr<AbstractDriveStrategy> strategy,
                                       std::shared_ptr<AbstractCleaningUnit> cleaningUnit,
                                       std::shared_ptr<AbstractDustSensor> dustSensor,
                                       std::shared_ptr<AbstractObstacleSensor> obstacleSensor,
                                       Options options)
    : CleaningController(makeCollaborators(std::move(strategy), std::move(cleaningUnit),
                                           std::move(dustSensor), std::move(obstacleSensor),
                                           std::move(options.clock))) {}

// The order of creation decides which message a caller sees when several
// devices are missing: the power manager accepts empty entries, then the
// sweeping controller refuses a missing unit, then the drive controller a
// missing motor (or the strategy's absence is refused); the sensors are
// checked last, with the controllers.
CleaningCollaborators
CleaningController::makeSweeping(std::shared_ptr<AbstractCleaningUnit> cleaningUnit,
                                 std::shared_ptr<AbstractDustSensor> dustSensor,
                                 std::shared_ptr<AbstractObstacleSensor> obstacleSensor,
                                 std::shared_ptr<AbstractClock> clock) {
    CleaningCollaborators collaborators;
    collaborators.device_controller = std::make_shared<DevicePowerManager>(
        makeDeviceArray(cleaningUnit, dustSensor, obstacleSensor));
    collaborators.sweeping_controller =
        std::make_shared<SweepingController>(std::move(cleaningUnit));
    collaborators.dust_sensor = std::move(dustSensor);
    collaborators.obstacle_sensor = std::move(obstacleSensor);
    collaborators.clock = std::move(clock);
    return collaborators;
}

CleaningCollaborators CleaningController::makeCollaborators(
    std::shared_ptr<AbstractDriveMotor> motor, std::shared_ptr<AbstractCleaningUnit> cleaningUnit,
    std::shared_ptr<AbstractDustSensor> dustSensor,
    std::shared_ptr<AbstractObstacleSensor> obstacleSensor, std::shared_ptr<AbstractClock> clock) {
    CleaningCollaborators collaborators = makeSweeping(
        std::move(cleaningUnit), std::move(dustSensor), std::move(obstacleSensor), clock);
    collaborators.motor_controller =
        std::make_shared<DriveController>(std::move(motor), std::move(clock));
    return collaborators;
}

CleaningCollaborators
CleaningController::makeCollaborators(std::shared_ptr<AbstractDriveStrategy> strategy,
                                      std::shared_ptr<AbstractCleaningUnit> cleaningUnit,
                                      std::shared_ptr<AbstractDustSensor> dustSensor,
                                      std::shared_ptr<AbstractObstacleSensor> obstacleSensor,
                                      std::shared_ptr<AbstractClock> clock) {
    CleaningCollaborators collaborators =
        makeSweeping(std::move(cleaningUnit), std::move(dustSensor), std::move(obstacleSensor),
                     std::move(clock));
    requireCollaborator(strategy, "strategy");
    collaborators.motor_controller = strategy;
    collaborators.strategy = std::move(strategy);
    return collaborators;
}

DeviceArray
CleaningController::makeDeviceArray(const std::shared_ptr<AbstractCleaningUnit>& cleaningUnit,
                                    const std::shared_ptr<AbstractDustSensor>& dustSensor,
                                    const std::shared_ptr<AbstractObstacleSensor>& obstacleSensor) {
    return {cleaningUnit, dustSensor, obstacleSensor};
}

void CleaningController::run() {
    CleaningLoop::run(loop);
}

void CleaningController::stop() {
    loop->stop();
}

void CleaningController::turnOnDeviceComponents() {
    loop->turnOnDeviceComponents();
}

void CleaningController::turnOffDeviceComponents() {
    loop->turnOffDeviceComponents();
}

bool CleaningController::isCleaning() const {
    return loop->isCleaning();
}

std::exception_ptr CleaningController::lastFailure() const {
    return loop->lastFailure();
}

bool CleaningController::waitUntilIdle(std::chrono::milliseconds timeout) const {
    return loop->waitUntilIdle(timeout);
}
