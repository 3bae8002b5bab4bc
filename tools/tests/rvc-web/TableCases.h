// SPDX-License-Identifier: MIT
#pragma once

#include <ostream>
#include <string>

#include <gtest/gtest.h>

// The web tests' tables: each case is a struct with a `name`, which names it
// in the test list (CaseByName, for INSTANTIATE_TEST_SUITE_P) and in a
// failure's message (the operator<< below, which gtest finds beside the
// case's type in the test file's unnamed namespace).
struct CaseByName {
    template <class Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const {
        return info.param.name;
    }
};

namespace {

template <class Case>
auto operator<<(std::ostream& out, const Case& check) -> decltype(out << check.name) {
    return out << check.name;
}

} // namespace
