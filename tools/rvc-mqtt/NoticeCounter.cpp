// SPDX-License-Identifier: MIT
#include "NoticeCounter.h"

bool NoticeCounter::note(const std::string& key, Clock::time_point now) {
    const auto [entry, first] = held.try_emplace(key, Held{now, 0});
    if (!first) {
        ++entry->second.count;
    }
    return first;
}

std::vector<std::pair<std::string, std::size_t>> NoticeCounter::due(Clock::time_point now) {
    std::vector<std::pair<std::string, std::size_t>> summed;
    for (auto entry = held.begin(); entry != held.end();) {
        Held& notices = entry->second;
        if (now - notices.since < period) {
            ++entry;
        } else if (notices.count == 0) {
            entry = held.erase(entry);
        } else {
            summed.emplace_back(entry->first, notices.count);
            notices = {now, 0};
            ++entry;
        }
    }
    return summed;
}
