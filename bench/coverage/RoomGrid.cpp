// SPDX-License-Identifier: MIT
#include "RoomGrid.h"

#include <array>
#include <cstdint>

namespace room_generation {

namespace {

constexpr char dust = '*';
// One in this many floor cells has a dust patch.
constexpr int dustOneIn = 40;
// Starts tried; the one that reaches the most floor is kept.
constexpr int startTries = 20;

} // namespace

// Both ends are included, and `high` must not be below `low`. The plain remainder gives the same
// value with every standard library, which std::uniform_int_distribution does not promise: for 2
// to 4, a drawn 10 gives 2 + 10 % 3 = 3.
int pick(std::mt19937_64& numbers, int low, int high) {
    return low + static_cast<int>(numbers() % static_cast<std::uint64_t>(high - low + 1));
}

Grid Grid::ofFloor(int smallestSide, std::mt19937_64& numbers) {
    // Qualified because the grid's own pick hides the free function here. Swapping the two draws
    // would change the rooms of every seed.
    const int height = room_generation::pick(numbers, smallestSide, RoomGenerator::maxSide);
    const int width = room_generation::pick(numbers, smallestSide, RoomGenerator::maxSide);
    Grid grid(width, height, numbers);
    grid.fill(grid.inside(), floorCell);
    return grid;
}

// `count` is the number of tries: pieces may overlap, and one too large for the area is skipped. A
// ring one cell wide inside the area's edge stays free: in columns 1 to 5 a piece 3 wide fits only
// at 2 to 4, and one 4 wide not at all.
void Grid::furnish(const Area& area, int count) {
    for (int piece = 0; piece < count; ++piece) {
        const int pieceWidth = pick(1, 4);
        const int pieceHeight = pick(1, 3);
        const int left = area.left + 1;
        const int top = area.top + 1;
        const int right = area.right - pieceWidth;
        const int bottom = area.bottom - pieceHeight;
        if (right < left || bottom < top) {
            continue;
        }
        const int x = pick(left, right);
        const int y = pick(top, bottom);
        fill({x, y, x + pieceWidth - 1, y + pieceHeight - 1}, furniture);
    }
}

// Row by row, a fixed order that the random picks from this list depend on.
std::vector<Grid::Cell> Grid::floorCells() const {
    std::vector<Cell> cells;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == floorCell) {
                cells.emplace_back(x, y);
            }
        }
    }
    return cells;
}

// Everything but plain floor blocks, dust too, so this must run before the dust is laid. The
// result is a snapshot that later changes to the grid do not touch.
ReachableFloor Grid::reachedFrom(Cell start) const {
    return {width,
            height,
            [this](int x, int y) {
                return rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] != floorCell;
            },
            {start.first, start.second}};
}

// Needs at least one candidate. The same cell may be tried twice; on a tie the earlier one stays.
Grid::Cell Grid::bestStart(const std::vector<Cell>& candidates) {
    Cell best = candidates.front();
    std::ptrdiff_t bestReach = -1;
    for (int attempt = 0; attempt < startTries; ++attempt) {
        const Cell start =
            candidates[static_cast<std::size_t>(pick(0, static_cast<int>(candidates.size()) - 1))];
        const auto reach = static_cast<std::ptrdiff_t>(reachedFrom(start).count());
        if (reach > bestReach) {
            best = start;
            bestReach = reach;
        }
    }
    return best;
}

void Grid::furnishPockets(const ReachableFloor& reached) {
    for (const Cell& cell : floorCells()) {
        if (!reached.contains(cell.first, cell.second)) {
            at(cell.first, cell.second) = furniture;
        }
    }
}

void Grid::sprinkleDust() {
    for (const Cell& cell : floorCells()) {
        if (pick(1, dustOneIn) == 1) {
            at(cell.first, cell.second) = dust;
        }
    }
}

// The start, the pockets it cannot reach furnished, dust; the map's text.
std::string Grid::finish() {
    // The order matters: dust and the start's heading no longer count as floor, so the search for
    // pockets has to come first. For the same reason, finish a grid only once.
    const Cell start = bestStart(floorCells());
    furnishPockets(reachedFrom(start));
    sprinkleDust();
    constexpr std::array<char, 4> headings{'^', '>', 'v', '<'};
    // Written after the dust, which may have fallen on the start cell and would otherwise replace
    // the robot.
    at(start.first, start.second) = headings[static_cast<std::size_t>(pick(0, 3))];
    std::string text;
    for (const std::string& row : rows) {
        text += row + "\n";
    }
    return text;
}

RoomGenerator::Generated generated(const std::string& name, Grid& grid) {
    std::string map = grid.finish();
    // The shape stays empty here; RoomGenerator::room fills it in.
    return {name + " " + std::to_string(grid.width) + "x" + std::to_string(grid.height),
            {},
            std::move(map)};
}

} // namespace room_generation
