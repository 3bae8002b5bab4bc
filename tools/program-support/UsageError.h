#pragma once

#include "InputError.h"

// A command line that a program cannot run with; what() is one line to show
// after the program's name.
class UsageError final : public InputError {
public:
    using InputError::InputError;
};
