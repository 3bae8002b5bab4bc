#include "RoomSimulator.h"

#include "LineEnds.h"
#include "RoomPictureCodec.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>

namespace {

constexpr const char* ok = "OK";

// What the commands act on: the room with the robot in it, and its battery.
struct Robot {
    Room& room;
    SimulatedBattery& battery;
};

struct Command {
    const char* name;
    bool takesArgument;
    std::string (*run)(Robot& robot, const std::string& argument);
};

std::optional<int> rowNumber(const std::string& text, int height) {
    if (text.empty() || text.size() > 3 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const int row = std::stoi(text);
    return row < height ? std::optional<int>(row) : std::nullopt;
}

std::string rowReply(Robot& robot, const std::string& argument);

// The motions a number may come with; each says whether the robot moved.
struct Motion {
    const char* name;
    bool (*carryOut)(Room& room);
};

constexpr std::array<Motion, 4> motions = {{
    {"MOVE_FORWARD",
     [](Room& room) {
         return room.moveForward();
     }},
    {"MOVE_BACKWARD",
     [](Room& room) {
         return room.moveBackward();
     }},
    {"ROTATE_RIGHT",
     [](Room& room) {
         room.rotateRight();
         return true;
     }},
    {"ROTATE_LEFT",
     [](Room& room) {
         room.rotateLeft();
         return true;
     }},
}};

std::optional<std::size_t> motionNamed(const std::string& name) {
    const auto* const found = std::find_if(motions.begin(), motions.end(),
                                           [&](const Motion& entry) { return name == entry.name; });
    return found == motions.end()
               ? std::nullopt
               : std::optional(static_cast<std::size_t>(found - motions.begin()));
}

// A motion's number: 1 to 10 decimal digits, at most 4294967295.
std::optional<std::uint32_t> motionNumber(const std::string& text) {
    if (text.empty() || text.size() > 10 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const unsigned long long value = std::stoull(text);
    if (value > 0xFFFFFFFFULL) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// Whether the robot moved; nothing, and the robot stays, when the battery is
// empty. A motion spends a unit; one with the sweeper on over a dust patch
// spends one more, since the robot sweeps a patch at boost.
std::optional<bool> carryOut(Robot& robot, std::size_t motion) {
    if (robot.battery.isEmpty()) {
        return std::nullopt;
    }
    const bool boosted = robot.room.isSweeping() && robot.room.dustUnderRobot();
    const bool moved = motions[motion].carryOut(robot.room);
    robot.battery.spend(boosted ? 2 : 1);
    return moved;
}

constexpr const char* emptyBattery = "ERROR battery empty";

std::string unnumbered(Robot& robot, std::size_t motion) {
    return carryOut(robot, motion) ? ok : emptyBattery;
}

// An iteration standing still; on the dock it is an iteration of charging.
std::string stop(Robot& robot, const std::string& /*argument*/) {
    if (robot.room.isOnDock()) {
        robot.battery.charge();
    }
    return ok;
}

std::string batteryReply(Robot& robot, const std::string& /*argument*/) {
    const SimulatedBattery& battery = robot.battery;
    if (battery.isEndless()) {
        return "ERROR no battery";
    }
    const bool charging = robot.room.isOnDock() && battery.level() < battery.capacity();
    return "BATTERY " + std::to_string(battery.level()) + " " + std::to_string(battery.capacity()) +
           (charging ? " 1" : " 0");
}

constexpr std::array<Command, 14> commands = {{
    {"PING", false,
     [](Robot&, const std::string&) {
         return std::string(ok);
     }},
    {"FIND_OBSTACLE", false,
     [](Robot& robot, const std::string&) {
         const auto sides = robot.room.obstacles();
         return "OBSTACLE " + std::to_string(sides[0]) + " " + std::to_string(sides[1]) + " " +
                std::to_string(sides[2]) + " " + std::to_string(sides[3]);
     }},
    {"MOVE_FORWARD", false,
     [](Robot& robot, const std::string&) {
         return unnumbered(robot, 0);
     }},
    {"MOVE_BACKWARD", false,
     [](Robot& robot, const std::string&) {
         return unnumbered(robot, 1);
     }},
    {"STOP", false, stop},
    {"ROTATE_RIGHT", false,
     [](Robot& robot, const std::string&) {
         return unnumbered(robot, 2);
     }},
    {"ROTATE_LEFT", false,
     [](Robot& robot, const std::string&) {
         return unnumbered(robot, 3);
     }},
    {"FIND_DUST", false,
     [](Robot& robot, const std::string&) {
         return std::string(robot.room.dustUnderRobot() ? "DUST 1" : "DUST 0");
     }},
    {"SWEEPER_ON", false,
     [](Robot& robot, const std::string&) {
         robot.room.setSweeping(true);
         return std::string(ok);
     }},
    {"SWEEPER_OFF", false,
     [](Robot& robot, const std::string&) {
         robot.room.setSweeping(false);
         return std::string(ok);
     }},
    {"STATUS", false,
     [](Robot& robot, const std::string&) {
         return RoomPictureCodec::statusReply(robot.room.picture());
     }},
    {"ROW", true, rowReply},
    {"BATTERY", false, batteryReply},
    {"CARRY_TO_DOCK", false,
     [](Robot& robot, const std::string&) {
         robot.room.carryToDock();
         return std::string(ok);
     }},
}};

bool isText(const std::string& command) {
    return std::all_of(command.begin(), command.end(),
                       [](char c) { return c >= 0x20 && c < 0x7F; });
}

std::string rowReply(Robot& robot, const std::string& argument) {
    const auto row = rowNumber(argument, robot.room.height());
    if (!row) {
        return "ERROR bad row";
    }
    return RoomPictureCodec::rowReply(robot.room.picture(), *row);
}

} // namespace

RoomSimulator::RoomSimulator(Room room, SimulatedBattery battery)
    : room(std::move(room)), battery(battery) {}

std::string RoomSimulator::reply(const std::string& datagram) {
    if (datagram.size() > maxDatagram) {
        return "ERROR command too long";
    }
    const std::string command(withoutTrailingLineEnds(datagram));
    if (command.empty()) {
        return "ERROR empty command";
    }
    if (!isText(command)) {
        return "ERROR not text";
    }
    const std::size_t blank = command.find(' ');
    const std::string name = command.substr(0, blank);
    const std::optional<std::string> argument =
        blank == std::string::npos ? std::nullopt : std::optional(command.substr(blank + 1));
    const auto* const found = std::find_if(
        commands.begin(), commands.end(), [&](const Command& entry) { return name == entry.name; });
    if (found == commands.end()) {
        return "ERROR unknown command";
    }
    if (const auto motion = motionNamed(name); motion && argument) {
        return numberedMotion(*motion, *argument);
    }
    if (found->takesArgument && !argument) {
        return "ERROR missing argument";
    }
    if (!found->takesArgument && argument) {
        return "ERROR unexpected argument";
    }
    const std::lock_guard<std::mutex> lock(mutex);
    Robot robot{room, battery};
    return found->run(robot, argument.value_or(""));
}

// A number comes again when its answer was lost, or came too late for the
// robot, or when the network delayed a request until after its repeat: each
// is carried out once, and the robot learns what it did.
std::string RoomSimulator::numberedMotion(std::size_t motion, const std::string& argument) {
    const auto number = motionNumber(argument);
    if (!number) {
        return "ERROR bad motion number";
    }
    const std::lock_guard<std::mutex> lock(mutex);
    const auto done = doneMotions.find(*number);
    if (done != doneMotions.end()) {
        return done->second.motion == motion ? done->second.answer + " AGAIN"
                                             : "ERROR motion number reused";
    }
    Robot robot{room, battery};
    // An empty battery carries nothing out, so the number is not kept: the
    // same motion may come again once the robot has charged.
    const std::optional<bool> moved = carryOut(robot, motion);
    if (!moved) {
        return emptyBattery;
    }
    if (doneOrder.size() == rememberedMotions) {
        doneMotions.erase(doneOrder.front());
        doneOrder.pop_front();
    }
    doneOrder.push_back(*number);
    const DoneMotion& kept =
        doneMotions[*number] = {motion, (*moved ? "MOVED " : "BLOCKED ") + std::to_string(*number)};
    return kept.answer;
}

RoomPicture RoomSimulator::picture() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return room.picture();
}

std::size_t RoomSimulator::cleanedCells() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return room.cleanedCount();
}
