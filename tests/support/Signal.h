#pragma once

#include "CompletionSignal.h"

#include <chrono>
#include <functional>
#include <thread>

using Signal = CompletionSignal;

// Polls a condition that no thread signals (a weak pointer expiring, say) until
// it holds or the deadline passes.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
