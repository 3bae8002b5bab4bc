// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// A program's claim on its --id, the retained payload of rvc/NAME/owner: when
// the program started, an instance text no other program shares, and which
// robots it serves (their count and discovery prefix), so that a later
// program can take away the robots it does not serve itself. Of two claims
// the later start wins, the instance text breaking a tie: every program
// comes to the same verdict, whichever claim the broker happens to hold.
struct OwnerClaim {
    std::int64_t startedMicroseconds = 0; // since the epoch
    std::string instance;
    int robots = 1;
    std::string discoveryPrefix;

    // The claim of this process, started now.
    static OwnerClaim ofThisProgram(int robots, std::string discoveryPrefix);
    // Nothing for a payload that is no claim (an earlier program's plain
    // token, junk); such a claim is older than any.
    static std::optional<OwnerClaim> read(const std::string& payload);
    std::string payload() const;
    bool isNewerThan(const OwnerClaim& other) const;
};
