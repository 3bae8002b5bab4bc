#pragma once

#include "InputError.h"

// A command line that a program cannot run with; what() is one line to show
// after the program's name.
class UsageError : public InputError {
public:
    using InputError::InputError;
};
