// SPDX-License-Identifier: MIT
#include "RobotStateJson.h"

using nlohmann::json;

json RobotStateJson::object(const RobotStatus& status, FailureKey failureKey) {
    json state = {{"state", status.shownWord()},
                  {"power", status.on ? "ON" : "OFF"},
                  {"cleaned", status.cleanedPercent},
                  {"suction", status.suction},
                  {"dust", status.dust},
                  {"battery", status.battery ? json(*status.battery) : json(nullptr)},
                  {"charging", status.charging},
                  {"strategy", status.strategy}};
    const bool inError = status.activity == RobotStatus::Activity::error;
    if (inError) {
        state["failure"] = status.failure;
    } else if (failureKey == FailureKey::always) {
        state["failure"] = "";
    }
    if (!status.notice.empty()) {
        state["notice"] = status.notice;
    }
    return state;
}

std::string RobotStateJson::text(const RobotStatus& status, FailureKey failureKey) {
    return text(object(status, failureKey));
}

std::string RobotStateJson::text(const json& document) {
    return document.dump(-1, ' ', false, json::error_handler_t::replace);
}
