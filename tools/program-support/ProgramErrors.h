#pragma once

#include "MapError.h"
#include "UsageError.h"

#include <exception>
#include <iostream>

// Runs a program's body and turns what it throws into one line on standard
// error and an exit status: 2 for a bad command line or map, 1 for anything
// else. A usage error points to --help.
template <typename Body>
int exitStatusOf(const char* program, Body&& body) {
    try {
        return body();
    } catch (const UsageError& error) {
        std::cerr << program << ": " << error.what() << " (see --help)\n";
        return 2;
    } catch (const MapError& error) {
        std::cerr << program << ": " << error.what() << '\n';
        return 2;
    } catch (const std::exception& error) {
        std::cerr << program << ": " << error.what() << '\n';
        return 1;
    }
}
