// SPDX-License-Identifier: MIT
#pragma once

#include "Room.h"
#include "TerminationSignals.h"

#include <string>

// A program's map: the room of the map file at `path`, read while watching
// `signals` (a FIFO or a terminal may take its time). Throws
// ProgramInterrupted when a termination signal comes before the map's end,
// and InputError, with the map's own one-line message, for a map that cannot
// be read or parsed.
Room loadMap(const std::string& path, TerminationSignals& signals);
