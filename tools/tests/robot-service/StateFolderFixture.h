// SPDX-License-Identifier: MIT
#pragma once

#include "ScratchFolder.h"
#include "StateFolder.h"

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

// The root of state folders in a scratch folder of its own, removed with all
// it holds after the case; a robot named "robot" in it, and the notices its
// files give.
class StateFolderFixture : public ::testing::Test {
protected:
    std::shared_ptr<StateFolder> folder() const {
        return std::make_shared<StateFolder>(root.string(), "robot");
    }
    std::filesystem::path robotFile(const std::string& name) const { return root / "robot" / name; }

    ScratchFolder scratch;
    const std::filesystem::path root{scratch.path()};
    std::ostringstream notices;
};
