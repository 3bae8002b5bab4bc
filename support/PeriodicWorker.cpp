// SPDX-License-Identifier: MIT
#include "PeriodicWorker.h"

#include <stdexcept>
#include <utility>

namespace {

PeriodicWorker::Task checked(PeriodicWorker::Task task) {
    if (!task) {
        throw std::invalid_argument("PeriodicWorker: the task is empty");
    }
    return task;
}

} // namespace

PeriodicWorker::PeriodicWorker(Clock::duration period, Task task)
    : period(period), task(checked(std::move(task))), thread(&PeriodicWorker::run, this) {}

PeriodicWorker::~PeriodicWorker() {
    stop();
}

void PeriodicWorker::wake() {
    {
        const std::lock_guard<std::mutex> lock(mutex);
        pending = true;
    }
    woken.notify_all();
}

void PeriodicWorker::stop() {
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    woken.notify_all();
    if (thread.joinable()) {
        thread.join();
    }
}

bool PeriodicWorker::stopRequested() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return stopping;
}

// The lock is held only while the worker waits: never while the task runs.
void PeriodicWorker::run() noexcept {
    std::unique_lock<std::mutex> lock(mutex);
    while (true) {
        woken.wait(lock, [this] { return pending || stopping; });
        if (stopping) {
            return;
        }
        pending = false;
        lock.unlock();
        const Next next = callTask();
        lock.lock();
        if (next == Next::afterPeriod) {
            woken.wait_for(lock, period, [this] { return pending || stopping; });
            pending = true;
        }
    }
}

PeriodicWorker::Next PeriodicWorker::callTask() noexcept {
    try {
        return task();
    } catch (...) {
        return Next::afterPeriod;
    }
}
