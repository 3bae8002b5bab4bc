// SPDX-License-Identifier: MIT
#include "PlanRules.h"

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

int AnyGoalAlike::costOf(const MapGrid& /*grid*/, GridPoint /*point*/) const {
    return 0;
}

} // namespace rvc_core::detail
