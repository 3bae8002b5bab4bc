// SPDX-License-Identifier: MIT
#include "PeriodicWorker.h"

#include "CompletionSignal.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Clock = PeriodicWorker::Clock;
using Next = PeriodicWorker::Next;

// When each call of a task began and ended; a waiter waits for a number of
// calls to have begun.
class CallLog {
public:
    struct Call {
        Clock::time_point began;
        Clock::time_point ended;
    };

    // Marks a call as begun until the returned guard ends it.
    std::shared_ptr<void> begin() {
        std::size_t index = 0;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            index = calls.size();
            calls.push_back({Clock::now(), {}});
        }
        changed.notify_all();
        return std::shared_ptr<void>(nullptr, [this, index](void*) {
            const std::lock_guard<std::mutex> lock(mutex);
            calls[index].ended = Clock::now();
        });
    }
    bool waitFor(std::size_t count, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return calls.size() >= count; });
    }
    std::vector<Call> all() {
        const std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
    std::size_t count() {
        const std::lock_guard<std::mutex> lock(mutex);
        return calls.size();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Call> calls;
};

TEST(PeriodicWorker, CallsAtOnceThenAPeriodAfterEachCallReturned) {
    CallLog log;
    const auto began = Clock::now();
    {
        const PeriodicWorker worker(30ms, [&] {
            const auto call = log.begin();
            std::this_thread::sleep_for(10ms); // a call that takes its time
            return Next::afterPeriod;
        });
        ASSERT_TRUE(log.waitFor(5, 10s));
    }
    const std::vector<CallLog::Call> calls = log.all();
    EXPECT_LT(calls.front().began - began, 5s) << "the first call waited";
    for (std::size_t next = 1; next < calls.size(); ++next) {
        EXPECT_GE(calls[next].began - calls[next - 1].ended, 30ms) << "call " << next;
        EXPECT_GE(calls[next].began, calls[next - 1].ended) << "calls overlapped";
    }
}

TEST(PeriodicWorker, StopsMidPeriodWithoutWaitingForIt) {
    CallLog log;
    auto worker = std::make_unique<PeriodicWorker>(1h, [&] {
        const auto call = log.begin();
        return Next::afterPeriod;
    });
    ASSERT_TRUE(log.waitFor(1, 10s));
    const auto stopping = Clock::now();
    worker->stop();
    EXPECT_LT(Clock::now() - stopping, 5s);
    worker->stop(); // again, and then the destructor: nothing more to do
    worker.reset();
    EXPECT_EQ(log.count(), 1U);
}

// A wake() brings the next call at once, whether the task asked for the
// period or to be woken, and whether it comes while the worker waits or while
// the task runs (then the next call follows this one).
struct WakeCase {
    const char* name;
    Next next;
    bool duringCall;
};

void PrintTo(const WakeCase& wake, std::ostream* out) {
    *out << wake.name;
}

class PeriodicWorkerWake : public testing::TestWithParam<WakeCase> {};

TEST_P(PeriodicWorkerWake, BringsTheNextCallAtOnce) {
    const WakeCase& wake = GetParam();
    CallLog log;
    CompletionSignal release;
    std::atomic<bool> first{true};
    PeriodicWorker worker(1h, [&] {
        const auto call = log.begin();
        if (first.exchange(false) && wake.duringCall) {
            release.waitFor(10s);
        }
        return wake.next;
    });
    ASSERT_TRUE(log.waitFor(1, 10s));
    if (!wake.duringCall) {
        // The call may still be returning; a wake() then would be the
        // during-call case. Waiting for the end makes this the waiting one
        // most of the time, and either way the next call must come.
        const auto deadline = Clock::now() + 5s;
        while (log.all().front().ended == Clock::time_point() && Clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
    }
    worker.wake();
    release.raise();
    EXPECT_TRUE(log.waitFor(2, 10s));
    EXPECT_FALSE(log.waitFor(3, 200ms)) << "one wake-up brought two calls";
}

INSTANTIATE_TEST_SUITE_P(
    EveryWay, PeriodicWorkerWake,
    testing::Values(WakeCase{"AfterPeriodWhileWaiting", Next::afterPeriod, false},
                    WakeCase{"AfterPeriodDuringTheCall", Next::afterPeriod, true},
                    WakeCase{"WhenWokenWhileWaiting", Next::whenWoken, false},
                    WakeCase{"WhenWokenDuringTheCall", Next::whenWoken, true}),
    [](const testing::TestParamInfo<WakeCase>& info) { return std::string(info.param.name); });

TEST(PeriodicWorker, ATaskThatAsksToBeWokenIsNotCalledOnItsPeriod) {
    CallLog log;
    PeriodicWorker worker(1ms, [&] {
        const auto call = log.begin();
        return Next::whenWoken;
    });
    ASSERT_TRUE(log.waitFor(1, 10s));
    EXPECT_FALSE(log.waitFor(2, 300ms)) << "called again unwoken";
}

TEST(PeriodicWorker, ATaskThatThrowsIsCalledAgainAfterThePeriod) {
    CallLog log;
    std::atomic<int> calls{0};
    PeriodicWorker worker(10ms, [&]() -> Next {
        const auto call = log.begin();
        if (++calls % 2 == 1) {
            throw std::runtime_error("the task failed");
        }
        throw 42; // not even a std::exception
    });
    ASSERT_TRUE(log.waitFor(4, 10s));
    const std::vector<CallLog::Call> logged = log.all();
    EXPECT_GE(logged[1].began - logged[0].ended, 10ms) << "a failure skipped the period";
}

TEST(PeriodicWorker, DestroyedFromAnotherThreadItWaitsForTheCallUnderWay) {
    CallLog log;
    CompletionSignal destroyed;
    std::atomic<bool> destroyedBeforeTheCallEnded{false};
    std::atomic<PeriodicWorker*> self{nullptr};
    auto worker = std::make_unique<PeriodicWorker>(1h, [&] {
        const auto call = log.begin();
        // A long call that ends early once the worker is stopping.
        const auto deadline = Clock::now() + 10s;
        while ((self == nullptr || !self.load()->stopRequested()) && Clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
        destroyedBeforeTheCallEnded = destroyed.waitFor(0ms);
        return Next::afterPeriod;
    });
    self = worker.get();
    ASSERT_TRUE(log.waitFor(1, 10s));
    const auto stopping = Clock::now();
    std::thread destroying([&] {
        worker.reset();
        destroyed.raise();
    });
    EXPECT_TRUE(destroyed.waitFor(10s));
    destroying.join();
    EXPECT_LT(Clock::now() - stopping, 5s) << "the call did not see the stop";
    EXPECT_FALSE(destroyedBeforeTheCallEnded);
    EXPECT_EQ(log.count(), 1U);
}

TEST(PeriodicWorker, RefusesAnEmptyTask) {
    EXPECT_THROW(PeriodicWorker(1s, PeriodicWorker::Task()), std::invalid_argument);
}

} // namespace
