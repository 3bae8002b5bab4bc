// SPDX-License-Identifier: MIT
#pragma once

#include "OwnerClaim.h"

#include <chrono>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

// Who serves an --id, as this program sees the claims on its owner topic:
// its own claim, sent on every connection and due back from the broker
// within `echoWait`; a claim that wins over it makes the program yield; one
// it wins over is answered with its own again, and the robots of that
// claim that this program does not serve are to be removed, once for each
// such claim told. Takes the time from its caller; not thread-safe.
class ClaimRules {
public:
    using Clock = std::chrono::steady_clock;

    struct Reading {
        enum class Verdict {
            none,   // nothing to do (a claim taken back)
            echoed, // this program's own claim came back
            yield,  // another program serves the --id now
            answer  // publish this program's claim again
        };
        Verdict verdict = Verdict::none;
        // answer: a claim not told of before, to be told of
        bool tell = false;
        // answer: the ids whose retained topics are to be removed
        std::vector<std::string> removed;
        std::string removedPrefix; // their discovery prefix
    };

    // `name`: the --id; `served`: the ids of this program's robots.
    ClaimRules(OwnerClaim own, std::string name, std::vector<std::string> served,
               Clock::duration echoWait);

    const std::string& payload() const { return ownPayload; }
    // This program's claim went out on a new connection (`sent`: the
    // connection took it).
    void connected(bool sent, Clock::time_point now);
    void disconnected();
    Reading read(const std::string& payload);
    // The broker has not passed the claim back within echoWait.
    bool echoOverdue(Clock::time_point now) const;

    bool claimed() const { return echoed; }
    bool sent() const { return everSent; }
    bool yielded() const { return takenOver; }

private:
    std::vector<std::string> notServed(const OwnerClaim& older) const;

    OwnerClaim own;
    std::string ownPayload;
    std::string name;
    std::unordered_set<std::string> served;
    Clock::duration echoWait;
    std::string told; // the claim last told of
    bool everSent = false;
    bool echoed = false;
    bool takenOver = false;
    std::optional<Clock::time_point> echoDue; // on this connection
};
