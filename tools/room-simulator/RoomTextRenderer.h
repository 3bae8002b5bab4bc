#pragma once

#include "RoomPicture.h"

#include <string>
#include <vector>

// Draws a room picture as lines of text: the grid with the robot as ^ > v <,
// then the cleaned share of the free floor.
class RoomTextRenderer final {
public:
    static std::vector<std::string> render(const RoomPicture& picture);
    static std::string legend();
    static std::string coverage(const RoomPicture& picture);
};
