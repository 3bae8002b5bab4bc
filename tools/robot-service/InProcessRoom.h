// SPDX-License-Identifier: MIT
#pragma once

#include "AbstractRobotRoom.h"
#include "AnswerClock.h"
#include "Room.h"
#include "RoomSimulator.h"
#include "SimulatedBattery.h"
#include "UdpServerHub.h"

#include <functional>
#include <memory>
#include <string>

// A room simulated inside this process, on a loopback UDP port of its own
// answered by the hub shared with the program's other rooms: its picture is
// there at once, and it never falls silent by itself, so a silent robot is
// left to finish() alone. Thread-safe; `changed` is called on the hub's
// thread after every command that moved or turned the robot or switched its
// sweeper.
class InProcessRoom : public AbstractRobotRoom {
public:
    // What the room simulates: the room and the robot's battery in it.
    struct Simulated {
        Room room;
        SimulatedBattery battery;
    };

    // Throws std::invalid_argument when the hub or the clock is empty,
    // std::system_error when the platform refuses the port or a socket, and
    // std::runtime_error (naming `robot`) when the room does not answer.
    InProcessRoom(const std::shared_ptr<UdpServerHub>& hub, Simulated simulated,
                  std::shared_ptr<AnswerClock> answers, std::function<void()> changed,
                  const std::string& robot);

    std::shared_ptr<AbstractNetwork> robotWay() const override;
    std::optional<RoomPicture> picture() const override;
    std::optional<RoomPicture>
    finalPicture(std::chrono::steady_clock::time_point until) const override;
    Heading startHeading() const override;
    void stopSilentRobot(SimulatedRobot& robot) noexcept override;

private:
    const Heading heading;
    const std::shared_ptr<RoomSimulator> room;
    std::unique_ptr<UdpServerHub::Served> served; // the room's port, until the room goes
    std::shared_ptr<AbstractNetwork> way;
};
