#pragma once

#include <optional>
#include <string_view>

// What a person or a home-automation system asks of a robot. Every program
// uses the same words: start, stop, pause, return_to_base, carry_to_dock,
// power_on, power_off.
//
// - start powers the robot on if needed and starts cleaning; after a stop or
//   a pause it cleans again (a robot that is on but stopped is powered off and
//   on first: the components a stop switched off come on again only that way);
// - stop and pause stop cleaning and leave the robot on (pause is reported as
//   paused, stop as idle);
// - return_to_base sends a robot with its own map (the map strategy) back to
//   its dock, its start cell, along the shortest way it knows (returning,
//   powered on first if it was off), where it stops (docked); one at its dock
//   stays. A wall or bounce robot has no way home: it stops where it is
//   (idle) and its status's notice says why;
// - carry_to_dock is a person carrying the robot home, as one does with a
//   robot that stopped on its battery: a robot still driving is stopped
//   first, then set on its dock facing as at its start, where it charges. A
//   wall or bounce robot is docked again; a map robot goes on from its own
//   map at its start cell, its cleaned cells cleaned and its job resumable;
// - power_on and power_off switch the robot's power.
enum class RobotCommand { start, stop, pause, returnToBase, carryToDock, powerOn, powerOff };

// The command's word, as above.
const char* commandWord(RobotCommand command);
// The command a word names, nothing for any other text (case matters).
std::optional<RobotCommand> commandNamed(std::string_view word);
