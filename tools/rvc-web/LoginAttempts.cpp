// SPDX-License-Identifier: MIT
#include "LoginAttempts.h"

#include <algorithm>

bool LoginAttempts::take(const std::string& address, Clock::time_point now) {
    const std::lock_guard<std::mutex> lock(mutex);
    auto found = rested.find(address);
    if (found == rested.end()) {
        forgetRested(now);
        if (rested.size() >= maxAddresses) {
            return false;
        }
        found = rested.emplace(address, now).first;
    }
    const Clock::time_point from = std::max(found->second, now);
    if (from - now > interval * (burst - 1)) {
        return false;
    }
    found->second = from + interval;
    return true;
}

void LoginAttempts::forgetRested(Clock::time_point now) {
    for (auto entry = rested.begin(); entry != rested.end();) {
        entry = entry->second <= now ? rested.erase(entry) : std::next(entry);
    }
}
