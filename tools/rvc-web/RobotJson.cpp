#include "RobotJson.h"

#include <nlohmann/json.hpp>

using nlohmann::json;

std::string RobotJson::state(const RobotStatus& status) {
    return json{{"state", RobotStatus::word(status.activity)},
                {"power", status.on ? "ON" : "OFF"},
                {"cleaned", status.cleanedPercent},
                {"suction", status.suction},
                {"dust", status.dust},
                {"failure", status.failure}}
        .dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string RobotJson::devices(const std::vector<DeviceLines::Line>& lines) {
    json list = json::array();
    for (const auto& [device, line] : lines) {
        list.push_back({{"device", device}, {"line", line}});
    }
    // A device's line, like a failure's reason, is whatever its writer
    // made of it: a stray byte must not throw.
    return list.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string RobotJson::error(const std::string& message) {
    return json{{"error", message}}.dump(-1, ' ', false, json::error_handler_t::replace);
}
