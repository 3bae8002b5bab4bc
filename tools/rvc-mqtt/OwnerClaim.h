// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// A program's claim on its --id, the retained payload of rvc/NAME/owner: a
// number, an instance text no other running program shares, and which
// robots it serves (their count and discovery prefix). A program makes its
// claim one above the highest it has read for the id, so that the higher
// number wins, the instance text breaking a tie: every program comes to
// the same verdict whichever claim the broker holds, and no clock decides.
// A fresh claim is one made before the program's claim first came back from
// the broker, when it may not have read the claim the broker holds yet.
struct OwnerClaim {
    // Exact in every JSON reader.
    static constexpr std::int64_t maxNumber = (std::int64_t{1} << 53) - 1;
    static constexpr std::size_t maxPayload = 1024;
    static constexpr std::size_t maxInstance = 256;

    std::int64_t number = 1;
    bool fresh = false;
    std::string instance;
    int robots = 1;
    std::string discoveryPrefix;

    // The first claim of this process: fresh, numbered 1.
    static OwnerClaim ofThisProgram(int robots, std::string discoveryPrefix);
    // Nothing for a payload that is no claim: not a JSON object of the
    // five fields, longer than maxPayload, an empty instance or one longer than
    // maxInstance, a number beyond 1 to maxNumber, or a robot count beyond
    // 1 to `maxRobots`.
    static std::optional<OwnerClaim> read(const std::string& payload, int maxRobots);
    std::string payload() const;
    bool winsOver(const OwnerClaim& other) const;
};
