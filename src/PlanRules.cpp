// SPDX-License-Identifier: MIT
#include "PlanRules.h"

#include <cstdlib>

namespace rvc_core::detail {

bool UncleanedFloor::accepts(const MapGrid& grid, GridPoint point) const {
    return grid.at(point) == OwnMap::Cell::floor;
}

bool TheCell::accepts(const MapGrid& /*grid*/, GridPoint point) const {
    return point == cell;
}

int MostShutInFirst::costOf(const MapGrid& grid, GridPoint point) const {
    int floorNeighbours = 0;
    for (int side = 0; side < directionCount; ++side) {
        if (grid.at(stepFrom(point, static_cast<Direction>(side))) == OwnMap::Cell::floor) {
            ++floorNeighbours;
        }
    }
    return floorNeighbours;
}

int MostShutInFirst::tieBreakOf(const MapGrid& /*grid*/, GridPoint /*point*/) const {
    return 0;
}

int ShutInThenNearStart::costOf(const MapGrid& grid, GridPoint point) const {
    return MostShutInFirst().costOf(grid, point);
}

int ShutInThenNearStart::tieBreakOf(const MapGrid& /*grid*/, GridPoint point) const {
    return std::abs(point.x - start.x) + std::abs(point.y - start.y);
}

int AnyGoalAlike::costOf(const MapGrid& /*grid*/, GridPoint /*point*/) const {
    return 0;
}

int AnyGoalAlike::tieBreakOf(const MapGrid& /*grid*/, GridPoint /*point*/) const {
    return 0;
}

} // namespace rvc_core::detail
