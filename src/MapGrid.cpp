// SPDX-License-Identifier: MIT
#include "MapGrid.h"

#include <algorithm>
#include <utility>

namespace rvc_core::detail {

GridPoint MapGrid::pointAt(std::size_t index) const {
    const auto columns = static_cast<std::size_t>(width);
    return {left + static_cast<int>(index % columns), top + static_cast<int>(index / columns)};
}

void MapGrid::set(GridPoint point, OwnMap::Cell cell) {
    growToHold(point);
    cells[indexOf(point)] = cell;
}

// Grows on every side at once by a margin that grows with the grid, so that
// a robot exploring a room of any size copies the grid only a few times.
void MapGrid::growToHold(GridPoint point) {
    if (holds(point)) {
        return;
    }
    const int margin = std::max(16, std::max(width, height) / 2);
    const int newLeft = std::min(left, point.x) - margin;
    const int newTop = std::min(top, point.y) - margin;
    const int newWidth = std::max(left + width, point.x + 1) + margin - newLeft;
    const int newHeight = std::max(top + height, point.y + 1) + margin - newTop;
    MapGrid grown;
    grown.left = newLeft;
    grown.top = newTop;
    grown.width = newWidth;
    grown.height = newHeight;
    grown.cells.assign(static_cast<std::size_t>(newWidth) * static_cast<std::size_t>(newHeight),
                       OwnMap::Cell::unknown);
    for (std::size_t index = 0; index < cells.size(); ++index) {
        grown.cells[grown.indexOf(pointAt(index))] = cells[index];
    }
    *this = std::move(grown);
}

// The corners of the smallest rectangle holding the known cells and both
// points: top left, then bottom right.
std::pair<GridPoint, GridPoint> MapGrid::boundsWith(GridPoint robot, GridPoint start) const {
    GridPoint low{std::min(robot.x, start.x), std::min(robot.y, start.y)};
    GridPoint high{std::max(robot.x, start.x), std::max(robot.y, start.y)};
    for (std::size_t index = 0; index < cells.size(); ++index) {
        if (cells[index] != OwnMap::Cell::unknown) {
            const GridPoint point = pointAt(index);
            low = {std::min(low.x, point.x), std::min(low.y, point.y)};
            high = {std::max(high.x, point.x), std::max(high.y, point.y)};
        }
    }
    return {low, high};
}

OwnMap MapGrid::picture(GridPoint robot, GridPoint start) const {
    const auto [low, high] = boundsWith(robot, start);
    OwnMap map;
    map.width = high.x - low.x + 1;
    map.height = high.y - low.y + 1;
    map.cells.clear();
    map.cells.reserve(static_cast<std::size_t>(map.width) * static_cast<std::size_t>(map.height));
    for (int y = low.y; y <= high.y; ++y) {
        for (int x = low.x; x <= high.x; ++x) {
            map.cells.push_back(at({x, y}));
        }
    }
    map.robot = {robot.x - low.x, robot.y - low.y};
    map.start = {start.x - low.x, start.y - low.y};
    return map;
}

} // namespace rvc_core::detail
