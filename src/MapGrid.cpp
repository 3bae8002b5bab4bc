// SPDX-License-Identifier: MIT
#include "MapGrid.h"

#include <algorithm>
#include <array>
#include <utility>

GridPoint stepFrom(GridPoint point, int direction) {
    static constexpr std::array<int, directions> columnStep = {0, 1, 0, -1};
    static constexpr std::array<int, directions> rowStep = {-1, 0, 1, 0};
    const auto index = static_cast<std::size_t>(direction);
    return {point.x + columnStep[index], point.y + rowStep[index]};
}

bool MapGrid::holds(GridPoint point) const {
    return point.x >= left && point.y >= top && point.x < left + width && point.y < top + height;
}

std::size_t MapGrid::indexOf(GridPoint point) const {
    return static_cast<std::size_t>(point.y - top) * static_cast<std::size_t>(width) +
           static_cast<std::size_t>(point.x - left);
}

GridPoint MapGrid::pointAt(std::size_t index) const {
    const auto columns = static_cast<std::size_t>(width);
    return {left + static_cast<int>(index % columns), top + static_cast<int>(index / columns)};
}

OwnMap::Cell MapGrid::at(GridPoint point) const {
    return holds(point) ? cells[indexOf(point)] : OwnMap::Cell::unknown;
}

bool MapGrid::isPassable(GridPoint point) const {
    const OwnMap::Cell cell = at(point);
    return cell == OwnMap::Cell::floor || cell == OwnMap::Cell::cleaned;
}

void MapGrid::set(GridPoint point, OwnMap::Cell cell) {
    growToHold(point);
    cells[indexOf(point)] = cell;
}

// Grows by a margin on every side at once, so that a robot exploring a room
// copies the grid only a few times.
void MapGrid::growToHold(GridPoint point) {
    if (holds(point)) {
        return;
    }
    constexpr int margin = 16;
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

// How shut in a cell is: its neighbours that are not floor to clean. Of the
// nearest cells, the most shut in go first, so that none is left behind as
// an island to come back for.
int MapGrid::enclosureOf(GridPoint point) const {
    int enclosed = 0;
    for (int direction = 0; direction < directions; ++direction) {
        if (at(stepFrom(point, direction)) != OwnMap::Cell::floor) {
            ++enclosed;
        }
    }
    return enclosed;
}

// Breadth-first from `from`, one ring of equal distance at a time; each cell
// remembers the first move of the way that reached it. Neighbours are taken
// straight on first, so that among equals the way found first keeps the
// heading. Of the goals in the nearest ring that holds any, the most shut in
// wins.
std::optional<int> MapGrid::firstStepToward(GridPoint from, int heading,
                                            const std::function<bool(GridPoint)>& isGoal) const {
    if (!holds(from)) {
        return std::nullopt;
    }
    std::vector<int> firstStep(cells.size(), -1);
    firstStep[indexOf(from)] = directions; // reached, with no move yet
    std::vector<GridPoint> ring{from};
    while (!ring.empty()) {
        std::optional<int> best;
        int bestEnclosure = -1;
        for (const GridPoint point : ring) {
            if (point != from && isGoal(point) && enclosureOf(point) > bestEnclosure) {
                bestEnclosure = enclosureOf(point);
                best = firstStep[indexOf(point)];
            }
        }
        if (best) {
            return best;
        }
        ring = nextRing(ring, from, heading, firstStep);
    }
    return std::nullopt;
}

// The passable cells next to `ring` that no way has reached yet, each
// marked with the first move of the way through its neighbour.
std::vector<GridPoint> MapGrid::nextRing(const std::vector<GridPoint>& ring, GridPoint from,
                                         int heading, std::vector<int>& firstStep) const {
    static constexpr std::array<int, directions> turnOrder = {0, 1, 3, 2};
    std::vector<GridPoint> next;
    for (const GridPoint point : ring) {
        for (const int turn : turnOrder) {
            const int direction = (heading + turn) % directions;
            const GridPoint neighbour = stepFrom(point, direction);
            if (isPassable(neighbour) && firstStep[indexOf(neighbour)] < 0) {
                firstStep[indexOf(neighbour)] =
                    point == from ? direction : firstStep[indexOf(point)];
                next.push_back(neighbour);
            }
        }
    }
    return next;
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
