#include "ChangedRobots.h"

#include <utility>

ChangedRobots::ChangedRobots(std::size_t robots) : marked(robots, false) {}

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
    readable.notify();
}

std::vector<std::size_t> ChangedRobots::take() {
    readable.clear();
    const std::lock_guard<std::mutex> lock(mutex);
    for (const std::size_t robot : waiting) {
        marked[robot] = false;
    }
    return std::exchange(waiting, {});
}
