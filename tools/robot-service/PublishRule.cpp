#include "PublishRule.h"

namespace {

bool samePicture(const RoomPicture& one, const RoomPicture& other) {
    return one.width == other.width && one.height == other.height && one.rows == other.rows &&
           one.robotX == other.robotX && one.robotY == other.robotY &&
           one.heading == other.heading && one.sweeping == other.sweeping &&
           one.roomOf == other.roomOf && one.rooms == other.rooms;
}

} // namespace

PublishRule::PublishRule(Clock::duration heartbeat, Clock::duration mapPeriod)
    : heartbeat(heartbeat), mapPeriod(mapPeriod) {}

bool PublishRule::stateDue(const RobotStatus& status, Clock::time_point now) const {
    if (!lastState || *lastState != status) {
        return true;
    }
    return RobotStatus::drives(status.activity) && now - lastStateAt >= heartbeat;
}

void PublishRule::statePublished(const RobotStatus& status, Clock::time_point now) {
    lastState = status;
    lastStateAt = now;
}

bool PublishRule::mapDue(const RoomPicture& picture, bool cleaning, Clock::time_point now) const {
    if (!lastMap) {
        return true;
    }
    if (samePicture(*lastMap, picture)) {
        return false;
    }
    return !cleaning || now - lastMapAt >= mapPeriod;
}

void PublishRule::mapPublished(const RoomPicture& picture, Clock::time_point now) {
    lastMap = picture;
    lastMapAt = now;
}

void PublishRule::reset() {
    lastState.reset();
    lastMap.reset();
}
