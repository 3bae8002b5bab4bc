// SPDX-License-Identifier: MIT
#pragma once
// A robot on a room simulator in this process, its loop on simulated time,
// and what the drive strategies' tests measure of rooms.

#include "AbstractDriveMotor.h"
#include "AbstractDriveStrategy.h"
#include "AbstractNetwork.h"
#include "CleaningController.h"
#include "MapParser.h"
#include "ObstacleSensor.h"
#include "RoomPicture.h"
#include "RoomSimulator.h"
#include "SimulatedClock.h"
#include "SimulatorDriveMotor.h"
#include "SimulatorDustSensor.h"
#include "SimulatorSweepingUnit.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace strategy_rig {

using namespace std::chrono_literals;

// The devices' network straight to a room simulator in this process; `hook`,
// when set, sees each request before the simulator answers it.
class RoomNetwork final : public AbstractNetwork {
public:
    explicit RoomNetwork(std::shared_ptr<RoomSimulator> room) : room(std::move(room)) {}
    void connect() override {}
    void send(const std::string& message) override { room->reply(message); }
    std::string request(const std::string& message) override {
        if (hook) {
            hook(message);
        }
        return room->reply(message);
    }

    std::function<void(const std::string&)> hook; // set before the run

private:
    std::shared_ptr<RoomSimulator> room;
};

// A robot on a room, its loop on simulated time, with the strategy given.
struct StrategyRun {
    std::shared_ptr<RoomSimulator> room;
    std::shared_ptr<RoomNetwork> network;
    std::shared_ptr<SimulatedClock> clock = std::make_shared<SimulatedClock>();
    std::shared_ptr<SimulatorDriveMotor> motor;
    std::shared_ptr<CleaningController> controller;

    StrategyRun(const std::string& map, const std::function<std::shared_ptr<AbstractDriveStrategy>(
                                            std::shared_ptr<AbstractDriveMotor>)>& strategyOn)
        : room(std::make_shared<RoomSimulator>(MapParser::parse(map, "test map"))),
          network(std::make_shared<RoomNetwork>(room)),
          motor(std::make_shared<SimulatorDriveMotor>(network)) {
        controller = std::make_shared<CleaningController>(
            strategyOn(motor), std::make_shared<SimulatorSweepingUnit>(network),
            std::make_shared<SimulatorDustSensor>(network),
            std::make_shared<ObstacleSensor>(network), CleaningController::Options{clock});
    }

    // Cleans until the loop ends by itself or `limit` of simulated time has
    // passed; true when it ended by itself.
    bool clean(std::chrono::milliseconds limit) {
        controller->turnOnDeviceComponents();
        controller->run();
        const bool ended = controller->waitUntilIdle(limit);
        if (!ended) {
            controller->stop();
            EXPECT_TRUE(controller->waitUntilIdle(10s));
        }
        return ended;
    }

    // The loop's iterations: one pause of a second after each but the last.
    long long iterations() const { return clock->elapsed() / 1s + 1; }

    // Stops the robot at the obstacle reading `count`, so that it makes
    // count - 1 whole iterations and moves no more.
    void stopAtReading(int count) {
        network->hook = [this, count, readings = 0](const std::string& request) mutable {
            if (request == "FIND_OBSTACLE" && ++readings == count) {
                controller->stop();
            }
        };
    }
};

// The fewest moves from (fromX, fromY) to (toX, toY) over the cells that
// `passable` accepts; -1 when there is no way.
inline int distanceBetween(int fromX, int fromY, int toX, int toY,
                           const std::function<bool(int, int)>& passable) {
    std::deque<std::pair<std::pair<int, int>, int>> queue{{{fromX, fromY}, 0}};
    std::vector<std::pair<int, int>> seen{{fromX, fromY}};
    while (!queue.empty()) {
        const auto [point, distance] = queue.front();
        queue.pop_front();
        if (point == std::pair{toX, toY}) {
            return distance;
        }
        for (const auto& [dx, dy] : {std::pair{0, -1}, {1, 0}, {0, 1}, {-1, 0}}) {
            const std::pair next{point.first + dx, point.second + dy};
            if (passable(next.first, next.second) &&
                std::find(seen.begin(), seen.end(), next) == seen.end()) {
                seen.push_back(next);
                queue.push_back({next, distance + 1});
            }
        }
    }
    return -1;
}

inline bool isFree(const RoomPicture& picture, int x, int y) {
    if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) {
        return false;
    }
    const char glyph = picture.rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
    return glyph != RoomPicture::wall && glyph != RoomPicture::furniture;
}

inline std::size_t reachableCells(const RoomPicture& picture) {
    std::vector<bool> seen(static_cast<std::size_t>(picture.width * picture.height));
    const auto free = [&](int x, int y) {
        return isFree(picture, x, y);
    };
    std::deque<std::pair<int, int>> queue{{picture.robotX, picture.robotY}};
    seen[static_cast<std::size_t>(picture.robotY * picture.width + picture.robotX)] = true;
    std::size_t count = 0;
    while (!queue.empty()) {
        const auto [x, y] = queue.front();
        queue.pop_front();
        ++count;
        for (const auto& [dx, dy] : {std::pair{0, -1}, {1, 0}, {0, 1}, {-1, 0}}) {
            const auto index = static_cast<std::size_t>((y + dy) * picture.width + x + dx);
            if (free(x + dx, y + dy) && !seen[index]) {
                seen[index] = true;
                queue.emplace_back(x + dx, y + dy);
            }
        }
    }
    return count;
}

// The text of a shipped map.
inline std::string mapFile(const std::string& name) {
    std::string text = MapParser::readFile(std::string(RVC_MAPS_DIR) + "/" + name, -1).value();
    return text;
}

} // namespace strategy_rig
