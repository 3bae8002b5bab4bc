// SPDX-License-Identifier: MIT
#pragma once

#include "AbstractRobotRoom.h"
#include "AnswerClock.h"
#include "RoomWatcher.h"
#include "SimulatorWays.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The room an external simulator, such as rvc-sim, keeps at a numeric
// address. The robot's way is shut while the simulator is silent (each
// exchange then given up at once); the room is read every half second on a
// client of its own, and the reads go on while the way is shut, so the first
// answer to one opens it again. Thread-safe; `changed` is called on the
// reading thread after every read.
class ExternalRoom : public AbstractRobotRoom {
public:
    // Throws std::invalid_argument when the host is no dotted-decimal IPv4
    // address, the port is 0 or the clock is empty; std::system_error (naming
    // the refused call and why) when the platform refuses a socket or the
    // reading thread; std::runtime_error when the simulator does not answer
    // a first exchange within 2 s.
    ExternalRoom(const std::string& host, std::uint16_t port, std::shared_ptr<AnswerClock> answers,
                 std::function<void()> changed);

    std::shared_ptr<AbstractNetwork> robotWay() const override;
    // As last read; nothing before the first read.
    std::optional<RoomPicture> picture() const override;
    // Read once more on a client of its own, a request whose answer is lost
    // asked again twice (so up to 6 s a request while the simulator is gone).
    // Throws std::system_error when the platform refuses the client's sockets.
    std::optional<RoomPicture>
    finalPicture(std::chrono::steady_clock::time_point until) const override;
    Heading startHeading() const override;
    // One STOP on a client of its own, whose answer is awaited 1 s at most as
    // the client goes; a failure leaves the rest to the robot's finish().
    void stopSilentRobot(SimulatedRobot& robot) noexcept override;

private:
    static std::string checked(const std::string& host, std::uint16_t port);

    const SimulatorWays ways;
    std::shared_ptr<AbstractNetwork> way;
    std::unique_ptr<RoomWatcher> watcher; // last: it calls `changed`
};
