#pragma once

#include "LatestDeviceLines.h"
#include "LineSplittingBuffer.h"

#include <cstddef>
#include <string>
#include <vector>

// A stream buffer for the devices' report lines ("[DriveMotor] ..."): it
// keeps only the latest line of each device, so that a program that runs for
// weeks holds a few lines, not all of them; a line longer than 512
// characters is cut there, and carriage returns are left out. Thread-safe:
// the robot's threads write while the page's threads read.
class DeviceLines : public LineSplittingBuffer {
public:
    using Line = LatestDeviceLines::Line; // device, its latest line

    DeviceLines();

    // Devices, named without brackets, in the order they first wrote.
    std::vector<Line> latest() const;
    // Counts every change, so that a reader can tell whether it has seen all.
    std::size_t changes() const;

protected:
    void lineCompleted(std::string line) override;

private:
    LatestDeviceLines lines;
    std::size_t changeCount = 0;
};
