#pragma once

#include <cstddef>
#include <optional>
#include <string>

// What Home Assistant asks of a robot: the vacuum's commands and the power
// switch's ON and OFF. (The robot service names the same commands; this
// enum gives way to its RobotCommand once rvc-mqtt drives robots through it.)
enum class RobotCommand { start, stop, pause, returnToBase, powerOn, powerOff };

// Reads one command payload. A payload is taken only when it is exactly one
// of the words its topic knows; otherwise `problem` is set to a few words
// that say why and name the words the topic accepts (for a line on standard
// error), never echoing more than a short text payload.
class RobotCommandReader final {
public:
    static constexpr std::size_t maxPayload = 64;

    enum class Topic { vacuum, power };

    struct Result {
        std::optional<RobotCommand> command;
        std::string problem;
    };

    static Result read(Topic topic, const std::string& payload);
};
