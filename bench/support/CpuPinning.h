#pragma once

#include <vector>

#include <sched.h>

// The CPUs this process may run on, in ascending order.
std::vector<int> allowedCpus();

// Pins the calling thread to one CPU while it lives and gives the thread its
// former CPU set back afterwards. Threads started meanwhile inherit the pin.
// A CPU below 0 leaves the thread alone. Throws std::system_error when the
// platform refuses.
class ThreadPin {
public:
    explicit ThreadPin(int cpu);
    ~ThreadPin();
    ThreadPin(const ThreadPin&) = delete;
    ThreadPin& operator=(const ThreadPin&) = delete;
    ThreadPin(ThreadPin&&) = delete;
    ThreadPin& operator=(ThreadPin&&) = delete;

private:
    cpu_set_t previous{};
    bool pinned = false;
};

// Pins the calling thread to one CPU for good; false when the platform
// refuses. For threads that pin themselves as they start.
bool pinThisThread(int cpu) noexcept;
