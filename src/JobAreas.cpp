// SPDX-License-Identifier: MIT
#include "JobAreas.h"

#include <algorithm>

namespace rvc_core::detail {

// Turns a job's areas into grid cells, judges which cells a search may head for and at what cost,
// and tells which cells a run left and why. The constructor fills two views of the same cells, a
// lookup from cell to area and a list per area, which the later queries only read. The goals and
// the cost keep no marks of their own: they ask the grid afresh at each call, so their answers
// follow the map as it changes.
JobAreas::JobAreas(const CleaningJob& job)
    : cellsOf(job.areas.size()), areaCount(job.areas.size()) {
    for (std::size_t area = 0; area < job.areas.size(); ++area) {
        for (const CleaningJob::Cell& cell : job.areas[area].cells) {
            // A cell listed in areas 0 and 2 is refused the second time, so it enters only area
            // 0's list and both views agree.
            if (areaByCell.emplace(std::pair{cell.x, cell.y}, area).second) {
                cellsOf[area].push_back({cell.x, cell.y}); // the first area keeps it
            }
        }
    }
}

std::optional<std::size_t> JobAreas::areaOf(GridPoint point) const {
    const auto found = areaByCell.find({point.x, point.y});
    if (found == areaByCell.end()) {
        return std::nullopt;
    }
    return found->second;
}

bool JobAreas::hasCellLeft(const MapGrid& grid, std::optional<std::size_t> area) const {
    const auto left = [&](const std::vector<GridPoint>& cells) {
        return std::any_of(cells.begin(), cells.end(), [&](GridPoint point) {
            // A cell outside the grid reads as unknown and so counts as left too.
            const OwnMap::Cell cell = grid.at(point);
            return cell == OwnMap::Cell::floor || cell == OwnMap::Cell::unknown;
        });
    };
    if (area) {
        return left(cellsOf[*area]);
    }
    // With no areas the list is empty and the answer is false, even though the job is the whole
    // floor.
    return std::any_of(cellsOf.begin(), cellsOf.end(), left);
}

bool JobCellLeft::accepts(const MapGrid& grid, GridPoint point) const {
    if (grid.at(point) != OwnMap::Cell::floor) {
        return false;
    }
    const std::optional<std::size_t> found = areas.areaOf(point);
    return found && (!area || *found == *area);
}

bool NextToUnknown::accepts(const MapGrid& grid, GridPoint point) const {
    if (grid.at(point) != OwnMap::Cell::floor) {
        return false;
    }
    for (int side = 0; side < directionCount; ++side) {
        if (grid.at(stepFrom(point, static_cast<Direction>(side))) == OwnMap::Cell::unknown) {
            return true;
        }
    }
    return false;
}

int MostShutInAmong::costOf(const MapGrid& grid, GridPoint point) const {
    int open = 0;
    for (int side = 0; side < directionCount; ++side) {
        // The cost runs from 0 to 4: a cell with one accepted neighbour beats one with three.
        open += left.accepts(grid, stepFrom(point, static_cast<Direction>(side))) ? 1 : 0;
    }
    return open;
}

namespace {

// Why a cell of the grid was left, if it was.
std::optional<OwnMap::Missed::Why> whyLeft(const MapGrid& grid, GridPoint point,
                                           const JobAreas& areas,
                                           const std::vector<GridPoint>& turnedBlocked) {
    const OwnMap::Cell cell = grid.at(point);
    const bool chosen = areas.wholeFloor() || areas.areaOf(point).has_value();
    if (cell == OwnMap::Cell::cleaned || (!chosen && cell != OwnMap::Cell::floor)) {
        return std::nullopt;
    }
    if (!chosen) {
        return OwnMap::Missed::Why::notChosen;
    }
    if (cell == OwnMap::Cell::wall) {
        // A wall that was never passable in this run is part of the room, not a cell missed.
        const bool turned =
            std::find(turnedBlocked.begin(), turnedBlocked.end(), point) != turnedBlocked.end();
        return turned ? std::optional(OwnMap::Missed::Why::blocked) : std::nullopt;
    }
    // Without areas nobody asked for this cell, and it may lie beyond the room's walls.
    if (cell == OwnMap::Cell::unknown && areas.wholeFloor()) {
        return std::nullopt;
    }
    return OwnMap::Missed::Why::noWayIn;
}

} // namespace

std::vector<OwnMap::Missed> missedCells(const MapGrid& grid, const OwnMap& picture,
                                        const JobAreas& areas,
                                        const std::vector<GridPoint>& turnedBlocked) {
    std::vector<OwnMap::Missed> missed;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            // With the start at 3,2 in the picture, its corner 0,0 is the grid's -3,-2; the result
            // keeps the picture's coordinates.
            const GridPoint point{x - picture.start.x, y - picture.start.y};
            if (const auto why = whyLeft(grid, point, areas, turnedBlocked)) {
                missed.push_back({{x, y}, *why});
            }
        }
    }
    return missed;
}

} // namespace rvc_core::detail
