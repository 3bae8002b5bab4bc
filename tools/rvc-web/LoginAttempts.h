// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

// How often one client address may try to log in: `burst` tries at once,
// then one each `interval`, so that guessing the token is hopeless and
// costs the server next to nothing. At most `maxAddresses` addresses are
// remembered; beyond them, while none has its tries back, a new address is
// refused as well: memory stays bounded whoever asks.
//
// Thread-safe; time is an argument.
class LoginAttempts {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::size_t burst = 5;
    static constexpr auto interval = std::chrono::seconds(1);
    static constexpr std::size_t maxAddresses = 1024;

    LoginAttempts() = default;
    virtual ~LoginAttempts() = default;
    LoginAttempts(const LoginAttempts&) = delete;
    LoginAttempts& operator=(const LoginAttempts&) = delete;
    LoginAttempts(LoginAttempts&&) = delete;
    LoginAttempts& operator=(LoginAttempts&&) = delete;

    // Counts a try from `address`; false when it has none left now.
    bool take(const std::string& address, Clock::time_point now);

private:
    void forgetRested(Clock::time_point now);

    std::mutex mutex;
    // When each address has all its tries back.
    std::unordered_map<std::string, Clock::time_point> rested;
};
