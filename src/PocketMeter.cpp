// SPDX-License-Identifier: MIT
#include "PocketMeter.h"

#include <cstdint>

namespace rvc_core::detail {

std::optional<std::size_t> PocketMeter::closedRegion(const MapGrid& grid, GridPoint from,
                                                     GridPoint barrier) {
    beginSearch(grid);
    if (reach(grid, from, barrier) != Reached::yes) {
        return std::nullopt;
    }
    // The region grows while it is walked: an index, not an iterator.
    std::size_t done = 0;
    while (done < todo.size()) {
        if (todo.size() > largest) {
            return std::nullopt;
        }
        const GridPoint point = todo[done++];
        for (int side = 0; side < directionCount; ++side) {
            const GridPoint next = stepFrom(point, static_cast<Direction>(side));
            if (reach(grid, next, barrier) == Reached::open) {
                return std::nullopt;
            }
        }
    }
    return todo.size() > largest ? std::nullopt : std::optional<std::size_t>(todo.size());
}

// As the planner's, a new number a search: no search clears the marks of
// the one before.
void PocketMeter::beginSearch(const MapGrid& grid) {
    if (marks.size() != grid.slotCount() || search == UINT32_MAX) {
        marks.assign(grid.slotCount(), 0);
        search = 0;
    }
    ++search;
    todo.clear();
}

// Takes `point` into the region if it is floor left to clean that the
// search has not reached yet; open when it is unknown.
PocketMeter::Reached PocketMeter::reach(const MapGrid& grid, GridPoint point, GridPoint barrier) {
    const std::optional<std::size_t> slot = grid.slotOf(point);
    if (!slot || grid.inSlot(*slot) == OwnMap::Cell::unknown) {
        return Reached::open;
    }
    if (grid.inSlot(*slot) != OwnMap::Cell::floor || point == barrier || marks[*slot] == search) {
        return Reached::no;
    }
    marks[*slot] = search;
    todo.push_back(point);
    return Reached::yes;
}

} // namespace rvc_core::detail
