#pragma once

#include <optional>
#include <string_view>

// What a person or a home-automation system asks of a robot. Every program
// uses the same words: start, stop, pause, return_to_base, power_on, power_off.
//
// - start powers the robot on if needed and starts cleaning; after a stop or
//   a pause it cleans again (a robot that is on but stopped is powered off and
//   on first: the components a stop switched off come on again only that way);
// - stop and pause stop cleaning and leave the robot on (pause is reported as
//   paused, stop as idle);
// - return_to_base stops cleaning and powers the robot off (docked); a robot
//   with its own map (the map strategy) that is on drives back to its start
//   cell along the shortest way it knows instead, and stops there (docked);
// - power_on and power_off switch the robot's power.
enum class RobotCommand { start, stop, pause, returnToBase, powerOn, powerOff };

// The command's word, as above.
const char* commandWord(RobotCommand command);
// The command a word names, nothing for any other text (case matters).
std::optional<RobotCommand> commandNamed(std::string_view word);
