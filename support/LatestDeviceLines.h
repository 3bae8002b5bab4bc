// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <utility>
#include <vector>

// The latest line of each device, a device being the "[Name]" (a name of one
// character or more) that starts a report line. Not thread-safe: its owner
// locks.
class LatestDeviceLines {
public:
    using Line = std::pair<std::string, std::string>; // device name, its latest line

    // Keeps `line` as its device's latest; false when it names no device or
    // is that device's latest line already.
    bool keep(std::string line);
    // Devices, named without brackets, in the order they first wrote.
    const std::vector<Line>& lines() const { return latest; }

private:
    std::vector<Line> latest;
};
