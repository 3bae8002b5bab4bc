// SPDX-License-Identifier: MIT
#pragma once

#include "MapParser.h"
#include "Room.h"
#include "TerminationSignals.h"

#include <string>

// A program's map: the room of the map file at `path`, read while watching
// `signals` (a FIFO or a terminal may take its time). Throws
// ProgramInterrupted when a termination signal comes before the map's end,
// and InputError, with the map's own one-line message, for a map that cannot
// be read or parsed.
Room loadMap(const std::string& path, TerminationSignals& signals);
// The same, with the battery the map gives, if it gives one.
MapParser::Map loadMapWithBattery(const std::string& path, TerminationSignals& signals);
