// SPDX-License-Identifier: MIT
// The map strategy's grid alone: cells kept as set while it grows, what may
// be driven through, the slots a planner marks, and the picture a host gets.

#include "MapGrid.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace {

using rvc_core::detail::GridPoint;
using rvc_core::detail::MapGrid;

// Each newly set cell is followed by a re-read of the ones set before it, so growth that shifts or
// drops older cells fails at the step that caused it.
TEST(MapGrid, KeepsEveryCellAsSetWhileItGrowsAnyWay) {
    MapGrid grid;
    EXPECT_EQ(grid.at({0, 0}), OwnMap::Cell::unknown);
    // The second point extends the range towards negative x, the third towards negative y and the
    // fourth towards positive x and y. The last, {-1, -1}, already lies within that range.
    const GridPoint points[] = {{0, 0}, {-40, 3}, {2, -70}, {90, 91}, {-1, -1}};
    const OwnMap::Cell kinds[] = {OwnMap::Cell::floor, OwnMap::Cell::wall, OwnMap::Cell::cleaned,
                                  OwnMap::Cell::wall, OwnMap::Cell::floor};
    for (std::size_t index = 0; index < std::size(points); ++index) {
        grid.set(points[index], kinds[index]);
        for (std::size_t earlier = 0; earlier <= index; ++earlier) {
            EXPECT_EQ(grid.at(points[earlier]), kinds[earlier]) << "cell " << earlier;
        }
    }
    // {1, 0} lies among the set points but was never set, and {-1000, 1000} lies far beyond them.
    // Both read as unknown, so a caller needs no range check before at().
    EXPECT_EQ(grid.at({1, 0}), OwnMap::Cell::unknown);
    EXPECT_EQ(grid.at({-1000, 1000}), OwnMap::Cell::unknown);
    grid.set({0, 0}, OwnMap::Cell::cleaned);
    EXPECT_EQ(grid.at({0, 0}), OwnMap::Cell::cleaned);
}

TEST(MapGrid, OnlyFloorAndCleanedCellsArePassable) {
    MapGrid grid;
    grid.set({0, 0}, OwnMap::Cell::floor);
    grid.set({1, 0}, OwnMap::Cell::cleaned);
    grid.set({2, 0}, OwnMap::Cell::wall);
    grid.set({3, 0}, OwnMap::Cell::unknown);
    EXPECT_TRUE(grid.isPassable({0, 0}));
    EXPECT_TRUE(grid.isPassable({1, 0}));
    EXPECT_FALSE(grid.isPassable({2, 0}));
    EXPECT_FALSE(grid.isPassable({3, 0}));
    EXPECT_FALSE(grid.isPassable({500, 0})) << "outside the grid";
}

TEST(MapGrid, GivesEachHeldCellASlotOfItsOwnAndNoneOutside) {
    MapGrid grid;
    // Setting two opposite corners is enough: the cells between them must have slots too, although
    // nobody set them.
    grid.set({-2, -2}, OwnMap::Cell::floor);
    grid.set({2, 2}, OwnMap::Cell::floor);
    std::set<std::size_t> slots;
    for (int y = -2; y <= 2; ++y) {
        for (int x = -2; x <= 2; ++x) {
            const auto slot = grid.slotOf({x, y});
            ASSERT_TRUE(slot.has_value());
            EXPECT_LT(*slot, grid.slotCount());
            slots.insert(*slot);
        }
    }
    // The set drops duplicates, so 5 x 5 = 25 entries prove that no two cells share a slot.
    EXPECT_EQ(slots.size(), 25U);
    EXPECT_FALSE(grid.slotOf({100000, 0}).has_value());
    EXPECT_FALSE(grid.slotOf({0, -100000}).has_value());
}

TEST(MapGrid, PicturesTheKnownCellsWithTheRobotAndTheStartPlaced) {
    MapGrid grid;
    grid.set({0, 0}, OwnMap::Cell::cleaned);
    grid.set({1, 0}, OwnMap::Cell::floor);
    grid.set({1, -1}, OwnMap::Cell::wall);
    // The robot stands on a cell nobody set, left of every known one.
    const OwnMap map = grid.picture({-2, 0}, {0, 0});
    // The picture spans x from -2 to 1 and y from -1 to 0, so the robot's cell widens it to 4 by
    // 2. Picture coordinates are grid coordinates less (-2, -1): the start {0, 0} lands on (2, 1)
    // and the wall {1, -1} on (3, 0).
    EXPECT_EQ(map.width, 4);
    EXPECT_EQ(map.height, 2);
    EXPECT_EQ(map.robot.x, 0);
    EXPECT_EQ(map.robot.y, 1);
    EXPECT_EQ(map.start.x, 2);
    EXPECT_EQ(map.start.y, 1);
    EXPECT_EQ(map.at(3, 0), OwnMap::Cell::wall);
    EXPECT_EQ(map.at(2, 1), OwnMap::Cell::cleaned);
    EXPECT_EQ(map.at(3, 1), OwnMap::Cell::floor);
    EXPECT_EQ(map.at(0, 0), OwnMap::Cell::unknown);
    // Of 4 x 2 = 8 cells three were set, which leaves five unknown, the robot's own among them.
    EXPECT_EQ(map.count(OwnMap::Cell::unknown), 5U);
}

} // namespace
