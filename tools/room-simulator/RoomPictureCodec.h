#pragma once

#include "RoomPicture.h"

#include <optional>
#include <string>

// The room picture on the wire, as the simulator's STATUS and ROW replies:
//
//   STATUS <width> <height> <x> <y> <N|E|S|W> <sweeper 0|1> <cleaned> <free> [<dock x> <dock y>]
//   ROW <y> <one glyph per cell>
//
// A whole picture takes one STATUS and one ROW reply per row, so no reply
// comes near the 255 bytes a client reads of a datagram.
class RoomPictureCodec {
public:
    static std::string statusReply(const RoomPicture& picture);
    // Throws std::out_of_range for a row outside the picture.
    static std::string rowReply(const RoomPicture& picture, int y);

    // The size, robot and sweeper of a STATUS reply, with no rows yet;
    // nothing for a reply that is not one.
    static std::optional<RoomPicture> parseStatus(const std::string& reply);
    // The glyphs of row `y` of a room `width` cells wide; nothing for a reply
    // that is not that row.
    static std::optional<std::string> parseRow(const std::string& reply, int y, int width);
};
