// SPDX-License-Identifier: MIT
#pragma once

#include "GridPose.h"
#include "OwnMap.h"

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace rvc_core::detail {

// The cells the map strategy knows, in its own frame. Unbounded: it grows to
// hold every cell that is set; every cell never set is unknown. Each held
// cell has a slot, 0 to slotCount() - 1, for a caller's own marks; slots
// change only when a set() grows the grid. Not thread-safe; nothing throws
// but allocation.
class MapGrid {
public:
    OwnMap::Cell at(GridPoint point) const {
        return holds(point) ? cells[indexOf(point)] : OwnMap::Cell::unknown;
    }
    void set(GridPoint point, OwnMap::Cell cell);
    // Floor or cleaned: the robot may drive through it.
    bool isPassable(GridPoint point) const { return isPassable(at(point)); }
    static bool isPassable(OwnMap::Cell cell) {
        return cell == OwnMap::Cell::floor || cell == OwnMap::Cell::cleaned;
    }

    // The slot of a held cell; nothing for a cell outside the grid.
    std::optional<std::size_t> slotOf(GridPoint point) const {
        if (!holds(point)) {
            return std::nullopt;
        }
        return indexOf(point);
    }
    std::size_t slotCount() const { return cells.size(); }
    // The cell in a slot that slotOf() gave since the grid last grew.
    OwnMap::Cell inSlot(std::size_t slot) const { return cells[slot]; }

    // The smallest rectangle of the known cells, the robot and the start, as
    // OwnMap lays it out, with the robot and the start placed in it.
    OwnMap picture(GridPoint robot, GridPoint start) const;

private:
    std::size_t indexOf(GridPoint point) const {
        return static_cast<std::size_t>(point.y - top) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(point.x - left);
    }
    bool holds(GridPoint point) const {
        return point.x >= left && point.y >= top && point.x < left + width &&
               point.y < top + height;
    }
    GridPoint pointAt(std::size_t index) const;
    void growToHold(GridPoint point);
    std::pair<GridPoint, GridPoint> boundsWith(GridPoint robot, GridPoint start) const;

    // Grid columns and rows cover [left, left + width) x [top, top + height).
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<OwnMap::Cell> cells;
};

} // namespace rvc_core::detail
