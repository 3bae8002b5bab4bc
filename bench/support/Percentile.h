#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

// The sample at quantile q (0 to 1) of the samples, by the nearest rank;
// reorders them. 0 for no samples.
inline double percentile(std::vector<double>& samples, double q) {
    if (samples.empty()) {
        return 0;
    }
    const auto rank =
        static_cast<std::size_t>(std::lround(q * static_cast<double>(samples.size() - 1)));
    std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(rank),
                     samples.end());
    return samples[rank];
}
