// SPDX-License-Identifier: MIT
#include "MapStrategy.h"

#include "GridPlanner.h"
#include "GridPose.h"
#include "JobAreas.h"
#include "MapGrid.h"
#include "PlanRules.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

using rvc_core::detail::Direction;
using rvc_core::detail::GridPoint;
using rvc_core::detail::Pose;
using Outcome = AbstractWheelEncoder::Motion;

namespace {

constexpr GridPoint startCell{0, 0};
// Iterations a motion may stay unknown before the robot counts itself lost:
// with every answer lost for so long the simulator has more likely gone.
constexpr int unsettledLimit = 5;
// Measured readings in a row that the map disagrees with: one may be
// wrong, two at the same place mean that the map or the pose is.
constexpr int disagreementLimit = 2;
// A tenth more than the way home, and the units of two iterations of a move
// and a turn: the one under way and the one that finds the battery low.
constexpr int marginPercent = 10;
constexpr int slackUnits = 4;

// A run that ended, at home or lost.
bool hasEnded(OwnMap::Progress progress) {
    return progress == OwnMap::Progress::home || progress == OwnMap::Progress::lost;
}

static_assert(static_cast<int>(Direction::left) == static_cast<int>(OwnMap::Direction::left),
              "the grid's directions are the own map's");

} // namespace

// A motion made: a move one cell ahead, or a quarter turn, and where it
// leaves the robot if it happened.
struct MapStrategy::Motion {
    bool forward = false;
    Pose from;
    Pose to;
};

struct MapStrategy::State {
    rvc_core::detail::MapGrid grid;
    // What this run's own readings showed. A map kept from an earlier run
    // may be out of date (furniture moved, a door shut): a reading unlike it
    // is the room that changed, while one unlike what this run saw means
    // the pose is wrong.
    rvc_core::detail::MapGrid seen;
    rvc_core::detail::GridPlanner planner;
    rvc_core::detail::CoverageOrder order{startCell};
    rvc_core::detail::Pose pose;
    std::optional<Direction> planned; // this iteration's move, once planned
    OwnMap::Progress progress = OwnMap::Progress::cleaning;
    bool complete = false;
    bool returnAsked = false;
    bool returnNextRun = false; // asked after the last run ended at home, before the next began
    std::optional<Motion> unsettled;       // made, its outcome not known yet
    int unsettledFor = 0;                  // iterations it has stayed so
    int disagreements = 0;                 // measured readings in a row unlike the map
    std::optional<BatteryReading> battery; // as last told, for this iteration
    int spent = 0;                         // charge spent while driving, as the battery told it
    int driven = 0;                        // iterations it was spent in
    bool toCharge = false;                 // returning to charge, not to end the run
    bool stopped = false;                  // the motor stopped in this iteration already
    int cleanedCells = 0;                  // cleaned by its moves in this run
    int cleanedAtCharge = -1;              // as many when it last came home to charge
    std::optional<std::size_t> area;       // the job's area under way
    std::vector<GridPoint> turnedBlocked;  // passable cells that this run found blocked
    std::vector<OwnMap::Missed> missed;    // once the run has ended at home by itself
};

MapStrategy::MapStrategy(std::shared_ptr<AbstractDriveMotor> motor, DriveFeedback feedback)
    : motor(std::move(motor)), feedback(std::move(feedback)),
      areas(std::make_unique<rvc_core::detail::JobAreas>()) {
    if (!this->motor) {
        throw std::invalid_argument("MapStrategy: motor is null");
    }
    beginMap();
}

MapStrategy::~MapStrategy() = default;

// A new map keeps the frame of the first: its up is the way the robot
// faced when it first started, so that every run's map lies as the room does
// for a host that knows only that first heading.
void MapStrategy::beginMap() {
    const Direction facing = state ? state->pose.facing : Direction::up;
    state = std::make_unique<State>();
    state->pose.facing = facing;
    state->grid.set(startCell, OwnMap::Cell::floor);
    state->seen.set(startCell, OwnMap::Cell::floor);
}

