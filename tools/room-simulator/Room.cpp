#include "Room.h"

#include <stdexcept>
#include <utility>

Room::Room(int width, int height, std::vector<Cell> cells, std::vector<bool> dust, Position start,
           Heading heading)
    : columns(width), rowCount(height), cells(std::move(cells)), dust(std::move(dust)),
      position(start), dock(start), facing(heading), dockHeading(heading) {
    const auto size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (width <= 0 || height <= 0 || this->cells.size() != size || this->dust.size() != size) {
        throw std::invalid_argument("Room: cells do not match the size");
    }
    if (isBlocked(start.x, start.y)) {
        throw std::invalid_argument("Room: the start cell is not free floor");
    }
    cleaned.assign(size, false);
}

bool Room::isInside(int x, int y) const {
    return x >= 0 && y >= 0 && x < columns && y < rowCount;
}

std::size_t Room::indexOf(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(columns) +
           static_cast<std::size_t>(x);
}

bool Room::isBlocked(int x, int y) const {
    return !isInside(x, y) || cells[indexOf(x, y)] != Cell::floor;
}

bool Room::isBlockedToward(Heading direction) const {
    return isBlocked(position.x + stepX(direction), position.y + stepY(direction));
}

std::array<int, 4> Room::obstacles() const {
    const std::array<Heading, 4> sides = {facing, turnedRight(facing), opposite(facing),
                                          turnedLeft(facing)};
    std::array<int, 4> reading{};
    for (std::size_t side = 0; side < sides.size(); ++side) {
        reading[side] = isBlockedToward(sides[side]) ? 1 : 0;
    }
    return reading;
}

bool Room::dustUnderRobot() const {
    return dust[indexOf(position.x, position.y)];
}

bool Room::moveToward(Heading direction) {
    if (isBlockedToward(direction)) {
        return false;
    }
    if (sweeping) {
        const std::size_t left = indexOf(position.x, position.y);
        if (!cleaned[left]) {
            ++cleanedCells;
            cleaned[left] = true;
        }
        dust[left] = false;
    }
    position.x += stepX(direction);
    position.y += stepY(direction);
    return true;
}

bool Room::moveForward() {
    return moveToward(facing);
}

bool Room::moveBackward() {
    return moveToward(opposite(facing));
}

void Room::rotateRight() {
    facing = turnedRight(facing);
}

void Room::rotateLeft() {
    facing = turnedLeft(facing);
}

void Room::setSweeping(bool on) {
    sweeping = on;
}

void Room::carryToDock() {
    position = dock;
    facing = dockHeading;
}

RoomPicture Room::picture() const {
    RoomPicture picture;
    picture.width = columns;
    picture.height = rowCount;
    picture.robotX = position.x;
    picture.robotY = position.y;
    picture.heading = facing;
    picture.sweeping = sweeping;
    picture.hasDock = true;
    picture.dockX = dock.x;
    picture.dockY = dock.y;
    // Taken for every status a host looks at, so each row is allocated once.
    picture.rows.reserve(static_cast<std::size_t>(rowCount));
    for (int y = 0; y < rowCount; ++y) {
        std::string row;
        row.reserve(static_cast<std::size_t>(columns));
        for (int x = 0; x < columns; ++x) {
            const std::size_t index = indexOf(x, y);
            if (cells[index] == Cell::wall) {
                row += RoomPicture::wall;
            } else if (cells[index] == Cell::furniture) {
                row += RoomPicture::furniture;
            } else if (cleaned[index]) {
                row += RoomPicture::cleaned;
            } else {
                row += dust[index] ? RoomPicture::dust : RoomPicture::floor;
            }
        }
        picture.rows.push_back(std::move(row));
    }
    return picture;
}
