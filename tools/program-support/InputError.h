#pragma once

#include <stdexcept>

// Input that a program cannot run with, the user's to mend: a command line
// (UsageError), a map (as loadMap() reports it). A program ends with status 2
// after one line, what(), shown after its name.
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
