// SPDX-License-Identifier: MIT
#include "PlanRules.h"

#include <algorithm>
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

int AnyGoalAlike::costOf(const MapGrid& /*grid*/, GridPoint /*point*/) const {
    return 0;
}

int PocketsFirst::costOf(const MapGrid& grid, GridPoint point) const {
    const std::optional<std::size_t> region = meter.closedRegion(grid, point, robot);
    return static_cast<int>(region ? *region : largest + 1);
}

int FartherFromTheStartFirst::costOf(const MapGrid& /*grid*/, GridPoint point) const {
    return -(std::abs(point.x - start.x) + std::abs(point.y - start.y));
}

// Each rule decides only among goals the ones before it rank alike; the
// ranges fit an int: pockets to 1001, five counts of neighbours, and rows
// and columns from the start clamped below 2^16.
int CoverageOrder::costOf(const MapGrid& grid, GridPoint point) const {
    constexpr int neighbourCounts = directionCount + 1;
    constexpr int farthest = (1 << 16) - 1;
    const int pocket = pockets.costOf(grid, point);
    const int shut = shutIn.costOf(grid, point);
    const int away = outwardIsFirst ? std::min(-farther.costOf(grid, point), farthest) : 0;
    return (pocket * neighbourCounts + shut) * (farthest + 1) + (farthest - away);
}

} // namespace rvc_core::detail
