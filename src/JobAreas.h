// SPDX-License-Identifier: MIT
#pragma once

#include "CleaningJob.h"
#include "GridPlanner.h"
#include "GridPose.h"
#include "MapGrid.h"
#include "OwnMap.h"

#include <cstddef>
#include <map>
#include <optional>
#include <utility>
#include <vector>

// The cells of a cleaning job on the map strategy's grid, and the goals and
// costs it plans a job with. Plain values and rules on the grid they are
// given; safe from any thread on values nobody changes meanwhile; nothing
// throws but allocation.
namespace rvc_core::detail {

// A job's areas as cells of the grid (whose start cell is 0,0, as a job's).
class JobAreas {
public:
    JobAreas() = default;
    explicit JobAreas(const CleaningJob& job);

    // No areas: the job is the whole floor.
    bool wholeFloor() const { return areaCount == 0; }
    std::size_t count() const { return areaCount; }
    // The area a cell is in; nothing for a cell of none.
    std::optional<std::size_t> areaOf(GridPoint point) const;
    // Whether an area (any, when nothing) still has a cell to clean that is
    // not known to be a wall: floor, or not seen yet.
    bool hasCellLeft(const MapGrid& grid, std::optional<std::size_t> area) const;

private:
    std::map<std::pair<int, int>, std::size_t> areaByCell;
    std::vector<std::vector<GridPoint>> cellsOf; // each area's own cells
    std::size_t areaCount = 0;
};

// A floor cell of a job's area (of any of its areas, when no area is given)
// that the robot has not stood on yet.
class JobCellLeft : public AbstractGoal {
public:
    JobCellLeft(const JobAreas& areas, std::optional<std::size_t> area)
        : areas(areas), area(area) {}
    bool accepts(const MapGrid& grid, GridPoint point) const override;

private:
    const JobAreas& areas;
    std::optional<std::size_t> area;
};

// A floor cell beside a cell no reading has shown: where a way not known
// yet may begin.
class NextToUnknown : public AbstractGoal {
public:
    bool accepts(const MapGrid& grid, GridPoint point) const override;
};

// Most shut in first among the cells a goal accepts: the fewer of its
// neighbours the goal accepts too, the lower its cost, so that no cell of
// them is left behind as an island to come back for.
class MostShutInAmong : public AbstractGoalCost {
public:
    explicit MostShutInAmong(const AbstractGoal& left) : left(left) {}
    int costOf(const MapGrid& grid, GridPoint point) const override;

private:
    const AbstractGoal& left;
};

// The cells a run that ended at home left, and why, on `picture` (the grid's
// picture at that moment): cells of the job not cleaned, floor outside its
// areas, and cells in `turnedBlocked` (passable until a reading or a move
// showed them blocked) that are walls now. Unknown cells count only as
// cells of a job's areas, and only inside the picture.
std::vector<OwnMap::Missed> missedCells(const MapGrid& grid, const OwnMap& picture,
                                        const JobAreas& areas,
                                        const std::vector<GridPoint>& turnedBlocked);

} // namespace rvc_core::detail
