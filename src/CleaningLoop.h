#pragma once

#include "AbstractDevicePowerManager.h"
#include "AbstractDriveController.h"
#include "AbstractDustSensor.h"
#include "AbstractObstacleSensor.h"
#include "AbstractSweepingController.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

// The collaborators, the cleaning flag and the loop thread's state of one
// CleaningController. The loop thread shares ownership of this object, so it
// never outlives what it uses.
//
// Each run() starts a loop with a new generation number. A loop whose number
// is no longer the current one has been retired: it ends at its next flag test,
// after its wind-down unless the components have been switched on for a new
// run since. A new loop waits for the previous one to end before its
// first iteration, so no two loops ever call the collaborators at once.
class CleaningLoop final {
public:
    CleaningLoop(std::shared_ptr<AbstractDriveController> motor_controller,
                 std::shared_ptr<AbstractSweepingController> sweeping_controller,
                 std::shared_ptr<AbstractDevicePowerManager> device_controller,
                 std::shared_ptr<AbstractDustSensor> dust_sensor,
                 std::shared_ptr<AbstractObstacleSensor> obstacle_sensor);
    CleaningLoop(const CleaningLoop&) = delete;
    CleaningLoop& operator=(const CleaningLoop&) = delete;

    static void run(const std::shared_ptr<CleaningLoop>& self);
    void stop();
    // Retires a loop that is winding down first, so that its wind-down cannot
    // switch off what is being switched on for the next run.
    void turnOnDeviceComponents();
    void turnOffDeviceComponents();
    bool isCleaning() const;

private:
    static void threadMain(const std::shared_ptr<CleaningLoop>& self, std::uint64_t generation);
    bool waitForTurn(std::uint64_t generation);
    void endTurn();
    // False when all four sides were blocked and the loop stopped cleaning.
    bool iterate(std::uint64_t generation);
    // False when this loop must end: retired, or stopped (after the wind-down).
    bool shouldContinue(std::uint64_t generation);
    void sleepAfterIteration(std::uint64_t generation);
    void stopIfCurrent(std::uint64_t generation);
    void endAfterFailure(std::uint64_t generation) noexcept;
    void windDown();

    const std::shared_ptr<AbstractDriveController> motor_controller;
    const std::shared_ptr<AbstractSweepingController> sweeping_controller;
    const std::shared_ptr<AbstractDevicePowerManager> device_controller;
    const std::shared_ptr<AbstractDustSensor> dust_sensor;
    const std::shared_ptr<AbstractObstacleSensor> obstacle_sensor;

    std::atomic<bool> cleaning{false};
    std::mutex mutex;
    std::condition_variable generationChanged; // a loop was retired or ended
    std::uint64_t currentGeneration = 0;       // guarded by mutex
    bool loopActive = false;                   // guarded by mutex
    // Loops of an earlier generation were retired by a switch-on and end
    // without a wind-down; guarded by mutex.
    std::uint64_t switchedOnGeneration = 0;
};
