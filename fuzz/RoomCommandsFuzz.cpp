// Sends a run of arbitrary datagrams to the room simulator's command handling
// and checks every reply, and the room after it, against the protocol as
// written here by hand from the room's picture before the command: a command
// the protocol knows gets its reply and its effect, anything else an error
// reply and no effect. No reply carries a line end or exceeds what a client
// reads of a datagram.

#include "Heading.h"
#include "LineEnds.h"
#include "MapParser.h"
#include "RoomPicture.h"
#include "RoomSimulator.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include <fuzzer/FuzzedDataProvider.h>

namespace {

constexpr std::size_t longestCommand = 256;
constexpr std::size_t replyLimit = 255;
constexpr int commandsPerInput = 64;

// A small room with no wall around it, so that the robot also meets the
// outside of the map; the second row is short, its last cell wall.
const char* const roomMap = ".*..F\n"
                            "..^.\n"
                            "F*..*\n";

// Column and row steps of one cell forward, clockwise from north.
constexpr std::array<int, 4> stepX = {0, 1, 0, -1};
constexpr std::array<int, 4> stepY = {-1, 0, 1, 0};

int sideOf(Heading heading, int quarterTurnsRight) {
    return (static_cast<int>(heading) + quarterTurnsRight) % 4;
}

char glyphAt(const RoomPicture& room, int x, int y) {
    if (x < 0 || y < 0 || x >= room.width || y >= room.height) {
        return RoomPicture::wall; // everything outside the map is wall
    }
    return room.rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
}

bool isBlocked(const RoomPicture& room, int x, int y) {
    const char glyph = glyphAt(room, x, y);
    return glyph == RoomPicture::wall || glyph == RoomPicture::furniture;
}

bool blockedToward(const RoomPicture& room, int side) {
    return isBlocked(room, room.robotX + stepX.at(static_cast<std::size_t>(side)),
                     room.robotY + stepY.at(static_cast<std::size_t>(side)));
}

void move(RoomPicture& room, int side) {
    if (blockedToward(room, side)) {
        return;
    }
    if (room.sweeping) {
        room.rows[static_cast<std::size_t>(room.robotY)][static_cast<std::size_t>(room.robotX)] =
            RoomPicture::cleaned;
    }
    room.robotX += stepX.at(static_cast<std::size_t>(side));
    room.robotY += stepY.at(static_cast<std::size_t>(side));
}

char headingLetterOf(Heading heading) {
    return std::array<char, 4>{'N', 'E', 'S', 'W'}.at(static_cast<std::size_t>(heading));
}

std::size_t countGlyphs(const RoomPicture& room, bool (*counts)(char)) {
    std::size_t total = 0;
    for (const std::string& row : room.rows) {
        total += static_cast<std::size_t>(std::count_if(row.begin(), row.end(), counts));
    }
    return total;
}

// What a command must answer and leave behind. No reply: an error reply, and
// the room unchanged. A lenient expectation allows either the reply or an
// error (a row number written with leading zeros).
struct Expectation {
    std::optional<std::string> reply;
    RoomPicture after;
    bool lenient = false;
};

Expectation refused(const RoomPicture& before) {
    return {std::nullopt, before, false};
}

Expectation rowExpectation(const RoomPicture& before, const std::string& argument) {
    const bool digits =
        !argument.empty() && argument.size() <= 9 &&
        std::all_of(argument.begin(), argument.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits) {
        return refused(before);
    }
    const int row = std::stoi(argument);
    if (row >= before.height) {
        return refused(before);
    }
    const bool plain = argument.size() == 1 || argument.front() != '0';
    return {"ROW " + std::to_string(row) + " " + before.rows[static_cast<std::size_t>(row)], before,
            !plain};
}

// A command without an argument, by its name; refused for a name the protocol lacks.
// The room as it starts: the robot on its dock.
const RoomPicture& startPicture() {
    static const RoomPicture start = MapParser::parse(roomMap, "fuzz room").picture();
    return start;
}

Expectation plainExpectation(const RoomPicture& before, const std::string& name) {
    RoomPicture after = before;
    const Heading facing = before.heading;
    if (name == "PING" || name == "STOP") {
        return {"OK", after};
    }
    if (name == "BATTERY") {
        return {"ERROR no battery", after}; // the fuzzed room's battery never runs down
    }
    if (name == "CARRY_TO_DOCK") {
        after.robotX = startPicture().robotX;
        after.robotY = startPicture().robotY;
        after.heading = startPicture().heading;
        return {"OK", after};
    }
    if (name == "FIND_OBSTACLE") {
        std::string reply = "OBSTACLE";
        for (int turns = 0; turns < 4; ++turns) {
            reply += blockedToward(before, sideOf(facing, turns)) ? " 1" : " 0";
        }
        return {reply, after};
    }
    if (name == "MOVE_FORWARD" || name == "MOVE_BACKWARD") {
        move(after, sideOf(facing, name == "MOVE_FORWARD" ? 0 : 2));
        return {"OK", after};
    }
    if (name == "ROTATE_RIGHT" || name == "ROTATE_LEFT") {
        after.heading = static_cast<Heading>(sideOf(facing, name == "ROTATE_RIGHT" ? 1 : 3));
        return {"OK", after};
    }
    if (name == "SWEEPER_ON" || name == "SWEEPER_OFF") {
        after.sweeping = name == "SWEEPER_ON";
        return {"OK", after};
    }
    if (name == "FIND_DUST") {
        const bool dust = glyphAt(before, before.robotX, before.robotY) == RoomPicture::dust;
        return {dust ? "DUST 1" : "DUST 0", after};
    }
    if (name == "STATUS") {
        const auto dockOf = [](const RoomPicture& picture) {
            return picture.hasDock
                       ? " " + std::to_string(picture.dockX) + " " + std::to_string(picture.dockY)
                       : std::string();
        };
        const std::size_t cleaned =
            countGlyphs(before, [](char glyph) { return glyph == RoomPicture::cleaned; });
        const std::size_t free = countGlyphs(before, [](char glyph) {
            return glyph != RoomPicture::wall && glyph != RoomPicture::furniture;
        });
        return {"STATUS " + std::to_string(before.width) + " " + std::to_string(before.height) +
                    " " + std::to_string(before.robotX) + " " + std::to_string(before.robotY) +
                    " " + headingLetterOf(facing) + " " + (before.sweeping ? "1" : "0") + " " +
                    std::to_string(cleaned) + " " + std::to_string(free) + dockOf(before),
                after};
    }
    return refused(before);
}

// The numbered motions carried out so far in one run: each number's motion
// and its first answer.
using MotionsDone = std::map<std::uint64_t, std::pair<std::string, std::string>>;

bool isMotion(const std::string& name) {
    return name == "MOVE_FORWARD" || name == "MOVE_BACKWARD" || name == "ROTATE_RIGHT" ||
           name == "ROTATE_LEFT";
}

// A motion with a number of 1 to 10 digits, at most 4294967295: carried out
// once and answered whether the robot moved, the same number later answered
// as the first time with " AGAIN" and not carried out, or refused when it
// came with another motion.
Expectation numberedExpectation(const RoomPicture& before, const std::string& name,
                                const std::string& argument, MotionsDone& done) {
    const bool digits =
        !argument.empty() && argument.size() <= 10 &&
        std::all_of(argument.begin(), argument.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits || std::stoull(argument) > 0xFFFFFFFFULL) {
        return refused(before);
    }
    const std::uint64_t number = std::stoull(argument);
    if (const auto earlier = done.find(number); earlier != done.end()) {
        return earlier->second.first == name
                   ? Expectation{earlier->second.second + " AGAIN", before}
                   : refused(before);
    }
    Expectation carriedOut = plainExpectation(before, name);
    const bool turned = carriedOut.after.heading != before.heading;
    const bool moved =
        carriedOut.after.robotX != before.robotX || carriedOut.after.robotY != before.robotY;
    carriedOut.reply = (turned || moved ? "MOVED " : "BLOCKED ") + std::to_string(number);
    done[number] = {name, *carriedOut.reply};
    return carriedOut;
}

Expectation expectation(const RoomPicture& before, const std::string& datagram, MotionsDone& done) {
    if (datagram.size() > longestCommand) {
        return refused(before);
    }
    const std::string command(withoutTrailingLineEnds(datagram));
    const bool text =
        std::all_of(command.begin(), command.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
    if (command.empty() || !text) {
        return refused(before);
    }
    const std::size_t blank = command.find(' ');
    const std::string name = command.substr(0, blank);
    if (name == "ROW") {
        return blank == std::string::npos ? refused(before)
                                          : rowExpectation(before, command.substr(blank + 1));
    }
    if (blank == std::string::npos) {
        return plainExpectation(before, name);
    }
    return isMotion(name) ? numberedExpectation(before, name, command.substr(blank + 1), done)
                          : refused(before);
}

bool sameRoom(const RoomPicture& a, const RoomPicture& b) {
    return a.width == b.width && a.height == b.height && a.rows == b.rows && a.robotX == b.robotX &&
           a.robotY == b.robotY && a.heading == b.heading && a.sweeping == b.sweeping;
}

void require(bool condition, const char* what, const std::string& datagram,
             const std::string& reply) {
    if (!condition) {
        std::fprintf(stderr, "room commands: %s (datagram of %zu bytes, reply \"%s\")\n", what,
                     datagram.size(), reply.c_str());
        std::abort();
    }
}

void check(RoomSimulator& simulator, const std::string& datagram, MotionsDone& done) {
    const RoomPicture before = simulator.picture();
    const Expectation expected = expectation(before, datagram, done);
    const std::string reply = simulator.reply(datagram);
    const RoomPicture after = simulator.picture();

    require(reply.find_first_of("\r\n") == std::string::npos, "line end in the reply", datagram,
            reply);
    require(reply.size() <= replyLimit, "reply longer than a client reads", datagram, reply);
    const bool isError = reply.rfind("ERROR ", 0) == 0;
    if (expected.reply && !(expected.lenient && isError)) {
        require(reply == *expected.reply, "wrong reply to a known command", datagram, reply);
        require(sameRoom(after, expected.after), "wrong effect of a known command", datagram,
                reply);
    } else {
        require(isError, "no error reply to a command the protocol lacks", datagram, reply);
        require(sameRoom(after, before), "a refused command changed the room", datagram, reply);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    RoomSimulator simulator(MapParser::parse(roomMap, "fuzz room"));
    FuzzedDataProvider input(data, size);
    MotionsDone done;
    for (int command = 0; command < commandsPerInput && input.remaining_bytes() > 0; ++command) {
        check(simulator, input.ConsumeRandomLengthString(longestCommand + 8), done);
    }
    return 0;
}
