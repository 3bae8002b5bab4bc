#pragma once

#include <atomic>

// Counts the threads inside a section at the same moment and keeps the most
// there ever were: each thread holds an Inside while it is in the section.
class ConcurrencyGauge {
public:
    class Inside {
    public:
        explicit Inside(ConcurrencyGauge& gauge) : gauge(gauge) {
            const int now = ++gauge.current;
            int most = gauge.most.load();
            while (now > most && !gauge.most.compare_exchange_weak(most, now)) {
            }
        }
        ~Inside() { --gauge.current; }
        Inside(const Inside&) = delete;
        Inside& operator=(const Inside&) = delete;
        Inside(Inside&&) = delete;
        Inside& operator=(Inside&&) = delete;

    private:
        ConcurrencyGauge& gauge;
    };

    int mostAtOnce() const { return most.load(); }

private:
    std::atomic<int> current{0};
    std::atomic<int> most{0};
};