bool MapStrategy::proceed(const ObstacleReading& reading) {
    const bool measured = !feedback.readings || feedback.readings->lastReadingKnown();
    beginIteration();
    const bool current = settleLastMotion();
    const std::lock_guard<std::mutex> lock(mutex);
    if (state->progress == OwnMap::Progress::lost) {
        return false;
    }
    if (!current || !measured) {
        return true; // nothing planned: this iteration waits
    }
    if (!agrees(reading)) {
        return ++state->disagreements < disagreementLimit || endLost();
    }
    state->disagreements = 0;
    mark(reading);
    if (state->returnAsked) {
        state->progress = OwnMap::Progress::returning;
    }
    return endRun(plan());
}

void MapStrategy::beginIteration() {
    const std::lock_guard<std::mutex> lock(mutex);
    // A new run: after one that ended at home, from what that one knew (the
    // robot stands where both maps start); after one that ended lost, afresh.
    if (state->progress == OwnMap::Progress::home) {
        const bool returnAsked = state->returnNextRun;
        beginMapFrom(state->grid.picture(startCell, startCell));
        state->returnAsked = returnAsked;
    } else if (state->progress == OwnMap::Progress::lost) {
        beginMap();
    }
    state->planned.reset();
    state->stopped = false;
}

// A motion left unknown is asked about again before anything else; false
// while it stays unknown, and also once it is known, since this iteration's
// reading may have been taken before the motion was carried out.
bool MapStrategy::settleLastMotion() {
    std::optional<Motion> motion;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        motion = state->unsettled;
    }
    if (!motion) {
        return true;
    }
    const Outcome told = outcome(); // without the lock: it may wait for the simulator
    const std::lock_guard<std::mutex> lock(mutex);
    if (told != Outcome::unknown) {
        land(*motion, told);
    } else if (++state->unsettledFor >= unsettledLimit) {
        endLost();
    }
    return false;
}

// Whether each side reads as the map has it, where it knows the cell: blocked
// at a wall, clear on floor.
bool MapStrategy::agrees(const ObstacleReading& reading) const {
    for (int side = 0; side < rvc_core::detail::directionCount; ++side) {
        const GridPoint neighbour = stepFrom(state->pose.cell, turned(state->pose.facing, side));
        const OwnMap::Cell known = state->seen.at(neighbour);
        const bool blocked = reading[static_cast<std::size_t>(side)] != 0;
        if (known != OwnMap::Cell::unknown && blocked != (known == OwnMap::Cell::wall)) {
            return false;
        }
    }
    return true;
}

bool MapStrategy::endLost() {
    state->progress = OwnMap::Progress::lost;
    state->planned.reset();
    return false;
}

// Each side's reading marks the neighbouring cell that way; a cleaned cell
// stays cleaned while it reads clear.
void MapStrategy::mark(const ObstacleReading& reading) {
    for (int side = 0; side < rvc_core::detail::directionCount; ++side) {
        const GridPoint neighbour = stepFrom(state->pose.cell, turned(state->pose.facing, side));
        const bool blocked = reading[static_cast<std::size_t>(side)] != 0;
        state->seen.set(neighbour, blocked ? OwnMap::Cell::wall : OwnMap::Cell::floor);
        if (blocked) {
            block(neighbour);
        } else if (state->grid.at(neighbour) != OwnMap::Cell::cleaned) {
            state->grid.set(neighbour, OwnMap::Cell::floor);
        }
    }
}

// Plans this iteration's move; false when the run ends here.
// A charge that has ended, full or no longer charging, sends it cleaning again.
bool MapStrategy::keepsCharging() {
    State& run = *state;
    if (run.progress != OwnMap::Progress::charging) {
        return false;
    }
    if (run.battery && run.battery->charging) {
        return true;
    }
    run.progress = OwnMap::Progress::cleaning;
    return false;
}

