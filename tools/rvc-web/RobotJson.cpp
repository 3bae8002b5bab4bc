#include "RobotJson.h"

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

json stateOf(const RobotStatus& status) {
    return {{"state", RobotStatus::word(status.activity)},
            {"power", status.on ? "ON" : "OFF"},
            {"cleaned", status.cleanedPercent},
            {"suction", status.suction},
            {"dust", status.dust},
            {"failure", status.failure},
            {"strategy", status.strategy}};
}

// A failure's reason, like a device's line, is whatever its writer made of
// it: a stray byte must not throw.
std::string text(const json& document) {
    return document.dump(-1, ' ', false, json::error_handler_t::replace);
}

} // namespace

std::string RobotJson::state(const RobotStatus& status) {
    return text(stateOf(status));
}

std::string RobotJson::list(const std::vector<std::pair<std::string, RobotStatus>>& robots) {
    json list = json::array();
    for (const auto& [id, status] : robots) {
        json entry = stateOf(status);
        entry["id"] = id;
        list.push_back(std::move(entry));
    }
    return text(list);
}

std::string RobotJson::devices(const std::vector<DeviceLines::Line>& lines) {
    json list = json::array();
    for (const auto& [device, line] : lines) {
        list.push_back({{"device", device}, {"line", line}});
    }
    return text(list);
}

std::string RobotJson::run(std::optional<std::chrono::seconds> current,
                           std::optional<std::chrono::seconds> last) {
    const auto seconds = [](std::optional<std::chrono::seconds> time) {
        return time ? json(time->count()) : json(nullptr);
    };
    return text(json{{"cleaning_seconds", seconds(current)}, {"last_run_seconds", seconds(last)}});
}

std::string RobotJson::error(const std::string& message) {
    return text(json{{"error", message}});
}
