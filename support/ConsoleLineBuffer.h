#pragma once

#include "ConcurrencyGauge.h"
#include "LatestDeviceLines.h"
#include "LineSplittingBuffer.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

// A stream buffer that collects what is written to it as lines, for a stream
// that several threads write while another reads: every operation takes the
// buffer's lock. It keeps every complete line, the line still being written,
// and the latest line of each device, a device being the "[Name]" that starts
// a report line. It also notes how many writers were ever inside it at once,
// before they take the lock, so that a caller can tell whether its writers
// ever overlapped.
class ConsoleLineBuffer : public LineSplittingBuffer {
public:
    using LinesCondition = std::function<bool(const std::vector<std::string>&)>;

    std::vector<std::string> lines() const;
    // Everything written: the complete lines with their line ends, then the
    // line still being written.
    std::string text() const;
    // ("[Name]", latest line) pairs, devices in the order they first wrote;
    // lines that start with no "[Name]" are left out.
    std::vector<std::pair<std::string, std::string>> latestByDevice() const;
    // Waits until the complete lines satisfy `condition` or the timeout
    // passes; true when they do. `condition` runs under the buffer's lock.
    bool waitForLines(const LinesCondition& condition, std::chrono::milliseconds timeout) const;
    int mostWritersAtOnce() const { return writers.mostAtOnce(); }

protected:
    int_type overflow(int_type character) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    void lineCompleted(std::string line) override;

private:
    mutable std::condition_variable lineWritten;
    std::vector<std::string> complete;
    LatestDeviceLines latest;
    ConcurrencyGauge writers;
};
