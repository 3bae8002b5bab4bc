// SPDX-License-Identifier: MIT
#pragma once

#include "HealthWatch.h"
#include "SharedWorkers.h"
#include "UdpServerHub.h"

#include <memory>
#include <mutex>

// The threads that a program's robots share, so that a fleet keeps a few
// threads beside each robot's own two (its cleaning loop, its simulator
// client's worker): one answers every room simulated in the process (started
// with the first such room), one watches every robot's health, and a pool
// carries out every robot's commands. Made by the robots' owner and handed to
// each robot, which holds what it uses: a thread ends once the last robot and
// the owner have let go of it. Thread-safe.
class RobotThreads {
public:
    // Starts the health watch. Throws std::system_error when the platform
    // refuses the thread.
    RobotThreads();
    virtual ~RobotThreads() = default;
    RobotThreads(const RobotThreads&) = delete;
    RobotThreads& operator=(const RobotThreads&) = delete;
    RobotThreads(RobotThreads&&) = delete;
    RobotThreads& operator=(RobotThreads&&) = delete;

    // The hub that answers the rooms simulated here, started by the first
    // call. Throws std::system_error when the platform refuses its thread or
    // a descriptor.
    std::shared_ptr<UdpServerHub> roomServer();
    std::shared_ptr<HealthWatch> healthWatch() const;
    std::shared_ptr<SharedWorkers> workers() const;

private:
    const std::shared_ptr<HealthWatch> health;
    const std::shared_ptr<SharedWorkers> pool;
    std::mutex hubMutex;
    std::shared_ptr<UdpServerHub> hub;
};
