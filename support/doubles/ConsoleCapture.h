#pragma once

#include "ConsoleLineBuffer.h"
#include "StreamRedirect.h"

#include <chrono>
#include <iostream>
#include <string>
#include <vector>

// Captures everything written to std::cout while it lives, also from other
// threads. Install it before any other thread writes, and destroy it only
// after they have stopped.
class ConsoleCapture {
public:
    std::string text() const { return buffer.text(); }
    // The complete lines written so far, without their line ends.
    std::vector<std::string> lines() const { return buffer.lines(); }
    bool waitForLines(const ConsoleLineBuffer::LinesCondition& condition,
                      std::chrono::milliseconds timeout) const {
        return buffer.waitForLines(condition, timeout);
    }
    int mostWritersAtOnce() const { return buffer.mostWritersAtOnce(); }

private:
    ConsoleLineBuffer buffer;
    StreamRedirect redirect{std::cout, &buffer};
};
