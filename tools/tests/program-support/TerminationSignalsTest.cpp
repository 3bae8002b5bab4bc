/*
 * Sends real termination signals to the test process and checks that a TerminationSignals object
 * collects them as numbers instead of letting them end it. The object has to be alive before the
 * signal goes out, because the default action would end the whole test program. Other tests cover
 * the wait that times out and the signal mask, which is blocked while the object lives and put
 * back when it goes.
 */
#include "TerminationSignals.h"

#include "ProgramErrors.h"

#include <chrono>
#include <csignal>
#include <thread>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace std::chrono_literals;

namespace {

bool isBlocked(int signal) {
    sigset_t mask;
    // With a null new set this call changes nothing and only writes the calling thread's mask to
    // `mask`, whatever the first argument says.
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    return sigismember(&mask, signal) == 1;
}

} // namespace

class TerminationSignalsTest : public ::testing::TestWithParam<int> {};

TEST_P(TerminationSignalsTest, ASignalToTheProcessIsReadInsteadOfEndingIt) {
    TerminationSignals signals;
    EXPECT_EQ(signals.received(), 0);

    // A thread started afterwards inherits the mask, so the signal cannot
    // reach the process through it either.
    std::thread worker([] { EXPECT_TRUE(isBlocked(SIGTERM)); });
    worker.join();

    ASSERT_EQ(::kill(::getpid(), GetParam()), 0);
    EXPECT_EQ(signals.waitFor(2s), GetParam());
    EXPECT_EQ(signals.received(), GetParam()) << "the first signal stays received";
    EXPECT_EQ(TerminationSignals::exitStatus(GetParam()), 128 + GetParam());
}

INSTANTIATE_TEST_SUITE_P(EachTerminationSignal, TerminationSignalsTest,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return signalName(info.param);
                         });

TEST(TerminationSignals, WaitEndsAfterItsTimeoutWithoutASignal) {
    TerminationSignals signals;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(signals.waitFor(200ms), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
}

TEST(TerminationSignals, TheMaskIsRestoredWhenItGoes) {
    // If SIGHUP were blocked beforehand, the last check would fail even with the mask restored
    // correctly, so the test stops here in that case.
    ASSERT_FALSE(isBlocked(SIGHUP));
    {
        const TerminationSignals signals;
        EXPECT_TRUE(isBlocked(SIGHUP));
        EXPECT_TRUE(isBlocked(SIGINT));
    }
    EXPECT_FALSE(isBlocked(SIGHUP));
}
