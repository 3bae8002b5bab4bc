// SPDX-License-Identifier: MIT
#pragma once

#include "DeviceLines.h"
#include "EventHub.h"
#include "RobotFeed.h"
#include "RobotFleet.h"
#include "WebRoutes.h"

#include <cstddef>
#include <memory>
#include <vector>

// Every robot of a fleet as the web server serves it: each with the hub of
// its page's events and the feed that fills that hub. A single robot's feed
// also carries the devices' lines; several robots' lines share one output
// and cannot be told apart, so theirs carry none.
//
// Made and let go on the thread that owns the fleet, which must outlive it;
// the destructor stops the feeds. The hubs may be used from any thread.
class ServedRobots {
public:
    ServedRobots(RobotFleet& fleet, const DeviceLines& lines);
    virtual ~ServedRobots() = default;
    ServedRobots(const ServedRobots&) = delete;
    ServedRobots& operator=(const ServedRobots&) = delete;
    ServedRobots(ServedRobots&&) = delete;
    ServedRobots& operator=(ServedRobots&&) = delete;

    // In the fleet's order, for the web server.
    const std::vector<WebRoutes::Robot>& robots() const { return served; }
    // Throws std::out_of_range for an index beyond the last robot.
    EventHub& hub(std::size_t index) const { return *hubs.at(index); }

private:
    std::vector<std::unique_ptr<EventHub>> hubs;
    std::vector<std::unique_ptr<RobotFeed>> feeds;
    std::vector<WebRoutes::Robot> served;
};
