// SPDX-License-Identifier: MIT
#include "MapStrategy.h"

#include "MapGrid.h"

#include <stdexcept>
#include <utility>

namespace {

constexpr GridPoint startCell{0, 0};

} // namespace

MapStrategy::MapStrategy(std::shared_ptr<AbstractDriveMotor> motor) : motor(std::move(motor)) {
    if (!this->motor) {
        throw std::invalid_argument("MapStrategy: motor is null");
    }
    beginMap();
}

MapStrategy::~MapStrategy() = default;

void MapStrategy::beginMap() {
    grid = std::make_unique<MapGrid>();
    grid->set(startCell, OwnMap::Cell::floor);
    heading = 0;
    x = 0;
    y = 0;
    planned = -1;
    progress = OwnMap::Progress::cleaning;
    complete = false;
    returnAsked = false;
}

bool MapStrategy::proceed(const ObstacleReading& reading) {
    const std::lock_guard<std::mutex> lock(mutex);
    if (progress == OwnMap::Progress::home) {
        beginMap(); // a new run, after the last one ended here
    }
    mark(reading);
    if (returnAsked) {
        progress = OwnMap::Progress::returning;
    }
    return plan();
}

// Each side's reading marks the neighbouring cell that way; a cleaned cell
// stays cleaned while it reads clear.
void MapStrategy::mark(const ObstacleReading& reading) {
    for (int side = 0; side < directions; ++side) {
        const GridPoint neighbour = stepFrom({x, y}, (heading + side) % directions);
        if (reading[static_cast<std::size_t>(side)] != 0) {
            grid->set(neighbour, OwnMap::Cell::wall);
        } else if (grid->at(neighbour) != OwnMap::Cell::cleaned) {
            grid->set(neighbour, OwnMap::Cell::floor);
        }
    }
}

// Plans this iteration's move; false when the run ends here.
bool MapStrategy::plan() {
    planned = -1;
    const GridPoint here{x, y};
    if (progress == OwnMap::Progress::cleaning) {
        const auto step = grid->firstStepToward(here, heading, [this](GridPoint point) {
            return grid->at(point) == OwnMap::Cell::floor;
        });
        if (step) {
            planned = *step;
            return true;
        }
        complete = true; // no floor cell it knows is left to stand on
        progress = OwnMap::Progress::returning;
    }
    if (here == startCell) {
        progress = OwnMap::Progress::home;
        return false;
    }
    const auto step =
        grid->firstStepToward(here, heading, [](GridPoint point) { return point == startCell; });
    // No known way home (only a room that changed could do that): the run
    // ends where the robot stands, still returning.
    planned = step.value_or(-1);
    return step.has_value();
}

void MapStrategy::avoid(const ObstacleReading& /*reading*/) {
    int direction = -1;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        direction = planned;
    }
    if (direction >= 0) {
        turnToward(direction);
    }
}

void MapStrategy::moveForward() {
    int direction = -1;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        direction = planned;
    }
    if (direction < 0) {
        return;
    }
    turnToward(direction);
    GridPoint ahead;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        ahead = stepFrom({x, y}, heading);
        if (!grid->isPassable(ahead)) {
            return; // a move into a blocked cell would not happen
        }
    }
    motor->moveForward();
    const std::lock_guard<std::mutex> lock(mutex);
    grid->set({x, y}, OwnMap::Cell::cleaned);
    x = ahead.x;
    y = ahead.y;
    planned = -1;
}

// A quarter turn each way as needed, half a turn as two right turns; the
// heading follows each motion once it is made.
void MapStrategy::turnToward(int direction) {
    for (;;) {
        int turn = 0;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            turn = (direction - heading + directions) % directions;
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
        heading = (heading + (turn == 3 ? 3 : 1)) % directions;
    }
}

void MapStrategy::stop() {
    motor->stop();
}

void MapStrategy::returnToBase() {
    const std::lock_guard<std::mutex> lock(mutex);
    if (progress != OwnMap::Progress::home) {
        returnAsked = true;
    }
}

void MapStrategy::resumeCleaning() {
    const std::lock_guard<std::mutex> lock(mutex);
    if (!returnAsked || progress == OwnMap::Progress::home) {
        return;
    }
    returnAsked = false;
    if (!complete) {
        progress = OwnMap::Progress::cleaning;
    }
}

OwnMap MapStrategy::ownMap() const {
    const std::lock_guard<std::mutex> lock(mutex);
    OwnMap map = grid->picture({x, y}, startCell);
    map.heading = static_cast<OwnMap::Direction>(heading);
    map.progress = progress;
    map.complete = complete;
    return map;
}
