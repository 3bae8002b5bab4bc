#pragma once

#include "RobotCommandReader.h"
#include "RobotStatus.h"
#include "Room.h"
#include "RoomPicture.h"
#include "RoomSimulator.h"
#include "SimulatedRobot.h"
#include "SimulatorClient.h"
#include "UdpSimulatorServer.h"

#include <chrono>
#include <memory>
#include <string>

// One robot of the fleet: the library's robot on the simulated devices, and
// the simulator of its room, answering on a loopback UDP port of its own
// inside this process, as rvc-demo does. Call it from one thread; status()
// and the commands block for one exchange with the simulator (up to 2 s
// when it does not answer).
class RobotAgent final {
public:
    // Throws std::runtime_error when the simulator cannot be set up or does
    // not answer.
    RobotAgent(std::string id, Room room);
    RobotAgent(const RobotAgent&) = delete;
    RobotAgent& operator=(const RobotAgent&) = delete;
    RobotAgent(RobotAgent&&) = delete;
    RobotAgent& operator=(RobotAgent&&) = delete;
    ~RobotAgent() = default;

    const std::string& id() const { return name; }

    // start powers on if needed and starts cleaning; stop and pause stop
    // cleaning, the robot staying on (idle, paused); returnToBase and
    // powerOff power it off.
    void apply(RobotCommand command);
    // Asks the simulator whether it answers, and reads the robot's state.
    RobotStatus status();
    // The robot's state, taking the simulator's last answer to status() as
    // still true: what a command changed shows without an exchange more.
    RobotStatus statusAsLastAnswered() const;
    // The room as the simulator keeps it.
    RoomPicture picture() const { return simulator->picture(); }

    // Powers the robot off without waiting for its loop.
    void powerOff() { robot->powerOff(); }
    // Lets the robot go; true once its loop has ended within `timeout`.
    bool finish(std::chrono::milliseconds timeout) { return robot->finish(timeout); }

private:
    std::string name;
    std::shared_ptr<RoomSimulator> simulator;
    std::unique_ptr<UdpSimulatorServer> server;
    std::shared_ptr<SimulatorClient> client;
    std::unique_ptr<SimulatedRobot> robot;
    bool simulatorAnswers = true;
    bool paused = false; // the last command was a pause
};
