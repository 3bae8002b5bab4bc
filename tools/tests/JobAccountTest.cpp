// SPDX-License-Identifier: MIT
#include "JobAccount.h"

#include "CleaningJob.h"
#include "KnownRooms.h"
#include "OwnMap.h"

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// An own map at the end of a run, from rows of text, its start at 0,0:
// 'o' cleaned, '.' floor, '#' wall; what the run left: 'n' floor with no
// way in, 'b' a cell that turned blocked, 'x' floor outside the job.
OwnMap endedMap(const std::vector<std::string>& rows) {
    OwnMap map;
    map.height = static_cast<int>(rows.size());
    map.width = static_cast<int>(rows.front().size());
    map.cells.clear();
    for (int y = 0; y < map.height; ++y) {
        for (int x = 0; x < map.width; ++x) {
            const char glyph = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            map.cells.push_back(glyph == 'o'                   ? OwnMap::Cell::cleaned
                                : glyph == '#' || glyph == 'b' ? OwnMap::Cell::wall
                                                               : OwnMap::Cell::floor);
            if (glyph == 'n' || glyph == 'b' || glyph == 'x') {
                map.missed.push_back({{x, y},
                                      glyph == 'n'   ? OwnMap::Missed::Why::noWayIn
                                      : glyph == 'b' ? OwnMap::Missed::Why::blocked
                                                     : OwnMap::Missed::Why::notChosen});
            }
        }
    }
    map.progress = OwnMap::Progress::home;
    return map;
}

// Kitchen (id 1) the three columns on the left of two rows, Hall (id 3)
// the three on the right.
KnownRooms kitchenAndHall() {
    KnownRooms rooms;
    rooms.rooms = {{1, "Kitchen", {}}, {3, "Hall", {}}};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 6; ++x) {
            rooms.rooms[x < 3 ? 0 : 1].cells.push_back({x, y});
        }
    }
    for (auto& room : rooms.rooms) {
        std::sort(room.cells.begin(), room.cells.end());
    }
    rooms.nextId = 4;
    return rooms;
}

struct SummaryCase {
    friend void PrintTo(const SummaryCase& c, std::ostream* out) { *out << c.name; }

    const char* name;
    std::vector<std::string> rows;
    std::vector<int> ids;
    bool roomsKnown;
    const char* summary;
};

const SummaryCase summaryCases[] = {
    {"EveryRoomCleaned", {"oooooo", "oooooo"}, {}, true, "Kitchen 100 %, Hall 100 %"},
    {"RoomsInTheJobsOrder", {"oooooo", "oooooo"}, {3, 1}, true, "Hall 100 %, Kitchen 100 %"},
    {"NoWayIntoPartOfHall",
     {"oooonn", "oooooo"},
     {},
     true,
     "Kitchen 100 %, Hall 66 %: 2 cells in Hall have no way in"},
    {"OneCellBlocked",
     {"ooooob", "oooooo"},
     {},
     true,
     "Kitchen 100 %, Hall 83 %: 1 cell in Hall was blocked"},
    {"EachReasonInEachRoom",
     {"onoonb", "bbooon"},
     {},
     true,
     "Kitchen 50 %, Hall 50 %: 1 cell in Kitchen has no way in, 2 cells in Hall have no way in, "
     "2 cells in Kitchen were blocked, 1 cell in Hall was blocked"},
    {"HallNotChosen",
     {"oooxxx", "oooxxo"},
     {1},
     true,
     "Kitchen 100 %: 5 cells outside the chosen rooms were left"},
    {"NoRoomsKnown", {"ooo.n#", "oooooo"}, {}, false, "the floor 81 %: 1 cell has no way in"},
    {"LeftWhereNoRoomIs",
     {"oooooo", "oooooo", "n#####"},
     {},
     true,
     "Kitchen 100 %, Hall 100 %: 1 cell has no way in"},
};

class JobAccountSummary : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(JobAccountSummary, TellsEachRoomsShareAndWhatWasLeftWhy) {
    const SummaryCase& c = GetParam();
    const KnownRooms rooms = c.roomsKnown ? kitchenAndHall() : KnownRooms{};
    const CleaningJob job = JobAccount::jobOf(rooms, c.ids);
    EXPECT_EQ(JobAccount::summary(endedMap(c.rows), rooms, job), c.summary);
}

INSTANTIATE_TEST_SUITE_P(Maps, JobAccountSummary, ::testing::ValuesIn(summaryCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JobAccount, SharesRoundDownSoThatOnlyAWholeRoomIsAHundred) {
    const KnownRooms rooms = kitchenAndHall();
    const OwnMap map = endedMap({"oooooo", "ooooo."});
    const std::vector<JobAccount::Share> shares =
        JobAccount::shares(map, rooms, JobAccount::jobOf(rooms, {3}));
    ASSERT_EQ(shares.size(), 2U);
    EXPECT_EQ(shares[0].id, 1);
    EXPECT_EQ(shares[0].cleanedPercent, 100);
    EXPECT_FALSE(shares[0].chosen);
    EXPECT_EQ(shares[1].name, "Hall");
    EXPECT_EQ(shares[1].cleanedPercent, 83);
    EXPECT_TRUE(shares[1].chosen);
}

TEST(JobAccount, AJobHoldsTheRoomsCellsInTheOrderAsked) {
    const KnownRooms rooms = kitchenAndHall();
    const CleaningJob job = JobAccount::jobOf(rooms, {3, 1});
    ASSERT_EQ(job.areas.size(), 2U);
    EXPECT_EQ(job.areas[0].id, 3);
    EXPECT_EQ(job.areas[0].cells.size(), 6U);
    EXPECT_EQ(job.areas[0].cells.front().x, 3);
    EXPECT_EQ(job.areas[1].id, 1);
    EXPECT_EQ(job.order, CleaningJob::Order::asGiven);
    EXPECT_TRUE(JobAccount::jobOf(rooms, {}).areas.empty()) << "the whole floor";
}

struct RefusalCase {
    friend void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

    const char* name;
    std::vector<int> ids;
    bool roomsKnown;
    const char* refusal; // "" when taken
};

const RefusalCase refusalCases[] = {
    {"KnownRooms", {3, 1}, true, ""},
    {"TheWholeFloor", {}, true, ""},
    {"TheWholeFloorWithNoRoomsKnown", {}, false, ""},
    {"NoRoomsKnown", {1}, false, "no rooms are known yet: the robot has no map of them"},
    {"AnUnknownId", {1, 2}, true, "no room has the id 2"},
    {"ANegativeId", {-1}, true, "no room has the id -1"},
    {"ARoomTwice", {3, 1, 3}, true, "room 3 is named twice"},
};

class JobAccountRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(JobAccountRefusal, TakesKnownRoomsOnlyOnceEach) {
    const RefusalCase& c = GetParam();
    EXPECT_EQ(JobAccount::refusal(c.roomsKnown ? kitchenAndHall() : KnownRooms{}, c.ids),
              c.refusal);
}

INSTANTIATE_TEST_SUITE_P(Ids, JobAccountRefusal, ::testing::ValuesIn(refusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
