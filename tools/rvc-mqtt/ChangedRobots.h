#pragma once

#include "EventDescriptor.h"

#include <cstddef>
#include <mutex>
#include <vector>

// Which robots of a fleet told of a change since the bridge last looked,
// each once however often it told: their own threads mark them, the thread
// that publishes takes them, woken by a descriptor that poll() sees
// readable while any are marked. Thread-safe.
class ChangedRobots {
public:
    // Throws std::system_error when no descriptor can be had.
    explicit ChangedRobots(std::size_t robots);

    int descriptor() const { return readable.descriptor(); }
    void mark(std::size_t robot);
    // The marked robots, in the order they were first marked; none is marked
    // afterwards.
    std::vector<std::size_t> take();

private:
    EventDescriptor readable;
    std::mutex mutex;
    std::vector<bool> marked;
    std::vector<std::size_t> waiting;
};
