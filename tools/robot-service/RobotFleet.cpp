// SPDX-License-Identifier: MIT
#include "RobotFleet.h"

#include "BatteryFlag.h"
#include "MapParser.h"
#include "ProgramMap.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

RobotFleet::RobotFleet() : threads(std::make_shared<RobotThreads>()) {}

RobotFleet::RobotFleet(const Plan& plan, TerminationSignals& signals) : RobotFleet() {
    if (plan.simulator) {
        if (!plan.ids.empty()) {
            connect(plan.ids.front(), *plan.simulator, plan.drive);
        }
    } else {
        const MapParser::Map map = plan.mapFile.empty()
                                       ? MapParser::Map{MapParser::defaultRoom(), std::nullopt}
                                       : loadMapWithBattery(plan.mapFile, signals);
        const SimulatedBattery battery = BatteryFlag::chosen(plan.battery, map.battery);
        for (const std::string& id : plan.ids) {
            simulate(id, map.room, plan.drive, battery);
        }
    }
    keepStateOf(plan);
}

// Each robot's folder is taken before any robot starts, so that a program
// that would share one is refused before it moves anything.
void RobotFleet::keepStateOf(const Plan& plan) {
    kept.resize(robots.size());
    folders.resize(robots.size());
    if (plan.stateRoot.empty()) {
        return;
    }
    for (std::size_t index = 0; index < robots.size(); ++index) {
        std::shared_ptr<StateFolder> folder;
        try {
            folder = std::make_shared<StateFolder>(plan.stateRoot, robots[index]->id());
        } catch (const StateFolder::Busy&) {
            throw;
        } catch (const StateFolder::Unusable& unusable) {
            *plan.notices << unusable.what() << "; the robot's map is not kept\n" << std::flush;
            continue;
        }
        folders[index] = folder;
        RobotService::Kept state = RobotService::Kept::in(folder, *plan.notices);
        kept[index] = state.map;
        robots[index]->keepIn(std::move(state));
    }
}

KeptMap* RobotFleet::keptMap(std::size_t index) const {
    return index < kept.size() ? kept[index].get() : nullptr;
}

std::shared_ptr<StateFolder> RobotFleet::stateFolder(std::size_t index) const {
    return index < folders.size() ? folders[index] : nullptr;
}

RobotFleet::~RobotFleet() {
    powerOffAll();
    robots.clear();
}

RobotService& RobotFleet::simulate(std::string id, Room room, RobotDrive drive,
                                   SimulatedBattery battery) {
    robots.push_back(std::make_unique<RobotService>(threads, std::move(id), std::move(room),
                                                    std::move(drive), battery));
    return *robots.back();
}

RobotService& RobotFleet::connect(std::string id, RobotService::ExternalSimulator simulator,
                                  RobotDrive drive) {
    robots.push_back(std::make_unique<RobotService>(threads, std::move(id), std::move(simulator),
                                                    std::move(drive)));
    return *robots.back();
}

std::size_t RobotFleet::size() const {
    return robots.size();
}

RobotService& RobotFleet::robot(std::size_t index) const {
    return *robots.at(index);
}

bool RobotFleet::finish() {
    const auto deadline = Clock::now() + finishTimeout;
    powerOffAll();
    bool rested = true;
    for (const auto& robot : robots) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        rested = robot->finish(std::max(left, std::chrono::milliseconds(0))) && rested;
    }
    keepMaps();
    return rested;
}

void RobotFleet::keepMaps() {
    for (std::size_t index = 0; index < kept.size(); ++index) {
        const std::optional<OwnMap> map = robots[index]->ownMap();
        if (kept[index] && map) {
            kept[index]->keep(*map);
        }
    }
}

// Queued, not waited for: each loop comes to rest while the others do.
void RobotFleet::powerOffAll() noexcept {
    for (const auto& robot : robots) {
        try {
            robot->submit(RobotCommand::powerOff);
        } catch (...) {
            // No thread for it now: finish() or the robot's destructor powers it off.
        }
    }
}
