#pragma once

#include "InputError.h"
#include "UsageError.h"

#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>

// A program that stopped what it controls after a termination signal, and
// now ends with 128 + the signal's number. what() is one line to show after
// the program's name.
class ProgramInterrupted : public std::runtime_error {
public:
    ProgramInterrupted(int signal, const std::string& what)
        : std::runtime_error(what), signalNumber(signal) {}
    int signal() const { return signalNumber; }

private:
    int signalNumber;
};

// "SIGINT", "SIGTERM", "SIGHUP" or "signal N", for messages.
std::string signalName(int signal);

// Flushes `stream` and throws std::runtime_error ("cannot write to <what>:
// <reason>") when it has failed, now or earlier.
void requireWritten(std::ostream& stream, const std::string& what);

// Ends the process with `status` after "<program>: <message>" on standard
// error, without destroying the objects on the stacks of its threads: for a
// program whose cleaning loop has not come to rest in time and still uses
// what those objects hold (its devices' network, the buffer std::cout writes
// to). Standard output is flushed first, and what std::exit does is done.
[[noreturn]] void exitWhileLoopRuns(const char* program, int status, const std::string& message);

// Runs a program's body and turns what it throws into one line on standard
// error and an exit status: 2 for input it cannot run with (a bad command
// line or map), 128 + N after
// signal N, 1 for anything else. A usage error points to --help. Standard
// output that could not be written fails a body that returned 0.
template <typename Body>
int exitStatusOf(const char* program, Body&& body) {
    try {
        const int status = body();
        requireWritten(std::cout, "standard output");
        return status;
    } catch (const UsageError& error) {
        std::cerr << program << ": " << error.what() << " (see --help)\n";
        return 2;
    } catch (const InputError& error) {
        std::cerr << program << ": " << error.what() << '\n';
        return 2;
    } catch (const ProgramInterrupted& interrupted) {
        std::cerr << program << ": " << interrupted.what() << '\n';
        return 128 + interrupted.signal();
    } catch (const std::exception& error) {
        std::cerr << program << ": " << error.what() << '\n';
        return 1;
    }
}
