#pragma once

#include "AbstractClock.h"
#include "AbstractDevicePowerManager.h"
#include "AbstractDriveController.h"
#include "AbstractDriveStrategy.h"
#include "AbstractDustSensor.h"
#include "AbstractObstacleSensor.h"
#include "AbstractSweepingController.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>

namespace rvc_core::detail {

// The five collaborators of a cleaning run, as the cleaning controller holds
// them, and the clock the loop pauses on. With a drive strategy, `strategy`
// is the drive controller too; otherwise it is empty.
struct CleaningCollaborators {
    std::shared_ptr<AbstractDriveController> motor_controller;
    std::shared_ptr<AbstractSweepingController> sweeping_controller;
    std::shared_ptr<AbstractDevicePowerManager> device_controller;
    std::shared_ptr<AbstractDustSensor> dust_sensor;
    std::shared_ptr<AbstractObstacleSensor> obstacle_sensor;
    std::shared_ptr<AbstractClock> clock;
    std::shared_ptr<AbstractDriveStrategy> strategy;
};

enum class PassResult {
    carriedOn,       // the pass cleaned and moved on
    allSidesBlocked, // the sweeper is off and the drive stopped; cleaning must stop
    strategyDone,    // the same, the drive strategy having nothing left to do
};

// One pass of the cleaning loop without its flag test and its sleep: the
// obstacle reading, which a drive strategy is given first; with the front
// blocked sweeper off, drive stop and, unless all sides are blocked,
// avoidance and sweeper on; the dust reading; one cleaning step; forward when
// the sweeper is on. When all four sides are blocked, or the strategy is
// done, the pass ends after sweeper off and drive stop and leaves the stop to
// its caller.
PassResult runCleaningPass(const CleaningCollaborators& collaborators);

// The collaborators, the cleaning flag and the loop threads of one
// CleaningController. Each loop thread shares ownership of this object, so it
// never outlives what it uses.
//
// Each run() starts a loop with a new generation number. A loop whose number
// is no longer the current one has been retired: it ends at its next flag
// test, after its wind-down, or after the wind-down's drive stop alone when
// the components have been switched on for a new run since. A new loop waits
// for the previous one to end before its first iteration, so no two loops
// ever call the collaborators at once.
class CleaningLoop {
public:
    explicit CleaningLoop(CleaningCollaborators collaborators);
    CleaningLoop(const CleaningLoop&) = delete;
    CleaningLoop& operator=(const CleaningLoop&) = delete;
    CleaningLoop(CleaningLoop&&) = delete;
    CleaningLoop& operator=(CleaningLoop&&) = delete;
    ~CleaningLoop() = default;

    static void run(const std::shared_ptr<CleaningLoop>& self);
    void stop();
    // Retires a loop that is winding down first, so that its wind-down cannot
    // switch off what is being switched on for the next run.
    void turnOnDeviceComponents();
    void turnOffDeviceComponents();
    bool isCleaning() const;
    // The exception that ended the current generation's loop; cleared by run().
    std::exception_ptr lastFailure() const;
    // True once no loop thread of this object runs any more.
    bool waitUntilIdle(std::chrono::milliseconds timeout) const;

private:
    // What the loop threads and the host share under one lock. A loop thread
    // holds it apart from the loop, so that it can report its end after it has
    // let go of the loop (and perhaps of the last reference to the
    // collaborators).
    struct Turns {
        std::mutex mutex;
        std::condition_variable changed; // a loop was retired, started or ended
        std::uint64_t currentGeneration = 0;
        bool loopActive = false; // a loop makes its calls
        // Loops of an earlier generation were retired by a switch-on.
        std::uint64_t switchedOnGeneration = 0;
        std::size_t threads = 0; // loop threads started and not yet ended
    };

    // The stops under way, apart from the turns: a stop must never wait for
    // a loop thread's device calls, and a loop whose sleep ends during a stop
    // waits for it instead of beginning another iteration.
    struct Stops {
        std::mutex mutex;
        std::condition_variable ended;
        std::size_t underWay = 0;
    };
    class StopUnderWay;

    static void threadMain(std::shared_ptr<CleaningLoop> self, std::uint64_t generation) noexcept;
    bool waitForTurn(std::uint64_t generation);
    void cleanUntilEnd(std::uint64_t generation) noexcept;
    void endTurn();
    // False when all four sides were blocked and the loop stopped cleaning.
    bool iterate(std::uint64_t generation);
    // False when this loop must end: retired, or stopped (after the wind-down).
    bool shouldContinue(std::uint64_t generation);
    // The cleaning flag once no stop is under way any more.
    bool cleaningAfterStops();
    void sleepAfterIteration(std::uint64_t generation);
    void stopIfCurrent(std::uint64_t generation);
    void keepFailure(std::exception_ptr ended) noexcept;
    void endAfterFailure(std::uint64_t generation, std::exception_ptr ended) noexcept;
    void windDown();

    const CleaningCollaborators collaborators;
    std::atomic<bool> cleaning{false};
    // Apart from the turns, so that reading it never waits for the device
    // calls a loop thread makes under their lock.
    mutable std::mutex failureMutex;
    std::exception_ptr failure;
    const std::shared_ptr<Turns> turns = std::make_shared<Turns>();
    Stops stops;
};

} // namespace rvc_core::detail
