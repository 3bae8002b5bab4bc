// SPDX-License-Identifier: MIT
#include "StrategyChoice.h"

#include "UsageError.h"

#include <array>
#include <utility>

namespace {

// Both lookups scan this table, named() from word to value and name() from value to word. A new
// strategy needs a row and a larger array size, and its word must also go by hand into parse()'s
// error text and usageLines().
constexpr std::array<std::pair<const char*, StrategyChoice::Strategy>, 3> strategies{{
    {"wall", StrategyChoice::Strategy::wall},
    {"bounce", StrategyChoice::Strategy::bounce},
    {"map", StrategyChoice::Strategy::map},
}};

} // namespace

StrategyChoice::Strategy StrategyChoice::parse(const CommandLine& line) {
    const std::optional<std::string> word = line.value(flag);
    if (!word) {
        return Strategy::wall;
    }
    if (const std::optional<Strategy> strategy = named(*word)) {
        return *strategy;
    }
    throw UsageError(std::string("option '") + flag + "' wants wall, bounce or map, not '" + *word +
                     "'");
}

std::optional<StrategyChoice::Strategy> StrategyChoice::named(std::string_view word) {
    for (const auto& [name, strategy] : strategies) {
        if (word == name) {
            return strategy;
        }
    }
    return std::nullopt;
}

const char* StrategyChoice::name(Strategy strategy) {
    for (const auto& [name, each] : strategies) {
        if (each == strategy) {
            return name;
        }
    }
    // Reached only by a value with no row in the table, such as one made by a cast.
    return "wall";
}

std::string StrategyChoice::usageLines(std::size_t column) {
    const std::string indent(column, ' ');
    std::string option = std::string("  ") + flag + " NAME";
    // With the default column of 18, "  --strategy NAME" has 17 characters and gets one space. A
    // column below 17 would cut the option text, since resize() also shortens.
    option.resize(column, ' ');
    return option + "how the robot drives (default wall):\n" + indent +
           "wall: straight on, left or right at an obstacle, along the walls\n" + indent +
           "bounce: a random clear side at an obstacle, random turns in open floor\n" + indent +
           "map: its own map, every floor cell it can reach, then back to its start\n";
}
