#pragma once

#include <array>
#include <cstddef>
#include <optional>

// The way the robot faces in the room, clockwise from north (up on the map).
enum class Heading { north, east, south, west };

inline Heading turnedRight(Heading heading) {
    return static_cast<Heading>((static_cast<int>(heading) + 1) % 4);
}

inline Heading turnedLeft(Heading heading) {
    return static_cast<Heading>((static_cast<int>(heading) + 3) % 4);
}

inline Heading opposite(Heading heading) {
    return static_cast<Heading>((static_cast<int>(heading) + 2) % 4);
}

// Column step of one cell forward: east is +1, west -1.
inline int stepX(Heading heading) {
    if (heading == Heading::east) {
        return 1;
    }
    return heading == Heading::west ? -1 : 0;
}

// Row step of one cell forward: south (down the map) is +1, north -1.
inline int stepY(Heading heading) {
    if (heading == Heading::south) {
        return 1;
    }
    return heading == Heading::north ? -1 : 0;
}

// The robot as the map and the pictures draw it: ^ > v <.
inline char headingGlyph(Heading heading) {
    constexpr std::array<char, 4> glyphs = {'^', '>', 'v', '<'};
    return glyphs[static_cast<std::size_t>(heading)];
}

inline std::optional<Heading> headingFromGlyph(char glyph) {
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

// N, E, S or W, as the STATUS reply spells the heading.
inline char headingLetter(Heading heading) {
    constexpr std::array<char, 4> letters = {'N', 'E', 'S', 'W'};
    return letters[static_cast<std::size_t>(heading)];
}

inline std::optional<Heading> headingFromLetter(char letter) {
    switch (letter) {
    case 'N':
        return Heading::north;
    case 'E':
        return Heading::east;
    case 'S':
        return Heading::south;
    case 'W':
        return Heading::west;
    default:
        return std::nullopt;
    }
}
