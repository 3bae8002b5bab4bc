// SPDX-License-Identifier: MIT
#include "BatteryTrace.h"

#include <algorithm>
#include <iterator>
#include <sstream>

// Parses a simulator's battery answers into samples and works out a run's battery figures from the
// recorded list. fromReply builds a sample, record stores it, and the queries read the list afresh
// on each call. Both charge counts rest on charged, which compares neighbouring levels and does
// not look at the charging flag. percentAt searches by time, so samples have to be recorded in
// ascending simulated time.
std::optional<BatteryTrace::Sample> BatteryTrace::fromReply(std::chrono::milliseconds simulated,
                                                            const std::string& reply) {
    std::istringstream in(reply);
    std::string keyword;
    Sample sample{simulated};
    int charging = 0;
    in >> keyword >> sample.level >> sample.capacity >> charging;
    // A missing or non-numeric field fails the stream, so such answers end here too. Refusing a
    // capacity of zero keeps the percentages below from dividing by it.
    if (!in || keyword != "BATTERY" || sample.capacity <= 0 || sample.level < 0 ||
        sample.level > sample.capacity || (charging != 0 && charging != 1)) {
        return std::nullopt;
    }
    sample.charging = charging == 1;
    return sample;
}

// An iteration charged when the next sample finds more charge: standing on
// the dock at the end of a run is no charge.
bool BatteryTrace::charged(std::size_t iteration) const {
    return iteration + 1 < taken.size() && taken[iteration + 1].level > taken[iteration].level;
}

std::size_t BatteryTrace::charges() const {
    std::size_t begun = 0;
    for (std::size_t index = 0; index < taken.size(); ++index) {
        // Counts only the first iteration of a run: levels 50, 60, 70, 65, 80 charge at 0, 1 and
        // 3, which makes two charges.
        if (charged(index) && (index == 0 || !charged(index - 1))) {
            ++begun;
        }
    }
    return begun;
}

std::size_t BatteryTrace::chargingIterations(std::size_t iterations) const {
    std::size_t charging = 0;
    for (std::size_t index = 0; index < iterations; ++index) {
        charging += charged(index) ? 1U : 0U;
    }
    return charging;
}

double BatteryTrace::lowestPercent() const {
    double lowest = 100.0;
    for (const Sample& sample : taken) {
        lowest = std::min(lowest, 100.0 * sample.level / sample.capacity);
    }
    return lowest;
}

double BatteryTrace::percentAt(std::chrono::milliseconds simulated) const {
    const auto after = std::upper_bound(taken.begin(), taken.end(), simulated,
                                        [](std::chrono::milliseconds time, const Sample& sample) {
                                            return time < sample.simulated;
                                        });
    // The search finds the first sample later than the time, so nothing precedes it here, as with
    // an empty list.
    if (after == taken.begin()) {
        return 100.0;
    }
    return 100.0 * std::prev(after)->level / std::prev(after)->capacity;
}

bool BatteryTrace::ranEmpty() const {
    return std::any_of(taken.begin(), taken.end(),
                       [](const Sample& sample) { return sample.level == 0; });
}
