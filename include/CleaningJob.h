// SPDX-License-Identifier: MIT
#pragma once

#include <vector>

/// What a map strategy is asked to clean: the whole floor, or the cells of
/// chosen areas (rooms), one area after another. A plain value.
///
/// Cells are in the own map's frame with the start cell (the dock) at 0,0,
/// x to the right and y downward, so that they mean the same cells however
/// far the map grows (the frame rooms found in the map are given in).
struct CleaningJob {
    /// A cell of the own map, relative to its start cell.
    struct Cell {
        int x = 0; ///< columns right of the start cell (left when negative)
        int y = 0; ///< rows below the start cell (above when negative)
    };
    /// An area to clean, such as a room; a cell listed in two areas is the
    /// first one's.
    struct Area {
        int id = 0;              ///< the caller's name for it, such as a room's id
        std::vector<Cell> cells; ///< its cells, each once
    };
    /// The order areas are cleaned in.
    enum class Order {
        asGiven,     ///< as listed in areas
        nearestFirst ///< each time, the area whose nearest cell left is nearest
    };

    /// The areas to clean; none means the whole floor.
    std::vector<Area> areas;
    /// See Order.
    Order order = Order::asGiven;
};
