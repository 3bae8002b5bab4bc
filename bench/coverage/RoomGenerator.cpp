// SPDX-License-Identifier: MIT
#include "RoomGenerator.h"

#include "KnottyRooms.h"
#include "RoomGrid.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>
#include <vector>

namespace {

using room_generation::Area;
using room_generation::floorCell;
using room_generation::furniture;
using room_generation::generated;
using room_generation::Grid;
using room_generation::pick;
using room_generation::wall;

using Shape = RoomGenerator::Generated (*)(std::mt19937_64& numbers);

// An open rectangle with furniture about the room.
RoomGenerator::Generated openRoom(std::mt19937_64& numbers) {
    Grid grid = Grid::ofFloor(6, numbers);
    const Area inside = grid.inside();
    // One piece is tried for every 60 cells, walls counted: none in a 6 x 6 room, 60 in a 60 x 60
    // one.
    grid.furnish(inside, grid.width * grid.height / 60);
    return generated("open", grid);
}

// A rectangle with one corner taken away.
RoomGenerator::Generated lShapedRoom(std::mt19937_64& numbers) {
    Grid grid = Grid::ofFloor(12, numbers);
    const Area inside = grid.inside();
    // At the smallest side of 12 the cut takes 4 to 6 cells beside the outer wall, so at least
    // four columns and four rows of floor stay beside it.
    const int cutWidth = grid.pick(grid.width / 3, grid.width / 2);
    const int cutHeight = grid.pick(grid.height / 3, grid.height / 2);
    grid.fill({grid.width - 1 - cutWidth, 0, grid.width - 1, cutHeight}, wall);
    // The area still spans the corner taken away; a piece that lands there takes no floor.
    grid.furnish(inside, grid.width * grid.height / 80);
    return generated("L-shaped", grid);
}

// A room with a large table in the middle and a few chairs about it.
RoomGenerator::Generated islandRoom(std::mt19937_64& numbers) {
    Grid grid = Grid::ofFloor(14, numbers);
    const Area inside = grid.inside();
    // A third of each side leaves floor all round: at width 14 the island is 4 wide and covers
    // columns 5 to 8, with columns 1 to 4 and 9 to 12 free.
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
    // The upper bound leaves space for the walls between and around the rooms: three columns give
    // at most (60 - 3 - 1) / 3 = 18, and 3 * 19 + 1 = 58 cells in all.
    const int roomWidth = pick(numbers, 5, (RoomGenerator::maxSide - columns - 1) / columns);
    const int roomHeight = pick(numbers, 5, (RoomGenerator::maxSide - rows - 1) / rows);
    Grid grid(columns * (roomWidth + 1) + 1, rows * (roomHeight + 1) + 1, numbers);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            // Neighbours share one wall: with rooms 5 wide, the first covers columns 1 to 5, the
            // wall is column 6 and the next room starts at 7.
            const Area room{1 + column * (roomWidth + 1), 1 + row * (roomHeight + 1),
                            column * (roomWidth + 1) + roomWidth,
                            row * (roomHeight + 1) + roomHeight};
            grid.fill(room, floorCell);
            // furnish leaves the outermost ring of the room free, so no piece can stand in front
            // of a doorway, whichever side it opens from.
            grid.furnish(room, roomWidth * roomHeight / 50);
            const int doorway = grid.pick(1, 2);
            if (column + 1 < columns) {
                const int y = grid.pick(room.top, room.bottom - doorway + 1);
                grid.fill({room.right + 1, y, room.right + 1, y + doorway - 1}, floorCell);
            }
            // One column in each row must have its doorway down, the first in row 0 and the second
            // in row 1; the others get one by a coin toss. With the doorways along each row, this
            // joins all the rooms.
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
    // Only a size so far: the room starts at column 1, so `right` is also its width, while
    // `bottom` is its height less one. The braces fix the order of the two draws.
    const Area left{1, 0, pick(numbers, 5, 20), pick(numbers, 5, 20) - 1};
    const int rightWidth = pick(numbers, 5, 20);
    const int rightHeight = pick(numbers, 5, 20);
    // The 2 stands for the outer walls. With both rooms 20 wide the corridor can still be up to 18
    // long.
    const int length = pick(numbers, 3, RoomGenerator::maxSide - 2 - left.right - rightWidth);
    // Taller than the taller room by a little, so that the corridor bends.
    const int tallest = std::max(left.bottom + 1, rightHeight) + 2;
    const int height = pick(numbers, tallest, std::min(tallest + 12, RoomGenerator::maxSide));
    Grid grid(left.right + length + rightWidth + 2, height, numbers);
    // Both tops keep the room's last row at height - 2 or above, clear of the bottom wall; here
    // `left.bottom` is already one less than the height.
    const int leftTop = grid.pick(1, height - 2 - left.bottom);
    const Area first{1, leftTop, left.right, leftTop + left.bottom};
    const int rightTop = grid.pick(1, height - 1 - rightHeight);
    const Area second{left.right + length + 1, rightTop, left.right + length + rightWidth,
                      rightTop + rightHeight - 1};
    grid.fill(first, floorCell);
    grid.fill(second, floorCell);
    const int from = grid.pick(first.top, first.bottom);
    const int to = grid.pick(second.top, second.bottom);
    // The upright part keeps a column of wall between itself and either room. With the shortest
    // corridor, 3 cells, only the middle column is left to choose.
    const int bend = grid.pick(first.right + 2, second.left - 2);
    grid.fill({first.right + 1, from, bend, from}, floorCell);
    // min and max put the corners in order, as `to` may lie above `from`. When both are the same
    // row, this is a single cell and the corridor runs straight.
    grid.fill({bend, std::min(from, to), bend, std::max(from, to)}, floorCell);
    grid.fill({bend, to, second.left - 1, to}, floorCell);
    // `first.right` serves as the room's width here, because its first column is 1.
    grid.furnish(first, first.right * (left.bottom + 1) / 50);
    grid.furnish(second, rightWidth * rightHeight / 50);
    return generated("corridor", grid);
}

} // namespace

RoomGenerator::Generated RoomGenerator::room(int number) const {
    // The position in this table decides which numbers get a shape: 0, 9 and 18 are open rooms, 5
    // and 14 mazes. Adding or moving an entry changes the rooms that existing numbers give.
    constexpr std::array<std::pair<const char*, Shape>, 9> shapes{
        {{"open", openRoom},
         {"L-shaped", lShapedRoom},
         {"rooms", roomGrid},
         {"corridor", corridorRooms},
         {"island", islandRoom},
         {"maze", room_generation::mazeRoom},
         {"comb", room_generation::combRoom},
         {"checker", room_generation::checkerRoom},
         {"staircase", room_generation::staircaseRoom}}};
    // Far-apart seeds for neighbouring numbers.
    constexpr std::uint64_t spread = 0x9E3779B97F4A7C15ULL;
    // An engine of its own for each room keeps it independent of the others. The unsigned product
    // and sum may wrap, which is well defined.
    std::mt19937_64 numbers(seed + static_cast<std::uint64_t>(number) * spread);
    const auto& [shape, make] = shapes[static_cast<std::size_t>(number) % shapes.size()];
    Generated room = make(numbers);
    // The plain key from the table, such as "rooms", whereas the name tells the layout too, such
    // as "2x3 rooms".
    room.shape = shape;
    room.name = "room " + std::to_string(number) + ": " + room.name;
    // Comes after the name has its number, so that the map's first line gives both number and
    // seed, enough to generate the room again.
    room.map = "; generated " + room.name + ", seed " + std::to_string(seed) + "\n" + room.map;
    return room;
}
