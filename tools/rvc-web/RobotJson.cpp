#include "RobotJson.h"

#include "RobotStateJson.h"

#include <cmath>
#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

// The page shows the failure's place empty outside an error.
constexpr auto failureKey = RobotStateJson::FailureKey::always;

const char* kindWord(RobotStatus::Failure kind) {
    switch (kind) {
    case RobotStatus::Failure::simulatorSilent:
        return "simulator";
    case RobotStatus::Failure::simulatorNonsense:
        return "nonsense";
    case RobotStatus::Failure::lost:
        return "lost";
    case RobotStatus::Failure::deviceFailed:
        return "device";
    case RobotStatus::Failure::batteryLow:
        return "battery_low";
    case RobotStatus::Failure::batteryEmpty:
        return "battery_empty";
    case RobotStatus::Failure::commandFailed:
    case RobotStatus::Failure::none:
        break;
    }
    return "command";
}

// Square metres to the centimetre: what a person reads, without a binary fraction's tail.
double squareMetres(std::size_t cells) {
    return std::round(RoomPicture::squareMetres(cells) * 100) / 100;
}

json entryOf(const RobotJson::Listed& robot) {
    json entry = RobotStateJson::object(robot.status, failureKey);
    entry["id"] = robot.id;
    entry["name"] = robot.name;
    return entry;
}

} // namespace

std::string RobotJson::state(const RobotStatus& status) {
    json state = RobotStateJson::object(status, failureKey);
    if (status.activity == RobotStatus::Activity::error) {
        state["failure_kind"] = kindWord(status.failureKind);
    }
    return RobotStateJson::text(state);
}

std::string RobotJson::floor(const RoomPicture& picture) {
    return RobotStateJson::text(json{{"cleaned", picture.cleanedPercent()},
                                     {"cleaned_m2", squareMetres(picture.cleanedCells())},
                                     {"floor_m2", squareMetres(picture.freeCells())}});
}

std::string RobotJson::listed(const Listed& robot) {
    return RobotStateJson::text(entryOf(robot));
}

std::string RobotJson::list(const std::vector<Listed>& robots) {
    json list = json::array();
    for (const Listed& robot : robots) {
        list.push_back(entryOf(robot));
    }
    return RobotStateJson::text(list);
}

std::string RobotJson::devices(const std::vector<DeviceLines::Line>& lines) {
    json list = json::array();
    for (const auto& [device, line] : lines) {
        list.push_back({{"device", device}, {"line", line}});
    }
    return RobotStateJson::text(list);
}

std::string RobotJson::run(std::optional<std::chrono::seconds> current,
                           std::optional<std::chrono::seconds> last) {
    const auto seconds = [](std::optional<std::chrono::seconds> time) {
        return time ? json(time->count()) : json(nullptr);
    };
    return RobotStateJson::text(
        json{{"cleaning_seconds", seconds(current)}, {"last_run_seconds", seconds(last)}});
}

std::string RobotJson::history(const std::vector<JobRecord>& jobs) {
    json list = json::array();
    for (const JobRecord& job : jobs) {
        list.push_back(job.toJson());
    }
    return RobotStateJson::text(list);
}

std::string RobotJson::error(const std::string& message) {
    return RobotStateJson::text(json{{"error", message}});
}
