// SPDX-License-Identifier: MIT
#include "ClaimRules.h"

#include "FleetIds.h"
#include "MqttOptions.h"

#include <algorithm>
#include <utility>

ClaimRules::ClaimRules(OwnerClaim own, std::string name, std::vector<std::string> served,
                       Clock::duration echoWait)
    : own(std::move(own)), ownPayload(this->own.payload()), name(std::move(name)),
      served(served.begin(), served.end()), echoWait(echoWait) {}

void ClaimRules::connected(bool sent, Clock::time_point now) {
    everSent = everSent || sent;
    echoDue = now + echoWait;
}

void ClaimRules::disconnected() {
    echoDue.reset();
}

// A claim that the broker keeps comes before the echo of this program's own.
// Whichever comes, the newer claim wins.
ClaimRules::Reading ClaimRules::read(const std::string& payload) {
    Reading reading;
    if (payload.empty()) {
        return reading; // a claim taken back
    }
    if (payload == ownPayload) {
        echoed = true;
        echoDue.reset();
        reading.verdict = Reading::Verdict::echoed;
        return reading;
    }
    const std::optional<OwnerClaim> other = OwnerClaim::read(payload);
    if (other && other->isNewerThan(own)) {
        takenOver = true;
        reading.verdict = Reading::Verdict::yield;
        return reading;
    }
    reading.verdict = Reading::Verdict::answer;
    if (payload != told) {
        told = payload;
        reading.tell = true;
        if (other) {
            reading.removed = notServed(*other);
            reading.removedPrefix =
                other->discoveryPrefix.empty() ? own.discoveryPrefix : other->discoveryPrefix;
        }
    }
    return reading;
}

bool ClaimRules::echoOverdue(Clock::time_point now) const {
    return echoDue && now >= *echoDue;
}

std::vector<std::string> ClaimRules::notServed(const OwnerClaim& older) const {
    std::vector<std::string> ids =
        fleetIds(name, std::clamp(older.robots, 1, MqttOptions::maxRobots));
    ids.erase(std::remove_if(ids.begin(), ids.end(),
                             [this](const std::string& id) { return served.count(id) != 0; }),
              ids.end());
    return ids;
}
