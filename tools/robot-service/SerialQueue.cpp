#include "SerialQueue.h"

#include <stdexcept>
#include <utility>

SerialQueue::SerialQueue(std::shared_ptr<SharedWorkers> workers) : workers(std::move(workers)) {
    if (!this->workers) {
        throw std::invalid_argument("SerialQueue: workers is null");
    }
}

SerialQueue::~SerialQueue() {
    std::unique_lock<std::mutex> lock(mutex);
    drained.wait(lock, [this] { return !draining; });
}

void SerialQueue::post(std::function<void()> task) {
    const std::lock_guard<std::mutex> lock(mutex);
    tasks.push_back(std::move(task));
    if (draining) {
        return;
    }
    try {
        workers->post([this] { drain(); });
    } catch (...) {
        tasks.pop_back();
        throw;
    }
    draining = true;
}

void SerialQueue::drain() noexcept {
    std::unique_lock<std::mutex> lock(mutex);
    while (!tasks.empty()) {
        std::function<void()> task = std::move(tasks.front());
        tasks.pop_front();
        lock.unlock();
        try {
            task();
        } catch (...) {
            // A task reports its own failures; the queue goes on.
        }
        task = nullptr;
        lock.lock();
    }
    draining = false;
    // Under the lock: once the destructor sees the queue drained, this thread
    // touches nothing of it any more.
    drained.notify_all();
}
