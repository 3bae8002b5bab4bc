// SPDX-License-Identifier: MIT
#include "StrategyChoice.h"

#include "CommandLine.h"
#include "OwnMapPicture.h"
#include "RoomSvgRenderer.h"
#include "RoomTextRenderer.h"

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Strategy = StrategyChoice::Strategy;

TEST(StrategyChoice, EachNameIsItsStrategyAndWallIsTheDefault) {
    for (const Strategy strategy : {Strategy::wall, Strategy::bounce, Strategy::map}) {
        EXPECT_EQ(StrategyChoice::named(StrategyChoice::name(strategy)), strategy);
        const CommandLine line({{StrategyChoice::flag, true}},
                               {"--strategy", StrategyChoice::name(strategy)});
        EXPECT_EQ(StrategyChoice::parse(line), strategy);
    }
    EXPECT_EQ(StrategyChoice::parse(CommandLine({{StrategyChoice::flag, true}}, {})),
              Strategy::wall);
    EXPECT_FALSE(StrategyChoice::named("walls"));
    const std::string usage = StrategyChoice::usageLines();
    for (const char* name : {"wall:", "bounce:", "map:"}) {
        EXPECT_NE(usage.find(name), std::string::npos) << usage;
    }
}

// A 3 x 2 own map: the robot in the middle of the top row, facing its
// map's up; a wall to its left, floor cleaned below, the rest unknown.
OwnMap smallOwnMap() {
    OwnMap map;
    map.width = 3;
    map.height = 2;
    using Cell = OwnMap::Cell;
    map.cells = {Cell::wall,    Cell::floor,   Cell::unknown,
                 Cell::cleaned, Cell::cleaned, Cell::unknown};
    map.robot = {1, 0};
    map.heading = OwnMap::Direction::up;
    map.start = {1, 1};
    return map;
}

struct TurnCase {
    const char* name;
    Heading startHeading;
    std::vector<std::string> drawn; // the text renderer's grid
};

void PrintTo(const TurnCase& entry, std::ostream* out) {
    *out << entry.name;
}

class OwnMapPictureTest : public ::testing::TestWithParam<TurnCase> {};

// The dock, the map's start cell, turns with the map.
TEST_P(OwnMapPictureTest, LiesAsTheRoomDoesForTheStartHeading) {
    std::vector<std::string> drawn =
        RoomTextRenderer::render(OwnMapPicture::of(smallOwnMap(), GetParam().startHeading));
    EXPECT_EQ(drawn.back(), "cleaned 2 of 3 free cells (66%)") << "unknown cells are no floor";
    drawn.pop_back();
    EXPECT_EQ(drawn, GetParam().drawn);
}

INSTANTIATE_TEST_SUITE_P(Headings, OwnMapPictureTest,
                         ::testing::Values(TurnCase{"North", Heading::north, {"#^?", "oD?"}},
                                           TurnCase{"East", Heading::east, {"o#", "D>", "??"}},
                                           TurnCase{"South", Heading::south, {"?Do", "?v#"}},
                                           TurnCase{"West", Heading::west, {"??", "<D", "#o"}}),
                         [](const ::testing::TestParamInfo<TurnCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(OwnMapPictureTest, ThePictureNamesUnknownCellsOnlyWhereThereAreAny) {
    const std::string own = RoomSvgRenderer::render(OwnMapPicture::of(smallOwnMap()));
    EXPECT_NE(own.find(">unknown</text>"), std::string::npos);
    OwnMap known = smallOwnMap();
    known.cells[2] = OwnMap::Cell::wall;
    known.cells[5] = OwnMap::Cell::wall;
    EXPECT_EQ(RoomSvgRenderer::render(OwnMapPicture::of(known)).find(">unknown</text>"),
              std::string::npos);
}

// Open floor 5 x 3, the dock and the robot in the middle facing up, and one
// room of the columns given (in the dock's frame, -2 to 2).
struct LabelCase {
    const char* name;
    int id;
    int fromColumn;
    int toColumn;
    Heading startHeading;
    std::vector<std::string> drawn;
};

void PrintTo(const LabelCase& entry, std::ostream* out) {
    *out << entry.name;
}

class OwnMapLabelTest : public ::testing::TestWithParam<LabelCase> {};

// A room's id stands next to its middle, off the dock, as far as the room
// goes, turned with the map; it counts as no cell.
TEST_P(OwnMapLabelTest, NamesEachRoomInsideIt) {
    const LabelCase& c = GetParam();
    OwnMap map;
    map.width = 5;
    map.height = 3;
    map.cells.assign(15, OwnMap::Cell::floor);
    map.start = {2, 1};
    map.robot = map.start;
    KnownRooms rooms;
    rooms.rooms.push_back({c.id, "Hall", {}});
    for (int y = -1; y <= 1; ++y) {
        for (int x = c.fromColumn; x <= c.toColumn; ++x) {
            rooms.rooms.back().cells.push_back({x, y});
        }
    }
    std::vector<std::string> drawn =
        RoomTextRenderer::render(OwnMapPicture::of(map, rooms, c.startHeading));
    EXPECT_EQ(drawn.back(), "cleaned 0 of 15 free cells (0%)");
    drawn.pop_back();
    EXPECT_EQ(drawn, c.drawn);
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, OwnMapLabelTest,
    ::testing::Values(
        LabelCase{"OffTheDock", 7, -2, 2, Heading::north, {"..7..", "..^..", "....."}},
        LabelCase{
            "TurnedWithTheMap", 12, -2, 2, Heading::east, {"...", ".12", ".>.", "...", "..."}},
        LabelCase{"CutAtTheRoomsEdge", 12, -2, -2, Heading::north, {".....", "1.^..", "....."}}),
    [](const ::testing::TestParamInfo<LabelCase>& info) { return std::string(info.param.name); });

// The robot on its dock hides the dock's glyph.
TEST(RoomTextRendererTest, DrawsTheDockWhereTheRobotIsNot) {
    RoomPicture picture;
    picture.width = 3;
    picture.height = 1;
    picture.rows = {"..."};
    picture.hasDock = true;
    picture.dockX = 0;
    picture.robotX = 2;
    picture.heading = Heading::east;
    EXPECT_EQ(RoomTextRenderer::render(picture).front(), "D.>");
    picture.robotX = 0;
    EXPECT_EQ(RoomTextRenderer::render(picture).front(), ">..");
    picture.hasDock = false;
    picture.robotX = 2;
    EXPECT_EQ(RoomTextRenderer::render(picture).front(), "..>");
}

TEST(RoomTextRendererTest, DrawsTwoDrawingsSideBySide) {
    EXPECT_EQ(RoomTextRenderer::beside({"ab", "abcd", "a"}, {"x", "y"}, 2),
              (std::vector<std::string>{"ab    x", "abcd  y", "a"}));
    EXPECT_EQ(RoomTextRenderer::beside({"ab"}, {"x", "y"}, 1),
              (std::vector<std::string>{"ab x", "   y"}));
}

} // namespace
