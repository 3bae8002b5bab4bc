// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include <pthread.h>
#include <signal.h>

// Interrupts the thread that creates it with SIGUSR1 every `period` while it
// lives, `limit` times at most; the handler is installed without SA_RESTART,
// so every blocking call of that thread sees EINTR. The target outlives the
// interrupter, so its handle stays valid. One interrupter at a time.
class SignalInterrupter {
public:
    explicit SignalInterrupter(std::chrono::milliseconds period = std::chrono::milliseconds(100),
                               int limit = -1) {
        caught() = 0;
        const pthread_t target = ::pthread_self();
        struct sigaction action {};
        action.sa_handler = [](int /*signal*/) {
            caught().fetch_add(1);
        };
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        if (::sigaction(SIGUSR1, &action, &previous) != 0) {
            throw std::system_error(errno, std::generic_category(), "sigaction");
        }
        thread = std::thread([this, target, period, limit] {
            std::unique_lock<std::mutex> lock(mutex);
            for (int sent = 0; limit < 0 || sent < limit; ++sent) {
                if (stopped.wait_for(lock, period, [this] { return stopping; })) {
                    return;
                }
                ::pthread_kill(target, SIGUSR1);
            }
        });
    }
    ~SignalInterrupter() {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        stopped.notify_all();
        thread.join();
        ::sigaction(SIGUSR1, &previous, nullptr);
    }
    SignalInterrupter(const SignalInterrupter&) = delete;
    SignalInterrupter& operator=(const SignalInterrupter&) = delete;
    SignalInterrupter(SignalInterrupter&&) = delete;
    SignalInterrupter& operator=(SignalInterrupter&&) = delete;

    // The signals the handler has caught since this interrupter began.
    static int signalsCaught() { return caught().load(); }

private:
    static std::atomic<int>& caught() {
        static std::atomic<int> count{0};
        return count;
    }

    struct sigaction previous {};
    std::mutex mutex;
    std::condition_variable stopped;
    bool stopping = false;
    std::thread thread;
};
