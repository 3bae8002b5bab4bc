#include "RoomSimulator.h"

#include "LineEnds.h"
#include "RoomPictureCodec.h"

#include <algorithm>
#include <array>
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

// A motion spends a unit; leaving a dust patch with the sweeper on spends one
// more, since the robot sweeps a patch at boost. An empty robot stays put.
std::string motion(Robot& robot, void (*move)(Room& room)) {
    if (robot.battery.isEmpty()) {
        return "ERROR battery empty";
    }
    const bool boosted = robot.room.isSweeping() && robot.room.dustUnderRobot();
    move(robot.room);
    robot.battery.spend(boosted ? 2 : 1);
    return ok;
}

// An iteration standing still; on the dock it is an iteration of charging.
std::string stop(Robot& robot, const std::string&) {
    if (robot.room.isOnDock()) {
        robot.battery.charge();
    }
    return ok;
}

std::string batteryReply(Robot& robot, const std::string&) {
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
         return motion(robot, [](Room& room) { room.moveForward(); });
     }},
    {"MOVE_BACKWARD", false,
     [](Robot& robot, const std::string&) {
         return motion(robot, [](Room& room) { room.moveBackward(); });
     }},
    {"STOP", false, stop},
    {"ROTATE_RIGHT", false,
     [](Robot& robot, const std::string&) {
         return motion(robot, [](Room& room) { room.rotateRight(); });
     }},
    {"ROTATE_LEFT", false,
     [](Robot& robot, const std::string&) {
         return motion(robot, [](Room& room) { room.rotateLeft(); });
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

RoomPicture RoomSimulator::picture() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return room.picture();
}

std::size_t RoomSimulator::cleanedCells() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return room.cleanedCount();
}
