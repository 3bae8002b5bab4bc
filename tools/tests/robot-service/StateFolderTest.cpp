// SPDX-License-Identifier: MIT
#include "StateFolder.h"

#include "StateFolderFixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Reads the disk without StateFolder, so a check does not lean on the code under test. A file that
// cannot be opened gives an empty string.
std::string contentOf(const fs::path& path) {
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

using StateFolderTest = StateFolderFixture;

TEST_F(StateFolderTest, MakesTheRobotsFolderAndKeepsFilesAcrossAReopen) {
    {
        // The block ends this object's hold on the folder; opening robot-1 again while it lived
        // would be refused as busy. Nothing has made "deep" before, so both levels have to be
        // created here.
        const StateFolder folder((root / "deep").string(), "robot-1");
        EXPECT_EQ(folder.path(), (root / "deep" / "robot-1").string());
        // A file never written is an empty result, not an error.
        EXPECT_EQ(folder.read("map", 100), std::nullopt);
        folder.write("map", "first\n");
        folder.write("map", "second\n");
    }
    const StateFolder again((root / "deep").string(), "robot-1");
    EXPECT_EQ(again.read("map", 100), std::optional<std::string>("second\n"));
    // No map.new may stay beside the file once a write is done.
    EXPECT_FALSE(fs::exists(root / "deep" / "robot-1" / "map.new"));
}

// flock conflicts between two open files in one process as between two
// programs, so one process shows the refusal.
TEST_F(StateFolderTest, SecondHolderOfOneRobotsFolderIsRefusedUntilTheFirstLetsGo) {
    // Held by pointer so that reset() can let go of the folder in the middle of the test.
    auto first = std::make_unique<StateFolder>(root.string(), "robot-1");
    try {
        const StateFolder second(root.string(), "robot-1");
        FAIL() << "the second holder was let in";
    } catch (const StateFolder::Busy& busy) {
        EXPECT_EQ(std::string(busy.what()),
                  (root / "robot-1").string() + ": in use by another program");
    }
    // The hold is per robot, not per root: robot-2 opens while robot-1 is still held.
    EXPECT_NO_THROW(StateFolder(root.string(), "robot-2"));
    first.reset();
    EXPECT_NO_THROW(StateFolder(root.string(), "robot-1"));
}

TEST_F(StateFolderTest, FolderThatCannotBeMadeIsUnusable) {
    std::ofstream(root / "a-file") << "x";
    // The root is a regular file, so no folder can be made below it.
    EXPECT_THROW(StateFolder((root / "a-file").string(), "robot-1"), StateFolder::Unusable);
}

// A directory in the file's place cannot be read as one. The size limit is inclusive: 101 bytes
// are refused at a limit of 100 and read whole at 101.
TEST_F(StateFolderTest, UnreadableOrOversizedFilesAreRefused) {
    const StateFolder folder(root.string(), "robot-1");
    fs::create_directory(root / "robot-1" / "map");
    EXPECT_THROW(folder.read("map", 100), StateFolder::Unusable);
    std::ofstream(root / "robot-1" / "rooms") << std::string(101, 'x');
    EXPECT_THROW(folder.read("rooms", 100), StateFolder::Unusable);
    EXPECT_EQ(folder.read("rooms", 101)->size(), 101U);
}

// Setting aside moves the file and returns its new path. A taken name is not overwritten: the
// second bad map goes to map.bad.1 as map.bad exists. Afterwards the map reads as absent, and
// setting it aside once more throws, as there is nothing to move.
TEST_F(StateFolderTest, SetAsideKeepsEveryBadFile) {
    const StateFolder folder(root.string(), "robot-1");
    folder.write("map", "bad one\n");
    EXPECT_EQ(folder.setAside("map"), (root / "robot-1" / "map.bad").string());
    folder.write("map", "bad two\n");
    EXPECT_EQ(folder.setAside("map"), (root / "robot-1" / "map.bad.1").string());
    EXPECT_EQ(contentOf(root / "robot-1" / "map.bad"), "bad one\n");
    EXPECT_EQ(contentOf(root / "robot-1" / "map.bad.1"), "bad two\n");
    EXPECT_EQ(folder.read("map", 100), std::nullopt);
    EXPECT_THROW(folder.setAside("map"), StateFolder::Unusable);
}

// Only an absolute state home is used; a relative or null one falls back to .local/state below the
// home. With neither given there is no root at all.
TEST(StateFolderRootTest, FollowsXdgStateHomeElseHome) {
    EXPECT_EQ(StateFolder::defaultRoot("/var/state", "/home/someone"),
              std::optional<std::string>("/var/state/rvc-core"));
    EXPECT_EQ(StateFolder::defaultRoot("relative/state", "/home/someone"),
              std::optional<std::string>("/home/someone/.local/state/rvc-core"));
    EXPECT_EQ(StateFolder::defaultRoot(nullptr, "/home/someone"),
              std::optional<std::string>("/home/someone/.local/state/rvc-core"));
    EXPECT_EQ(StateFolder::defaultRoot("", ""), std::nullopt);
    EXPECT_EQ(StateFolder::defaultRoot(nullptr, nullptr), std::nullopt);
}

} // namespace
