// SPDX-License-Identifier: MIT
#pragma once

#include "OwnerClaim.h"

#include <chrono>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

// Who serves an --id, as this program sees the claims on its owner topic.
// Its own claim goes out on every connection and is due back from the
// broker within `echoWait`. Its first claim is fresh; a claim of another
// program read before that comes back is outbid (one above the highest
// number read), and when it comes back the program claims again, one that
// stands. From then on a claim that wins over it makes the program yield,
// and fresh ones are left to their programs, which read this one's. One it
// wins over, a claim taken back (an empty payload) and one that is no claim
// at all are answered with its own again, so that the broker holds it. Of the claims it wins over,
// a round at most every `roundGap` tells of the latest one and removes the robots of the largest
// fleet among them that this program does not serve: a stream of claims costs a publish each and a
// round every roundGap, and memory stays flat. Takes the time from its caller; not thread-safe.
class ClaimRules {
public:
    using Clock = std::chrono::steady_clock;

    struct Reading {
        enum class Verdict {
            none,   // nothing to do
            echoed, // this program's own claim came back
            yield,  // another program serves the --id now
            answer  // publish this program's claim again
        };
        Verdict verdict = Verdict::none;
        // answer: the robots may have been published over by another
        // program, and are to be announced again.
        bool announce = false;
        // The first payload that was no claim, to be told of once.
        std::string malformed;
        // A round: the latest claim this program won over, to be told of
        // (empty: none), and the ids whose retained topics are to be removed.
        std::string told;
        std::vector<std::string> removed;
    };

    // `name`: the --id; `served`: the ids of this program's robots.
    ClaimRules(OwnerClaim own, std::string name, std::vector<std::string> served,
               Clock::duration echoWait, Clock::duration roundGap);

    const std::string& payload() const { return ownPayload; }
    // This program's claim went out on a new connection (`sent`: the
    // connection took it).
    void connected(bool sent, Clock::time_point now);
    void disconnected();
    Reading read(const std::string& payload, Clock::time_point now);
    // A round held back by roundGap, once it is due.
    Reading due(Clock::time_point now);
    // When a round held back is due; nothing when none is.
    std::optional<Clock::time_point> dueAt() const;
    // The broker has not passed the claim back within echoWait.
    bool echoOverdue(Clock::time_point now) const;

    bool claimed() const { return echoed; }
    bool sent() const { return everSent; }
    bool yielded() const { return takenOver; }

private:
    Reading readClaim(const std::string& payload, const OwnerClaim& other, Clock::time_point now);
    void renumber(std::int64_t above);
    Reading readMalformed(const std::string& payload);
    void hold(const std::string& payload, const OwnerClaim& older);
    std::vector<std::string> notServed(int robots) const;

    OwnerClaim own;
    std::string ownPayload;
    std::string name;
    std::unordered_set<std::string> served;
    Clock::duration echoWait;
    Clock::duration roundGap;
    std::int64_t highest = 0; // of the claims read
    bool everSent = false;
    bool echoed = false; // on any connection
    bool takenOver = false;
    bool malformedTold = false;
    std::optional<Clock::time_point> echoDue; // on this connection
    // The round held back.
    std::string lastTold;
    std::string heldClaim; // empty: none
    int heldRobots = 0;
    std::optional<Clock::time_point> lastRound;
};