// A trip that cleaned nothing new would be the next one's too: the cells
// left lie beyond what one charge reaches, and the run ends.
bool MapStrategy::arriveAtDock() {
    State& run = *state;
    const bool charge = run.toCharge && !run.returnAsked && !run.complete &&
                        run.cleanedCells != run.cleanedAtCharge;
    run.cleanedAtCharge = run.cleanedCells;
    run.toCharge = false;
    run.progress = charge ? OwnMap::Progress::charging : OwnMap::Progress::home;
    return charge;
}

bool MapStrategy::plan() {
    State& run = *state;
    run.planned.reset();
    if (keepsCharging()) {
        return true; // stands on the dock: moveForward() stops the motor
    }
    if (run.progress == OwnMap::Progress::cleaning && needsCharge()) {
        run.toCharge = true;
        run.progress = OwnMap::Progress::returning;
    }
    if (run.progress == OwnMap::Progress::cleaning) {
        run.order.standOn(run.pose.cell);
        run.order.outwardFirst(!run.battery);
        run.planned = cleaningStep();
        if (run.planned) {
            return true;
        }
        run.complete = true; // no floor cell it knows is left to stand on
        run.progress = OwnMap::Progress::returning;
    }
    if (run.pose.cell == startCell) {
        return arriveAtDock();
    }
    // No known way home (only a room that changed could do that): the run
    // ends where the robot stands, still returning.
    run.planned = run.planner.firstStep(run.grid, run.pose, rvc_core::detail::TheCell(startCell),
                                        rvc_core::detail::AnyGoalAlike());
    return run.planned.has_value();
}

// Whether the charge left covers little more than the way home, at what an
// iteration has cost so far.
bool MapStrategy::needsCharge() {
    State& run = *state;
    // A full battery can do no better on the dock: it sets out whatever the way.
    if (!run.battery || run.battery->charging || run.battery->charge == run.battery->capacity) {
        return false;
    }
    const std::optional<int> way = run.planner.distance(run.grid, run.pose, startCell);
    if (!way) {
        return false;
    }
    const int home = homeCost(*way);
    return run.battery->charge <= home + home * marginPercent / 100 + slackUnits;
}

// What `moves` iterations of driving cost at the average so far, rounded
// up; a move and a turn each until the battery has told.
int MapStrategy::homeCost(int moves) const {
    const State& run = *state;
    if (run.driven == 0 || run.spent == 0) {
        return 2 * moves;
    }
    return (moves * run.spent + run.driven - 1) / run.driven;
}

void MapStrategy::noteBattery(const std::optional<BatteryReading>& reading) {
    const std::lock_guard<std::mutex> lock(mutex);
    State& run = *state;
    const bool driving =
        run.progress == OwnMap::Progress::cleaning || run.progress == OwnMap::Progress::returning;
    if (driving && reading && run.battery && !reading->charging && !run.battery->charging &&
        reading->charge <= run.battery->charge) {
        run.spent += run.battery->charge - reading->charge;
        ++run.driven;
    }
    run.battery = reading;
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
        if (isCharging()) {
            stop(); // an iteration standing on the dock, once
        }
        return;
    }
    if (!turnToward(*direction)) {
        return;
    }
    Motion move{true, {}, {}};
    {
        const std::lock_guard<std::mutex> lock(mutex);
        move.from = state->pose;
        move.to = state->pose;
        move.to.cell = stepFrom(move.from.cell, move.from.facing);
        if (!state->grid.isPassable(move.to.cell)) {
            return; // a move into a blocked cell would not happen
        }
    }
    make(move);
    const std::lock_guard<std::mutex> lock(mutex);
    state->planned.reset();
}

// A quarter turn each way as needed, half a turn as two right turns; false
// when a turn did not happen, or nobody knows yet whether it did.
bool MapStrategy::turnToward(Direction direction) {
    for (;;) {
        Motion turn{false, {}, {}};
        {
            const std::lock_guard<std::mutex> lock(mutex);
            const int quarters = quartersBetween(state->pose.facing, direction);
            if (quarters == 0) {
                return true;
            }
            turn.from = state->pose;
            turn.to = state->pose;
            turn.to.facing = turned(turn.from.facing, quarters == 3 ? -1 : 1);
        }
        if (!make(turn)) {
            return false;
        }
    }
}

