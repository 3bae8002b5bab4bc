#pragma once

#include "FileDescriptor.h"

#include <chrono>
#include <csignal>

// Turns SIGINT, SIGTERM and SIGHUP into events that a program reads when it
// is ready to act on them, so that it can stop what it controls before it
// exits with 128 + the signal's number.
//
// Construct it in main() before any other thread starts: the constructor
// blocks the three signals in the calling thread, every thread started later
// inherits that mask, and the signals then wait on a signal descriptor
// instead of ending the process. The destructor restores the mask it found.
// Throws std::system_error when the platform refuses the mask or the
// descriptor. One object a process; the operations are for one thread.
class TerminationSignals {
public:
    TerminationSignals();
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;
    TerminationSignals(TerminationSignals&&) = delete;
    TerminationSignals& operator=(TerminationSignals&&) = delete;

    // Readable while a signal is pending: for poll() beside other descriptors.
    int descriptor() const { return signals.get(); }

    // The number of the first signal received, waiting up to `timeout` for
    // one; 0 when none came. Once a signal has come, answers it at once.
    int waitFor(std::chrono::milliseconds timeout);
    // As waitFor, without waiting.
    int received();

    // The exit status after `signal`: 128 + its number.
    static int exitStatus(int signal) { return 128 + signal; }

private:
    int readPending();

    sigset_t previousMask{};
    FileDescriptor signals;
    int first = 0;
};
