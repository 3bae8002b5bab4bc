// SPDX-License-Identifier: MIT
#include "RobotStateJson.h"

using nlohmann::json;

namespace {

// A map robot's rooms and job; nothing for a robot that has neither.
void addRoomsAndJob(const RobotStatus& status, json& state) {
    if (status.strategy != "map") {
        return;
    }
    json rooms = json::array();
    for (const RobotStatus::Room& room : status.rooms) {
        rooms.push_back({{"id", room.id},
                         {"name", room.name},
                         {"cleaned", room.cleanedPercent},
                         {"chosen", room.chosen}});
    }
    state["rooms"] = rooms;
    state["job"] = {{"rooms", status.jobRooms}, {"resumable", status.resumable}};
}

} // namespace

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
    addRoomsAndJob(status, state);
    if (!status.jobSummary.empty()) {
        state["job_summary"] = status.jobSummary;
    }
    return state;
}

std::string RobotStateJson::text(const RobotStatus& status, FailureKey failureKey) {
    return text(object(status, failureKey));
}

std::string RobotStateJson::text(const json& document) {
    return document.dump(-1, ' ', false, json::error_handler_t::replace);
}
