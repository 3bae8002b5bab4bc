// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>

// The names people give the robots, kept in memory while the program runs:
// a robot not named, or named again with nothing, is called by its id.
//
// Thread-safe; never waits for more than another call of its own.
class RobotNames {
public:
    static constexpr std::size_t maxBytes = 40;

    RobotNames() = default;
    virtual ~RobotNames() = default;
    RobotNames(const RobotNames&) = delete;
    RobotNames& operator=(const RobotNames&) = delete;
    RobotNames(RobotNames&&) = delete;
    RobotNames& operator=(RobotNames&&) = delete;

    // Names the robot `id` `name`, without the blanks at either end; false,
    // and nothing changes, for a name over maxBytes or with a control
    // character.
    bool rename(const std::string& id, const std::string& name);
    std::string nameOf(const std::string& id) const;

private:
    mutable std::mutex mutex;
    std::map<std::string, std::string> names;
};
