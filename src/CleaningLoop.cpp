#include "CleaningLoop.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace {

constexpr auto loopPeriod = std::chrono::milliseconds(1000);

bool allSidesBlocked(const ObstacleReading& reading) {
    return std::all_of(reading.begin(), reading.end(), [](std::int32_t side) { return side != 0; });
}

} // namespace

CleaningLoop::CleaningLoop(std::shared_ptr<AbstractDriveController> motor_controller,
                           std::shared_ptr<AbstractSweepingController> sweeping_controller,
                           std::shared_ptr<AbstractDevicePowerManager> device_controller,
                           std::shared_ptr<AbstractDustSensor> dust_sensor,
                           std::shared_ptr<AbstractObstacleSensor> obstacle_sensor)
    : motor_controller(std::move(motor_controller)),
      sweeping_controller(std::move(sweeping_controller)),
      device_controller(std::move(device_controller)), dust_sensor(std::move(dust_sensor)),
      obstacle_sensor(std::move(obstacle_sensor)) {}

void CleaningLoop::run(const std::shared_ptr<CleaningLoop>& self) {
    const std::lock_guard<std::mutex> lock(self->mutex);
    if (self->cleaning) {
        return;
    }
    self->cleaning = true;
    const std::uint64_t generation = ++self->currentGeneration;
    // Wakes a retired loop from its sleep, so the new loop need not wait for it.
    self->generationChanged.notify_all();
    try {
        std::thread(&CleaningLoop::threadMain, self, generation).detach();
    } catch (...) {
        self->cleaning = false;
        throw;
    }
}

void CleaningLoop::stop() {
    device_controller->allTurnOff();
    cleaning = false;
}

void CleaningLoop::turnOnDeviceComponents() {
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!cleaning) {
            switchedOnGeneration = ++currentGeneration;
            generationChanged.notify_all();
        }
    }
    device_controller->allTurnOn();
}

void CleaningLoop::turnOffDeviceComponents() {
    device_controller->allTurnOff();
}

bool CleaningLoop::isCleaning() const {
    return cleaning;
}

void CleaningLoop::threadMain(const std::shared_ptr<CleaningLoop>& self, std::uint64_t generation) {
    try {
        if (!self->waitForTurn(generation)) {
            return;
        }
    } catch (...) {
        return; // the mutex failed; nothing has been called yet
    }
    try {
        while (self->shouldContinue(generation) && self->iterate(generation)) {
            self->sleepAfterIteration(generation);
        }
    } catch (...) {
        // A collaborator failed. No exception may leave the thread: cleaning
        // ends as stop() ends it, and the process goes on.
        self->endAfterFailure(generation);
    }
    self->endTurn();
}

bool CleaningLoop::waitForTurn(std::uint64_t generation) {
    std::unique_lock<std::mutex> lock(mutex);
    generationChanged.wait(lock, [&] { return !loopActive || currentGeneration != generation; });
    if (currentGeneration != generation) {
        return false;
    }
    loopActive = true;
    return true;
}

void CleaningLoop::endTurn() {
    try {
        const std::lock_guard<std::mutex> lock(mutex);
        loopActive = false;
    } catch (...) {
        // Unreachable in practice; without the lock the next loop cannot start.
    }
    generationChanged.notify_all();
}

bool CleaningLoop::shouldContinue(std::uint64_t generation) {
    const std::lock_guard<std::mutex> lock(mutex);
    if (currentGeneration != generation) {
        // Retired by a newer run(): this loop was stopped, and the iteration
        // under way at the stop may have switched the sweeping unit on again,
        // so it winds down before the new loop starts. Retired by a switch-on:
        // a wind-down would undo it.
        if (generation >= switchedOnGeneration) {
            windDown();
        }
        return false;
    }
    if (cleaning) {
        return true;
    }
    // Under the lock, so that a run() cannot begin while the wind-down runs.
    windDown();
    return false;
}

bool CleaningLoop::iterate(std::uint64_t generation) {
    const ObstacleReading reading = obstacle_sensor->findObstacle();
    if (reading[ObstacleSide::front] != 0) {
        sweeping_controller->turnOff();
        motor_controller->stop();
        if (allSidesBlocked(reading)) {
            stopIfCurrent(generation);
            return false;
        }
        motor_controller->avoid(reading);
        sweeping_controller->turnOn();
    }
    const bool dust = dust_sensor->findDust();
    sweeping_controller->clean(dust);
    if (sweeping_controller->isOn()) {
        motor_controller->moveForward();
    }
    return true;
}

void CleaningLoop::sleepAfterIteration(std::uint64_t generation) {
    std::unique_lock<std::mutex> lock(mutex);
    generationChanged.wait_for(lock, loopPeriod, [&] { return currentGeneration != generation; });
}

void CleaningLoop::stopIfCurrent(std::uint64_t generation) {
    const std::lock_guard<std::mutex> lock(mutex);
    if (currentGeneration == generation) {
        stop();
    }
}

void CleaningLoop::endAfterFailure(std::uint64_t generation) noexcept {
    try {
        const std::lock_guard<std::mutex> lock(mutex);
        if (currentGeneration != generation) {
            return; // a newer run owns the flag and the components
        }
        try {
            device_controller->allTurnOff();
        } catch (...) {
            // The flag must clear all the same, or no run() could start again.
        }
        cleaning = false;
    } catch (...) {
        cleaning = false;
    }
}

void CleaningLoop::windDown() {
    sweeping_controller->turnOff();
    motor_controller->stop();
    dust_sensor->turnOff();
}
