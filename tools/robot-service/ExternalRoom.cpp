// SPDX-License-Identifier: MIT
#include "ExternalRoom.h"

#include "Ipv4Address.h"
#include "RetryingNetwork.h"
#include "SilenceGate.h"
#include "SimulatorRoomReader.h"

#include <stdexcept>
#include <utility>

namespace {

// The last look at the room: a lost answer is asked for again, twice at
// most, so a lossy simulator still shows its final room.
constexpr int finalReadAttempts = 3;

} // namespace

ExternalRoom::ExternalRoom(const std::string& host, std::uint16_t port,
                           std::shared_ptr<AnswerClock> answers, std::function<void()> changed)
    : ways(checked(host, port), port, answers) {
    way = std::make_shared<SilenceGate>(ways.open(), std::move(answers), AnswerClock::silentAfter);
    requireAnswer(*way, "no simulator answers at " + host + ":" + std::to_string(port));
    // A client of its own, so that the robot's requests never wait behind a read.
    watcher = std::make_unique<RoomWatcher>(ways.open(), std::move(changed));
}

std::string ExternalRoom::checked(const std::string& host, std::uint16_t port) {
    if (!isIpv4Address(host) || port == 0) {
        throw std::invalid_argument("RobotService: a simulator is a numeric IPv4 address and a "
                                    "port from 1 to 65535");
    }
    return host;
}

std::shared_ptr<AbstractNetwork> ExternalRoom::robotWay() const {
    return way;
}

std::optional<RoomPicture> ExternalRoom::picture() const {
    return watcher->latest();
}

std::optional<RoomPicture>
ExternalRoom::finalPicture(std::chrono::steady_clock::time_point until) const {
    SimulatorRoomReader reader(
        std::make_shared<RetryingNetwork>(ways.open(), finalReadAttempts, until));
    return reader.read();
}

// The devices' way may be held by an exchange under way for 2 s more: the
// STOP goes on a way of its own.
void ExternalRoom::stopSilentRobot(SimulatedRobot& robot) noexcept {
    try {
        const std::shared_ptr<AbstractNetwork> lastStop = ways.open();
        static_cast<void>(robot.abandon(*lastStop));
    } catch (...) {
        // The robot's finish() follows all the same.
    }
}

Heading ExternalRoom::startHeading() const {
    return Heading::north;
}
