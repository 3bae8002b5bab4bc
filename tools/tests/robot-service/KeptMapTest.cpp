// SPDX-License-Identifier: MIT
#include "KeptMap.h"

#include "MapParser.h"
#include "OwnMapFile.h"
#include "RobotFleet.h"
#include "StateFolder.h"
#include "StateFolderFixture.h"
#include "TerminationSignals.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Gives the file's characters unchanged, or an empty string if it cannot be opened.
std::string contentOf(const fs::path& path) {
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A robot's map: two rooms and a doorway, the dock in the left one.
OwnMap smallFlat() {
    // The five literals join into one string of 45 characters without separators, so row y starts
    // at 9 * y, and width and height below must match. The wall in column 4 is open only in the
    // middle row, which is the doorway.
    const std::string rows = "#########"
                             "#...#...#"
                             "#.......#"
                             "#...#...#"
                             "#########";
    OwnMap map;
    map.width = 9;
    map.height = 5;
    map.cells.clear();
    for (const char cell : rows) {
        // Open cells are marked cleaned, not floor, so that the tests can see a kept map come back
        // as floor still to be cleaned.
        map.cells.push_back(cell == '#' ? OwnMap::Cell::wall : OwnMap::Cell::cleaned);
    }
    map.start = {1, 3};
    return map;
}

class KeptMapTest : public StateFolderFixture {
protected:
    std::filesystem::path file() const { return robotFile(KeptMap::fileName); }
};

TEST_F(KeptMapTest, KeepsTheMapAndRoomsForTheNextProgram) {
    {
        KeptMap kept(folder(), notices);
        EXPECT_FALSE(kept.map());
        kept.keep(smallFlat());
        // Only a map was handed over, so the two rooms were worked out from it by `keep`.
        EXPECT_EQ(kept.rooms().rooms.size(), 2U);
    }
    const KeptMap again(folder(), notices);
    ASSERT_TRUE(again.map());
    EXPECT_EQ(again.map()->width, 9);
    // This cell was kept as cleaned and comes back as floor: the next program gets the layout but
    // not the cleaning progress.
    EXPECT_EQ(again.map()->at(2, 2), OwnMap::Cell::floor);
    EXPECT_EQ(again.rooms().rooms.size(), 2U);
    EXPECT_EQ(notices.str(), "");
}

struct BadFile {
    const char* name;
    std::string text;
    const char* why;
};

// GoogleTest finds this function by argument lookup and prints the case's name instead of the
// whole file text.
void PrintTo(const BadFile& entry, std::ostream* out) {
    *out << entry.name;
}

// The fixture is already a GoogleTest class, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class KeptMapRefusalTest : public KeptMapTest, public ::testing::WithParamInterface<BadFile> {};

// The file is named, the reason given in one line, the file kept aside
// byte for byte, and the robot maps afresh.
TEST_P(KeptMapRefusalTest, RefusesTheFileInOneLineAndMovesItAside) {
    // The text has to be written before `KeptMap` is constructed, since the file is read and
    // judged there.
    folder()->write(KeptMap::fileName, GetParam().text);
    const KeptMap kept(folder(), notices);
    EXPECT_FALSE(kept.map());
    const std::string line = notices.str();
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // notice begins with the file's path.
    EXPECT_EQ(line.rfind(file().string() + ": refused, ", 0), 0U) << line;
    EXPECT_NE(line.find(GetParam().why), std::string::npos) << line;
    EXPECT_NE(line.find("moved aside to " + file().string() + ".bad; mapping afresh\n"),
              std::string::npos)
        << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
    EXPECT_EQ(contentOf(file().string() + ".bad"), GetParam().text);
    EXPECT_FALSE(fs::exists(file()));
}

const std::string goodText = OwnMapFile::format(smallFlat(), KnownRooms{});

// "Damaged" swaps the one character at index 40 for an x and keeps the length, so the content has
// to give it away, not the size. "Truncated" and "Empty" expect the same reason, an empty file
// being the extreme case of one cut short.
INSTANTIATE_TEST_SUITE_P(
    Files, KeptMapRefusalTest,
    ::testing::Values(BadFile{"Damaged", goodText.substr(0, 40) + "x" + goodText.substr(41),
                              "line"},
                      BadFile{"Truncated", goodText.substr(0, goodText.size() / 2), "cut short"},
                      BadFile{"Foreign", "P1\n2 2\n0 1\n1 0\n", "not a robot's own map"},
                      BadFile{"NewerVersion", "rvc-own-map 9\n", "version 9, newer"},
                      BadFile{"Empty", "", "cut short"}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

// What changed it is kept too: moved aside, said in one line.
TEST_F(KeptMapTest, AFileReplacedUnderTheProgramIsReplacedWholeByTheNextKeep) {
    KeptMap kept(folder(), notices);
    kept.keep(smallFlat());
    // Opening the stream empties the file the first `keep` wrote, as another program might. The
    // next `keep` has to notice this, move the foreign text aside and write its own map in full.
    std::ofstream(file()) << "changed by someone else";
    kept.keep(smallFlat());
    EXPECT_NO_THROW(OwnMapFile::parse(contentOf(file())));
    EXPECT_EQ(contentOf(file().string() + ".bad"), "changed by someone else");
    EXPECT_EQ(notices.str(), file().string() +
                                 ": changed while this program kept it; moved aside to " +
                                 file().string() + ".bad; replaced by this program's\n");
    // The file now holds what this object wrote last, so keeping again must not add a second
    // notice or move anything.
    kept.keep(smallFlat());
    const std::string told = notices.str();
    EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << "its own file is no change";
}

// A write that fails is told once; the robot runs on keeping nothing more.
TEST_F(KeptMapTest, AFolderThatCannotBeWrittenIsToldOnce) {
    KeptMap kept(folder(), notices);
    // A folder of this name keeps the new file from being written. `create_directory` makes a
    // single level, so the robot's folder has to exist by now, which is why `kept` is built first.
    fs::create_directory(file().string() + ".new"); // where the write would go
    kept.keep(smallFlat());
    kept.keep(smallFlat());
    const std::string told = notices.str();
    EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
    EXPECT_NE(told.find("the robot's map is no longer kept"), std::string::npos) << told;
    EXPECT_EQ(kept.map()->width, 9) << "the map lives on in the program";
}

TEST_F(KeptMapTest, AFleetStartsItsMapRobotFromTheKeptMapAndRefusesASecondProgram) {
    { KeptMap(folder(), notices).keep(smallFlat()); }
    TerminationSignals signals;
    RobotFleet::Plan plan;
    plan.ids = {"robot"};
    plan.drive = RobotDrive{StrategyChoice::Strategy::map};
    plan.stateRoot = root.string();
    plan.notices = &notices;
    const RobotFleet fleet(plan, signals);
    const std::optional<OwnMap> own = fleet.robot(0).ownMap();
    ASSERT_TRUE(own);
    // The small flat has 6 + 7 + 6 = 19 open cells, all marked cleaned when kept. The robot starts
    // with the same 19 as floor and none cleaned.
    EXPECT_EQ(own->count(OwnMap::Cell::floor), smallFlat().count(OwnMap::Cell::cleaned));
    EXPECT_EQ(own->count(OwnMap::Cell::cleaned), 0U);
    try {
        // The first fleet is still alive and holds the robot's folder, so constructing the second
        // has to throw `Busy`, naming that folder.
        const RobotFleet second(plan, signals);
        FAIL() << "two programs share one robot's folder";
    } catch (const StateFolder::Busy& busy) {
        EXPECT_EQ(std::string(busy.what()),
                  (root / "robot").string() + ": in use by another program");
    }
    EXPECT_EQ(notices.str(), "");
}

TEST_F(KeptMapTest, AFleetWhoseFolderCannotBeMadeRunsOnKeepingNothing) {
    // A regular file stands where the state root should be, so no robot folder can be made below
    // it, whatever the user's rights.
    std::ofstream(root / "file") << "x";
    TerminationSignals signals;
    RobotFleet::Plan plan;
    plan.ids = {"robot"};
    plan.drive = RobotDrive{StrategyChoice::Strategy::map};
    plan.stateRoot = (root / "file").string();
    plan.notices = &notices;
    RobotFleet fleet(plan, signals);
    EXPECT_EQ(fleet.keptMap(0), nullptr);
    // Running without a kept map does not count as a failure: the fleet still finishes well, and
    // the single notice is the only trace.
    EXPECT_TRUE(fleet.finish());
    const std::string told = notices.str();
    EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
    EXPECT_NE(told.find("cannot make the folder"), std::string::npos) << told;
}

} // namespace
