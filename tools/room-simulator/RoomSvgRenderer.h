#pragma once

#include "RoomPicture.h"

#include <string>

// Draws a room picture as a self-contained SVG document: one square a cell,
// the robot as a disc with an arrow for its heading, and the coverage below.
class RoomSvgRenderer final {
public:
    static std::string render(const RoomPicture& picture);
};
