#include "CpuPinning.h"

#include <cerrno>
#include <cstddef>
#include <system_error>

#include <pthread.h>

std::vector<int> allowedCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0) {
        throw std::system_error(errno, std::generic_category(), "sched_getaffinity");
    }
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(static_cast<std::size_t>(cpu), &set)) {
            cpus.push_back(cpu);
        }
    }
    return cpus;
}

bool pinThisThread(int cpu) noexcept {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(static_cast<std::size_t>(cpu), &set);
    return pthread_setaffinity_np(pthread_self(), sizeof(set), &set) == 0;
}

ThreadPin::ThreadPin(int cpu) {
    if (cpu < 0) {
        return;
    }
    CPU_ZERO(&previous);
    int error = pthread_getaffinity_np(pthread_self(), sizeof(previous), &previous);
    if (error == 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(static_cast<std::size_t>(cpu), &set);
        error = pthread_setaffinity_np(pthread_self(), sizeof(set), &set);
    }
    if (error != 0) {
        throw std::system_error(error, std::generic_category(), "pthread_setaffinity_np");
    }
    pinned = true;
}

ThreadPin::~ThreadPin() {
    if (pinned) {
        static_cast<void>(pthread_setaffinity_np(pthread_self(), sizeof(previous), &previous));
    }
}
