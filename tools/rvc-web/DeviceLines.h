#pragma once

#include <cstddef>
#include <mutex>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

// A stream buffer for the devices' report lines ("[DriveMotor] ..."): it
// keeps only the latest line of each device, so that a program that runs for
// weeks holds a few lines, not all of them. Thread-safe: the robot's threads
// write while the page's threads read.
class DeviceLines final : public std::streambuf {
public:
    using Line = std::pair<std::string, std::string>; // device, its latest line

    // Devices in the order they first wrote.
    std::vector<Line> latest() const;
    // Counts every change, so that a reader can tell whether it has seen all.
    std::size_t changes() const;

protected:
    int_type overflow(int_type character) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;

private:
    void append(const char* text, std::size_t count);
    void completeLine();

    mutable std::mutex mutex;
    std::string partial;
    std::vector<Line> lines;
    std::size_t changeCount = 0;
};
