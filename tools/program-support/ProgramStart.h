#pragma once

#include "Room.h"
#include "TerminationSignals.h"

#include <string>

// What both programs do first, before any descriptor or thread of their own:
// descriptors 0 to 2 that are closed get /dev/null, so that no socket or
// file opened later becomes standard output by accident; and SIGPIPE is
// ignored, so that output to a closed pipe fails as a write (and the program
// stops what it controls) instead of killing the process. False when
// /dev/null cannot be opened.
bool prepareStandardDescriptors() noexcept;

// The room of the map file at `path`, read while watching `signals`: throws
// ProgramInterrupted when a termination signal comes before the map's end
// (a FIFO or a terminal may take its time), MapError for a map it cannot
// read or parse.
Room loadMap(const std::string& path, TerminationSignals& signals);
