// SPDX-License-Identifier: MIT
#pragma once

#include "GridPlanner.h"
#include "PocketMeter.h"

#include <cstddef>

// The goals and costs the map strategy plans with, on the grid they are
// given. The plain ones are safe from any thread on a grid nobody changes
// meanwhile; those that keep a search's marks (PocketsFirst, CoverageOrder)
// are one to a caller. Nothing throws but allocation.
namespace rvc_core::detail {

// A floor cell the robot has not stood on yet: what is left to clean.
class UncleanedFloor : public AbstractGoal {
public:
    bool accepts(const MapGrid& grid, GridPoint point) const override;
};

// One given cell, such as the start.
class TheCell : public AbstractGoal {
public:
    explicit TheCell(GridPoint cell) : cell(cell) {}
    bool accepts(const MapGrid& grid, GridPoint point) const override;

private:
    GridPoint cell;
};

// Most shut in first: the fewer of its neighbours are floor left to clean,
// the lower its cost, so that of the nearest cells none is left behind as an
// island to come back for.
class MostShutInFirst : public AbstractGoalCost {
public:
    int costOf(const MapGrid& grid, GridPoint point) const override;
};

// Every goal alike: the first found wins.
class AnyGoalAlike : public AbstractGoalCost {
public:
    int costOf(const MapGrid& grid, GridPoint point) const override;
};

// Pockets first: a goal that opens onto a closed region of floor left to
// clean (a dead end, a corner behind furniture, a room whose only way out is
// where the robot stands) costs that region's size, any other goal more, so
// that the robot finishes the smallest pocket before it drives on and has to
// come back for it. The robot's own cell is the barrier: what lies beyond it
// is where the robot goes next. Regions above `largest` cells count as open.
// Not thread-safe: its meter keeps the marks of its searches.
class PocketsFirst : public AbstractGoalCost {
public:
    explicit PocketsFirst(std::size_t largest) : meter(largest), largest(largest) {}
    // Where the robot stands for the costs asked next.
    void standOn(GridPoint cell) { robot = cell; }
    int costOf(const MapGrid& grid, GridPoint point) const override;

private:
    mutable PocketMeter meter;
    std::size_t largest;
    GridPoint robot;
};

// Farther from the start first, counted in rows and columns: of the cells
// left to clean, those away from the dock go before those toward it, so that
// the robot works outward first and cleans its way back, ending near the
// dock with a short way home rather than crossing back over the start to
// fetch a strip it passed.
class FartherFromTheStartFirst : public AbstractGoalCost {
public:
    explicit FartherFromTheStartFirst(GridPoint start) : start(start) {}
    int costOf(const MapGrid& grid, GridPoint point) const override;

private:
    GridPoint start;
};

// The order the map strategy cleans in, among goals equally near: pockets
// first, then the most shut in, then farther from the start, which leaves
// the robot near its dock at the end. On a battery that runs down, working
// outward would leave it far from the dock when it must charge, so that
// last rule is then off. Not thread-safe.
class CoverageOrder : public AbstractGoalCost {
public:
    explicit CoverageOrder(GridPoint start) : farther(start) {}
    void standOn(GridPoint cell) { pockets.standOn(cell); }
    void outwardFirst(bool outward) { outwardIsFirst = outward; }
    int costOf(const MapGrid& grid, GridPoint point) const override;

    // A pocket larger than this is searched no further: a bound on the
    // search, about a room's floor.
    static constexpr std::size_t largestPocket = 1000;

private:
    PocketsFirst pockets{largestPocket};
    MostShutInFirst shutIn;
    FartherFromTheStartFirst farther;
    bool outwardIsFirst = true;
};

} // namespace rvc_core::detail
