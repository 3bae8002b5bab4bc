// SPDX-License-Identifier: MIT
#include "ServedRobots.h"

#include "WebServer.h"

ServedRobots::ServedRobots(RobotFleet& fleet, const DeviceLines& lines) {
    for (std::size_t index = 0; index < fleet.size(); ++index) {
        RobotService& robot = fleet.robot(index);
        hubs.push_back(std::make_unique<EventHub>(WebServer::maxStreams));
        feeds.push_back(
            std::make_unique<RobotFeed>(robot, fleet.size() == 1 ? &lines : nullptr, *hubs.back()));
        served.push_back({&robot, hubs.back().get(), fleet.stateFolder(index)});
    }
}
