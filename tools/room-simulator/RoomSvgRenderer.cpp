#include "RoomSvgRenderer.h"

#include "RoomTextRenderer.h"

#include <sstream>

namespace {

constexpr int cell = 24;
constexpr int caption = 32;

const char* fillOf(char glyph) {
    switch (glyph) {
    case RoomPicture::wall:
        return "#37474f";
    case RoomPicture::furniture:
        return "#8d6e63";
    case RoomPicture::dust:
        return "#ffd54f";
    case RoomPicture::cleaned:
        return "#81d4fa";
    default:
        return "#fafafa";
    }
}

// The arrow's tip and the two corners of its base, around the cell's centre.
std::string arrow(const RoomPicture& picture) {
    const int centreX = picture.robotX * cell + cell / 2;
    const int centreY = picture.robotY * cell + cell / 2;
    const int dx = stepX(picture.heading);
    const int dy = stepY(picture.heading);
    const int reach = cell / 2 - 3;
    const int half = cell / 4;
    std::ostringstream points;
    points << centreX + dx * reach << ',' << centreY + dy * reach << ' ' << centreX - dy * half
           << ',' << centreY + dx * half << ' ' << centreX + dy * half << ','
           << centreY - dx * half;
    return points.str();
}

} // namespace

std::string RoomSvgRenderer::render(const RoomPicture& picture) {
    const int width = picture.width * cell;
    const int height = picture.height * cell;
    std::ostringstream svg;
    svg << "<svg xmlns='http://www.w3.org/2000/svg' width='" << width << "' height='"
        << height + caption << "' viewBox='0 0 " << width << ' ' << height + caption << "'>\n"
        << "<rect width='100%' height='100%' fill='#ffffff'/>\n";
    for (int y = 0; y < picture.height; ++y) {
        const std::string& row = picture.rows[static_cast<std::size_t>(y)];
        for (int x = 0; x < picture.width; ++x) {
            svg << "<rect x='" << x * cell << "' y='" << y * cell << "' width='" << cell
                << "' height='" << cell << "' fill='" << fillOf(row[static_cast<std::size_t>(x)])
                << "' stroke='#e0e0e0' stroke-width='1'/>\n";
        }
    }
    svg << "<circle cx='" << picture.robotX * cell + cell / 2 << "' cy='"
        << picture.robotY * cell + cell / 2 << "' r='" << cell / 2 - 2 << "' fill='#ef6c00'/>\n"
        << "<polygon points='" << arrow(picture) << "' fill='#ffffff'/>\n"
        << "<text x='8' y='" << height + caption - 10
        << "' font-family='sans-serif' font-size='16' fill='#212121'>"
        << RoomTextRenderer::coverage(picture) << "</text>\n"
        << "</svg>\n";
    return svg.str();
}
