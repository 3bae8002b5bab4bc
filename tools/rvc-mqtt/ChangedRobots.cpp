#include "ChangedRobots.h"

#include "EventDescriptor.h"

#include <cstdint>
#include <utility>

#include <unistd.h>

ChangedRobots::ChangedRobots(std::size_t robots)
    : readable(openEventDescriptor()), marked(robots, false) {}

void ChangedRobots::mark(std::size_t robot) {
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (marked[robot]) {
            return;
        }
        marked[robot] = true;
        waiting.push_back(robot);
        if (waiting.size() > 1) {
            return; // the descriptor is readable already
        }
    }
    const std::uint64_t one = 1;
    // A full counter still wakes the reader; nothing else can fail here.
    static_cast<void>(::write(readable.get(), &one, sizeof one));
}

std::vector<std::size_t> ChangedRobots::take() {
    std::uint64_t count = 0;
    // Nothing to read (EAGAIN) only means no robot was marked.
    static_cast<void>(::read(readable.get(), &count, sizeof count));
    const std::lock_guard<std::mutex> lock(mutex);
    for (const std::size_t robot : waiting) {
        marked[robot] = false;
    }
    return std::exchange(waiting, {});
}
