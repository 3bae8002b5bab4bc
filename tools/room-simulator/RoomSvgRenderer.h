#pragma once

#include "RoomPicture.h"

#include <string>

// Draws a room picture as a self-contained SVG document: the cells as
// squares on a grid (each run of one kind in a row is one stroke, so the
// document grows with the runs, not the cells: at most about 200 KiB for a
// 200x200 room), the robot as a disc with an arrow for its heading, the
// coverage below (unless left out, for a page that says it in its own words)
// and a legend of the kinds of cell the picture shows.
class RoomSvgRenderer {
public:
    enum class Coverage { shown, leftOut };

    static std::string render(const RoomPicture& picture, Coverage coverage = Coverage::shown);
    // `text` safe in XML's and HTML's text and attributes alike: a room's
    // name, like any a person gives, may hold their markup.
    static std::string escaped(const std::string& text);
};
