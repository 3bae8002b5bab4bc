#pragma once

#include "RobotCommand.h"

#include <cstddef>
#include <optional>
#include <string>

// Reads one command payload of Home Assistant: the vacuum's commands and
// the power switch's ON and OFF. A payload is taken only when it is exactly one
// of the words its topic knows; otherwise `problem` is set to a few words
// that say why and name the words the topic accepts (for a line on standard
// error), never echoing more than a short text payload.
class RobotCommandReader {
public:
    static constexpr std::size_t maxPayload = 64;

    enum class Topic { vacuum, power };

    struct Result {
        std::optional<RobotCommand> command;
        std::string problem;
    };

    static Result read(Topic topic, const std::string& payload);
};
