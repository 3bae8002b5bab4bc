#pragma once

#include <stdexcept>
#include <string>

// A map that cannot be read or parsed. what() is one line that names the
// source and, for a fault in the text, its line and column:
// "room.txt:3:7: unknown cell 'x'".
class MapError : public std::runtime_error {
public:
    MapError(const std::string& source, const std::string& message)
        : std::runtime_error(source + ": " + message) {}
    MapError(const std::string& source, int line, int column, const std::string& message)
        : std::runtime_error(source + ":" + std::to_string(line) + ":" + std::to_string(column) +
                             ": " + message),
          faultLine(line), faultColumn(column) {}

    // 1-based; 0 when the fault has no place in the text.
    int line() const { return faultLine; }
    int column() const { return faultColumn; }

private:
    int faultLine = 0;
    int faultColumn = 0;
};
