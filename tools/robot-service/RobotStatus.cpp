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
    return activity == other.activity && on == other.on && cleanedPercent == other.cleanedPercent &&
           suction == other.suction && dust == other.dust && failureKind == other.failureKind &&
           failure == other.failure && strategy == other.strategy && notice == other.notice;
}
