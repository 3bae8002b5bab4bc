// SPDX-License-Identifier: MIT
#include "RoomFinder.h"

#include "KnownRooms.h"
#include "MapParser.h"
#include "OwnMap.h"

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Cell = KnownRooms::Cell;

// An own map from rows of text: '#' wall, '?' unknown, anything else floor;
// 'S' is the start, else the first floor cell.
OwnMap mapOf(const std::vector<std::string>& rows) {
    OwnMap map;
    map.height = static_cast<int>(rows.size());
    // The first row sets the width, so there must be a row and none may be shorter than the first.
    map.width = static_cast<int>(rows.front().size());
    map.cells.clear();
    bool started = false;
    bool startGiven = false;
    for (int y = 0; y < map.height; ++y) {
        for (int x = 0; x < map.width; ++x) {
            const char cell = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            map.cells.push_back(cell == '#'   ? OwnMap::Cell::wall
                                : cell == '?' ? OwnMap::Cell::unknown
                                              : OwnMap::Cell::floor);
            const bool floor = cell != '#' && cell != '?';
            // The first floor cell serves until an S is found; after that nothing moves the start
            // again. In the row "#aaS" the start is at x 1 first, then at 3.
            if (!startGiven && (cell == 'S' || (floor && !started))) {
                map.start = {x, y};
                started = true;
                startGiven = cell == 'S';
            }
        }
    }
    map.robot = map.start;
    return map;
}

struct RoomCase {
    const char* name;
    // Each room's cells by one letter; '+' a cell that may go to any room
    // (a doorway, a corridor).
    std::vector<std::string> rows;
};

void PrintTo(const RoomCase& entry, std::ostream* out) {
    *out << entry.name;
}

class RoomFinderTest : public ::testing::TestWithParam<RoomCase> {};

// The found rooms are the lettered areas, one each, and hold every floor cell.
TEST_P(RoomFinderTest, FindsEachLetteredAreaAsOneRoom) {
    const OwnMap map = mapOf(GetParam().rows);
    const auto rooms = RoomFinder::rooms(map);
    std::map<Cell, std::size_t> roomOf;
    for (std::size_t index = 0; index < rooms.size(); ++index) {
        for (const Cell& cell : rooms[index]) {
            EXPECT_TRUE(roomOf.emplace(cell, index).second) << "a cell in two rooms";
        }
    }
    std::map<char, std::set<std::size_t>> roomsOfLetter;
    for (int y = 0; y < map.height; ++y) {
        for (int x = 0; x < map.width; ++x) {
            const char letter =
                GetParam().rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            if (letter == '#' || letter == '?') {
                continue;
            }
            // Rooms hold cells counted from the start, not from the picture's corner, so x and y
            // are shifted before the lookup. Doorway cells may be in any room, but must be in one.
            const auto room = roomOf.find({x - map.start.x, y - map.start.y});
            ASSERT_NE(room, roomOf.end()) << "cell " << x << "," << y << " in no room";
            if (letter != '+') {
                roomsOfLetter[letter].insert(room->second);
            }
        }
    }
    // One room for each letter does not yet show that those rooms differ: with a and b both in
    // room 0, this set has one entry for two letters. The last check finds a room without a
    // letter, such as a corridor counted as a room, which the checks before it let through.
    std::set<std::size_t> distinct;
    for (const auto& [letter, found] : roomsOfLetter) {
        EXPECT_EQ(found.size(), 1U) << "room " << letter << " is split";
        distinct.insert(found.begin(), found.end());
    }
    EXPECT_EQ(distinct.size(), roomsOfLetter.size()) << "rooms joined";
    EXPECT_EQ(rooms.size(), roomsOfLetter.size());
}

