// SPDX-License-Identifier: MIT
#include "CoverageTrace.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

CoverageTrace::CoverageTrace(std::size_t reachableCells) : reachableCells(reachableCells) {
    if (reachableCells == 0) {
        throw std::invalid_argument("CoverageTrace: no reachable floor");
    }
}

void CoverageTrace::record(std::chrono::milliseconds simulated, std::size_t cleaned) {
    samples.push_back({simulated, cleaned});
}

std::size_t CoverageTrace::iterations() const {
    return samples.empty() ? 0 : samples.size() - 1;
}

std::chrono::milliseconds CoverageTrace::duration() const {
    return samples.empty() ? std::chrono::milliseconds(0) : samples.back().simulated;
}

double CoverageTrace::shareAt(std::chrono::milliseconds simulated) const {
    const auto after = std::upper_bound(samples.begin(), samples.end(), simulated,
                                        [](std::chrono::milliseconds time, const Sample& sample) {
                                            return time < sample.simulated;
                                        });
    if (after == samples.begin()) {
        return 0.0;
    }
    return static_cast<double>(std::prev(after)->cleaned) / static_cast<double>(reachableCells);
}

double CoverageTrace::finalShare() const {
    return samples.empty()
               ? 0.0
               : static_cast<double>(samples.back().cleaned) / static_cast<double>(reachableCells);
}

std::optional<std::size_t> CoverageTrace::iterationsUntil(double share) const {
    // In whole cells, so that a share of 1 means every cell, not a rounding of it.
    const auto needed =
        static_cast<std::size_t>(std::ceil(share * static_cast<double>(reachableCells) - 1e-9));
    const auto reached =
        std::find_if(samples.begin(), samples.end(),
                     [needed](const Sample& sample) { return sample.cleaned >= needed; });
    if (reached == samples.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(reached - samples.begin());
}
