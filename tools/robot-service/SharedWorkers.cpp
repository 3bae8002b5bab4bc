#include "SharedWorkers.h"

#include <algorithm>
#include <utility>

SharedWorkers::SharedWorkers(std::chrono::milliseconds idleLife) : idleLife(idleLife) {}

SharedWorkers::~SharedWorkers() {
    std::list<std::thread> all;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
        all.swap(threads);
    }
    wake.notify_all();
    for (std::thread& thread : all) {
        thread.join();
    }
}

void SharedWorkers::post(std::function<void()> task) {
    joinEnded();
    const std::lock_guard<std::mutex> lock(mutex);
    tasks.push_back(std::move(task));
    // Every queued task needs a thread that is not busy: the idle ones take
    // one each, so a thread more is needed only when they are all spoken for.
    if (alive - busy >= tasks.size()) {
        wake.notify_one();
        return;
    }
    try {
        threads.emplace_back(&SharedWorkers::work, this);
    } catch (...) {
        tasks.pop_back();
        throw;
    }
    ++alive;
}

std::size_t SharedWorkers::threadCount() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return alive;
}

void SharedWorkers::work() noexcept {
    std::unique_lock<std::mutex> lock(mutex);
    std::function<void()> task;
    while (takeTask(lock, task)) {
        ++busy;
        lock.unlock();
        try {
            task();
        } catch (...) {
            // A task reports its own failures; the pool goes on.
        }
        task = nullptr; // what the task holds goes before the next wait
        lock.lock();
        --busy;
    }
    --alive;
    if (!stopping) {
        ended.push_back(std::this_thread::get_id());
    }
}

// Waits for a task; false when the thread is to end: idle for its whole life
// with nothing queued, or the pool stopping with nothing left to do.
bool SharedWorkers::takeTask(std::unique_lock<std::mutex>& lock, std::function<void()>& task) {
    if (!wake.wait_for(lock, idleLife, [this] { return !tasks.empty() || stopping; })) {
        return false;
    }
    if (tasks.empty()) {
        return false;
    }
    task = std::move(tasks.front());
    tasks.pop_front();
    return true;
}

// Joins the threads that ended for want of work; each has left work() or is
// about to, so a join returns at once.
void SharedWorkers::joinEnded() {
    std::list<std::thread> finished;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        for (const std::thread::id id : ended) {
            const auto found =
                std::find_if(threads.begin(), threads.end(),
                             [id](const std::thread& thread) { return thread.get_id() == id; });
            if (found != threads.end()) {
                finished.splice(finished.end(), threads, found);
            }
        }
        ended.clear();
    }
    for (std::thread& thread : finished) {
        thread.join();
    }
}
