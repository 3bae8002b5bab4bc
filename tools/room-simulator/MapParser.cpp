#include "MapParser.h"

#include "FileDescriptor.h"
#include "LineEnds.h"
#include "MapError.h"
#include "RetryingPoll.h"

#include <array>
#include <cerrno>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t maxFileBytes = 1 << 20;

struct ParsedCell {
    Room::Cell cell = Room::Cell::floor;
    bool dust = false;
    std::optional<Heading> start;
};

std::optional<ParsedCell> parseCell(char glyph) {
    switch (glyph) {
    case '#':
        return ParsedCell{Room::Cell::wall, false, std::nullopt};
    case 'F':
        return ParsedCell{Room::Cell::furniture, false, std::nullopt};
    case '.':
    case ' ':
        return ParsedCell{};
    case '*':
        return ParsedCell{Room::Cell::floor, true, std::nullopt};
    default:
        break;
    }
    if (const auto heading = headingFromGlyph(glyph)) {
        return ParsedCell{Room::Cell::floor, false, heading};
    }
    return std::nullopt;
}

std::string describe(char glyph) {
    const auto byte = static_cast<unsigned char>(glyph);
    if (byte >= 0x20 && byte < 0x7F) {
        return std::string("'") + glyph + "'";
    }
    constexpr std::string_view hex = "0123456789abcdef";
    return std::string("byte 0x") + hex[byte >> 4U] + hex[byte & 0xFU];
}

// The map's rows with their line numbers, comments and trailing blank lines
// dropped, and its battery line apart.
struct MapLine {
    int number = 0;
    std::string text;
};

struct MapText {
    std::vector<MapLine> rows;
    std::optional<MapLine> battery;
};

constexpr std::string_view batteryKeyword = "battery";

bool isBatteryLine(std::string_view line) {
    return line.substr(0, batteryKeyword.size()) == batteryKeyword;
}

MapText mapText(const std::string& text, const std::string& source) {
    MapText map;
    std::istringstream in(text);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        const std::string_view cells = withoutTrailingLineEnds(line);
        if (isBatteryLine(cells)) {
            if (map.battery) {
                throw MapError(source, number, 1,
                               "a second battery line (the first is line " +
                                   std::to_string(map.battery->number) + ")");
            }
            map.battery = MapLine{number, std::string(cells)};
        } else if (cells.empty() || cells.front() != ';') {
            map.rows.push_back({number, std::string(cells)});
        }
    }
    while (!map.rows.empty() && map.rows.back().text.find_first_not_of(' ') == std::string::npos) {
        map.rows.pop_back();
    }
    return map;
}

// A value as an error message shows it: one short line of printable text,
// whatever the map holds.
std::string shown(std::string_view value) {
    constexpr std::size_t longest = 20;
    constexpr std::string_view hex = "0123456789abcdef";
    std::string text;
    for (const char glyph : value.substr(0, longest)) {
        const auto byte = static_cast<unsigned char>(glyph);
        if (byte >= 0x20 && byte < 0x7F) {
            text += glyph;
        } else {
            text += std::string("\\x") + hex[byte >> 4U] + hex[byte & 0xFU];
        }
    }
    return value.size() > longest ? text + "..." : text;
}

// "battery N" (units, as rvc-sim --battery takes them) or "battery none";
// the keyword and its value are apart by blanks.
std::optional<int> batteryCapacity(const MapLine& line, const std::string& source) {
    const std::string_view rest = std::string_view(line.text).substr(batteryKeyword.size());
    const std::size_t begin = rest.find_first_not_of(' ');
    const bool apart = begin != 0 && begin != std::string_view::npos;
    const std::string_view value =
        apart ? rest.substr(begin, rest.find_last_not_of(' ') + 1 - begin) : rest;
    const int column = static_cast<int>(batteryKeyword.size() + (apart ? begin : 0)) + 1;
    if (apart && value == "none") {
        return std::nullopt;
    }
    // Leading zeros aside, more digits than the most has are too many.
    constexpr std::size_t maxDigits = 7;
    const std::string_view digits =
        value.substr(std::min(value.find_first_not_of('0'), value.size()));
    const bool number = apart && !value.empty() && digits.size() <= maxDigits &&
                        value.find_first_not_of("0123456789") == std::string_view::npos;
    const int units = number && !digits.empty() ? std::stoi(std::string(digits)) : 0;
    if (units < 1 || units > SimulatedBattery::maxCapacity) {
        throw MapError(source, line.number, column,
                       "battery capacity '" + shown(value) +
                           "' is neither a whole number of units from 1 to " +
                           std::to_string(SimulatedBattery::maxCapacity) + " nor 'none'");
    }
    return units;
}

struct StartCell {
    Room::Position position;
    Heading heading = Heading::north;
    int line = 0;
    int column = 0;
};

