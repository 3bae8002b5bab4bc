#pragma once

#include <optional>
#include <string>

// What a robot is doing and what its devices last reported: one value that a
// program publishes as it is (JSON on MQTT, an event on the web page).
struct RobotStatus {
    // Home Assistant's words for a vacuum's state. A robot that is off is
    // "docked", and so is one that drove back to its start cell and stopped
    // there (the map strategy); "paused" follows a pause (and a start after
    // it goes straight on to "cleaning"), "idle" a stop or another stop by
    // itself. "returning" is only ever a `leg` of cleaning.
    enum class Activity { cleaning, paused, idle, docked, error, returning };
    // Why the robot is in error: its simulator has answered nothing for 3 s
    // (or, simulatorNonsense, nothing but replies that are no answers), a
    // device ended the cleaning loop with an exception, the map strategy
    // ended its run lost (its readings disagreed with its own map, or its
    // motions stayed unanswered), the battery ended the run (low, for a
    // robot with no way to its dock; empty, for one that had), or the last
    // command threw. In that order: the first that holds is the one given.
    enum class Failure {
        none,
        simulatorSilent,
        simulatorNonsense,
        deviceFailed,
        commandFailed,
        lost,
        batteryLow,
        batteryEmpty
    };

    Activity activity = Activity::docked;
    // While cleaning, what the robot is seen doing when that is not cleaning
    // itself: returning on its way to charge (or asked to return), docked
    // while it charges there. The activity stays cleaning, the run goes on.
    std::optional<Activity> leg;
    bool on = false;
    int cleanedPercent = 0;
    int suction = 0;
    bool dust = false;
    // The battery's charge in percent, nothing while unknown; whether it charges.
    std::optional<int> battery;
    bool charging = false;
    Failure failureKind = Failure::none;
    // Why the robot is in error, for a person; empty otherwise.
    std::string failure;
    // How it drives: wall, bounce or map (StrategyChoice's names).
    std::string strategy = "wall";

    static const char* word(Activity activity);
    // The word a person is shown: the leg's while there is one.
    const char* shownWord() const { return word(leg.value_or(activity)); }

    bool operator==(const RobotStatus& other) const;
    bool operator!=(const RobotStatus& other) const { return !(*this == other); }
};
