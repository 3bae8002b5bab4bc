// SPDX-License-Identifier: MIT
#include "KnottyRooms.h"

#include "RoomGrid.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace room_generation {

namespace {

using Node = std::pair<int, int>; // a maze's node: a cell at odd x and y

// The nodes two cells from `node` that lie inside the grid and are still
// wall, in a fixed order.
std::vector<Node> unvisitedAround(Grid& grid, Node node) {
    constexpr std::array<Node, 4> steps{{{0, -2}, {2, 0}, {0, 2}, {-2, 0}}};
    std::vector<Node> around;
    for (const auto& [dx, dy] : steps) {
        const int x = node.first + dx;
        const int y = node.second + dy;
        if (x > 0 && y > 0 && x < grid.width - 1 && y < grid.height - 1 && grid.at(x, y) == wall) {
            around.emplace_back(x, y);
        }
    }
    return around;
}

// A depth-first walk that carves a passage to a random unvisited node from
// the newest node that has one: every node joined, by one way only.
void carveMaze(Grid& grid) {
    std::vector<Node> path{{1, 1}};
    grid.at(1, 1) = floorCell;
    while (!path.empty()) {
        const std::vector<Node> around = unvisitedAround(grid, path.back());
        if (around.empty()) {
            path.pop_back();
            continue;
        }
        const Node next =
            around[static_cast<std::size_t>(grid.pick(0, static_cast<int>(around.size()) - 1))];
        grid.at((path.back().first + next.first) / 2, (path.back().second + next.second) / 2) =
            floorCell;
        grid.at(next.first, next.second) = floorCell;
        path.push_back(next);
    }
}

// One staircase: from (x, top) down to `bottom`, a step right every row,
// each row's two cells touching the next row's, so that nothing passes
// through it diagonally.
void stairWall(Grid& grid, int x, int top, int bottom) {
    for (int y = top; y <= bottom; ++y, ++x) {
        for (const int column : {x, x + 1}) {
            if (column > 0 && column < grid.width - 1) {
                grid.at(column, y) = wall;
            }
        }
    }
}

} // namespace

RoomGenerator::Generated mazeRoom(std::mt19937_64& numbers) {
    const int rows = pick(numbers, 5, (RoomGenerator::maxSide - 1) / 2);
    const int columns = pick(numbers, 5, (RoomGenerator::maxSide - 1) / 2);
    Grid grid(2 * columns + 1, 2 * rows + 1, numbers);
    carveMaze(grid);
    return generated("maze", grid);
}

// A hall along the top, and below it narrow rooms side by side, each one to
// three cells wide and open to the hall, walls of one cell between them.
RoomGenerator::Generated combRoom(std::mt19937_64& numbers) {
    const int height = pick(numbers, 10, RoomGenerator::maxSide);
    const int width = pick(numbers, 12, RoomGenerator::maxSide);
    Grid grid(width, height, numbers);
    const int hall = grid.pick(1, 3);
    grid.fill({1, 1, width - 2, hall}, floorCell);
    for (int x = 1; x < width - 1;) {
        const int toothWidth = std::min(grid.pick(1, 3), width - 1 - x);
        const int depth = grid.pick(2, height - 2 - hall);
        grid.fill({x, hall + 1, x + toothWidth - 1, hall + depth}, floorCell);
        x += toothWidth + 1;
    }
    return generated("comb", grid);
}

// Open floor with furniture on every other point of a lattice, each piece
// smaller than the lattice's step, so that floor runs between all of them.
RoomGenerator::Generated checkerRoom(std::mt19937_64& numbers) {
    Grid grid = Grid::ofFloor(8, numbers);
    const int step = grid.pick(2, 4);
    const int piece = grid.pick(1, step - 1);
    for (int row = 0; 2 + row * step + piece <= grid.height - 2; ++row) {
        for (int column = 0; 2 + column * step + piece <= grid.width - 2; ++column) {
            if ((row + column) % 2 == 0) {
                const int x = 2 + column * step;
                const int y = 2 + row * step;
                grid.fill({x, y, x + piece - 1, y + piece - 1}, furniture);
            }
        }
    }
    return generated("checker", grid);
}

// Two to four walls running down and to the right as staircases, from the
// top wall or from the bottom one in turn, each ending a few cells short of
// the other side: the floor between them zigzags, with a pocket at the end
// of each wall.
RoomGenerator::Generated staircaseRoom(std::mt19937_64& numbers) {
    const int height = pick(numbers, 10, 30);
    const int walls = pick(numbers, 2, 4);
    // At least five columns a wall, so that floor two cells wide or more
    // runs between two of them.
    const int width = pick(numbers, height + 5 * walls + 2, RoomGenerator::maxSide);
    Grid grid(width, height, numbers);
    grid.fill(grid.inside(), floorCell);
    const int spacing = (width - height) / walls;
    for (int index = 0; index < walls; ++index) {
        const int gap = grid.pick(2, 4);
        const int x = 1 + spacing / 2 + index * spacing;
        if (index % 2 == 0) {
            stairWall(grid, x, 1, height - 2 - gap);
        } else {
            stairWall(grid, x + gap, 1 + gap, height - 2);
        }
    }
    grid.furnish(grid.inside(), width * height / 200);
    return generated("staircase", grid);
}

} // namespace room_generation
