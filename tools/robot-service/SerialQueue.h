#pragma once

#include "SharedWorkers.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

// Tasks carried out one at a time, in the order posted, on a shared pool:
// one robot's commands never overlap, and never wait for another robot's.
// Thread-safe. The destructor waits until every task posted has run; never
// destroy the queue from one of its own tasks.
class SerialQueue {
public:
    // Throws std::invalid_argument when the pool is empty.
    explicit SerialQueue(std::shared_ptr<SharedWorkers> workers);
    virtual ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;
    SerialQueue(SerialQueue&&) = delete;
    SerialQueue& operator=(SerialQueue&&) = delete;

    // Queues the task and returns at once; an exception from the task is
    // dropped. Throws std::system_error when the pool cannot start a thread.
    void post(std::function<void()> task);

private:
    void drain() noexcept;

    std::shared_ptr<SharedWorkers> workers;
    std::mutex mutex;
    std::condition_variable drained;
    std::deque<std::function<void()>> tasks;
    bool draining = false; // a pool thread runs this queue's tasks
};