// The motor's motion, then its outcome on the map: true when it happened.
bool MapStrategy::make(const Motion& motion) {
    if (motion.forward) {
        motor->moveForward();
    } else if (quartersBetween(motion.from.facing, motion.to.facing) == 3) {
        motor->rotateLeft();
    } else {
        motor->rotateRight();
    }
    const Outcome told = outcome();
    const std::lock_guard<std::mutex> lock(mutex);
    return land(motion, told);
}

// What the wheels tell of the last motion; without them, that it happened.
Outcome MapStrategy::outcome() {
    return feedback.wheels ? feedback.wheels->lastMotion() : Outcome::moved;
}

// The position follows what the motion did: a move off a cell cleans it, a
// move that was blocked shows a wall the map did not have, and an unknown
// motion waits to be asked about again.
bool MapStrategy::land(const Motion& motion, Outcome told) {
    State& run = *state;
    run.unsettled.reset();
    run.unsettledFor = 0;
    if (told == Outcome::unknown) {
        run.unsettled = motion;
        return false;
    }
    if (told == Outcome::blocked) {
        if (motion.forward) {
            block(motion.to.cell);
        }
        return false;
    }
    if (motion.forward) {
        run.cleanedCells += run.grid.at(motion.from.cell) == OwnMap::Cell::cleaned ? 0 : 1;
        run.grid.set(motion.from.cell, OwnMap::Cell::cleaned);
    }
    run.pose = motion.to;
    return true;
}

bool MapStrategy::isCharging() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return state->progress == OwnMap::Progress::charging && !state->stopped;
}

void MapStrategy::stop() {
    {
        const std::lock_guard<std::mutex> lock(mutex);
        state->stopped = true;
    }
    motor->stop();
}

// A return asked for between a run that ended at home and the next run's
// first iteration belongs to that next run, which then ends where it begins,
// on the dock. After a run that ended lost the robot knows no way home.
void MapStrategy::returnToBase() {
    const std::lock_guard<std::mutex> lock(mutex);
    if (state->progress == OwnMap::Progress::home) {
        state->returnNextRun = true;
    } else if (state->progress != OwnMap::Progress::lost) {
        state->returnAsked = true;
    }
}

void MapStrategy::resumeCleaning() {
    const std::lock_guard<std::mutex> lock(mutex);
    state->returnNextRun = false;
    if (!state->returnAsked || hasEnded(state->progress)) {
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
    map.missed = state->missed;
    return map;
}

void MapStrategy::startFrom(const OwnMap& kept) {
    const std::lock_guard<std::mutex> lock(mutex);
    beginMapFrom(kept);
}

// Kept cells are what the robot believes, not what it has seen in this run
// (see State::seen): walls stay walls and floor is floor to clean again.
void MapStrategy::beginMapFrom(const OwnMap& kept) {
    beginMap();
    for (int y = 0; y < kept.height; ++y) {
        for (int x = 0; x < kept.width; ++x) {
            const OwnMap::Cell cell = kept.at(x, y);
            const GridPoint point{x - kept.start.x, y - kept.start.y};
            if (cell == OwnMap::Cell::wall) {
                state->grid.set(point, OwnMap::Cell::wall);
            } else if (rvc_core::detail::MapGrid::isPassable(cell)) {
                state->grid.set(point, OwnMap::Cell::floor);
            }
        }
    }
    state->grid.set(startCell, OwnMap::Cell::floor);
}

void MapStrategy::resumeFrom(const OwnMap& kept) {
    const std::lock_guard<std::mutex> lock(mutex);
    beginMapFrom(kept);
    keepCleaned(kept);
}

void MapStrategy::resumeSetDown(const OwnMap& kept) {
    const std::lock_guard<std::mutex> lock(mutex);
    beginMapFrom(kept);
    keepCleaned(kept);
    state->pose.facing = Direction::up;
}

void MapStrategy::keepCleaned(const OwnMap& kept) {
    for (int y = 0; y < kept.height; ++y) {
        for (int x = 0; x < kept.width; ++x) {
            if (kept.at(x, y) == OwnMap::Cell::cleaned) {
                state->grid.set({x - kept.start.x, y - kept.start.y}, OwnMap::Cell::cleaned);
            }
        }
    }
}

// A run heading home only because its job was done has a new one to do.
void MapStrategy::setJob(CleaningJob job) {
    auto cells = std::make_unique<rvc_core::detail::JobAreas>(job);
    const std::lock_guard<std::mutex> lock(mutex);
    currentJob = std::move(job);
    areas = std::move(cells);
    State& run = *state;
    run.area.reset();
    if (run.complete && !hasEnded(run.progress) && !run.returnAsked && !run.toCharge) {
        run.complete = false;
        run.progress = OwnMap::Progress::cleaning;
    }
}

CleaningJob MapStrategy::job() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return currentJob;
}

