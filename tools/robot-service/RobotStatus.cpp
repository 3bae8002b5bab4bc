#include "RobotStatus.h"

const char* RobotStatus::word(Activity activity) {
    switch (activity) {
    case Activity::cleaning:
        return "cleaning";
    case Activity::returning:
        return "returning";
    case Activity::paused:
        return "paused";
    case Activity::idle:
        return "idle";
    case Activity::docked:
        return "docked";
    case Activity::error:
        break;
    }
    return "error";
}

bool RobotStatus::operator==(const RobotStatus& other) const {
    return activity == other.activity && leg == other.leg && on == other.on &&
           cleanedPercent == other.cleanedPercent && suction == other.suction &&
           dust == other.dust && battery == other.battery && charging == other.charging &&
           failureKind == other.failureKind && failure == other.failure &&
           strategy == other.strategy && notice == other.notice && rooms == other.rooms &&
           jobRooms == other.jobRooms && resumable == other.resumable &&
           jobSummary == other.jobSummary;
}
