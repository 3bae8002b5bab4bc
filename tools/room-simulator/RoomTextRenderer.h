#pragma once

#include "RoomPicture.h"

#include <cstddef>
#include <string>
#include <vector>

// Draws a room picture as lines of text: the grid with its labels, the dock
// as D and the robot as ^ > v < over them, then the cleaned share of the free
// floor.
class RoomTextRenderer final {
public:
    static constexpr char dockGlyph = 'D';

    static std::vector<std::string> render(const RoomPicture& picture);
    static std::string legend();
    static std::string coverage(const RoomPicture& picture);
    // Two drawings side by side, the right one `gap` columns after the
    // widest line of the left one.
    static std::vector<std::string> beside(const std::vector<std::string>& left,
                                           const std::vector<std::string>& right,
                                           std::size_t gap = 4);
};
