#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// A number for the calling thread, never reused (unlike std::thread::id).
inline std::uint64_t threadSerial() {
    static std::atomic<std::uint64_t> next{1};
    thread_local const std::uint64_t serial = next.fetch_add(1);
    return serial;
}

// The calls that recording doubles saw, in call order, with the thread that
// made each call and when. Every double writes its calls in one vocabulary:
// "part.operation", followed by the arguments after a space where there are
// any ("drive.moveForward", "network.request FIND_OBSTACLE",
// "sweeping.clean true"), so that doubles sharing one log read as one story.
// Safe to use from several threads.
class CallLog {
public:
    struct Entry {
        std::string call;
        std::uint64_t thread;
        std::chrono::steady_clock::time_point at;
    };

    // Runs on the calling thread after each call is logged (set before any
    // double is called).
    std::function<void(const std::string&)> onCall;

    void add(std::string call) {
        const Entry entry{std::move(call), threadSerial(), std::chrono::steady_clock::now()};
        {
            const std::lock_guard<std::mutex> lock(mutex);
            entries.push_back(entry);
        }
        changed.notify_all();
        if (onCall) {
            onCall(entry.call);
        }
    }

    std::vector<std::string> snapshot() const {
        const std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> calls;
        calls.reserve(entries.size());
        for (const Entry& entry : entries) {
            calls.push_back(entry.call);
        }
        return calls;
    }

    std::vector<Entry> timed() const {
        const std::lock_guard<std::mutex> lock(mutex);
        return entries;
    }

    std::size_t count(const std::string& call) const {
        const std::lock_guard<std::mutex> lock(mutex);
        return countLocked(call);
    }

    // Waits until `call` has been logged `times` times in all.
    bool waitFor(const std::string& call, std::size_t times = 1,
                 std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return countLocked(call) >= times; });
    }

    // Waits until at least `size` calls have been logged.
    bool waitForSize(std::size_t size,
                     std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return entries.size() >= size; });
    }

    // True when the calls of the threads other than `host` come in one
    // unbroken block per thread: once a newer loop has made a call, no older
    // loop makes another.
    bool loopsTookTurns(std::uint64_t host = threadSerial()) const {
        const std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::uint64_t> finished;
        std::uint64_t current = 0;
        for (const Entry& entry : entries) {
            if (entry.thread == host || entry.thread == current) {
                continue;
            }
            if (std::find(finished.begin(), finished.end(), entry.thread) != finished.end()) {
                return false;
            }
            finished.push_back(current);
            current = entry.thread;
        }
        return true;
    }

private:
    std::size_t countLocked(const std::string& call) const {
        return static_cast<std::size_t>(
            std::count_if(entries.begin(), entries.end(),
                          [&](const Entry& entry) { return entry.call == call; }));
    }

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<Entry> entries;
};
