#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A pool of threads that grows when every thread is busy and shrinks when
// threads stay idle: a task never waits behind another task's blocking
// calls, and a program that serves many robots keeps only as many threads as
// it has calls blocked at once. Thread-safe. The destructor runs the tasks
// still queued and joins every thread; never destroy the pool from one of its
// own tasks.
class SharedWorkers {
public:
    explicit SharedWorkers(std::chrono::milliseconds idleLife);
    virtual ~SharedWorkers();
    SharedWorkers(const SharedWorkers&) = delete;
    SharedWorkers& operator=(const SharedWorkers&) = delete;
    SharedWorkers(SharedWorkers&&) = delete;
    SharedWorkers& operator=(SharedWorkers&&) = delete;

    // Runs the task on a pool thread; an exception from it is dropped.
    // Throws std::system_error when a thread is needed and the platform
    // refuses it.
    void post(std::function<void()> task);

    // Threads alive now, for a host that measures.
    std::size_t threadCount() const;

private:
    void work() noexcept;
    bool takeTask(std::unique_lock<std::mutex>& lock, std::function<void()>& task);
    void joinEnded();

    const std::chrono::milliseconds idleLife;
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    std::size_t alive = 0;
    std::size_t busy = 0;
    bool stopping = false;
    std::list<std::thread> threads;
    std::vector<std::thread::id> ended; // threads that left work() and await their join
};
