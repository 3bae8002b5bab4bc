#pragma once

#include "Room.h"
#include "SimulatedBattery.h"

#include <optional>
#include <string>

// Reads a room from a plain-text map, one text line per row of cells:
//
//   #  wall              F  furniture
//   .  floor (a blank     *  floor with a dust patch
//      is floor too)     ^ > v <  the robot's start cell, facing up, right,
//                                 down or left on the map (exactly one)
//
// A line whose first character is ';' is a comment and no row. The room is as
// wide as its longest row; the cells missing at the end of a shorter row are
// wall, and so is everything outside the map. Trailing blank lines and
// carriage returns are ignored. At most 200 rows of 200 cells.
//
// A line "battery N" (N units, 1 to SimulatedBattery::maxCapacity) or
// "battery none" (a battery that never runs down), at most one anywhere in
// the map and no row, gives the robot's battery for the room.
//
// Every operation throws MapError for a map it cannot read or parse.
class MapParser {
public:
    static constexpr int maxSide = 200;

    // `source` names the text in error messages, a file name for instance.
    static Room parse(const std::string& text, const std::string& source);
    static Room loadFile(const std::string& path);
    // The room and the battery its map gives, if it gives one.
    struct Map {
        Room room;
        std::optional<SimulatedBattery> battery;
    };
    static Map parseMap(const std::string& text, const std::string& source);
    static Map loadMapFile(const std::string& path);
    // The file's text, or nothing once `stopDescriptor` (-1 for none) turned
    // readable before the file's end: a FIFO or a terminal may keep the
    // reader waiting, and a program must stay able to stop.
    static std::optional<std::string> readFile(const std::string& path, int stopDescriptor);
    // The map format in a few lines, for a program's --help.
    static const std::string& formatHelp();
    // The room used when no map is given.
    static const std::string& defaultMap();
    static Room defaultRoom();
};
