// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// Keeps a flood of like notices to a line a period: the first notice of a
// key is told, those that follow within its period are counted, and the
// count is summed up once the period has passed; a key quiet for a whole
// period is told in full again. Takes the time from its caller; not
// thread-safe.
class NoticeCounter {
public:
    using Clock = std::chrono::steady_clock;

    explicit NoticeCounter(Clock::duration period) : period(period) {}

    // True when this notice is to be told now.
    bool note(const std::string& key, Clock::time_point now);
    // The keys whose period has passed with notices held back, and how many
    // each; a new period begins for them.
    std::vector<std::pair<std::string, std::size_t>> due(Clock::time_point now);

private:
    struct Held {
        Clock::time_point since;
        std::size_t count = 0;
    };

    Clock::duration period;
    std::unordered_map<std::string, Held> held;
};
