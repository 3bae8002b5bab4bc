// SPDX-License-Identifier: MIT
#include "RoomGenerator.h"

#include "ReachableFloor.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>
#include <vector>

namespace {

constexpr char wall = '#';
constexpr char floorCell = '.';
constexpr char furniture = 'F';
constexpr char dust = '*';
// One in this many floor cells has a dust patch.
constexpr int dustOneIn = 40;
// Starts tried; the one that reaches the most floor is kept.
constexpr int startTries = 20;

// A whole number from `low` to `high`, both included, the same on every
// platform (the standard's distributions are not).
int pick(std::mt19937_64& numbers, int low, int high) {
    return low + static_cast<int>(numbers() % static_cast<std::uint64_t>(high - low + 1));
}

struct Area {
    int left;
    int top;
    int right; // inclusive
    int bottom;
};

// The cells of one room being generated, with the numbers that pick them.
class Grid {
public:
    Grid(int width, int height, std::mt19937_64& numbers)
        : width(width), height(height), rows(static_cast<std::size_t>(height),
                                             std::string(static_cast<std::size_t>(width), wall)),
          numbers(numbers) {}

    // A room of floor inside its walls, each side drawn from `smallestSide`
    // to the largest; the height is drawn first, in its own statement, so
    // that a seed gives the same room whatever order a compiler evaluates
    // arguments in.
    static Grid ofFloor(int smallestSide, std::mt19937_64& numbers) {
        const int height = ::pick(numbers, smallestSide, RoomGenerator::maxSide);
        const int width = ::pick(numbers, smallestSide, RoomGenerator::maxSide);
        Grid grid(width, height, numbers);
        grid.fill(grid.inside(), floorCell);
        return grid;
    }

    int pick(int low, int high) { return ::pick(numbers, low, high); }

    Area inside() const { return {1, 1, width - 2, height - 2}; }

    char& at(int x, int y) {
        return rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
    }

    void fill(const Area& area, char glyph) {
        for (int y = area.top; y <= area.bottom; ++y) {
            for (int x = area.left; x <= area.right; ++x) {
                at(x, y) = glyph;
            }
        }
    }

    // Up to `count` pieces of furniture, each a cell away from the area's
    // edges, so that no doorway in those edges is blocked by one alone.
    void furnish(const Area& area, int count) {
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

    std::string finish();

    const int width;
    const int height;

private:
    using Cell = std::pair<int, int>;

    std::vector<Cell> floorCells() const;
    ReachableFloor reachedFrom(Cell start) const;
    Cell bestStart(const std::vector<Cell>& candidates);
    void furnishPockets(const ReachableFloor& reached);
    void sprinkleDust();

    std::vector<std::string> rows;
    std::mt19937_64& numbers;
};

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

ReachableFloor Grid::reachedFrom(Cell start) const {
    return {width,
            height,
            [this](int x, int y) {
                return rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] != floorCell;
            },
            {start.first, start.second}};
}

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
    const Cell start = bestStart(floorCells());
    furnishPockets(reachedFrom(start));
    sprinkleDust();
    constexpr std::array<char, 4> headings{'^', '>', 'v', '<'};
    at(start.first, start.second) = headings[static_cast<std::size_t>(pick(0, 3))];
    std::string text;
    for (const std::string& row : rows) {
        text += row + "\n";
    }
    return text;
}

using Shape = RoomGenerator::Generated (*)(std::mt19937_64& numbers);

RoomGenerator::Generated generated(const std::string& name, Grid& grid) {
    std::string map = grid.finish();
    return {name + " " + std::to_string(grid.width) + "x" + std::to_string(grid.height),
            {},
            std::move(map)};
}

// An open rectangle with furniture about the room.
RoomGenerator::Generated openRoom(std::mt19937_64& numbers) {
    Grid grid = Grid::ofFloor(6, numbers);
    const Area inside = grid.inside();
    grid.furnish(inside, grid.width * grid.height / 60);
    return generated("open", grid);
}

// A rectangle with one corner taken away.
RoomGenerator::Generated lShapedRoom(std::mt19937_64& numbers) {
    Grid grid = Grid::ofFloor(12, numbers);
    const Area inside = grid.inside();
    const int cutWidth = grid.pick(grid.width / 3, grid.width / 2);
    const int cutHeight = grid.pick(grid.height / 3, grid.height / 2);
    grid.fill({grid.width - 1 - cutWidth, 0, grid.width - 1, cutHeight}, wall);
    grid.furnish(inside, grid.width * grid.height / 80);
    return generated("L-shaped", grid);
}

