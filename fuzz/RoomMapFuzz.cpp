// Feeds arbitrary text to the room simulator's map reader and checks it
// against a reading of the map format written here by hand: the map is
// refused exactly when the format says so, and otherwise gives the room it
// draws, cell by cell, with the robot where its start cell was, and the
// battery its battery line gives.

#include "Heading.h"
#include "LineEnds.h"
#include "MapError.h"
#include "MapParser.h"
#include "Room.h"
#include "RoomPicture.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t maxSide = 200;

struct ExpectedRoom {
    std::vector<std::string> rows; // glyphs as the room's picture draws them
    int startX = 0;
    int startY = 0;
    Heading heading = Heading::north;
    int battery = -1; // units; 0 for endless, -1 when the map gives none
};

// The map's lines: its rows, without their carriage returns at the end,
// comment lines dropped, then the trailing lines that hold only blanks; and
// its battery lines apart.
struct MapLines {
    std::vector<std::string> rows;
    std::vector<std::string> battery;
};

MapLines mapLines(const std::string& text) {
    MapLines lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t newline = text.find('\n', begin);
        const std::size_t end = newline == std::string::npos ? text.size() : newline;
        const std::string_view line =
            withoutTrailingLineEnds(std::string_view(text).substr(begin, end - begin));
        if (line.substr(0, 7) == "battery") {
            lines.battery.emplace_back(line.substr(7));
        } else if (line.empty() || line.front() != ';') {
            lines.rows.emplace_back(line);
        }
        begin = end + 1;
    }
    std::vector<std::string>& rows = lines.rows;
    while (!rows.empty() &&
           std::all_of(rows.back().begin(), rows.back().end(), [](char c) { return c == ' '; })) {
        rows.pop_back();
    }
    return lines;
}

// What "battery" and `rest` give: blanks, then "none" (endless: 0 here) or
// 1 to 1000000 in decimal digits, then blanks; -1 for anything else.
int batteryUnits(const std::string& rest) {
    std::size_t at = 0;
    while (at < rest.size() && rest[at] == ' ') {
        ++at;
    }
    std::size_t end = rest.size();
    while (end > at && rest[end - 1] == ' ') {
        --end;
    }
    const std::string value = rest.substr(at, end - at);
    if (at == 0 || value.empty()) {
        return -1;
    }
    if (value == "none") {
        return 0;
    }
    long units = 0;
    for (const char digit : value) {
        if (digit < '0' || digit > '9') {
            return -1;
        }
        units = std::min(units * 10 + (digit - '0'), 10000000L);
    }
    return units >= 1 && units <= 1000000 ? static_cast<int>(units) : -1;
}

std::optional<Heading> startHeading(char glyph) {
    switch (glyph) {
    case '^':
        return Heading::north;
    case '>':
        return Heading::east;
    case 'v':
        return Heading::south;
    case '<':
        return Heading::west;
    default:
        return std::nullopt;
    }
}

// What the picture shows for a map cell; nothing for a glyph the format lacks.
std::optional<char> pictureGlyph(char glyph) {
    switch (glyph) {
    case '#':
    case 'F':
    case '*':
    case '.':
        return glyph;
    case ' ':
        return '.';
    default:
        return startHeading(glyph) ? std::optional<char>('.') : std::nullopt;
    }
}

std::optional<ExpectedRoom> expectedRoom(const std::string& text) {
    const MapLines lines = mapLines(text);
    const std::vector<std::string>& rows = lines.rows;
    if (rows.size() > maxSide || lines.battery.size() > 1) {
        return std::nullopt;
    }
    ExpectedRoom room;
    if (!lines.battery.empty()) {
        room.battery = batteryUnits(lines.battery.front());
        if (room.battery < 0) {
            return std::nullopt;
        }
    }
    std::size_t width = 0;
    for (const std::string& row : rows) {
        width = std::max(width, row.size());
    }
    if (width > maxSide) {
        return std::nullopt;
    }
    int starts = 0;
    for (std::size_t y = 0; y < rows.size(); ++y) {
        std::string drawn(width, '#'); // cells missing at the end of a row are wall
        for (std::size_t x = 0; x < rows[y].size(); ++x) {
            const std::optional<char> glyph = pictureGlyph(rows[y][x]);
            if (!glyph) {
                return std::nullopt;
            }
            drawn[x] = *glyph;
            if (const std::optional<Heading> heading = startHeading(rows[y][x])) {
                ++starts;
                room.startX = static_cast<int>(x);
                room.startY = static_cast<int>(y);
                room.heading = *heading;
            }
        }
        room.rows.push_back(drawn);
    }
    if (starts != 1) {
        return std::nullopt;
    }
    return room;
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "room map: %s\n", what);
    std::abort();
}

void require(bool condition, const char* what) {
    if (!condition) {
        fail(what);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<ExpectedRoom> expected = expectedRoom(text);
    std::optional<MapParser::Map> map;
    try {
        map = MapParser::parseMap(text, "fuzz");
    } catch (const MapError& error) {
        require(!expected, "a readable map was refused");
        require(std::string(error.what()).rfind("fuzz:", 0) == 0, "message without the source");
        require(error.line() >= 0 && error.column() >= 0, "negative place of the fault");
        return 0;
    }
    require(expected.has_value(), "a map the format refuses was read");
    const int battery = !map->battery ? -1 : map->battery->capacity();
    require(battery == expected->battery, "the battery differs from the map's line");
    const RoomPicture picture = map->room.picture();
    require(picture.height == static_cast<int>(expected->rows.size()), "wrong height");
    require(picture.width == static_cast<int>(expected->rows.front().size()), "wrong width");
    require(picture.rows == expected->rows, "cells differ from the map");
    require(picture.robotX == expected->startX && picture.robotY == expected->startY,
            "robot not on its start cell");
    require(picture.heading == expected->heading, "robot faces the wrong way");
    require(!picture.sweeping, "sweeper on from the start");
    return 0;
}
