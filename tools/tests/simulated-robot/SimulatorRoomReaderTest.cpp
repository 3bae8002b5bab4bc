#include "SimulatorRoomReader.h"

#include "MapParser.h"
#include "RoomSimulator.h"
#include "ScriptedNetwork.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(SimulatorRoomReader, ReadsTheRoomTheSimulatorHas) {
    auto simulator = std::make_shared<RoomSimulator>(MapParser::defaultRoom());
    simulator->reply("SWEEPER_ON\n");
    simulator->reply("MOVE_FORWARD\n");
    simulator->reply("ROTATE_RIGHT\n");
    // Each request goes to a simulator in this process, as the UDP server
    // would hand it on.
    const auto network = std::make_shared<ScriptedNetwork>();
    network->respondWith(
        [simulator](const std::string& request) { return simulator->reply(request + "\n"); });
    SimulatorRoomReader reader(network);
    const auto read = reader.read();
    ASSERT_TRUE(read.has_value());
    const RoomPicture expected = simulator->picture();
    EXPECT_EQ(read->rows, expected.rows);
    EXPECT_EQ(read->robotX, expected.robotX);
    EXPECT_EQ(read->robotY, expected.robotY);
    EXPECT_EQ(read->heading, Heading::east);
    EXPECT_TRUE(read->sweeping);
    EXPECT_EQ(read->cleanedCells(), 1U);
    ASSERT_TRUE(read->hasDock) << "the start cell, where the robot no longer is";
    EXPECT_EQ(read->dockX, MapParser::defaultRoom().robot().x);
    EXPECT_EQ(read->dockY, MapParser::defaultRoom().robot().y);
}

// A simulator that does not tell the dock still gives the room, without one.
TEST(SimulatorRoomReader, ReadsARoomWithoutItsDock) {
    const auto network = std::make_shared<ScriptedNetwork>();
    network->respondWith([](const std::string& request) -> std::string {
        return request == "STATUS" ? "STATUS 2 1 0 0 N 0 0 2" : "ROW 0 ..";
    });
    SimulatorRoomReader reader(network);
    const auto read = reader.read();
    ASSERT_TRUE(read.has_value());
    EXPECT_FALSE(read->hasDock);
}

TEST(SimulatorRoomReader, AnyBadReplyGivesNoPicture) {
    const std::string replies[] = {"",
                                   "STATUS 5 5 2 2 N 0 0",
                                   "STATUS 5 5 9 2 N 0 0 8",
                                   "STATUS 5 5 2 2 Q 0 0 8",
                                   "STATUS 5 5 2 2 N 0 0 8 5 2", // the dock outside the room
                                   "STATUS 5 5 2 2 N 0 0 8 -1 2",
                                   "STATUS 5 5 2 2 N 0 0 8 2",     // half a dock
                                   "STATUS 5 5 2 2 N 0 0 8 2 2 7", // more after it
                                   "STATUS 5 5 2 2 N 0 0 8 two 2",
                                   "OK"};
    for (const std::string& reply : replies) {
        SimulatorRoomReader reader(std::make_shared<ScriptedNetwork>(reply));
        EXPECT_FALSE(reader.read().has_value()) << reply;
    }
    // A good STATUS followed by rows that are not rows.
    const auto network = std::make_shared<ScriptedNetwork>("STATUS 3 1 0 0 N 0 0 3");
    SimulatorRoomReader reader(network);
    EXPECT_FALSE(reader.read().has_value());
    EXPECT_EQ(network->calls(),
              (std::vector<std::string>{"network.request STATUS", "network.request ROW 0"}));
}

} // namespace
