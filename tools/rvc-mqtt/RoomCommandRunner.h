// SPDX-License-Identifier: MIT
#pragma once

#include "RobotService.h"
#include "SharedWorkers.h"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Carries out a fleet's room commands away from the thread that reads them,
// since a job of rooms waits for the robot's own exchanges and new names for
// a file's write: one robot's at a time, never waiting for another robot's.
// Of each robot at most one list of rooms waits (a newer one takes its
// place, as it would replace the job) and one set of new names (merged, the
// newest name of a room winning), so a flood costs no more memory than one
// command. What a robot refused is kept for takeRefusals(), and `done` is
// called, on a worker's thread, after each robot's turn. Thread-safe.
class RoomCommandRunner {
public:
    using Done = std::function<void(std::size_t robot)>;
    struct Refusal {
        std::size_t robot;
        bool rename; // else a list of rooms
        std::string text;
    };

    // The robots must outlive the runner, or its stop(). Throws
    // std::bad_alloc only.
    RoomCommandRunner(std::vector<RobotService*> robots, Done done);
    // Stops, as stop() does.
    virtual ~RoomCommandRunner();
    RoomCommandRunner(const RoomCommandRunner&) = delete;
    RoomCommandRunner& operator=(const RoomCommandRunner&) = delete;
    RoomCommandRunner(RoomCommandRunner&&) = delete;
    RoomCommandRunner& operator=(RoomCommandRunner&&) = delete;

    // Queue a command and return at once. Throws std::system_error when no
    // thread can be had to carry it out.
    void clean(std::size_t robot, std::vector<int> ids);
    void rename(std::size_t robot, const std::vector<std::pair<int, std::string>>& names);
    std::vector<Refusal> takeRefusals();
    // Drops what waits and blocks until the commands under way are done;
    // commands after it are dropped.
    void stop();

private:
    struct Waiting {
        std::optional<std::vector<int>> rooms;
        std::map<int, std::string> names;
        bool posted = false;
    };
    void post(std::size_t robot, std::unique_lock<std::mutex>& lock);
    void carryOut(std::size_t robot) noexcept;
    void turn(std::size_t robot, const Waiting& taken);

    const std::vector<RobotService*> robots;
    const Done done;
    std::mutex mutex;
    std::condition_variable idle;
    std::vector<Waiting> waiting;
    std::vector<Refusal> refusals;
    std::size_t running = 0;
    bool stopped = false;
    // Last: it goes first, running what it still holds while the rest lives.
    SharedWorkers workers{std::chrono::seconds(10)};
};
