// SPDX-License-Identifier: MIT
#include "FlagTable.h"

#include "StandardFlags.h"

#include <sstream>
#include <utility>

FlagTable::Flag FlagTable::alone(std::string name, std::string value, std::string help) {
    Flag flag;
    flag.name = std::move(name);
    flag.value = std::move(value);
    flag.help = std::move(help);
    return flag;
}

FlagTable::Flag FlagTable::besideNext(std::string name, std::string value) {
    Flag flag = alone(std::move(name), std::move(value), {});
    flag.listed = Listed::besideNext;
    return flag;
}

FlagTable::Flag FlagTable::inAnother(std::string name, std::string value) {
    Flag flag = alone(std::move(name), std::move(value), {});
    flag.listed = Listed::inAnother;
    return flag;
}

FlagTable::Flag FlagTable::ownedBy(std::string name, std::string value,
                                   std::string (*lines)(std::size_t), std::string help) {
    Flag flag = alone(std::move(name), std::move(value), std::move(help));
    flag.ownerLines = lines;
    return flag;
}

FlagTable::FlagTable(std::vector<Flag> flags, std::size_t column)
    : table(std::move(flags)), column(column) {}

CommandLine FlagTable::read(const std::vector<std::string>& arguments) const {
    std::vector<CommandLine::Flag> known;
    known.reserve(table.size());
    for (const Flag& flag : table) {
        known.push_back({flag.name, !flag.value.empty()});
    }
    return {known, arguments};
}

std::string FlagTable::usageLines() const {
    std::string text;
    std::string namesBefore;
    for (const Flag& flag : table) {
        if (flag.listed == Listed::besideNext) {
            namesBefore += flag.name + ", ";
        } else if (flag.listed == Listed::alone) {
            text += linesOf(flag, namesBefore);
            namesBefore.clear();
        }
    }
    return text + StandardFlags::usageLines(column);
}

// Flags listed together are named without their values; a flag without help
// is its name alone.
std::string FlagTable::linesOf(const Flag& flag, const std::string& namesBefore) const {
    std::string text;
    std::string label = "  " + namesBefore + flag.name;
    if (flag.ownerLines != nullptr) {
        text = flag.ownerLines(column);
        label.clear();
    } else if (namesBefore.empty() && !flag.value.empty()) {
        label += ' ' + flag.value;
    }
    if (flag.help.empty()) {
        return text + (label.empty() ? "" : label + '\n');
    }
    std::istringstream lines(flag.help);
    for (std::string line; std::getline(lines, line); label.clear()) {
        const std::size_t gap = label.size() < column ? column - label.size() : 1;
        text.append(label).append(gap, ' ').append(line) += '\n';
    }
    return text;
}