// The room of the map's rows.
Room roomOf(const std::vector<MapLine>& lines, const std::string& source) {
    if (lines.size() > static_cast<std::size_t>(MapParser::maxSide)) {
        throw MapError(source, lines[MapParser::maxSide].number, 1,
                       "more than " + std::to_string(MapParser::maxSide) + " rows");
    }
    std::size_t width = 0;
    for (const MapLine& line : lines) {
        if (line.text.size() > static_cast<std::size_t>(MapParser::maxSide)) {
            throw MapError(source, line.number, MapParser::maxSide + 1,
                           "row longer than " + std::to_string(MapParser::maxSide) + " cells");
        }
        width = std::max(width, line.text.size());
    }
    std::vector<Room::Cell> cells(width * lines.size(), Room::Cell::wall);
    std::vector<bool> dust(cells.size(), false);
    std::optional<StartCell> start;
    for (std::size_t y = 0; y < lines.size(); ++y) {
        const MapLine& line = lines[y];
        for (std::size_t x = 0; x < line.text.size(); ++x) {
            const int column = static_cast<int>(x) + 1;
            const auto parsed = parseCell(line.text[x]);
            if (!parsed) {
                throw MapError(source, line.number, column,
                               "unknown cell " + describe(line.text[x]) +
                                   " (expected one of # F . * ^ > v < or a blank)");
            }
            if (parsed->start && start) {
                throw MapError(source, line.number, column,
                               "a second robot start cell (the first is at " +
                                   std::to_string(start->line) + ":" +
                                   std::to_string(start->column) + ")");
            }
            if (parsed->start) {
                start = StartCell{{static_cast<int>(x), static_cast<int>(y)},
                                  *parsed->start,
                                  line.number,
                                  column};
            }
            cells[y * width + x] = parsed->cell;
            dust[y * width + x] = parsed->dust;
        }
    }
    if (!start) {
        throw MapError(source, "no robot start cell (one of ^ > v <)");
    }
    return {static_cast<int>(width), static_cast<int>(lines.size()),
            std::move(cells),        std::move(dust),
            start->position,         start->heading};
}

} // namespace

Room MapParser::parse(const std::string& text, const std::string& source) {
    return parseMap(text, source).room;
}

MapParser::Map MapParser::parseMap(const std::string& text, const std::string& source) {
    const MapText map = mapText(text, source);
    std::optional<SimulatedBattery> battery;
    if (map.battery) {
        battery = SimulatedBattery(batteryCapacity(*map.battery, source));
    }
    return {roomOf(map.rows, source), battery};
}

Room MapParser::loadFile(const std::string& path) {
    return parse(*readFile(path, -1), path);
}

MapParser::Map MapParser::loadMapFile(const std::string& path) {
    return parseMap(*readFile(path, -1), path);
}

namespace {

[[noreturn]] void failToRead(const std::string& path, const std::string& reason) {
    throw MapError(path, "cannot read the map: " + reason);
}

[[noreturn]] void failToRead(const std::string& path, int error) {
    failToRead(path, std::generic_category().message(error));
}

// Waits until the file has data or an end, or `stopDescriptor` (-1: none) is
// readable; true for the file.
bool waitForData(const std::string& path, int file, int stopDescriptor) {
    std::array<pollfd, 2> watched{{{file, POLLIN, 0}, {stopDescriptor, POLLIN, 0}}};
    const nfds_t count = stopDescriptor >= 0 ? 2 : 1;
    if (retryingPoll(watched.data(), count, pollWithoutLimit) < 0) {
        failToRead(path, errno);
    }
    return (watched[1].revents & POLLIN) == 0;
}

} // namespace

std::optional<std::string> MapParser::readFile(const std::string& path, int stopDescriptor) {
    // Not blocking, so that a FIFO without a writer neither holds the open
    // nor the read: poll waits, beside the stop descriptor.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
        failToRead(path, errno);
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        failToRead(path, errno);
    }
    if (S_ISDIR(status.st_mode)) {
        failToRead(path, "it is a directory");
    }
    std::string text;
    std::array<char, 65536> buffer{};
    for (;;) {
        if (!waitForData(path, file.get(), stopDescriptor)) {
            return std::nullopt;
        }
        const ssize_t length = ::read(file.get(), buffer.data(), buffer.size());
        if (length == 0) {
            return text;
        }
        if (length < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                continue;
            }
            failToRead(path, errno);
        }
        text.append(buffer.data(), static_cast<std::size_t>(length));
        if (text.size() > maxFileBytes) {
            failToRead(path, "larger than 1 MiB");
        }
    }
}

const std::string& MapParser::formatHelp() {
    static const std::string help =
        "Map file: plain text, one line per row of cells.\n"
        "  #  wall            F  furniture\n"
        "  .  floor (a blank is floor too)\n"
        "  *  floor with a dust patch\n"
        "  ^ > v <  the robot's start cell, facing up, right, down or left (exactly one)\n"
        "  A line starting with ';' is a comment. Rows may differ in length: the\n"
        "  missing cells, and everything outside the map, are wall. At most 200 rows\n"
        "  of 200 cells.\n"
        "  A line 'battery N' (1 to 1000000 units) or 'battery none', at most one,\n"
        "  gives rvc-sim's battery for the room, unless --battery does.\n";
    return help;
}

const std::string& MapParser::defaultMap() {
    // A living room with a bookcase, a sofa, a table and a few dusty spots.
    // Within twenty seconds the robot meets furniture, dust and a corner it
    // can only back out of.
    static const std::string map = "; the built-in living room\n"
                                   "################\n"
                                   "#.....*........#\n"
                                   "#.FFF......FF..#\n"
                                   "#.FFF...*..FF..#\n"
                                   "#..............#\n"
                                   "#*.........*...#\n"
                                   "#..^....FFF....#\n"
                                   "#.*.......F....#\n"
                                   "################\n";
    return map;
}

Room MapParser::defaultRoom() {
    return parse(defaultMap(), "built-in room");
}
