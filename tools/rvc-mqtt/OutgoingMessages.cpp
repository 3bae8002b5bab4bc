// SPDX-License-Identifier: MIT
#include "OutgoingMessages.h"

#include <algorithm>

#include <mqtt_protocol.h>

bool OutgoingMessages::takesLatest(const std::string& topic) {
    const auto unsentOne = latest.find(topic);
    if (unsentOne == latest.end()) {
        return true;
    }
    unsentOne->second = true;
    return false;
}

void OutgoingMessages::add(int messageId, const std::string& topic, int qos, bool isLatest,
                           Clock::time_point now) {
    unsent[messageId] = {topic, qos, now};
    if (isLatest) {
        latest.emplace(topic, false);
    }
}

OutgoingMessages::Finished OutgoingMessages::finish(const std::vector<std::pair<int, int>>& done) {
    Finished finished;
    for (const auto& [messageId, reason] : done) {
        const auto message = unsent.find(messageId);
        if (message == unsent.end()) {
            continue; // of an earlier connection
        }
        const std::string& topic = message->second.topic;
        if (reason >= MQTT_RC_UNSPECIFIED) {
            finished.refused.emplace_back(topic, reason);
        }
        const auto slot = latest.find(topic);
        if (slot != latest.end()) {
            if (slot->second) {
                finished.ready.push_back(topic);
            }
            latest.erase(slot);
        }
        unsent.erase(message);
    }
    if (drainLevel && unsent.size() <= *drainLevel) {
        drainLevel.reset();
        finished.drained = true;
    }
    return finished;
}

bool OutgoingMessages::drainTo(std::size_t level) {
    if (unsent.size() <= level) {
        return true;
    }
    drainLevel = level;
    return false;
}

bool OutgoingMessages::stalled(Clock::time_point now, Clock::duration limit) const {
    return std::any_of(unsent.begin(), unsent.end(), [&](const auto& message) {
        return message.second.qos > 0 && now - message.second.queued >= limit;
    });
}

void OutgoingMessages::clear() {
    unsent.clear();
    latest.clear();
    drainLevel.reset();
}
