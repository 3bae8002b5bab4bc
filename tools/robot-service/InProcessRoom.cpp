// SPDX-License-Identifier: MIT
#include "InProcessRoom.h"

#include "AbstractCommandHandler.h"
#include "SimulatorWays.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace {

// The room, telling its owner when a command changed it: the robot moved or
// turned, or its sweeper went on or off.
class ObservedRoom : public AbstractCommandHandler {
public:
    ObservedRoom(std::shared_ptr<RoomSimulator> room, std::function<void()> changed)
        : room(std::move(room)), changed(std::move(changed)) {}

    std::string reply(const std::string& datagram) override {
        std::string answer = room->reply(datagram);
        if (changed && changesTheRoom(datagram)) {
            changed();
        }
        return answer;
    }

private:
    static bool changesTheRoom(std::string_view datagram) {
        constexpr std::array<std::string_view, 3> changes = {"MOVE_", "ROTATE_", "SWEEPER_"};
        return std::any_of(changes.begin(), changes.end(), [datagram](std::string_view prefix) {
            return datagram.substr(0, prefix.size()) == prefix;
        });
    }

    std::shared_ptr<RoomSimulator> room;
    std::function<void()> changed;
};

} // namespace

InProcessRoom::InProcessRoom(const std::shared_ptr<UdpServerHub>& hub, Simulated simulated,
                             std::shared_ptr<AnswerClock> answers, std::function<void()> changed,
                             const std::string& robot)
    : heading(simulated.room.heading()),
      room(std::make_shared<RoomSimulator>(std::move(simulated.room), simulated.battery)) {
    if (!hub) {
        throw std::invalid_argument("InProcessRoom: hub is null");
    }
    served = hub->serve(std::make_shared<ObservedRoom>(room, std::move(changed)), "127.0.0.1", 0);
    way = SimulatorWays(served->address(), served->port(), std::move(answers)).open();
    requireAnswer(*way, "the simulator of robot " + robot + " does not answer");
}

std::shared_ptr<AbstractNetwork> InProcessRoom::robotWay() const {
    return way;
}

std::optional<RoomPicture> InProcessRoom::picture() const {
    return room->picture();
}

std::optional<RoomPicture>
InProcessRoom::finalPicture(std::chrono::steady_clock::time_point /*until*/) const {
    return room->picture();
}

Heading InProcessRoom::startHeading() const {
    return heading;
}

// Only an external simulator falls silent of itself; the robot's finish()
// stops it as always.
void InProcessRoom::stopSilentRobot(SimulatedRobot& /*robot*/) noexcept {}
