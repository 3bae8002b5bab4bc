// SPDX-License-Identifier: MIT
#pragma once

#include "ReachableFloor.h"
#include "RoomGenerator.h"

#include <cstddef>
#include <random>
#include <string>
#include <utility>
#include <vector>

// The cells of one room being generated, and the numbers that draw it: what
// every shape of RoomGenerator builds on. Not thread-safe.
namespace room_generation {

constexpr char wall = '#';
constexpr char floorCell = '.';
constexpr char furniture = 'F';

// A whole number from `low` to `high`, both included, the same on every
// platform (the standard's distributions are not).
int pick(std::mt19937_64& numbers, int low, int high);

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
    static Grid ofFloor(int smallestSide, std::mt19937_64& numbers);

    int pick(int low, int high) { return room_generation::pick(numbers, low, high); }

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
    void furnish(const Area& area, int count);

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

// The room made by `grid`, named by its shape and size.
RoomGenerator::Generated generated(const std::string& name, Grid& grid);

} // namespace room_generation
