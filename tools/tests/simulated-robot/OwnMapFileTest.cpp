// SPDX-License-Identifier: MIT
#include "OwnMapFile.h"

#include "KnownRooms.h"
#include "OwnMap.h"
#include "RoomFinder.h"

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Two rooms joined by a doorway, the start in the left one, a cell the
// robot knows nothing of in a corner.
OwnMap twoRooms() {
    const std::vector<std::string> rows{"?#########", "#....#...#", "#........#", "#....#...#",
                                        "##########"};
    OwnMap map;
    map.width = 10;
    map.height = 5;
    // The picture starts out empty whatever a new map holds, so that the cell pushed for x, y
    // lands at index y * width + x.
    map.cells.clear();
    for (const std::string& row : rows) {
        for (const char cell : row) {
            map.cells.push_back(cell == '#'   ? OwnMap::Cell::wall
                                : cell == '?' ? OwnMap::Cell::unknown
                                              : OwnMap::Cell::floor);
        }
    }
    // Index 11 is column 1 of row 1 (1 * 10 + 1). This cleaned cell and the robot standing away
    // from the start show what the file does not keep.
    map.cells[11] = OwnMap::Cell::cleaned;
    map.start = {2, 2};
    map.robot = {7, 1};
    return map;
}

const std::string good = "rvc-own-map 1\n"
                         "size 10 5\n"
                         "start 2 2\n"
                         "rooms 2 5\n"
                         "room 3 -1 -1 Kitchen\n"
                         "room 4 4 -1 Room 4\n"
                         "rows\n"
                         "?#########\n"
                         "#....#...#\n"
                         "#........#\n"
                         "#....#...#\n"
                         "##########\n"
                         "end\n";

TEST(OwnMapFileTest, KeepsTheMapTheRoomsTheirNamesAndTheNextId) {
    KnownRooms rooms = RoomFinder::update(twoRooms(), KnownRooms{});
    ASSERT_EQ(rooms.rooms.size(), 2U);
    ASSERT_TRUE(rooms.rename(1, "Living room"));
    // Two new rooms would leave 3 as the next id; 7 shows that the file keeps the number and that
    // it is not worked out from the rooms.
    rooms.nextId = 7;
    const std::string text = OwnMapFile::format(twoRooms(), rooms);
    const OwnMapFile::Kept kept = OwnMapFile::parse(text);
    EXPECT_EQ(kept.map.width, 10);
    EXPECT_EQ(kept.map.height, 5);
    EXPECT_EQ(kept.map.start.x, 2);
    // The robot stood at x 7 when the map was written, yet the map read back has it at the start's
    // x.
    EXPECT_EQ(kept.map.robot.x, 2);
    EXPECT_EQ(kept.map.at(1, 1), OwnMap::Cell::floor) << "a cleaned cell is floor to a later run";
    EXPECT_EQ(kept.map.at(0, 0), OwnMap::Cell::unknown);
    EXPECT_EQ(kept.rooms.nextId, 7);
    ASSERT_EQ(kept.rooms.rooms.size(), 2U);
    EXPECT_EQ(kept.rooms.rooms[0].name, "Living room");
    EXPECT_EQ(kept.rooms.rooms[1].name, "Room 2");
    // The text has just one cell for each room, so the full lists must be found again from the
    // picture.
    EXPECT_EQ(kept.rooms.rooms[0].cells, rooms.rooms[0].cells);
    EXPECT_EQ(OwnMapFile::format(kept.map, kept.rooms), text);
}

// The text is written by hand, so that writer and reader cannot change together unnoticed. Ids 3
// and 4 show that ids are read, not given anew from 1.
TEST(OwnMapFileTest, ReadsTheFormatAsDocumented) {
    const OwnMapFile::Kept kept = OwnMapFile::parse(good);
    ASSERT_EQ(kept.rooms.rooms.size(), 2U);
    EXPECT_EQ(kept.rooms.rooms[0].id, 3);
    EXPECT_EQ(kept.rooms.rooms[0].name, "Kitchen");
    EXPECT_EQ(kept.rooms.rooms[1].name, "Room 4");
}

// Every file cut short, at a line's end or in the middle of one, is refused.
TEST(OwnMapFileTest, RefusesEveryTruncatedFile) {
    // Length 0 is the empty file; the last length drops just the final newline, so an end line
    // without its newline is refused too.
    for (std::size_t length = 0; length < good.size(); ++length) {
        EXPECT_THROW(OwnMapFile::parse(good.substr(0, length)), OwnMapFile::Refused) << length;
    }
}

struct BadFile {
    const char* name;
    std::string text;
    const char* why; // what the refusal says, in part
};

void PrintTo(const BadFile& entry, std::ostream* out) {
    *out << entry.name;
}

// Changes the first match only. If the good text does not contain the part to replace, replace
// throws std::out_of_range, so no case can run on an unedited text.
std::string replaced(const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
}

class OwnMapFileRefusalTest : public ::testing::TestWithParam<BadFile> {};

TEST_P(OwnMapFileRefusalTest, SaysWhy) {
    try {
        OwnMapFile::parse(GetParam().text);
        FAIL() << "taken";
    } catch (const OwnMapFile::Refused& refused) {
        EXPECT_NE(std::string(refused.what()).find(GetParam().why), std::string::npos)
            << refused.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, OwnMapFileRefusalTest,
    ::testing::Values(
        BadFile{"Empty", "", "cut short"},
        BadFile{"Foreign", "P1\n2 2\n0 1\n1 0\n", "not a robot's own map"},
        BadFile{"Binary",
                std::string("\x7f"
                            "ELF\x02\x01\x01\0\0\0",
                            10),
                "not a robot's own map"},
        BadFile{"NewerVersion", replaced("rvc-own-map 1", "rvc-own-map 2"), "version 2, newer"},
        BadFile{"NoVersion", replaced("rvc-own-map 1", "rvc-own-map"), "not a robot's own map"},
        BadFile{"VersionZero", replaced("rvc-own-map 1", "rvc-own-map 0"),
                "line 1: no such version"},
        BadFile{"HugeSize", replaced("size 10 5", "size 10 99999999"), "line 2: a side out of"},
        BadFile{"WordForASize", replaced("size 10 5", "size ten 5"), "line 2: not \"size\""},
        BadFile{"StartOutside", replaced("start 2 2", "start 2 5"), "line 3: the start outside"},
        BadFile{"StartOnAWall", replaced("start 2 2", "start 0 1"), "the start is no floor"},
        BadFile{"RoomIdNotBelowNext", replaced("rooms 2 5", "rooms 2 4"), "line 6: a room id"},
        BadFile{"RoomTwice", replaced("room 4 4 -1", "room 3 4 -1"), "line 6: room 3 twice"},
        BadFile{"RoomWithoutName", replaced("room 4 4 -1 Room 4", "room 4 4 -1"),
                "line 6: not \"room"},
        BadFile{"RoomNameTooLong", replaced("Kitchen", std::string(61, 'k')), "bad name"},
        BadFile{"RowTooShort", replaced("#........#", "#.......#"), "line 10: not a row of 10"},
        BadFile{"StrangeCell", replaced("#........#", "#...x....#"), "line 10: not a row"},
        BadFile{"RowsMissing", replaced("rows\n", ""), "line 7: not \"rows\""},
        BadFile{"NoEnd", replaced("end\n", "fin\n"), "line 13: not \"end\""},
        BadFile{"MoreAfterEnd", good + "end\n", "line 13: more after"}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

} // namespace
