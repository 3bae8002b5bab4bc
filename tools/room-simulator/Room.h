#pragma once

#include "Heading.h"
#include "RoomPicture.h"

#include <array>
#include <cstddef>
#include <vector>

// The simulated room: a grid of floor, wall and furniture cells, dust
// patches, and the robot with its heading and sweeper. Cells outside the grid
// count as wall, so the robot never leaves it and never enters a blocked
// cell. While the sweeper is on, every cell the robot moves off is cleaned and
// its dust is gone. Not thread-safe: its owner serialises the calls.
class Room {
public:
    enum class Cell { floor, wall, furniture };
    struct Position {
        int x = 0;
        int y = 0;
    };

    // `cells` and `dust` hold width * height entries, row by row. Throws
    // std::invalid_argument when the sizes do not match or the start cell is
    // not free floor.
    Room(int width, int height, std::vector<Cell> cells, std::vector<bool> dust, Position start,
         Heading heading);

    int width() const { return columns; }
    int height() const { return rowCount; }
    Position robot() const { return position; }
    Heading heading() const { return facing; }
    bool isSweeping() const { return sweeping; }

    // Walls, furniture and everything outside the grid.
    bool isBlocked(int x, int y) const;
    // 1 for each blocked neighbour, in the order front, right, back, left.
    std::array<int, 4> obstacles() const;
    bool dustUnderRobot() const;

    // One cell forward or back; false, and the robot stays, when it is blocked.
    bool moveForward();
    bool moveBackward();
    void rotateRight();
    void rotateLeft();
    void setSweeping(bool on);
    // The dock is the start cell; carrying the robot there turns it to the
    // start's heading, as it stood when the room was made.
    bool isOnDock() const { return position.x == dock.x && position.y == dock.y; }
    void carryToDock();

    RoomPicture picture() const;
    // How many cells are cleaned, without a picture's copy of the room.
    std::size_t cleanedCount() const { return cleanedCells; }

private:
    std::size_t indexOf(int x, int y) const;
    bool isInside(int x, int y) const;
    bool isBlockedToward(Heading direction) const;
    bool moveToward(Heading direction);

    int columns;
    int rowCount;
    std::vector<Cell> cells;
    std::vector<bool> dust;
    std::vector<bool> cleaned;
    std::size_t cleanedCells = 0;
    Position position;
    Position dock; // the start cell
    Heading facing;
    Heading dockHeading;
    bool sweeping = false;
};
