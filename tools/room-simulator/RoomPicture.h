#pragma once

#include "Heading.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

// What a drawing of the room needs: one glyph per cell, row by row, and where
// the robot is. The robot's own cell carries the glyph of what lies under it.
struct RoomPicture {
    static constexpr char wall = '#';
    static constexpr char furniture = 'F';
    static constexpr char floor = '.';   // free floor the robot has not swept
    static constexpr char dust = '*';    // a dust patch not swept yet
    static constexpr char cleaned = 'o'; // floor the robot swept
    static constexpr char unknown = '?'; // a robot's own map: a cell it knows nothing of
    // A cell of the map format is a square as wide as the robot, 30 cm a side.
    static constexpr double cellSideMetres = 0.3;

    int width = 0;
    int height = 0;
    std::vector<std::string> rows; // `height` rows of `width` glyphs each
    int robotX = 0;
    int robotY = 0;
    Heading heading = Heading::north;
    bool sweeping = false;
    // The robot's dock, the room's start cell, when the picture knows it.
    bool hasDock = false;
    int dockX = 0;
    int dockY = 0;
    // Names drawn over the rows, such as the ids of the rooms of a robot's
    // own map: `text` from column x of row y rightwards, as far as the row
    // goes. They change no count of cells.
    struct Label {
        int x = 0;
        int y = 0;
        std::string text;
    };
    std::vector<Label> labels;

    // Free floor: every cell that is neither wall nor furniture (nor unknown).
    std::size_t freeCells() const {
        return countCells(
            [](char glyph) { return glyph != wall && glyph != furniture && glyph != unknown; });
    }

    std::size_t cleanedCells() const {
        return countCells([](char glyph) { return glyph == cleaned; });
    }

    // The cleaned share of the free floor in whole percent, rounded down.
    int cleanedPercent() const {
        const std::size_t total = freeCells();
        return total == 0 ? 0 : static_cast<int>(cleanedCells() * 100 / total);
    }

    // The area of `cells` cells in square metres.
    static double squareMetres(std::size_t cells) {
        return static_cast<double>(cells) * cellSideMetres * cellSideMetres;
    }

private:
    template <typename Predicate>
    std::size_t countCells(Predicate predicate) const {
        std::size_t count = 0;
        for (const std::string& row : rows) {
            count += static_cast<std::size_t>(std::count_if(row.begin(), row.end(), predicate));
        }
        return count;
    }
};
