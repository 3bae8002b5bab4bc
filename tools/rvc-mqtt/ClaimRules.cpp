// SPDX-License-Identifier: MIT
#include "ClaimRules.h"

#include "FleetIds.h"
#include "MqttOptions.h"

#include <algorithm>
#include <utility>

// Decides what each payload on the owner topic calls for: read() sorts it into own echo, empty,
// malformed or another program's claim, and returns a Reading for the caller to act on. `echoed`
// is the turning point: before it a stronger claim is outbid, after it yielded to. Claims won over
// gather in heldClaim and heldRobots until due() hands them out as one round.
ClaimRules::ClaimRules(OwnerClaim own, std::string name, std::vector<std::string> served,
                       Clock::duration echoWait, Clock::duration roundGap)
    : own(std::move(own)), ownPayload(this->own.payload()), name(std::move(name)),
      served(served.begin(), served.end()), echoWait(echoWait), roundGap(roundGap) {}

void ClaimRules::connected(bool sent, Clock::time_point now) {
    everSent = everSent || sent;
    echoDue = now + echoWait;
}

void ClaimRules::disconnected() {
    echoDue.reset();
}

ClaimRules::Reading ClaimRules::read(const std::string& payload, Clock::time_point now) {
    Reading reading;
    if (payload == ownPayload) {
        echoed = true;
        echoDue.reset();
        reading.verdict = Reading::Verdict::echoed;
        if (own.fresh) {
            // Every claim the broker held has come before: one that stands.
            own.fresh = false;
            // Highest read 7, own number 5: it becomes 8. Highest 3, own 5: max(3, 4) + 1 keeps 5.
            // The payload is made anew either way, since `fresh` has changed.
            renumber(std::max(highest, own.number - 1));
            reading.verdict = Reading::Verdict::answer;
        }
        return reading;
    }
    if (payload.empty()) {
        // A claim taken back, by a program that yielded to this one.
        if (echoed && !takenOver) {
            // Before the echo there is no standing claim to restore; after a takeover an answer
            // would contest the new owner.
            reading.verdict = Reading::Verdict::answer;
        }
        return reading;
    }
    const std::optional<OwnerClaim> other = OwnerClaim::read(payload, MqttOptions::maxRobots);
    if (!other) {
        return readMalformed(payload);
    }
    return readClaim(payload, *other, now);
}

ClaimRules::Reading ClaimRules::readClaim(const std::string& payload, const OwnerClaim& other,
                                          Clock::time_point now) {
    Reading reading;
    // One of its own earlier claims; or a fresh one, whose program reads
    // this one's, which the broker holds, and outbids it.
    if (other.instance == own.instance || (other.fresh && echoed)) {
        return reading;
    }
    highest = std::max(highest, other.number);
    if (other.winsOver(own)) {
        // No number is left above maxNumber, so such a claim cannot be outbid even before the
        // echo.
        if (echoed || other.number == OwnerClaim::maxNumber) {
            takenOver = true;
            reading.verdict = Reading::Verdict::yield;
            return reading;
        }
        // A claim the broker held before this program came.
        renumber(highest);
    }
    // lastTold outlives the round: the same claim read again is answered but starts no new round.
    if (payload != lastTold) {
        hold(payload, other);
    }
    reading = due(now);
    reading.verdict = Reading::Verdict::answer;
    reading.announce = echoed;
    return reading;
}

void ClaimRules::renumber(std::int64_t above) {
    own.number = std::min(above + 1, OwnerClaim::maxNumber);
    ownPayload = own.payload();
}

ClaimRules::Reading ClaimRules::readMalformed(const std::string& payload) {
    Reading reading;
    reading.verdict = Reading::Verdict::answer;
    if (!malformedTold) {
        malformedTold = true;
        reading.malformed = payload.substr(0, OwnerClaim::maxPayload);
    }
    return reading;
}

void ClaimRules::hold(const std::string& payload, const OwnerClaim& older) {
    lastTold = payload;
    heldClaim = payload;
    heldRobots = std::max(heldRobots, older.robots);
}

ClaimRules::Reading ClaimRules::due(Clock::time_point now) {
    Reading reading;
    const std::optional<Clock::time_point> at = dueAt();
    // With a roundGap of 10 s and different claims at 0, 3 and 6 s, the first goes out at once and
    // the other two as one round at 10 s, with the last one's text and the larger robot count.
    if (!at || now < *at) {
        return reading;
    }
    reading.told = std::exchange(heldClaim, {});
    reading.removed = notServed(std::exchange(heldRobots, 0));
    lastRound = now;
    return reading;
}

std::optional<ClaimRules::Clock::time_point> ClaimRules::dueAt() const {
    if (heldClaim.empty()) {
        return std::nullopt;
    }
    return lastRound ? *lastRound + roundGap : Clock::time_point::min();
}

bool ClaimRules::echoOverdue(Clock::time_point now) const {
    // Unset after the echo or a disconnect, so neither counts as overdue.
    return echoDue && now >= *echoDue;
}

std::vector<std::string> ClaimRules::notServed(int robots) const {
    std::vector<std::string> ids = fleetIds(name, robots);
    // Ids that both fleets have must stay, or the caller would clear topics this program
    // publishes.
    ids.erase(std::remove_if(ids.begin(), ids.end(),
                             [this](const std::string& id) { return served.count(id) != 0; }),
              ids.end());
    return ids;
}
