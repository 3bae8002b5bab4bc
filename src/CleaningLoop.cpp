#include "CleaningLoop.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace rvc_core::detail {

namespace {

constexpr auto loopPeriod = std::chrono::milliseconds(1000);

bool allSidesBlocked(const ObstacleReading& reading) {
    return std::all_of(reading.begin(), reading.end(), [](std::int32_t side) { return side != 0; });
}

// Before a stop of the loop's own: the sweeper off, the drive stopped.
void halt(const CleaningCollaborators& collaborators) {
    collaborators.sweeping_controller->turnOff();
    collaborators.motor_controller->stop();
}

} // namespace

PassResult runCleaningPass(const CleaningCollaborators& collaborators) {
    const ObstacleReading reading = collaborators.obstacle_sensor->findObstacle();
    if (collaborators.strategy && !collaborators.strategy->proceed(reading)) {
        halt(collaborators);
        return PassResult::strategyDone;
    }
    if (reading[ObstacleSide::front] != 0) {
        halt(collaborators);
        if (allSidesBlocked(reading)) {
            return PassResult::allSidesBlocked;
        }
        collaborators.motor_controller->avoid(reading);
        collaborators.sweeping_controller->turnOn();
    }
    const bool dust = collaborators.dust_sensor->findDust();
    collaborators.sweeping_controller->clean(dust);
    if (collaborators.sweeping_controller->isOn()) {
        collaborators.motor_controller->moveForward();
    }
    return PassResult::carriedOn;
}

CleaningLoop::CleaningLoop(CleaningCollaborators collaborators)
    : collaborators(std::move(collaborators)) {}

void CleaningLoop::run(const std::shared_ptr<CleaningLoop>& self) {
    Turns& turns = *self->turns;
    const std::lock_guard<std::mutex> lock(turns.mutex);
    if (self->cleaning) {
        return;
    }
    self->cleaning = true;
    self->keepFailure(nullptr);
    const std::uint64_t generation = ++turns.currentGeneration;
    ++turns.threads;
    try {
        std::thread(&CleaningLoop::threadMain, self, generation).detach();
    } catch (...) {
        --turns.threads;
        self->cleaning = false;
        throw;
    }
    // Wakes a retired loop from its sleep, so the new loop need not wait for it.
    turns.changed.notify_all();
}

// Counts a stop as under way for as long as it lives, also when switching
// off throws.
class CleaningLoop::StopUnderWay {
public:
    explicit StopUnderWay(Stops& stops) : stops(stops) {
        const std::lock_guard<std::mutex> lock(stops.mutex);
        ++stops.underWay;
    }
    ~StopUnderWay() {
        const std::lock_guard<std::mutex> lock(stops.mutex);
        --stops.underWay;
        stops.ended.notify_all();
    }
    StopUnderWay(const StopUnderWay&) = delete;
    StopUnderWay& operator=(const StopUnderWay&) = delete;

private:
    Stops& stops;
};

void CleaningLoop::stop() {
    const StopUnderWay underWay(stops);
    collaborators.device_controller->allTurnOff();
    cleaning = false;
}

void CleaningLoop::turnOnDeviceComponents() {
    {
        const std::lock_guard<std::mutex> lock(turns->mutex);
        if (!cleaning) {
            turns->switchedOnGeneration = ++turns->currentGeneration;
            turns->changed.notify_all();
        }
    }
    collaborators.device_controller->allTurnOn();
}

void CleaningLoop::turnOffDeviceComponents() {
    collaborators.device_controller->allTurnOff();
}

bool CleaningLoop::isCleaning() const {
    return cleaning;
}

std::exception_ptr CleaningLoop::lastFailure() const {
    const std::lock_guard<std::mutex> lock(failureMutex);
    return failure;
}

void CleaningLoop::keepFailure(std::exception_ptr ended) noexcept {
    const std::lock_guard<std::mutex> lock(failureMutex);
    failure = std::move(ended);
}

bool CleaningLoop::waitUntilIdle(std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(turns->mutex);
    return collaborators.clock->waitFor(lock, turns->changed, timeout,
                                        [this] { return turns->threads == 0; });
}