// The cases mark where one room ends and the next begins. A one-cell doorway parts two areas, and
// so does one two cells wide between rooms five wide. The one-cell gaps beside the table part
// nothing: the strip above it, one cell high, stays with the room. The 3 by 2 alcove behind its
// neck belongs to the room above. Floor that is all corridors still makes one room.
INSTANTIATE_TEST_SUITE_P(
    Maps, RoomFinderTest,
    ::testing::Values(
        RoomCase{"OneRoom", {"######", "#aaaa#", "#aaaa#", "#aaaa#", "######"}},
        RoomCase{"DoorwayOneCellWide",
                 {"#########", "#aaa#bbb#", "#aaa+bbb#", "#aaa#bbb#", "#########"}},
        RoomCase{"DoorwayTwoCellsWide",
                 {"#######", "#aaaaa#", "#aaaaa#", "#aaaaa#", "##++###", "#bbbbb#", "#bbbbb#",
                  "#bbbbb#", "#######"}},
        RoomCase{"DoorShutIsTwoRooms",
                 {"#########", "#aaa#bbb#", "#aaa#bbb#", "#aaa#bbb#", "#########"}},
        RoomCase{"CorridorBetweenRooms",
                 {"############", "#aaa####bbb#", "#aaa++++bbb#", "#aaa####bbb#", "############"}},
        RoomCase{"NarrowGapsBesideATable",
                 {"#########", "#aaaaaaa#", "#a#####a#", "#aaaaaaa#", "#aaaaaaa#", "#aaaaaaa#",
                  "#########"}},
        RoomCase{"AlcoveTooSmallForARoom",
                 {"#######", "#aaaaa#", "#aaaaa#", "#aaaaa#", "###a###", "##aaa##", "##aaa##",
                  "#######"}},
        RoomCase{"OnlyCorridors", {"#######", "#aa#aa#", "##a#a##", "##aaa##", "#######"}},
        RoomCase{"UnknownBoundsLikeAWall",
                 {"?????????", "?aaa?bbb?", "?aaa+bbb?", "?aaa?bbb?", "?????????"}},
        RoomCase{"RoomsSideBySideAndBelow",
                 {"##########", "#aaaa#bbb#", "#aaaa+bbb#", "#aaaa#bbb#", "###+######",
                  "#ccccccc+#", "#ccccccc##", "#ccccccc##", "##########"}}),
    [](const ::testing::TestParamInfo<RoomCase>& info) { return std::string(info.param.name); });

// Every area of the shipped flat that walls and one-cell doorways close off.
TEST(RoomFinderFlatTest, FindsTheSixAreasOfTheFlat) {
    const Room flat = MapParser::loadFile(std::string(RVC_MAPS_DIR) + "/flat.txt");
    OwnMap map;
    map.width = flat.width();
    map.height = flat.height();
    map.cells.clear();
    for (int y = 0; y < flat.height(); ++y) {
        for (int x = 0; x < flat.width(); ++x) {
            map.cells.push_back(flat.isBlocked(x, y) ? OwnMap::Cell::wall : OwnMap::Cell::floor);
        }
    }
    map.start = {flat.robot().x, flat.robot().y};
    const auto rooms = RoomFinder::rooms(map);
    ASSERT_EQ(rooms.size(), 6U);
    for (const auto& room : rooms) {
        // A count of six could also come from two areas joined and a small nook taken for a room,
        // so each room must be large as well.
        EXPECT_GE(room.size(), 30U);
    }
}

// Three rooms: a, b beside it through a doorway, c below a through another.
const std::vector<std::string> home{"###########", //
                                    "#aaaaa#bbb#", //
                                    "#aFFaa+bbb#", //
                                    "#aFFaa#bbb#", //
                                    "#aaaaa#bbb#", //
                                    "##+########", //
                                    "#cccc#?????", //
                                    "#cccc#?????", //
                                    "#cccc#?????", //
                                    "######?????"};

std::vector<std::string> changed(std::vector<std::string> rows, int x, int y, char cell) {
    rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = cell;
    return rows;
}

// Turns the table's cells, marked F, into wall, since mapOf takes them for floor otherwise. The
// rows are a copy, so home itself stays as it is.
std::vector<std::string> furnished(std::vector<std::string> rows) {
    for (auto& row : rows) {
        for (char& cell : row) {
            cell = cell == 'F' ? '#' : cell;
        }
    }
    return rows;
}

class RoomIdsTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so a room renamed in one test has its
    // default name again in the next.
    KnownRooms first = RoomFinder::update(mapOf(furnished(home)), KnownRooms{});

    std::map<int, std::string> idsAndNames(const KnownRooms& rooms) {
        std::map<int, std::string> names;
        for (const auto& room : rooms.rooms) {
            names[room.id] = room.name;
        }
        return names;
    }
};

TEST_F(RoomIdsTest, NewRoomsGetIdsFromOneAndDefaultNames) {
    EXPECT_EQ(idsAndNames(first),
              (std::map<int, std::string>{{1, "Room 1"}, {2, "Room 2"}, {3, "Room 3"}}));
    EXPECT_EQ(first.nextId, 4);
}

