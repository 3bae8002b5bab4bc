// SPDX-License-Identifier: MIT
#include "BatteryFlag.h"

#include "UsageError.h"

#include <algorithm>
#include <sstream>
#include <vector>

namespace {

constexpr std::size_t lineWidth = 79;
constexpr const char* endless = "none";

const std::string& help() {
    static const std::string text =
        "the robot's battery holds N units (1 to " + std::to_string(SimulatedBattery::maxCapacity) +
        "; default the map's battery line, else " +
        std::to_string(SimulatedBattery::defaultCapacity) +
        "): a motion spends one, sweeping a dust patch one more, a STOP on the dock (the "
        "start cell) charges a fiftieth; 'none' for a battery that never runs down";
    return text;
}

// `text` in lines of at most `width` characters, broken between words; a
// word longer than that stands alone on its line.
std::vector<std::string> wrapped(const std::string& text, std::size_t width) {
    std::vector<std::string> lines(1);
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        std::string& last = lines.back();
        if (last.empty()) {
            last = word;
        } else if (last.size() + 1 + word.size() <= width) {
            last += ' ' + word;
        } else {
            lines.push_back(word);
        }
    }
    return lines;
}

} // namespace

std::optional<SimulatedBattery> BatteryFlag::parse(const CommandLine& line) {
    const std::optional<std::string> value = line.value(flag);
    if (!value) {
        return std::nullopt;
    }
    if (*value == endless) {
        return SimulatedBattery(std::nullopt);
    }
    int units = 0;
    try {
        units = CommandLine::parseInteger(flag, *value, 1, SimulatedBattery::maxCapacity);
    } catch (const UsageError&) {
        throw UsageError(
            std::string("option '") + flag + "' wants a whole number of units from 1 to " +
            std::to_string(SimulatedBattery::maxCapacity) + " or 'none', not '" + *value + "'");
    }
    return SimulatedBattery(units);
}

SimulatedBattery BatteryFlag::chosen(const std::optional<SimulatedBattery>& given,
                                     const std::optional<SimulatedBattery>& mapped) {
    return given.value_or(mapped.value_or(SimulatedBattery(SimulatedBattery::defaultCapacity)));
}

std::string BatteryFlag::usageLines(std::size_t column) {
    std::string label = std::string("  ") + flag + " N";
    const std::size_t width = column < lineWidth / 2 ? lineWidth - column : lineWidth / 2;
    std::string text;
    for (const std::string& line : wrapped(help(), width)) {
        label.resize(std::max(label.size() + 1, column), ' ');
        text += label + line + '\n';
        label.clear();
    }
    return text;
}
