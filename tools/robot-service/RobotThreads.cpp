// SPDX-License-Identifier: MIT
#include "RobotThreads.h"

#include <chrono>

namespace {

// A silence of 3 s is seen within a quarter of a second.
constexpr auto healthPeriod = std::chrono::milliseconds(250);
// A worker left idle this long ends: the pool keeps about as many threads as
// it has had calls blocked at once lately.
constexpr auto workerIdleLife = std::chrono::seconds(2);

} // namespace

RobotThreads::RobotThreads()
    : health(std::make_shared<HealthWatch>(healthPeriod)),
      pool(std::make_shared<SharedWorkers>(workerIdleLife)) {}

std::shared_ptr<UdpServerHub> RobotThreads::roomServer() {
    const std::lock_guard<std::mutex> lock(hubMutex);
    if (!hub) {
        hub = UdpServerHub::create();
    }
    return hub;
}

std::shared_ptr<HealthWatch> RobotThreads::healthWatch() const {
    return health;
}

std::shared_ptr<SharedWorkers> RobotThreads::workers() const {
    return pool;
}
