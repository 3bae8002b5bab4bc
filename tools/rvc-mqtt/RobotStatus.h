#pragma once

#include <string>

// What one robot shows on its state topic.
struct RobotStatus {
    // Home Assistant's words for a vacuum's state. A robot that is off is
    // "docked": returning to base is how Home Assistant powers it off;
    // "paused" follows a pause, "idle" a stop.
    enum class Activity { cleaning, paused, idle, docked, error };

    Activity activity = Activity::docked;
    bool on = false;
    int cleanedPercent = 0;
    int suction = 0;
    bool dust = false;
    // Why the robot is in error, for a person; empty otherwise.
    std::string failure;

    // "error" while the simulator does not answer, whatever the rest says.
    static Activity activityOf(bool simulatorAnswers, bool on, bool cleaning, bool paused) {
        if (!simulatorAnswers) {
            return Activity::error;
        }
        if (cleaning) {
            return Activity::cleaning;
        }
        if (!on) {
            return Activity::docked;
        }
        return paused ? Activity::paused : Activity::idle;
    }

    static const char* word(Activity activity) {
        switch (activity) {
        case Activity::cleaning:
            return "cleaning";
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

    bool operator==(const RobotStatus& other) const {
        return activity == other.activity && on == other.on &&
               cleanedPercent == other.cleanedPercent && suction == other.suction &&
               dust == other.dust && failure == other.failure;
    }
    bool operator!=(const RobotStatus& other) const { return !(*this == other); }
};
