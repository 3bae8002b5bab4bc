// SPDX-License-Identifier: MIT
#pragma once

#include "CommandLine.h"

#include <cstddef>
#include <string>
#include <vector>

// A program's flags, written once: the flags its CommandLine knows and the
// flags' lines of its --help both come from this table, so a flag cannot be
// taken without being shown, nor shown without being taken. Every table
// ends its lines with StandardFlags' -h, --help and --version. Immutable
// once built, so any thread may read it; nothing here blocks. read() throws
// what CommandLine throws.
class FlagTable {
public:
    // How --help lists a flag.
    enum class Listed {
        alone,      // "  NAME VALUE" with its help beside and below it
        besideNext, // by name in front of the next flag, whose help tells of both
        inAnother,  // not on a line of its own: another flag's help tells of it
    };

    struct Flag {
        std::string name;  // with its leading "--"
        std::string value; // how --help shows the value; empty: the flag takes none
        std::string help;  // its lines, '\n' between them
        Listed listed = Listed::alone;
        // The flag's first lines as another class writes them (such as
        // StrategyChoice::usageLines), `help` below them; null: the table's.
        std::string (*ownerLines)(std::size_t column) = nullptr;
    };

    static Flag alone(std::string name, std::string value, std::string help);
    static Flag besideNext(std::string name, std::string value);
    static Flag inAnother(std::string name, std::string value);
    static Flag ownedBy(std::string name, std::string value, std::string (*lines)(std::size_t),
                        std::string help);

    // `column` is where the descriptions of usageLines() start.
    FlagTable(std::vector<Flag> flags, std::size_t column);

    // `arguments` (the command line without the program's name) as a
    // CommandLine that knows the table's flags.
    CommandLine read(const std::vector<std::string>& arguments) const;
    // The flags' lines of --help, each ending in '\n'.
    std::string usageLines() const;
    const std::vector<Flag>& flags() const { return table; }

private:
    std::string linesOf(const Flag& flag, const std::string& namesBefore) const;

    std::vector<Flag> table;
    std::size_t column;
};
