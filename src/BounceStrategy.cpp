// SPDX-License-Identifier: MIT
#include "BounceStrategy.h"

#include <array>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// In open floor, about one step in this many turns to a clear side...
constexpr std::uint32_t turnInOpenFloorOneIn = 8;
// ...and one in this many turns into a side that has just opened (a doorway,
// the end of a wall), which is how the robot finds its way out of a room.
constexpr std::uint32_t turnIntoOpeningOneIn = 2;

constexpr std::array<std::size_t, 2> sidesOfTheRobot = {ObstacleSide::right, ObstacleSide::left};

} // namespace

BounceStrategy::BounceStrategy(std::shared_ptr<AbstractDriveMotor> motor, std::uint32_t seed,
                               DriveFeedback feedback)
    : motor(std::move(motor)), feedback(std::move(feedback)), random(seed) {
    if (!this->motor) {
        throw std::invalid_argument("BounceStrategy: motor is null");
    }
}

bool BounceStrategy::proceed(const ObstacleReading& reading) {
    avoided = false;
    blind = feedback.readings && !feedback.readings->lastReadingKnown();
    if (blind) {
        return true; // no reading: the last one stays the one to compare with
    }
    previous = this->reading;
    this->reading = reading;
    return true;
}

void BounceStrategy::avoid(const ObstacleReading& reading) {
    this->reading = reading;
    avoided = true;
    const std::vector<std::size_t> clear = clearSides([](std::size_t) { return true; });
    turnTo(clear.empty() ? ObstacleSide::back : pick(clear));
}

void BounceStrategy::moveForward() {
    if (blind) {
        return;
    }
    if (!avoided) {
        const std::vector<std::size_t> openings =
            clearSides([this](std::size_t side) { return previous[side] != 0; });
        if (!openings.empty() && random() % turnIntoOpeningOneIn == 0) {
            turnTo(pick(openings));
        } else if (random() % turnInOpenFloorOneIn == 0) {
            const std::vector<std::size_t> clear = clearSides([](std::size_t) { return true; });
            if (!clear.empty()) {
                turnTo(pick(clear));
            }
        }
    }
    motor->moveForward();
}

void BounceStrategy::stop() {
    motor->stop();
}

std::vector<std::size_t>
BounceStrategy::clearSides(const std::function<bool(std::size_t)>& alsoHolds) const {
    std::vector<std::size_t> clear;
    for (const std::size_t side : sidesOfTheRobot) {
        if (reading[side] == 0 && alsoHolds(side)) {
            clear.push_back(side);
        }
    }
    return clear;
}

// The modulo of the generator's own output, not a standard distribution,
// whose results the standard leaves to each library: a seed gives the same
// run everywhere.
std::size_t BounceStrategy::pick(const std::vector<std::size_t>& sides) {
    return sides[random() % sides.size()];
}

void BounceStrategy::turnTo(std::size_t side) {
    if (side == ObstacleSide::left) {
        motor->rotateLeft();
    } else if (side == ObstacleSide::right) {
        motor->rotateRight();
    } else if (side == ObstacleSide::back) {
        motor->rotateRight();
        motor->rotateRight();
    }
}
