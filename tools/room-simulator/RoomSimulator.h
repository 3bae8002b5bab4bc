#pragma once

#include "AbstractCommandHandler.h"
#include "Room.h"
#include "RoomPicture.h"
#include "SimulatedBattery.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

// The robot's hardware, simulated in a room. One command a datagram, ending
// in a line feed (carriage returns and further line feeds are ignored too):
//
//   PING                         OK
//   FIND_OBSTACLE                OBSTACLE <front> <right> <back> <left>, 1 blocked, 0 free
//   MOVE_FORWARD, MOVE_BACKWARD  OK; one cell, unless that cell is blocked
//   ROTATE_RIGHT, ROTATE_LEFT    OK; a quarter turn
//   any of those four with a number, MOVE_FORWARD <n>:
//                                MOVED <n> or BLOCKED <n>; a number among the
//                                last 4096 carried out is not carried out again,
//                                and is answered as before with " AGAIN" added
//   STOP                         OK; on the dock (the start cell) it charges
//   BATTERY                      BATTERY <level> <capacity> <charging 1 or 0>
//   CARRY_TO_DOCK                OK; the robot is set on its dock, as at the start
//   SWEEPER_ON, SWEEPER_OFF      OK; while on, the cells the robot leaves are cleaned
//   FIND_DUST                    DUST 1 or DUST 0, for the robot's cell
//   STATUS                       the room's size, the robot and coverage (RoomPictureCodec)
//   ROW <y>                      the glyphs of one row (RoomPictureCodec)
//
// Motions spend the battery (SimulatedBattery); an empty one refuses them,
// numbered or not, with "ERROR battery empty" until the robot is carried to
// its dock or charges there. An endless battery answers BATTERY with
// "ERROR no battery". Anything else is answered with "ERROR " and a short
// reason; no datagram makes it fail. Thread-safe: every call takes the room's lock.
class RoomSimulator : public AbstractCommandHandler {
public:
    static constexpr std::size_t maxDatagram = 256;

    explicit RoomSimulator(Room room, SimulatedBattery battery = SimulatedBattery(std::nullopt));

    std::string reply(const std::string& datagram) override;
    RoomPicture picture() const;
    // The cells cleaned so far, at the cost of a count.
    std::size_t cleanedCells() const;

private:
    // A numbered motion carried out: which, and how it was answered.
    struct DoneMotion {
        std::size_t motion = 0;
        std::string answer;
    };
    // On simulated time a robot makes thousands of motions while a delayed
    // request is under way.
    static constexpr std::size_t rememberedMotions = 4096;

    std::string numberedMotion(std::size_t motion, const std::string& argument);

    mutable std::mutex mutex;
    Room room;
    SimulatedBattery battery;
    std::unordered_map<std::uint32_t, DoneMotion> doneMotions;
    std::deque<std::uint32_t> doneOrder; // their numbers, the latest last
};
