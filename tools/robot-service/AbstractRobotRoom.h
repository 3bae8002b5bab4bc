// SPDX-License-Identifier: MIT
#pragma once

#include "AbstractNetwork.h"
#include "Heading.h"
#include "RoomPicture.h"
#include "SimulatedRobot.h"

#include <chrono>
#include <memory>
#include <optional>

// The room a RobotService's robot cleans, as far as one kind of room differs
// from another: the way the robot reaches its simulator, what the room looks
// like, how the robot starts on its map, and the last word to a robot whose
// simulator has fallen silent. The service holds it and never asks which
// kind it holds.
//
// Thread-safe: picture() and finalPicture() may be called from any thread;
// stopSilentRobot() from the thread that owns the robot. A room is made
// ready, its simulator answering, by its constructor.
class AbstractRobotRoom {
public:
    virtual ~AbstractRobotRoom() = default;

    // The way the robot's devices talk to the simulator, its answers on the
    // service's answer clock; the same way each call.
    virtual std::shared_ptr<AbstractNetwork> robotWay() const = 0;
    // The room as last seen; nothing before it was first seen.
    virtual std::optional<RoomPicture> picture() const = 0;
    // The room as it is now, for a robot at rest; may exchange with the
    // simulator, no request begun after `until`, and is nothing when that
    // read did not complete.
    virtual std::optional<RoomPicture>
    finalPicture(std::chrono::steady_clock::time_point until) const = 0;
    // Where the robot faces at the start, as the room's map lies.
    virtual Heading startHeading() const = 0;
    // Before the robot is finished while its simulator is known silent:
    // whatever makes its last drive command STOP without waiting for the
    // exchanges under way. Throws nothing.
    virtual void stopSilentRobot(SimulatedRobot& robot) noexcept = 0;
};
