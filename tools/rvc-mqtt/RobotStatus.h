#pragma once

#include <string>

// What one robot shows on its state topic.
struct RobotStatus {
    // Home Assistant's words for a vacuum's state. A robot that is off is
    // "docked": returning to base is how Home Assistant powers it off.
    enum class Activity { cleaning, idle, docked, error };

    Activity activity = Activity::docked;
    bool on = false;
    int cleanedPercent = 0;
    int suction = 0;
    bool dust = false;

    // "error" while the simulator does not answer, whatever the rest says.
    static Activity activityOf(bool simulatorAnswers, bool on, bool cleaning) {
        if (!simulatorAnswers) {
            return Activity::error;
        }
        if (cleaning) {
            return Activity::cleaning;
        }
        return on ? Activity::idle : Activity::docked;
    }

    static const char* word(Activity activity) {
        switch (activity) {
        case Activity::cleaning:
            return "cleaning";
        case Activity::idle:
            return "idle";
        case Activity::docked:
            return "docked";
        case Activity::error:
            break;
        }
        return "error";
    }

    bool operator==(const RobotStatus& other) const {
        return activity == other.activity && on == other.on &&
               cleanedPercent == other.cleanedPercent && suction == other.suction &&
               dust == other.dust;
    }
    bool operator!=(const RobotStatus& other) const { return !(*this == other); }
};
