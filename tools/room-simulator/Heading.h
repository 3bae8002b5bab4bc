#pragma once

#include <algorithm>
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

// One character for each heading, in the order of the enumeration.
using HeadingNames = std::array<char, 4>;

// The robot as the map and the pictures draw it: ^ > v <.
inline constexpr HeadingNames headingGlyphs = {'^', '>', 'v', '<'};
// N, E, S or W, as the STATUS reply spells the heading.
inline constexpr HeadingNames headingLetters = {'N', 'E', 'S', 'W'};

inline std::optional<Heading> headingNamed(const HeadingNames& names, char name) {
    const auto* const found = std::find(names.begin(), names.end(), name);
    if (found == names.end()) {
        return std::nullopt;
    }
    return static_cast<Heading>(found - names.begin());
}

inline char headingGlyph(Heading heading) {
    return headingGlyphs[static_cast<std::size_t>(heading)];
}

inline std::optional<Heading> headingFromGlyph(char glyph) {
    return headingNamed(headingGlyphs, glyph);
}

inline char headingLetter(Heading heading) {
    return headingLetters[static_cast<std::size_t>(heading)];
}

inline std::optional<Heading> headingFromLetter(char letter) {
    return headingNamed(headingLetters, letter);
}
