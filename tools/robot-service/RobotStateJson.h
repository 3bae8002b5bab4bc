// SPDX-License-Identifier: MIT
#pragma once

#include "RobotStatus.h"

#include <nlohmann/json.hpp>
#include <string>

// The robot's state as the one JSON object that every program publishes:
//   {"cleaned":17,"dust":false,"failure":"","power":"ON","state":"cleaning",
//    "strategy":"wall","suction":50}
// keys in that (alphabetical) order, compact, integers as they are, text as
// UTF-8 with only what JSON must escape escaped. "failure" carries the reason
// while the robot is in error and "" otherwise; whether the key is there
// outside an error is the program's choice. "notice" is there only while the
// last command left one (what it could not do as asked). A map robot's
// document also has its rooms and its job,
//   "job":{"resumable":false,"rooms":[1,3]},
//   "rooms":[{"chosen":true,"cleaned":40,"id":1,"name":"Room 1"}]
// ("job" rooms in the order they are cleaned, none for the whole floor), and
// "job_summary" is there only at the end of a job (what it cleaned and
// missed, in words). Nothing throws but running out of memory.
struct RobotStateJson {
    enum class FailureKey {
        always,      // "failure":"" outside an error
        onlyInError, // no "failure" outside an error
    };

    static nlohmann::json object(const RobotStatus& status, FailureKey failureKey);
    static std::string text(const RobotStatus& status, FailureKey failureKey);
    // A document in the same form. A reason, like a device's line, is
    // whatever its writer made of it: a byte that is not UTF-8 becomes
    // U+FFFD instead of failing the document.
    static std::string text(const nlohmann::json& document);
};
