#pragma once

#include <stdexcept>

// A command line that a program cannot run with; what() is one line to show
// after the program's name.
class UsageError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