// A room with a large table in the middle and a few chairs about it.
RoomGenerator::Generated islandRoom(std::mt19937_64& numbers) {
    Grid grid = Grid::ofFloor(14, numbers);
    const Area inside = grid.inside();
    const int islandWidth = grid.width / 3;
    const int islandHeight = grid.height / 3;
    const int left = (grid.width - islandWidth) / 2;
    const int top = (grid.height - islandHeight) / 2;
    grid.fill({left, top, left + islandWidth - 1, top + islandHeight - 1}, furniture);
    grid.furnish(inside, grid.width * grid.height / 150);
    return generated("island", grid);
}

// Rooms side by side in a grid, every two neighbours in a row joined by a
// doorway one or two cells wide, every two rows by at least one.
RoomGenerator::Generated roomGrid(std::mt19937_64& numbers) {
    const int columns = pick(numbers, 2, 3);
    const int rows = pick(numbers, 1, 3);
    const int roomWidth = pick(numbers, 5, (RoomGenerator::maxSide - columns - 1) / columns);
    const int roomHeight = pick(numbers, 5, (RoomGenerator::maxSide - rows - 1) / rows);
    Grid grid(columns * (roomWidth + 1) + 1, rows * (roomHeight + 1) + 1, numbers);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const Area room{1 + column * (roomWidth + 1), 1 + row * (roomHeight + 1),
                            column * (roomWidth + 1) + roomWidth,
                            row * (roomHeight + 1) + roomHeight};
            grid.fill(room, floorCell);
            grid.furnish(room, roomWidth * roomHeight / 50);
            const int doorway = grid.pick(1, 2);
            if (column + 1 < columns) {
                const int y = grid.pick(room.top, room.bottom - doorway + 1);
                grid.fill({room.right + 1, y, room.right + 1, y + doorway - 1}, floorCell);
            }
            const bool onlyWay = column == row % columns;
            if (row + 1 < rows && (onlyWay || grid.pick(0, 1) == 1)) {
                const int x = grid.pick(room.left, room.right - doorway + 1);
                grid.fill({x, room.bottom + 1, x + doorway - 1, room.bottom + 1}, floorCell);
            }
        }
    }
    return generated(std::to_string(columns) + "x" + std::to_string(rows) + " rooms", grid);
}

// Two rooms joined by a corridor one cell wide with two bends.
RoomGenerator::Generated corridorRooms(std::mt19937_64& numbers) {
    const Area left{1, 0, pick(numbers, 5, 20), pick(numbers, 5, 20) - 1};
    const int rightWidth = pick(numbers, 5, 20);
    const int rightHeight = pick(numbers, 5, 20);
    const int length = pick(numbers, 3, RoomGenerator::maxSide - 2 - left.right - rightWidth);
    // Taller than the taller room by a little, so that the corridor bends.
    const int tallest = std::max(left.bottom + 1, rightHeight) + 2;
    const int height = pick(numbers, tallest, std::min(tallest + 12, RoomGenerator::maxSide));
    Grid grid(left.right + length + rightWidth + 2, height, numbers);
    const int leftTop = grid.pick(1, height - 2 - left.bottom);
    const Area first{1, leftTop, left.right, leftTop + left.bottom};
    const int rightTop = grid.pick(1, height - 1 - rightHeight);
    const Area second{left.right + length + 1, rightTop, left.right + length + rightWidth,
                      rightTop + rightHeight - 1};
    grid.fill(first, floorCell);
    grid.fill(second, floorCell);
    const int from = grid.pick(first.top, first.bottom);
    const int to = grid.pick(second.top, second.bottom);
    const int bend = grid.pick(first.right + 2, second.left - 2);
    grid.fill({first.right + 1, from, bend, from}, floorCell);
    grid.fill({bend, std::min(from, to), bend, std::max(from, to)}, floorCell);
    grid.fill({bend, to, second.left - 1, to}, floorCell);
    grid.furnish(first, first.right * (left.bottom + 1) / 50);
    grid.furnish(second, rightWidth * rightHeight / 50);
    return generated("corridor", grid);
}

} // namespace

RoomGenerator::Generated RoomGenerator::room(int number) const {
    constexpr std::array<std::pair<const char*, Shape>, 5> shapes{{{"open", openRoom},
                                                                   {"L-shaped", lShapedRoom},
                                                                   {"rooms", roomGrid},
                                                                   {"corridor", corridorRooms},
                                                                   {"island", islandRoom}}};
    // Far-apart seeds for neighbouring numbers.
    constexpr std::uint64_t spread = 0x9E3779B97F4A7C15ULL;
    std::mt19937_64 numbers(seed + static_cast<std::uint64_t>(number) * spread);
    const auto& [shape, make] = shapes[static_cast<std::size_t>(number) % shapes.size()];
    Generated room = make(numbers);
    room.shape = shape;
    room.name = "room " + std::to_string(number) + ": " + room.name;
    room.map = "; generated " + room.name + ", seed " + std::to_string(seed) + "\n" + room.map;
    return room;
}
