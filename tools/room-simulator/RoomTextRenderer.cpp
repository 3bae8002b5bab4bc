#include "RoomTextRenderer.h"

#include <algorithm>

namespace {

void draw(std::vector<std::string>& lines, int x, int y, char glyph) {
    if (y >= 0 && static_cast<std::size_t>(y) < lines.size()) {
        std::string& row = lines[static_cast<std::size_t>(y)];
        if (x >= 0 && static_cast<std::size_t>(x) < row.size()) {
            row[static_cast<std::size_t>(x)] = glyph;
        }
    }
}

} // namespace

// The robot on its dock hides it: where it stands is the first thing read;
// labels are read last.
std::vector<std::string> RoomTextRenderer::render(const RoomPicture& picture) {
    std::vector<std::string> lines = picture.rows;
    for (const RoomPicture::Label& label : picture.labels) {
        for (std::size_t index = 0; index < label.text.size(); ++index) {
            draw(lines, label.x + static_cast<int>(index), label.y, label.text[index]);
        }
    }
    if (picture.hasDock) {
        draw(lines, picture.dockX, picture.dockY, dockGlyph);
    }
    draw(lines, picture.robotX, picture.robotY, headingGlyph(picture.heading));
    lines.push_back(coverage(picture));
    return lines;
}

std::string RoomTextRenderer::legend() {
    return "# wall  F furniture  . floor  * dust  o cleaned  D dock  ^>v< robot";
}

std::string RoomTextRenderer::coverage(const RoomPicture& picture) {
    return "cleaned " + std::to_string(picture.cleanedCells()) + " of " +
           std::to_string(picture.freeCells()) + " free cells (" +
           std::to_string(picture.cleanedPercent()) + "%)";
}

std::vector<std::string> RoomTextRenderer::beside(const std::vector<std::string>& left,
                                                  const std::vector<std::string>& right,
                                                  std::size_t gap) {
    std::size_t widest = 0;
    for (const std::string& line : left) {
        widest = std::max(widest, line.size());
    }
    std::vector<std::string> lines(std::max(left.size(), right.size()));
    for (std::size_t row = 0; row < lines.size(); ++row) {
        if (row < left.size()) {
            lines[row] = left[row];
        }
        if (row < right.size()) {
            lines[row].resize(widest + gap, ' ');
            lines[row] += right[row];
        }
    }
    return lines;
}
