#include "DeviceLines.h"

#include <utility>

namespace {

// A partial line longer than this is a device gone wrong; what is kept of it
// stays bounded.
constexpr std::size_t maxLineLength = 512;

} // namespace

DeviceLines::DeviceLines() : LineSplittingBuffer(Rules{maxLineLength, true}) {}

std::vector<DeviceLines::Line> DeviceLines::latest() const {
    const auto lock = hold();
    return lines.lines();
}

std::size_t DeviceLines::changes() const {
    const auto lock = hold();
    return changeCount;
}

void DeviceLines::lineCompleted(std::string line) {
    if (lines.keep(std::move(line))) {
        ++changeCount;
    }
}
