// SPDX-License-Identifier: MIT
#include "DemoTime.h"

#include "SimulatedClock.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <utility>

// A simulated clock whose pauses halt once its time has reached the end:
// the loop's sleep, and a back-off too, so that nothing the iteration does
// after a back-off that reaches the end is done at the end's time.
class DemoTime::HaltingClock : public AbstractClock {
public:
    HaltingClock(std::chrono::milliseconds end, std::function<void()> ended)
        : end(end), ended(std::move(ended)) {}

    std::chrono::milliseconds now() const override { return simulated.now(); }

    void sleepFor(std::chrono::milliseconds duration) override {
        if (simulated.now() + duration < end) {
            simulated.sleepFor(duration);
            return;
        }
        simulated.sleepFor(untilTheEnd());
        haltAtTheEnd();
    }

    bool sleepFor(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                  std::chrono::milliseconds duration, const std::function<bool()>& woken) override {
        if (simulated.now() + duration < end) {
            return simulated.sleepFor(lock, wake, duration, woken);
        }
        simulated.sleepFor(lock, wake, untilTheEnd(), woken);
        // The loop's own lock is let go meanwhile, so that a stop or a run
        // is never kept waiting for the release.
        lock.unlock();
        haltAtTheEnd();
        lock.lock();
        return woken();
    }

    bool waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                 std::chrono::milliseconds timeout, const std::function<bool()>& done) override {
        return simulated.waitFor(lock, changed, timeout, done);
    }

    bool isUp() const { return reached; }

    void release() {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            released = true;
        }
        go.notify_all();
    }

private:
    std::chrono::milliseconds untilTheEnd() const {
        return std::max(end - simulated.now(), std::chrono::milliseconds(0));
    }

    void haltAtTheEnd() {
        if (!reached.exchange(true)) {
            ended();
        }
        std::unique_lock<std::mutex> halted(mutex);
        go.wait(halted, [this] { return released; });
    }

    SimulatedClock simulated;
    const std::chrono::milliseconds end;
    const std::function<void()> ended;
    std::atomic<bool> reached{false};
    std::mutex mutex;
    std::condition_variable go;
    bool released = false;
};

DemoTime::DemoTime(bool simulated, std::chrono::seconds length, std::function<void()> ended)
    : length(length), began(std::chrono::steady_clock::now()),
      clock(simulated ? std::make_shared<HaltingClock>(length, std::move(ended)) : nullptr) {}

std::shared_ptr<AbstractClock> DemoTime::robotClock() const {
    return clock;
}

void DemoTime::begin() {
    began = std::chrono::steady_clock::now();
}

int DemoTime::elapsedSeconds() const {
    const std::chrono::milliseconds passed =
        clock ? clock->now()
              : std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - began);
    return static_cast<int>(
        std::min(std::chrono::duration_cast<std::chrono::seconds>(passed), length).count());
}

bool DemoTime::isUp() const {
    return clock ? clock->isUp() : std::chrono::steady_clock::now() >= wallDeadline();
}

std::chrono::steady_clock::time_point DemoTime::wallDeadline() const {
    return clock ? std::chrono::steady_clock::time_point::max() : began + length;
}

void DemoTime::release() {
    if (clock) {
        clock->release();
    }
}