// A moved table, a door found shut, the same map grown on the left (its
// start elsewhere in the picture) or read again: the same rooms.
TEST_F(RoomIdsTest, SmallChangesKeepIdsAndNames) {
    // A name that differs from the default shows that names are carried over; Room 2 could just as
    // well have been made up again from the id.
    ASSERT_TRUE(first.rename(2, "Kitchen"));
    auto moved = furnished(home);
    moved[2] = "#aaaFF+bbb#";
    moved[3] = "#aaaFF#bbb#";
    std::vector<std::string> grown;
    for (const auto& row : furnished(home)) {
        // Three unknown columns on the left move the start from 1,1 to 4,1, but every floor cell
        // keeps its distance from it.
        grown.push_back("???" + row);
    }
    // The wall put at 6,2 shuts the doorway between a and b. Each map is compared with the first
    // rooms, not with the result before it.
    for (const auto& rows : {moved, changed(furnished(home), 6, 2, '#'), grown, furnished(home)}) {
        const KnownRooms again = RoomFinder::update(mapOf(rows), first);
        EXPECT_EQ(idsAndNames(again), idsAndNames(first));
        EXPECT_EQ(again.nextId, 4);
    }
}

TEST_F(RoomIdsTest, CellsKeepTheirPlaceWhenTheMapGrows) {
    std::vector<std::string> grown{"????????????"};
    for (const auto& row : furnished(home)) {
        grown.push_back("?" + row);
    }
    // The added row and column move the start from 1,1 to 2,2, so the top left cell of room a is
    // 0,0 in both maps. Comparing by index also requires the rooms to keep their order.
    const KnownRooms again = RoomFinder::update(mapOf(grown), first);
    ASSERT_EQ(again.rooms.size(), first.rooms.size());
    for (std::size_t index = 0; index < first.rooms.size(); ++index) {
        EXPECT_EQ(again.rooms[index].cells, first.rooms[index].cells);
    }
}

// A room explored behind a new doorway gets the next id; when a wall
// between two rooms goes, the joined room keeps the larger one's id, and
// when it stands again the other half gets a new id, never the old one.
TEST_F(RoomIdsTest, NewRoomsGetNewIdsAndNoIdIsReused) {
    // Room d fills x 6 to 8 and y 6 to 8, unknown until now, behind a doorway at 5,7.
    auto explored = furnished(home);
    explored[6] = "#cccc#ddd#?";
    explored[7] = "#cccc+ddd#?";
    explored[8] = "#cccc#ddd#?";
    explored[9] = "##########?";
    const KnownRooms withFour = RoomFinder::update(mapOf(explored), first);
    EXPECT_EQ(withFour.rooms.size(), 4U);
    // The empty text makes the test fail when room 4 is not found, where reading its name would go
    // through a null pointer.
    EXPECT_STREQ(withFour.find(4) ? withFour.find(4)->name.c_str() : "", "Room 4");

    auto joined = furnished(home);
    // Column 6 becomes floor along the full height of a and b. Room a has 16 cells around its
    // table and b has 12, so the joined room keeps id 1.
    for (int y = 1; y <= 4; ++y) {
        joined[static_cast<std::size_t>(y)][6] = '.';
    }
    const KnownRooms whole = RoomFinder::update(mapOf(joined), first);
    EXPECT_EQ(idsAndNames(whole), (std::map<int, std::string>{{1, "Room 1"}, {3, "Room 3"}}));
    // This goes on from the joined rooms, not from the first ones, which still have id 2. The
    // right half therefore gets 4, the next id, and 5 comes after it.
    const KnownRooms split = RoomFinder::update(mapOf(furnished(home)), whole);
    EXPECT_EQ(idsAndNames(split),
              (std::map<int, std::string>{{1, "Room 1"}, {3, "Room 3"}, {4, "Room 4"}}));
    EXPECT_EQ(split.nextId, 5);
}

// The limit is in bytes and is itself allowed; one byte more is refused. A line break must be
// refused because the map file keeps a room and its name on one line. Letters outside ASCII are
// accepted.
TEST_F(RoomIdsTest, RenameRefusesUnknownIdsAndBadNames) {
    EXPECT_FALSE(first.rename(9, "Hall"));
    EXPECT_FALSE(first.rename(1, ""));
    EXPECT_FALSE(first.rename(1, "Hall\nway"));
    EXPECT_FALSE(first.rename(1, std::string(KnownRooms::maxNameBytes + 1, 'x')));
    EXPECT_TRUE(first.rename(1, std::string(KnownRooms::maxNameBytes, 'x')));
    EXPECT_TRUE(first.rename(1, "Wohnküche"));
    EXPECT_EQ(first.find(1)->name, "Wohnküche");
}

} // namespace
