// SPDX-License-Identifier: MIT
#include "MapStrategy.h"

#include "GridPlanner.h"
#include "GridPose.h"
#include "MapGrid.h"
#include "PlanRules.h"

#include <optional>
#include <stdexcept>
#include <utility>

using rvc_core::detail::Direction;
using rvc_core::detail::GridPoint;

namespace {

constexpr GridPoint startCell{0, 0};

static_assert(static_cast<int>(Direction::left) == static_cast<int>(OwnMap::Direction::left),
              "the grid's directions are the own map's");

} // namespace

struct MapStrategy::State {
    rvc_core::detail::MapGrid grid;
    rvc_core::detail::GridPlanner planner;
    rvc_core::detail::Pose pose;
    std::optional<Direction> planned; // this iteration's move, once planned
    OwnMap::Progress progress = OwnMap::Progress::cleaning;
    bool complete = false;
    bool returnAsked = false;
};

MapStrategy::MapStrategy(std::shared_ptr<AbstractDriveMotor> motor) : motor(std::move(motor)) {
    if (!this->motor) {
        throw std::invalid_argument("MapStrategy: motor is null");
    }
    beginMap();
}

MapStrategy::~MapStrategy() = default;

void MapStrategy::beginMap() {
    state = std::make_unique<State>();
    state->grid.set(startCell, OwnMap::Cell::floor);
}

bool MapStrategy::proceed(const ObstacleReading& reading) {
    const std::lock_guard<std::mutex> lock(mutex);
    if (state->progress == OwnMap::Progress::home) {
        beginMap(); // a new run, after the last one ended here
    }
    mark(reading);
    if (state->returnAsked) {
        state->progress = OwnMap::Progress::returning;
    }
    return plan();
}

// Each side's reading marks the neighbouring cell that way; a cleaned cell
// stays cleaned while it reads clear.
void MapStrategy::mark(const ObstacleReading& reading) {
    for (int side = 0; side < rvc_core::detail::directionCount; ++side) {
        const GridPoint neighbour = stepFrom(state->pose.cell, turned(state->pose.facing, side));
        if (reading[static_cast<std::size_t>(side)] != 0) {
            state->grid.set(neighbour, OwnMap::Cell::wall);
        } else if (state->grid.at(neighbour) != OwnMap::Cell::cleaned) {
            state->grid.set(neighbour, OwnMap::Cell::floor);
        }
    }
}

// Plans this iteration's move; false when the run ends here.
bool MapStrategy::plan() {
    State& run = *state;
    run.planned.reset();
    if (run.progress == OwnMap::Progress::cleaning) {
        run.planned = run.planner.firstStep(run.grid, run.pose, rvc_core::detail::UncleanedFloor(),
                                            rvc_core::detail::MostShutInFirst());
        if (run.planned) {
            return true;
        }
        run.complete = true; // no floor cell it knows is left to stand on
        run.progress = OwnMap::Progress::returning;
    }
    if (run.pose.cell == startCell) {
        run.progress = OwnMap::Progress::home;
        return false;
    }
    // No known way home (only a room that changed could do that): the run
    // ends where the robot stands, still returning.
    run.planned = run.planner.firstStep(run.grid, run.pose, rvc_core::detail::TheCell(startCell),
                                        rvc_core::detail::AnyGoalAlike());
    return run.planned.has_value();
}

void MapStrategy::avoid(const ObstacleReading& /*reading*/) {
    std::optional<Direction> direction;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        direction = state->planned;
    }
    if (direction) {
        turnToward(*direction);
    }
}

void MapStrategy::moveForward() {
    std::optional<Direction> direction;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        direction = state->planned;
    }
    if (!direction) {
        return;
    }
    turnToward(*direction);
    GridPoint ahead;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        ahead = stepFrom(state->pose.cell, state->pose.facing);
        if (!state->grid.isPassable(ahead)) {
            return; // a move into a blocked cell would not happen
        }
    }
    motor->moveForward();
    const std::lock_guard<std::mutex> lock(mutex);
    state->grid.set(state->pose.cell, OwnMap::Cell::cleaned);
    state->pose.cell = ahead;
    state->planned.reset();
}

// A quarter turn each way as needed, half a turn as two right turns; the
// heading follows each motion once it is made.
void MapStrategy::turnToward(Direction direction) {
    for (;;) {
        int turn = 0;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            turn = quartersBetween(state->pose.facing, direction);
        }
        if (turn == 0) {
            return;
        }
        if (turn == 3) {
            motor->rotateLeft();
        } else {
            motor->rotateRight();
        }
        const std::lock_guard<std::mutex> lock(mutex);
        state->pose.facing = turned(state->pose.facing, turn == 3 ? -1 : 1);
    }
}

void MapStrategy::stop() {
    motor->stop();
}

void MapStrategy::returnToBase() {
    const std::lock_guard<std::mutex> lock(mutex);
    if (state->progress != OwnMap::Progress::home) {
        state->returnAsked = true;
    }
}

void MapStrategy::resumeCleaning() {
    const std::lock_guard<std::mutex> lock(mutex);
    if (!state->returnAsked || state->progress == OwnMap::Progress::home) {
        return;
    }
    state->returnAsked = false;
    if (!state->complete) {
        state->progress = OwnMap::Progress::cleaning;
    }
}

OwnMap MapStrategy::ownMap() const {
    const std::lock_guard<std::mutex> lock(mutex);
    OwnMap map = state->grid.picture(state->pose.cell, startCell);
    map.heading = static_cast<OwnMap::Direction>(state->pose.facing);
    map.progress = state->progress;
    map.complete = state->complete;
    return map;
}
