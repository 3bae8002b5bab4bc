#include "RoomTextRenderer.h"

std::vector<std::string> RoomTextRenderer::render(const RoomPicture& picture) {
    std::vector<std::string> lines = picture.rows;
    if (picture.robotY >= 0 && static_cast<std::size_t>(picture.robotY) < lines.size()) {
        std::string& row = lines[static_cast<std::size_t>(picture.robotY)];
        if (picture.robotX >= 0 && static_cast<std::size_t>(picture.robotX) < row.size()) {
            row[static_cast<std::size_t>(picture.robotX)] = headingGlyph(picture.heading);
        }
    }
    lines.push_back(coverage(picture));
    return lines;
}

std::string RoomTextRenderer::legend() {
    return "# wall  F furniture  . floor  * dust  o cleaned  ^>v< robot";
}

std::string RoomTextRenderer::coverage(const RoomPicture& picture) {
    return "cleaned " + std::to_string(picture.cleanedCells()) + " of " +
           std::to_string(picture.freeCells()) + " free cells (" +
           std::to_string(picture.cleanedPercent()) + "%)";
}
