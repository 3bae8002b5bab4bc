// SPDX-License-Identifier: MIT
#include "RouteBound.h"

#include "ReachableFloor.h"

#include <algorithm>
#include <array>
#include <deque>
#include <utility>
#include <vector>

namespace {

// Computes the figures of a room's bound from its reachable floor in one pass, counting cells,
// cells beside a block and pairs of neighbours. The pair count shows whether the floor is a tree;
// only then does a breadth-first search for the farthest cell follow, to give the exact best
// route. The per-cell ratios are derived from those counts on request.
constexpr std::array<std::pair<int, int>, 4> steps{{{0, -1}, {1, 0}, {0, 1}, {-1, 0}}};

// The fewest moves from the start to the reachable cell farthest from it.
std::size_t farthestFromStart(const Room& room, const ReachableFloor& floor) {
    const auto columns = static_cast<std::size_t>(room.width());
    std::vector<int> distance(columns * static_cast<std::size_t>(room.height()), -1);
    const auto at = [&](int x, int y) -> int& {
        return distance[static_cast<std::size_t>(y) * columns + static_cast<std::size_t>(x)];
    };
    std::deque<Room::Position> queue{room.robot()};
    at(room.robot().x, room.robot().y) = 0;
    int farthest = 0;
    while (!queue.empty()) {
        const Room::Position cell = queue.front();
        queue.pop_front();
        farthest = std::max(farthest, at(cell.x, cell.y));
        for (const auto& [dx, dy] : steps) {
            // contains() comes first because at() indexes without a range check.
            if (floor.contains(cell.x + dx, cell.y + dy) && at(cell.x + dx, cell.y + dy) < 0) {
                at(cell.x + dx, cell.y + dy) = at(cell.x, cell.y) + 1;
                queue.push_back({cell.x + dx, cell.y + dy});
            }
        }
    }
    return static_cast<std::size_t>(farthest);
}

} // namespace

RouteBound RouteBound::of(const Room& room) {
    const ReachableFloor floor(room);
    RouteBound bound;
    std::size_t joins = 0; // pairs of reachable neighbours
    for (int y = 0; y < room.height(); ++y) {
        for (int x = 0; x < room.width(); ++x) {
            if (!floor.contains(x, y)) {
                continue;
            }
            ++bound.cells;
            const bool nextToABlock =
                std::any_of(steps.begin(), steps.end(), [&](const auto& step) {
                    return room.isBlocked(x + step.first, y + step.second);
                });
            bound.boundary += nextToABlock ? 1U : 0U;
            // Looking only right and down counts each pair of neighbours once.
            joins += (floor.contains(x + 1, y) ? 1U : 0U) + (floor.contains(x, y + 1) ? 1U : 0U);
        }
    }
    // Connected floor is a tree exactly when it has one join fewer than cells. A corridor of 5 has
    // 4 joins; started at one end, e is 4 and best is 8 - 4 + 1 = 5, from the middle 8 - 2 + 1 =
    // 7. A 2 x 2 block has 4 joins, so best stays unset.
    if (bound.cells > 0 && joins == bound.cells - 1) {
        bound.best = 2 * (bound.cells - 1) - farthestFromStart(room, floor) + 1;
    }
    return bound;
}

double RouteBound::boundPerCell() const {
    if (cells == 0) {
        return 0.0;
    }
    return static_cast<double>(cells + boundary) / static_cast<double>(cells);
}

std::optional<double> RouteBound::bestPerCell() const {
    if (!best) {
        return std::nullopt;
    }
    // No check for zero is needed: of() sets best only when there are cells.
    return static_cast<double>(*best) / static_cast<double>(cells);
}