void CleaningLoop::threadMain(std::shared_ptr<CleaningLoop> self,
                              std::uint64_t generation) noexcept {
    const std::shared_ptr<Turns> turns = self->turns;
    const bool hadTurn = self->waitForTurn(generation);
    if (hadTurn) {
        self->cleanUntilEnd(generation);
    }
    // Lets go of the loop before it counts as ended: when the controller has
    // gone, the collaborators go here, and a host that waits for the end
    // knows that no call of this thread reaches them afterwards.
    self.reset();
    {
        const std::lock_guard<std::mutex> lock(turns->mutex);
        if (hadTurn) {
            turns->loopActive = false;
        }
        --turns->threads;
    }
    turns->changed.notify_all();
}

bool CleaningLoop::waitForTurn(std::uint64_t generation) {
    std::unique_lock<std::mutex> lock(turns->mutex);
    turns->changed.wait(
        lock, [&] { return !turns->loopActive || turns->currentGeneration != generation; });
    if (turns->currentGeneration != generation) {
        return false;
    }
    turns->loopActive = true;
    return true;
}

void CleaningLoop::cleanUntilEnd(std::uint64_t generation) noexcept {
    try {
        while (shouldContinue(generation) && iterate(generation)) {
            sleepAfterIteration(generation);
        }
    } catch (...) {
        // A collaborator failed. No exception may leave the thread: cleaning
        // ends, the host may learn why, and the process goes on.
        endAfterFailure(generation, std::current_exception());
    }
}

bool CleaningLoop::shouldContinue(std::uint64_t generation) {
    const bool stillCleaning = cleaningAfterStops();
    const std::lock_guard<std::mutex> lock(turns->mutex);
    if (turns->currentGeneration != generation) {
        // Retired by a newer run(): this loop was stopped, and the iteration
        // under way at the stop may have switched the sweeping unit on again,
        // so it winds down before the new loop starts. Retired by a switch-on:
        // switching anything off would undo it, but the drive must not keep
        // its last command.
        if (generation >= turns->switchedOnGeneration) {
            windDown();
        } else {
            collaborators.motor_controller->stop();
        }
        return false;
    }
    if (stillCleaning) {
        return true;
    }
    // Under the lock, so that a run() or a switch-on cannot begin while the
    // wind-down runs.
    windDown();
    return false;
}

// A stop switches the components off before it clears the flag; with slow
// devices the loop's sleep may end in between, and the flag alone would let
// it begin another iteration after the stop had begun. A run() that sets the
// flag again meanwhile retires this loop, which the caller sees.
bool CleaningLoop::cleaningAfterStops() {
    std::unique_lock<std::mutex> lock(stops.mutex);
    stops.ended.wait(lock, [this] { return stops.underWay == 0; });
    return cleaning;
}

bool CleaningLoop::iterate(std::uint64_t generation) {
    if (runCleaningPass(collaborators) != PassResult::carriedOn) {
        stopIfCurrent(generation);
        return false;
    }
    return true;
}

void CleaningLoop::sleepAfterIteration(std::uint64_t generation) {
    std::unique_lock<std::mutex> lock(turns->mutex);
    collaborators.clock->sleepFor(lock, turns->changed, loopPeriod,
                                  [&] { return turns->currentGeneration != generation; });
}

void CleaningLoop::stopIfCurrent(std::uint64_t generation) {
    const std::lock_guard<std::mutex> lock(turns->mutex);
    if (turns->currentGeneration == generation) {
        stop();
    }
}

void CleaningLoop::endAfterFailure(std::uint64_t generation, std::exception_ptr ended) noexcept {
    const std::lock_guard<std::mutex> lock(turns->mutex);
    if (turns->currentGeneration != generation) {
        return; // a newer run or switch-on owns the flag and the components
    }
    keepFailure(std::move(ended));
    try {
        collaborators.device_controller->allTurnOff();
    } catch (...) {
        // The flag must clear all the same, or no run() could start again.
    }
    cleaning = false;
}

void CleaningLoop::windDown() {
    collaborators.sweeping_controller->turnOff();
    collaborators.motor_controller->stop();
    collaborators.dust_sensor->turnOff();
}

} // namespace rvc_core::detail
