// SPDX-License-Identifier: MIT
#pragma once

#include "FlagTable.h"

// The --state DIR flag of a program that keeps each of its robots' maps,
// rooms and jobs in a folder of its own, one subfolder a robot id, with the
// user's state folder as the default. Pure, any thread.
class StateFolderFlag {
public:
    static constexpr const char* name = "--state";

    static FlagTable::Flag entry();
};
