// SPDX-License-Identifier: MIT
#pragma once

#include "KeptFile.h"
#include "StateFolder.h"

#include <cstddef>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// The names people give the robots: a robot not named, or named again with
// nothing, is called by its id. A robot with a state folder keeps its name
// there, in the file "name" (see the README's "A robot's name, kept"), from
// one run of the program to the next; a file it cannot take is refused with
// one line on the notices naming it and why, moved aside, and the robot is
// called by its id; a folder it cannot write to is told once and the names
// given after that last while the program runs (see KeptFile, which also
// sets aside a file changed under the program before it replaces it).
//
// Thread-safe; rename() of a robot with a folder blocks for the write.
class RobotNames {
public:
    static constexpr std::size_t maxBytes = 40;
    static constexpr const char* fileName = "name";
    static constexpr std::size_t maxFileBytes = 4096;

    // `notices` must outlive it.
    explicit RobotNames(std::ostream& notices = std::cerr);
    virtual ~RobotNames() = default;
    RobotNames(const RobotNames&) = delete;
    RobotNames& operator=(const RobotNames&) = delete;
    RobotNames(RobotNames&&) = delete;
    RobotNames& operator=(RobotNames&&) = delete;

    // Takes the name kept for `id` in `folder`, if any, and keeps the names
    // given to it later there.
    void keepIn(const std::string& id, std::shared_ptr<StateFolder> folder);
    // Names the robot `id` `name`, without the blanks at either end; false,
    // and nothing changes, for a name over maxBytes or with a control
    // character.
    bool rename(const std::string& id, const std::string& name);
    std::string nameOf(const std::string& id) const;

private:
    void keep(const std::string& id, const std::string& name);

    std::ostream& notices;
    mutable std::mutex mutex;
    std::map<std::string, std::string> names;
    std::map<std::string, std::unique_ptr<rvc_core::detail::KeptFile>> files;
};
