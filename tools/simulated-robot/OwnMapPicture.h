// SPDX-License-Identifier: MIT
#pragma once

#include "Heading.h"
#include "KnownRooms.h"
#include "OwnMap.h"
#include "RoomPicture.h"

#include <string>

// A robot's own map (the map strategy's) as a room picture, for the room's
// renderers: what it knows as wall '#' (furniture too: the robot cannot tell
// them apart), floor '.', cleaned 'o', the rest unknown '?', and the robot
// where it believes it is. Its own map's "up" is the way the robot faced at
// its first start, on every run; `startHeading`, when the room's map says which way that was,
// turns the picture to lie as the room does. Pure functions, any thread.
class OwnMapPicture final {
public:
    OwnMapPicture() = delete;

    static RoomPicture of(const OwnMap& map, Heading startHeading = Heading::north);
    // The same with a label for each room: its id, from the room's cell
    // nearest its middle (the dock aside) rightwards, as far as the room's own cells go.
    static RoomPicture of(const OwnMap& map, const KnownRooms& rooms,
                          Heading startHeading = Heading::north);
    // The text renderer's legend for such a picture.
    static std::string legend();
};
