// SPDX-License-Identifier: MIT
#include "LatestDeviceLines.h"

#include <algorithm>

bool LatestDeviceLines::keep(std::string line) {
    const std::size_t close = line.find(']');
    if (line.empty() || line.front() != '[' || close == std::string::npos || close == 1) {
        return false;
    }
    std::string device = line.substr(1, close - 1);
    const auto kept = std::find_if(latest.begin(), latest.end(),
                                   [&](const Line& entry) { return entry.first == device; });
    if (kept == latest.end()) {
        latest.emplace_back(std::move(device), std::move(line));
        return true;
    }
    if (kept->second == line) {
        return false;
    }
    kept->second = std::move(line);
    return true;
}
