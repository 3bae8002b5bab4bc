#include "NullDevices.h"

#include "AllocationCounter.h"

#include <utility>

void NullDriveMotor::moveForward() {}
void NullDriveMotor::moveBackward() {}
void NullDriveMotor::stop() {}
void NullDriveMotor::rotateRight() {}
void NullDriveMotor::rotateLeft() {}

bool NullCleaningUnit::isOn() const {
    return on;
}
void NullCleaningUnit::turnOn() {
    on = true;
}
void NullCleaningUnit::turnOff() {
    on = false;
}
void NullCleaningUnit::clean(bool boost) {
    if (!isOn()) {
        return;
    }
    if (boost) {
        boostMode();
    } else {
        normalMode();
    }
}
void NullCleaningUnit::boostMode() {
    power = 100;
}
void NullCleaningUnit::normalMode() {
    power = 50;
}

NullDustSensor::NullDustSensor(bool dust) {
    this->dust = dust;
}
bool NullDustSensor::isOn() const {
    return on;
}
void NullDustSensor::turnOn() {
    on = true;
}
void NullDustSensor::turnOff() {
    on = false;
}
bool NullDustSensor::findDust() {
    return isOn() && dust;
}

FixedObstacleSensor::FixedObstacleSensor(const ObstacleReading& reading) {
    obstacles = reading;
}
bool FixedObstacleSensor::isOn() const {
    return on;
}
void FixedObstacleSensor::turnOn() {
    on = true;
}
void FixedObstacleSensor::turnOff() {
    on = false;
}
ObstacleReading FixedObstacleSensor::findObstacle() {
    return isOn() ? obstacles : ObstacleReading{};
}

bool IterationCountingSensor::isOn() const {
    return on;
}
void IterationCountingSensor::turnOn() {
    on = true;
}
void IterationCountingSensor::turnOff() {
    on = false;
}

ObstacleReading IterationCountingSensor::findObstacle() {
    // Read before the lock, so that nothing of this bookkeeping is counted.
    const std::uint64_t allocations = allocation_counter::onThisThread();
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (started < capacity) {
            allocationsAtStart.at(started) = allocations;
        }
        ++started;
    }
    progressed.notify_all();
    return {};
}

bool IterationCountingSensor::waitForIterations(std::size_t iterations,
                                                std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex);
    return progressed.wait_for(lock, timeout, [&] { return started >= iterations; });
}

std::size_t IterationCountingSensor::iterations() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return started;
}

std::uint64_t IterationCountingSensor::allocationsDuring(std::size_t iteration) const {
    const std::lock_guard<std::mutex> lock(mutex);
    return allocationsAtStart.at(iteration + 1) - allocationsAtStart.at(iteration);
}

FixedReplyNetwork::FixedReplyNetwork(std::string reply) : reply(std::move(reply)) {}
void FixedReplyNetwork::connect() {}
void FixedReplyNetwork::send(const std::string& /*message*/) {}
std::string FixedReplyNetwork::request(const std::string& /*message*/) {
    return reply;
}
