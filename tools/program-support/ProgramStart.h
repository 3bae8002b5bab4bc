#pragma once

#include "ProgramErrors.h"
#include "StandardFlags.h"

#include <iostream>
#include <string>
#include <vector>

// What both programs do first, before any descriptor or thread of their own:
// descriptors 0 to 2 that are closed get /dev/null, so that no socket or
// file opened later becomes standard output by accident; and SIGPIPE is
// ignored, so that output to a closed pipe fails as a write (and the program
// stops what it controls) instead of killing the process. False when
// /dev/null cannot be opened.
bool prepareStandardDescriptors() noexcept;

// Whether `descriptor` is open; asked before the above, it tells a program
// whose output is all it does that its standard output was closed.
bool isOpenDescriptor(int descriptor) noexcept;

// A program's main() but for its own work: the standard descriptors prepared
// as above (1 when they cannot be), then -h/--help and --version answered
// with `usage()`, otherwise `body(arguments)` run, the arguments being the
// command line without the program's name; what either throws becomes one
// line and an exit status, as exitStatusOf() says.
template <typename Usage, typename Body>
int runProgram(const char* program, int argc, char** argv, Usage&& usage, Body&& body) {
    if (!prepareStandardDescriptors()) {
        return 1;
    }
    return exitStatusOf(program, [&] {
        const std::vector<std::string> arguments(argv + 1, argv + argc);
        if (StandardFlags::answer(program, arguments, usage(), std::cout)) {
            return 0;
        }
        return body(arguments);
    });
}
