#pragma once

#include "DeviceLines.h"
#include "RobotStatus.h"

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The JSON documents of the page and its API, in rvc-mqtt's words, in
// RobotStateJson's form: a byte that is not UTF-8 becomes U+FFFD.
struct RobotJson {
    // The robot's state (RobotStateJson), "failure" always there: "" while
    // the robot is not in error.
    static std::string state(const RobotStatus& status);
    // [{"device","line"}...], devices in the order they first wrote.
    static std::string devices(const std::vector<DeviceLines::Line>& lines);
    // [{"id", and the state's fields}...]
    static std::string list(const std::vector<std::pair<std::string, RobotStatus>>& robots);
    // {"cleaning_seconds","last_run_seconds"}: the run under way and the
    // last one, whole seconds, each null when there is none.
    static std::string run(std::optional<std::chrono::seconds> current,
                           std::optional<std::chrono::seconds> last);
    // {"error": message}
    static std::string error(const std::string& message);
};
