// SPDX-License-Identifier: MIT
// The names people give the robots: kept in each robot's state folder from
// one run of the program to the next, a bad file refused and set aside.

#include "RobotNames.h"

#include "../robot-service/StateFolderFixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class RobotNamesTest : public StateFolderFixture {
protected:
    fs::path file() const { return robotFile(RobotNames::fileName); }
};

// Each program in turn: the folder is one program's at a time.
TEST_F(RobotNamesTest, ANameGivenIsTheNextProgramsName) {
    const auto nextProgram = [this](const std::string& rename) {
        RobotNames names(notices);
        names.keepIn("robot", folder());
        const std::string found = names.nameOf("robot");
        EXPECT_TRUE(names.rename("robot", rename));
        return found;
    };
    EXPECT_EQ(nextProgram("  Kitchen helper "), "robot");
    // Named again with nothing: the id once more, in this run and the next.
    EXPECT_EQ(nextProgram(" "), "Kitchen helper");
    EXPECT_EQ(nextProgram("Hall"), "robot");
    EXPECT_EQ(contentOf(file()), "rvc-robot-name 1\nHall\n");
    EXPECT_EQ(notices.str(), "");
}

TEST_F(RobotNamesTest, ARefusedNameLeavesTheKeptOneAsItWas) {
    RobotNames names(notices);
    names.keepIn("robot", folder());
    ASSERT_TRUE(names.rename("robot", "Hall"));
    const std::string kept = contentOf(file());
    EXPECT_FALSE(names.rename("robot", std::string(RobotNames::maxBytes + 1, 'x')));
    EXPECT_FALSE(names.rename("robot", "Line\nbreak"));
    EXPECT_EQ(contentOf(file()), kept);
    EXPECT_EQ(names.nameOf("robot"), "Hall");
}

struct BadNameFile {
    const char* name;
    std::string text;
    const char* why;
};

void PrintTo(const BadNameFile& entry, std::ostream* out) {
    *out << entry.name;
}

class RobotNamesRefusalTest : public RobotNamesTest,
                              public ::testing::WithParamInterface<BadNameFile> {};

// The file is named and why in one line, kept aside byte for byte, and
// the robot is called by its id; a name given later is kept again.
TEST_P(RobotNamesRefusalTest, RefusesTheFileInOneLineAndSetsItAside) {
    folder()->write(RobotNames::fileName, GetParam().text);
    RobotNames names(notices);
    names.keepIn("robot", folder());
    EXPECT_EQ(names.nameOf("robot"), "robot");
    const std::string line = notices.str();
    EXPECT_EQ(line.rfind(file().string() + ": refused, ", 0), 0U) << line;
    EXPECT_NE(line.find(GetParam().why), std::string::npos) << line;
    EXPECT_NE(
        line.find("moved aside to " + file().string() + ".bad; the robot is called by its id\n"),
        std::string::npos)
        << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
    EXPECT_EQ(contentOf(file().string() + ".bad"), GetParam().text);
    ASSERT_TRUE(names.rename("robot", "Hall"));
    EXPECT_EQ(contentOf(file()), "rvc-robot-name 1\nHall\n");
}

INSTANTIATE_TEST_SUITE_P(
    Files, RobotNamesRefusalTest,
    ::testing::Values(
        BadNameFile{"Empty", "", "not a robot's name file"},
        BadNameFile{"Foreign", "rvc-own-map 1\n", "not a robot's name file"},
        BadNameFile{"NewerVersion", "rvc-robot-name 2\nHall\n", "version 2, this program reads"},
        BadNameFile{"Truncated", "rvc-robot-name 1\nHal", "cut short"},
        BadNameFile{"TwoNames", "rvc-robot-name 1\nHall\nKitchen\n", "more than one name"},
        BadNameFile{"TooLong", "rvc-robot-name 1\n" + std::string(41, 'x') + "\n", "over 40 bytes"},
        BadNameFile{"ControlCharacter", std::string("rvc-robot-name 1\nHa\x1bll\n"),
                    "control character"},
        BadNameFile{"BinaryWithNul", std::string("rvc-robot-name 1\nHa\0l\n", 22),
                    "control character"}),
    [](const ::testing::TestParamInfo<BadNameFile>& info) { return std::string(info.param.name); });

// A person's edit of the file while the program runs is kept aside, not
// lost, when the next name replaces it.
TEST_F(RobotNamesTest, AFileChangedUnderTheProgramIsSetAsideBeforeTheNextName) {
    RobotNames names(notices);
    names.keepIn("robot", folder());
    ASSERT_TRUE(names.rename("robot", "Hall"));
    std::ofstream(file()) << "rvc-robot-name 1\nEdited by hand\n";
    ASSERT_TRUE(names.rename("robot", "Kitchen"));
    EXPECT_EQ(contentOf(file()), "rvc-robot-name 1\nKitchen\n");
    EXPECT_EQ(contentOf(file().string() + ".bad"), "rvc-robot-name 1\nEdited by hand\n");
    EXPECT_NE(notices.str().find("changed while this program kept it"), std::string::npos)
        << notices.str();
}

// A folder that refuses the write (here a folder where the file would go,
// which no rename replaces): told once, and the name lives on while the
// program runs.
TEST_F(RobotNamesTest, AFolderThatRefusesTheWriteIsToldOnceAndTheNameLivesOn) {
    RobotNames names(notices);
    names.keepIn("robot", folder());
    fs::create_directory(file());
    EXPECT_TRUE(names.rename("robot", "Hall"));
    EXPECT_TRUE(names.rename("robot", "Kitchen"));
    EXPECT_EQ(names.nameOf("robot"), "Kitchen");
    const std::string told = notices.str();
    EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
    EXPECT_NE(told.find("the robot's name is no longer kept"), std::string::npos) << told;
}

} // namespace
