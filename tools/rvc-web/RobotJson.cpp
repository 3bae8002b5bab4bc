#include "RobotJson.h"

#include "RobotStateJson.h"

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

// The page shows the failure's place empty outside an error.
constexpr auto failureKey = RobotStateJson::FailureKey::always;

} // namespace

std::string RobotJson::state(const RobotStatus& status) {
    return RobotStateJson::text(status, failureKey);
}

std::string RobotJson::list(const std::vector<std::pair<std::string, RobotStatus>>& robots) {
    json list = json::array();
    for (const auto& [id, status] : robots) {
        json entry = RobotStateJson::object(status, failureKey);
        entry["id"] = id;
        list.push_back(std::move(entry));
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

std::string RobotJson::error(const std::string& message) {
    return RobotStateJson::text(json{{"error", message}});
}
