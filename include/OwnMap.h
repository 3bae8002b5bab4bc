// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <vector>

/// A copy of the map a MapStrategy has made of the room from its own moves
/// and readings: a rectangle of cells, the robot, its start cell, and how far
/// the run has come. A plain value; it changes only when its holder changes
/// it.
///
/// Directions are those of the map itself: up is the way the robot faced
/// when its strategy first started (a later run's new map keeps that frame),
/// x grows to the right and y downward.
struct OwnMap {
    /// What the robot knows of a cell.
    enum class Cell {
        unknown, ///< no reading has shown it
        wall,    ///< a reading showed it blocked (wall or furniture alike)
        floor,   ///< a reading showed it clear, or the robot stands on it
        cleaned  ///< the robot has moved off it with the sweeper on
    };
    /// The way the robot faces, on the map.
    enum class Direction { up, right, down, left };
    /// How far the run has come.
    enum class Progress {
        cleaning,  ///< cleaning cells it has not cleaned yet
        returning, ///< driving back to its start cell (asked to, nothing left to clean, or to
                   ///< charge)
        charging,  ///< on its start cell, charging, to carry on with the run once charged
        home,      ///< back at its start cell, where it ended the run
        lost       ///< ended the run where it stands: it no longer knew where on its map that was
    };
    /// A cell of the rectangle: column x, row y, both from 0.
    struct Position {
        int x = 0; ///< the column, from the left
        int y = 0; ///< the row, from the top
    };
    /// A cell the run did not clean, and why.
    struct Missed {
        /// Why a cell was left.
        enum class Why {
            noWayIn,  ///< floor of the job (or not yet seen) that no way it knew led to
            blocked,  ///< floor it knew that readings showed blocked during this run
            notChosen ///< floor outside the job's areas
        };
        Position cell;          ///< where, on this map
        Why why = Why::noWayIn; ///< see Why
    };

    /// The smallest rectangle holding every known cell and the robot.
    int width = 1;
    /// See width.
    int height = 1;
    /// width * height cells, row by row, row 0 at the top.
    std::vector<Cell> cells = std::vector<Cell>(1, Cell::floor);
    /// The robot's cell.
    Position robot;
    /// The way the robot faces.
    Direction heading = Direction::up;
    /// The cell the robot started from, where it returns.
    Position start;
    /// How far the run has come.
    Progress progress = Progress::cleaning;
    /// Nothing left to clean: the robot has stood on every floor cell it
    /// knows, so no unknown cell can be reached either.
    bool complete = false;
    /// Once a run has ended at home by itself (not asked to return), the
    /// cells of its job (or of the floor) it did not clean, row by row;
    /// empty otherwise. A cell left blocked is listed only when the run saw
    /// it turn blocked; walls it always knew are nothing missed.
    std::vector<Missed> missed;

    /// The cell at column x, row y; unknown outside the rectangle.
    Cell at(int x, int y) const;
    /// How many cells of the rectangle are `cell`.
    std::size_t count(Cell cell) const;
};
