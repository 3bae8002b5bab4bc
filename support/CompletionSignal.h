#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// A one-shot event: one thread raises it, others wait for it with a deadline.
class CompletionSignal {
public:
    void raise() {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            raised = true;
        }
        changed.notify_all();
    }

    bool waitFor(std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, timeout, [this] { return raised; });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool raised = false;
};
