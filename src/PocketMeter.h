// SPDX-License-Identifier: MIT
#pragma once

#include "GridPose.h"
#include "MapGrid.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace rvc_core::detail {

// Measures the floor left to clean that one cell opens onto: the cells
// reached from it over floor not yet cleaned, never through a barrier cell
// (the one the robot stands on). A region is closed when no cell of it
// borders an unknown cell, so no reading can make it grow. The search stops
// after `largest` cells, so that its cost follows that bound, not the map's
// size. Not thread-safe: one meter to a caller; nothing throws but
// allocation.
class PocketMeter {
public:
    explicit PocketMeter(std::size_t largest) : largest(largest) {}

    // The cells of the closed region `from` opens onto, `from` included;
    // nothing when the region is open or holds more than `largest` cells.
    std::optional<std::size_t> closedRegion(const MapGrid& grid, GridPoint from, GridPoint barrier);

private:
    enum class Reached { no, yes, open };

    void beginSearch(const MapGrid& grid);
    Reached reach(const MapGrid& grid, GridPoint point, GridPoint barrier);

    std::size_t largest;
    std::vector<std::uint32_t> marks; // the search that reached a slot
    std::uint32_t search = 0;
    std::vector<GridPoint> todo;
};

} // namespace rvc_core::detail
