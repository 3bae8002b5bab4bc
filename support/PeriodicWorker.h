// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// A thread of its own that calls one task over and over: at once, then each
// time the period has passed since the last call returned, or sooner when
// woken. The task may instead ask to sleep until woken. Calls never overlap;
// a wake() during a call brings the next call right after it.
//
// The task runs without any lock of the worker's; an exception from it is
// swallowed and counts as a call that asks for the period (a task whose
// failures matter catches and reports them itself). stop(), and the
// destructor, wake the worker, wait for the call under way and join the
// thread; neither may be called from the task. Declare the worker after the
// members its task uses, so that it stops before they go. wake() and
// stopRequested() may be called from any thread, the task's included.
class PeriodicWorker {
public:
    using Clock = std::chrono::steady_clock;
    // What the worker does once a call returned.
    enum class Next {
        afterPeriod, // call again once the period has passed, or when woken
        whenWoken,   // call again only when woken
    };
    using Task = std::function<Next()>;

    // Throws std::invalid_argument when the task is empty, and
    // std::system_error when the platform refuses the thread.
    PeriodicWorker(Clock::duration period, Task task);
    ~PeriodicWorker();
    PeriodicWorker(const PeriodicWorker&) = delete;
    PeriodicWorker& operator=(const PeriodicWorker&) = delete;
    PeriodicWorker(PeriodicWorker&&) = delete;
    PeriodicWorker& operator=(PeriodicWorker&&) = delete;

    // The next call comes now, or right after the one under way.
    void wake();
    // Ends the calls: once this returns, the task is not running and is
    // never called again. Idempotent.
    void stop();
    // True from the start of stop(): for a long task that can end early.
    bool stopRequested() const;

private:
    void run() noexcept;
    Next callTask() noexcept;

    const Clock::duration period;
    const Task task;
    mutable std::mutex mutex;
    std::condition_variable woken;
    bool pending = true; // the first call comes at once
    bool stopping = false;
    std::thread thread;
};
