// SPDX-License-Identifier: MIT
#include "RoomCommandRunner.h"

// Commands are stored in a slot per robot under the mutex, and post() gives the workers one task
// for a robot unless it has one already. That task, carryOut(), empties the slot, runs turn()
// unlocked and looks again until nothing waits. `running` counts the posted tasks, and stop()
// waits on `idle` until it is 0.
RoomCommandRunner::RoomCommandRunner(std::vector<RobotService*> robots, Done done)
    : robots(std::move(robots)), done(std::move(done)), waiting(this->robots.size()) {}

RoomCommandRunner::~RoomCommandRunner() {
    stop();
}

void RoomCommandRunner::clean(std::size_t robot, std::vector<int> ids) {
    std::unique_lock<std::mutex> lock(mutex);
    waiting.at(robot).rooms = std::move(ids);
    post(robot, lock);
}

void RoomCommandRunner::rename(std::size_t robot,
                               const std::vector<std::pair<int, std::string>>& names) {
    std::unique_lock<std::mutex> lock(mutex);
    for (const auto& [id, name] : names) {
        waiting.at(robot).names[id] = name;
    }
    post(robot, lock);
}

std::vector<RoomCommandRunner::Refusal> RoomCommandRunner::takeRefusals() {
    const std::lock_guard<std::mutex> lock(mutex);
    return std::exchange(refusals, {});
}

void RoomCommandRunner::stop() {
    std::unique_lock<std::mutex> lock(mutex);
    stopped = true;
    // A carryOut() under way finds its slot empty after its present turn and ends; `stopped` keeps
    // later commands from being stored.
    waiting.assign(robots.size(), Waiting{});
    idle.wait(lock, [this] { return running == 0; });
}

// The robot's turn is taken by one task at a time: its commands stay in order.
void RoomCommandRunner::post(std::size_t robot, std::unique_lock<std::mutex>& lock) {
    Waiting& each = waiting[robot];
    if (stopped) {
        each = Waiting{};
        return;
    }
    if (each.posted) {
        return;
    }
    each.posted = true;
    ++running;
    lock.unlock();
    try {
        workers.post([this, robot] { carryOut(robot); });
    } catch (...) {
        // No task will come, so the claim is taken back: a `posted` left true would keep later
        // commands from posting, and stop() would wait forever for `running`.
        lock.lock();
        waiting[robot].posted = false;
        --running;
        idle.notify_all();
        throw;
    }
}

void RoomCommandRunner::carryOut(std::size_t robot) noexcept {
    std::unique_lock<std::mutex> lock(mutex);
    while (waiting[robot].rooms || !waiting[robot].names.empty()) {
        Waiting next;
        next.posted = true;
        // The slot is emptied but stays posted: a command arriving during the turn is only stored,
        // and the loop finds it on its next pass.
        const Waiting taken = std::exchange(waiting[robot], next);
        lock.unlock();
        try {
            turn(robot, taken);
        } catch (...) {
            // A robot that cannot take a command has told why in its status.
        }
        // Called unlocked and after turn() has stored its refusals, so `done` may call
        // takeRefusals() itself.
        if (done) {
            done(robot);
        }
        lock.lock();
    }
    // Cleared under the same lock that found the slot empty, so a command can't slip in between
    // and be left without a task.
    waiting[robot].posted = false;
    --running;
    idle.notify_all();
}

void RoomCommandRunner::turn(std::size_t robot, const Waiting& taken) {
    RobotService& service = *robots[robot];
    std::vector<Refusal> refused;
    if (taken.rooms) {
        std::string refusal = service.cleanRooms(*taken.rooms);
        if (!refusal.empty()) {
            refused.push_back({robot, false, std::move(refusal)});
        }
    }
    for (const auto& [id, name] : taken.names) {
        if (!service.renameRoom(id, name)) {
            refused.push_back({robot, true,
                               "rename_rooms: room " + std::to_string(id) +
                                   " is no longer known, or cannot be named so"});
        }
    }
    // Refusals are gathered in a local list first, so the mutex is not held while the robot works.
    const std::lock_guard<std::mutex> lock(mutex);
    refusals.insert(refusals.end(), refused.begin(), refused.end());
}
