// SPDX-License-Identifier: MIT
#pragma once

#include "GridPlanner.h"

// The goals and costs the map strategy plans with. Plain rules on the grid
// they are given; safe from any thread on a grid nobody changes meanwhile.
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

} // namespace rvc_core::detail
