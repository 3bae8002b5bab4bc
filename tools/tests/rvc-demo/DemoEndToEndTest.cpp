/*
 * Runs a SimulatedRobot against a RoomSimulator through a real UDP server and client, and compares
 * two accounts of the same run. One is the console output, whose motion lines commandOfLine turns
 * into commands; the other is what MotionRecorder noted as the commands arrived. The test waits
 * for four forward moves, finishes the robot, and only then compares, so that neither account is
 * still growing.
 */
#include "ConsoleCapture.h"
#include "MapParser.h"
#include "RoomSimulator.h"
#include "SimulatedRobot.h"
#include "SimulatorClient.h"
#include "UdpSimulatorServer.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Holds motion lines only: a console line not found here is skipped in the comparison, and
// isMotion() accepts just the commands on the right.
const std::map<std::string, std::string> commandOfLine = {
    {"[DriveMotor] move forward", "MOVE_FORWARD"},
    {"[DriveMotor] move backward", "MOVE_BACKWARD"},
    {"[DriveMotor] stop", "STOP"},
    {"[DriveMotor] rotate right", "ROTATE_RIGHT"},
    {"[DriveMotor] rotate left", "ROTATE_LEFT"},
};

bool isMotion(const std::string& command) {
    for (const auto& entry : commandOfLine) {
        if (entry.second == command) {
            return true;
        }
    }
    return false;
}

// Stands between the UDP server and the simulator and notes, after every
// motion, the motion, whether the robot stands on free floor, and how many
// cells are clean.
class MotionRecorder : public AbstractCommandHandler {
public:
    explicit MotionRecorder(std::shared_ptr<RoomSimulator> simulator)
        : simulator(std::move(simulator)) {}

    std::string reply(const std::string& datagram) override {
        // The simulator acts first, so the picture taken below shows the room after the motion.
        // The answer is returned only once the motion is noted.
        std::string answer = simulator->reply(datagram);
        // Without a line feed find() gives npos, and the whole datagram is the command.
        const std::string command = datagram.substr(0, datagram.find('\n'));
        if (isMotion(command)) {
            const RoomPicture room = simulator->picture();
            const char under = room.rows[static_cast<std::size_t>(room.robotY)]
                                        [static_cast<std::size_t>(room.robotX)];
            // Guards the lists and the counter, which the test's thread reads while replies are
            // being handled.
            const std::lock_guard<std::mutex> lock(mutex);
            motions.push_back(command);
            onFreeFloor.push_back(under != RoomPicture::wall && under != RoomPicture::furniture);
            cleaned.push_back(room.cleanedCells());
            if (command == "MOVE_FORWARD") {
                ++forwardMoves;
            }
            changed.notify_all();
        }
        return answer;
    }

    bool waitForForwardMoves(int count, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate is checked before waiting too, so moves made before the call count and no
        // wake-up is missed.
        return changed.wait_for(lock, timeout, [&] { return forwardMoves >= count; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> motions;
    std::vector<bool> onFreeFloor;
    std::vector<std::size_t> cleaned;
    int forwardMoves = 0;

private:
    std::shared_ptr<RoomSimulator> simulator;
};

TEST(DemoEndToEnd, RobotCleansTheBuiltInRoomAsItsConsoleSays) {
    auto simulator = std::make_shared<RoomSimulator>(MapParser::defaultRoom());
    auto recorder = std::make_shared<MotionRecorder>(simulator);
    const UdpSimulatorServer server(recorder, "127.0.0.1", 0);
    auto client = std::make_shared<SimulatorClient>("127.0.0.1", server.port());
    const ConsoleCapture console;
    {
        // The scope ends the robot's life before the console is read, so it can print no further
        // lines.
        SimulatedRobot robot(client);
        robot.start();
        EXPECT_TRUE(recorder->waitForForwardMoves(4, 10s));
        EXPECT_TRUE(robot.isCleaning());
        ASSERT_TRUE(robot.finish(10s));
    }

    std::vector<std::string> reported;
    for (const std::string& line : console.lines()) {
        const auto motion = commandOfLine.find(line);
        if (motion != commandOfLine.end()) {
            reported.push_back(motion->second);
        }
    }
    const std::lock_guard<std::mutex> lock(recorder->mutex);
    // Order and number must both match: a motion printed but not received, or received twice,
    // fails here.
    EXPECT_EQ(reported, recorder->motions);
    for (std::size_t i = 0; i < recorder->onFreeFloor.size(); ++i) {
        EXPECT_TRUE(recorder->onFreeFloor[i])
            << "after motion " << i << ", " << recorder->motions[i];
    }
    ASSERT_FALSE(recorder->cleaned.empty());
    // Starts at 1 because each count is compared with the one before; a clean cell must not become
    // dirty again.
    for (std::size_t i = 1; i < recorder->cleaned.size(); ++i) {
        EXPECT_GE(recorder->cleaned[i], recorder->cleaned[i - 1]);
    }
    EXPECT_GE(recorder->cleaned.back(), 3U);
    EXPECT_FALSE(simulator->picture().sweeping);
}

} // namespace