// The way to the next cell to clean: of the whole floor as ever, or of the job.
std::optional<Direction> MapStrategy::cleaningStep() {
    State& run = *state;
    if (areas->wholeFloor()) {
        return run.planner.firstStep(run.grid, run.pose, rvc_core::detail::UncleanedFloor(),
                                     run.order);
    }
    return jobStep();
}

// The area under way until none of it is left in reach; then the first area
// listed with a cell in reach, or the one of the nearest cell left, which
// becomes the area under way once the robot stands in it.
std::optional<Direction> MapStrategy::jobStep() {
    State& run = *state;
    const bool nearest = currentJob.order == CleaningJob::Order::nearestFirst;
    if (!run.area && nearest && run.grid.at(run.pose.cell) == OwnMap::Cell::floor) {
        run.area = areas->areaOf(run.pose.cell);
    }
    if (run.area) {
        if (const auto step = stepInto(run.area)) {
            return step;
        }
        run.area.reset();
    }
    if (nearest) {
        const auto step = stepInto(std::nullopt);
        return step ? step : exploreStep();
    }
    for (std::size_t area = 0; area < areas->count(); ++area) {
        if (const auto step = stepInto(area)) {
            run.area = area;
            return step;
        }
    }
    return exploreStep();
}

std::optional<Direction> MapStrategy::stepInto(std::optional<std::size_t> area) {
    State& run = *state;
    if (!areas->hasCellLeft(run.grid, area)) {
        return std::nullopt;
    }
    const rvc_core::detail::JobCellLeft left(*areas, area);
    return run.planner.firstStep(run.grid, run.pose, left, rvc_core::detail::MostShutInAmong(left));
}

// Cells of the job left where no known way leads: a way may yet begin at
// the edge of what the robot has seen.
std::optional<Direction> MapStrategy::exploreStep() {
    State& run = *state;
    if (!areas->hasCellLeft(run.grid, std::nullopt)) {
        return std::nullopt;
    }
    return run.planner.firstStep(run.grid, run.pose, rvc_core::detail::NextToUnknown(),
                                 rvc_core::detail::AnyGoalAlike());
}

// A run that ends at home by itself tells what it left; one asked home was
// cut short, and what it left is no fault of the way.
bool MapStrategy::endRun(bool goesOn) {
    State& run = *state;
    if (!goesOn && run.progress == OwnMap::Progress::home && !run.returnAsked) {
        run.missed = rvc_core::detail::missedCells(run.grid, run.grid.picture(startCell, startCell),
                                                   *areas, run.turnedBlocked);
    }
    return goesOn;
}

void MapStrategy::block(const GridPoint& cell) {
    if (state->grid.isPassable(cell)) {
        state->turnedBlocked.push_back(cell);
    }
    state->grid.set(cell, OwnMap::Cell::wall);
}
