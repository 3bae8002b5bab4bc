#pragma once

#include <memory>
#include <mutex>

// One instance of T for the whole process while anyone holds it, made by
// `make` when there is none: a pool or a watch that the robots share and
// that goes with the last of them. Thread-safe.
template <typename T, typename Make>
std::shared_ptr<T> sharedInstance(Make make) {
    static std::mutex guard;
    static std::weak_ptr<T> current;
    const std::lock_guard<std::mutex> lock(guard);
    std::shared_ptr<T> instance = current.lock();
    if (!instance) {
        instance = make();
        current = instance;
    }
    return instance;
}
