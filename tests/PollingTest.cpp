// SPDX-License-Identifier: MIT
#include "EventDescriptor.h"
#include "RetryingPoll.h"
#include "SignalInterrupter.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include <poll.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool isReadable(const EventDescriptor& event) {
    pollfd entry{event.descriptor(), POLLIN, 0};
    return retryingPoll(&entry, 1, 0ms) == 1 && (entry.revents & POLLIN) != 0;
}

TEST(EventDescriptor, ReadableFromNotifyUntilClear) {
    const EventDescriptor event;
    EXPECT_FALSE(isReadable(event));
    event.notify();
    event.notify();
    EXPECT_TRUE(isReadable(event));
    event.clear();
    EXPECT_FALSE(isReadable(event)) << "one clear takes back every notify";
    event.clear();
    EXPECT_FALSE(isReadable(event));
}

// Signals every 50 ms, for about a second; the handler does not restart the
// poll, so each one cuts it short.
TEST(RetryingPoll, SignalsNeitherEndNorStretchTheWait) {
    const EventDescriptor event;
    pollfd entry{event.descriptor(), POLLIN, 0};
    int result = -2;
    double took = 0;
    int signals = 0;
    {
        const SignalInterrupter interrupter(50ms, 20);
        const auto start = Clock::now();
        result = retryingPoll(&entry, 1, 600ms);
        took = std::chrono::duration<double>(Clock::now() - start).count();
        signals = SignalInterrupter::signalsCaught();
    }
    EXPECT_EQ(result, 0) << "an interrupted wait ended early";
    EXPECT_GE(took, 0.6);
    EXPECT_LT(took, 1.0) << "each retry waited the whole time again";
    EXPECT_GE(signals, 5) << "the wait was never interrupted";
}

TEST(RetryingPoll, ANotifyDuringSignalsEndsTheWait) {
    const EventDescriptor event;
    pollfd entry{event.descriptor(), POLLIN, 0};
    int result = -2;
    {
        const SignalInterrupter interrupter(50ms);
        std::thread notifier([&event] {
            std::this_thread::sleep_for(300ms); // lets several signals in first
            event.notify();
        });
        result = retryingPoll(&entry, 1, pollWithoutLimit);
        notifier.join();
    }
    EXPECT_EQ(result, 1);
    EXPECT_NE(entry.revents & POLLIN, 0);
}

} // namespace
