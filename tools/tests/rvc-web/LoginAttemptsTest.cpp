// SPDX-License-Identifier: MIT
// How often one address may try to log in, on a clock the test moves.

#include "LoginAttempts.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Clock = LoginAttempts::Clock;

const Clock::time_point start = Clock::time_point() + 1h;

TEST(LoginAttempts, AFewTriesAtOnceThenOneASecondForEachAddress) {
    LoginAttempts attempts;
    for (std::size_t i = 0; i < LoginAttempts::burst; ++i) {
        EXPECT_TRUE(attempts.take("10.0.0.1", start)) << i;
    }
    EXPECT_FALSE(attempts.take("10.0.0.1", start));
    EXPECT_FALSE(attempts.take("10.0.0.1", start + 900ms));
    EXPECT_TRUE(attempts.take("10.0.0.2", start));
    EXPECT_TRUE(attempts.take("10.0.0.1", start + 1s));
    EXPECT_FALSE(attempts.take("10.0.0.1", start + 1500ms));
    // Refused tries earn no time: they are no cheaper than the others.
    EXPECT_TRUE(attempts.take("10.0.0.1", start + 2s));
    for (std::size_t i = 0; i < LoginAttempts::burst; ++i) {
        EXPECT_TRUE(attempts.take("10.0.0.1", start + 60s)) << i;
    }
}

TEST(LoginAttempts, ACrowdOfAddressesIsRememberedWithinItsBound) {
    LoginAttempts attempts;
    for (std::size_t i = 0; i < LoginAttempts::maxAddresses; ++i) {
        EXPECT_TRUE(attempts.take("host-" + std::to_string(i), start)) << i;
    }
    EXPECT_FALSE(attempts.take("one-more", start));
    EXPECT_TRUE(attempts.take("host-0", start));
    // Once they have their tries back, they are forgotten for new ones.
    EXPECT_TRUE(attempts.take("one-more", start + 10s));
}

} // namespace
