#pragma once

#include "DeviceLines.h"
#include "JobRecord.h"
#include "RobotStatus.h"
#include "RoomPicture.h"

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The JSON documents of the page and its API, in rvc-mqtt's words, in
// RobotStateJson's form: a byte that is not UTF-8 becomes U+FFFD.
struct RobotJson {
    // The robot's state (RobotStateJson), "failure" always there: "" while
    // the robot is not in error; in an error also "failure_kind", what the
    // page tells a person to do: "simulator" (silent, the robot carries on
    // once it answers), "device" or "command".
    static std::string state(const RobotStatus& status);
    // {"cleaned","cleaned_m2","floor_m2"}: the share of the floor in `picture`
    // that is cleaned (whole percent, as the state's) and both areas.
    static std::string floor(const RoomPicture& picture);
    // [{"device","line"}...], devices in the order they first wrote.
    static std::string devices(const std::vector<DeviceLines::Line>& lines);
    // One of several robots in their list.
    struct Listed {
        std::string id;
        std::string name; // the one a person gave it, or its id
        RobotStatus status;
    };
    // {"id","name", and the state's fields}
    static std::string listed(const Listed& robot);
    // [{"id","name", and the state's fields}...]
    static std::string list(const std::vector<Listed>& robots);
    // {"cleaning_seconds","last_run_seconds"}: the run under way and the
    // last one, whole seconds, each null when there is none.
    static std::string run(std::optional<std::chrono::seconds> current,
                           std::optional<std::chrono::seconds> last);
    // [JobRecord::toJson()...]: the robot's last jobs, oldest first.
    static std::string history(const std::vector<JobRecord>& jobs);
    // {"error": message}
    static std::string error(const std::string& message);
};
