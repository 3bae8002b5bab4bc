// SPDX-License-Identifier: MIT
#pragma once

#include "CommandLine.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// How a program's robot drives while it cleans, as `--strategy` names it:
//   wall    the avoidance rule: straight on, left at an obstacle, else right,
//           else back off (the library's DriveController; the default)
//   bounce  a random clear side at an obstacle, now and then a random turn in
//           open floor (BounceStrategy)
//   map     its own map of the room: the nearest floor it knows and has not
//           cleaned, then back to its start cell, where it stops (MapStrategy)
// Nothing here blocks or keeps state.
class StrategyChoice {
public:
    enum class Strategy { wall, bounce, map };
    static constexpr const char* flag = "--strategy";

    StrategyChoice() = delete;

    // The strategy `line` names with --strategy, wall without it. Throws
    // UsageError for any other word.
    static Strategy parse(const CommandLine& line);
    static std::optional<Strategy> named(std::string_view word);
    static const char* name(Strategy strategy);
    // The usage lines of --strategy, their descriptions starting at `column`.
    static std::string usageLines(std::size_t column = 18);
};
