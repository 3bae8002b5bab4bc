#pragma once

#include <optional>
#include <string>
#include <vector>

// What a robot is doing and what its devices last reported: one value that a
// program publishes as it is (JSON on MQTT, an event on the web page).
struct RobotStatus {
    // Home Assistant's words for a vacuum's state. The room's start cell is
    // the robot's dock: "docked" is a robot at rest there, on or off, as far
    // as the robot itself knows it (a map robot from its own map; a wall or
    // bounce robot, which keeps no account of where it is, only until it
    // first drives). "returning" is a map robot driving to its dock;
    // "paused" follows a pause (and a start after it goes straight on to
    // "cleaning"); "idle" is a robot at rest anywhere else, on or off. A map
    // robot charging on its dock mid-run is cleaning with the `leg` docked.
    enum class Activity { cleaning, returning, paused, idle, docked, error };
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
    // While cleaning, what a person sees when that is not cleaning itself:
    // docked, while the robot charges on its dock mid-run. The activity
    // stays cleaning: the run goes on.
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
    // What the last command could not do as asked, for a person (a robot
    // with no way home told to return to base); empty otherwise.
    std::string notice;

    // A room found in the robot's own map: its id (stable across runs), its
    // name, the share of its floor cleaned (live while cleaning) and whether
    // the job under way, or to resume, chose it.
    struct Room {
        int id = 0;
        std::string name;
        int cleanedPercent = 0;
        bool chosen = false;
        bool operator==(const Room& other) const {
            return id == other.id && name == other.name && cleanedPercent == other.cleanedPercent &&
                   chosen == other.chosen;
        }
    };
    // By id; empty for a wall or bounce robot and before a map robot has a map.
    std::vector<Room> rooms;
    // The rooms of the job under way or to resume, in the order they are
    // cleaned; empty for the whole floor.
    std::vector<int> jobRooms;
    // The next start resumes an interrupted job instead of beginning a new one.
    bool resumable = false;
    // At the end of a job, until the next begins: what it cleaned and what it
    // missed, in words; empty otherwise.
    std::string jobSummary;

    static const char* word(Activity activity);
    // The word a person is shown: the leg's while there is one.
    const char* shownWord() const { return word(leg.value_or(activity)); }
    // Cleaning or returning: the robot's loop runs and it drives.
    static bool drives(Activity activity) {
        return activity == Activity::cleaning || activity == Activity::returning;
    }

    bool operator==(const RobotStatus& other) const;
    bool operator!=(const RobotStatus& other) const { return !(*this == other); }
};
