// Wall-clock helpers shared by the real-desktop benchmarks.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace brivane::bench {

using Clock = std::chrono::steady_clock;

inline double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace brivane::bench
