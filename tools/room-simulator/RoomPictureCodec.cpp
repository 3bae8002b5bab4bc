#include "RoomPictureCodec.h"

#include "MapParser.h"

#include <sstream>
#include <stdexcept>

namespace {

bool isGlyph(char glyph) {
    return glyph == RoomPicture::wall || glyph == RoomPicture::furniture ||
           glyph == RoomPicture::floor || glyph == RoomPicture::dust ||
           glyph == RoomPicture::cleaned;
}

// The dock's cell after the counts, if the simulator tells it (an older one
// does not): both inside the room, and nothing after them.
bool readDock(std::istringstream& in, RoomPicture& picture) {
    int x = 0;
    int y = 0;
    if (!(in >> x)) {
        return in.eof();
    }
    std::string rest;
    if (!(in >> y) || x < 0 || y < 0 || x >= picture.width || y >= picture.height || in >> rest) {
        return false;
    }
    picture.hasDock = true;
    picture.dockX = x;
    picture.dockY = y;
    return true;
}

} // namespace

std::string RoomPictureCodec::statusReply(const RoomPicture& picture) {
    std::ostringstream out;
    out << "STATUS " << picture.width << ' ' << picture.height << ' ' << picture.robotX << ' '
        << picture.robotY << ' ' << headingLetter(picture.heading) << ' '
        << (picture.sweeping ? 1 : 0) << ' ' << picture.cleanedCells() << ' '
        << picture.freeCells();
    if (picture.hasDock) {
        out << ' ' << picture.dockX << ' ' << picture.dockY;
    }
    return out.str();
}

std::string RoomPictureCodec::rowReply(const RoomPicture& picture, int y) {
    if (y < 0 || y >= picture.height) {
        throw std::out_of_range("RoomPictureCodec: no such row");
    }
    return "ROW " + std::to_string(y) + " " + picture.rows[static_cast<std::size_t>(y)];
}

std::optional<RoomPicture> RoomPictureCodec::parseStatus(const std::string& reply) {
    std::istringstream in(reply);
    std::string keyword;
    RoomPicture picture;
    char heading = 0;
    int sweeping = 0;
    std::size_t cleaned = 0;
    std::size_t free = 0;
    in >> keyword >> picture.width >> picture.height >> picture.robotX >> picture.robotY >>
        heading >> sweeping >> cleaned >> free;
    const auto parsedHeading = headingFromLetter(heading);
    if (!in || keyword != "STATUS" || !parsedHeading || picture.width <= 0 || picture.height <= 0 ||
        picture.width > MapParser::maxSide || picture.height > MapParser::maxSide ||
        picture.robotX < 0 || picture.robotY < 0 || picture.robotX >= picture.width ||
        picture.robotY >= picture.height) {
        return std::nullopt;
    }
    picture.heading = *parsedHeading;
    picture.sweeping = sweeping != 0;
    if (!readDock(in, picture)) {
        return std::nullopt;
    }
    return picture;
}

std::optional<std::string> RoomPictureCodec::parseRow(const std::string& reply, int y, int width) {
    const std::string prefix = "ROW " + std::to_string(y) + " ";
    if (width < 0 || reply.size() != prefix.size() + static_cast<std::size_t>(width) ||
        reply.compare(0, prefix.size(), prefix) != 0) {
        return std::nullopt;
    }
    std::string row = reply.substr(prefix.size());
    for (const char glyph : row) {
        if (!isGlyph(glyph)) {
            return std::nullopt;
        }
    }
    return row;
}
