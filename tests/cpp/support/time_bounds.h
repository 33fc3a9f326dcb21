// Time bounds in tests are set for optimised builds; debug and sanitizer
// builds run an order of magnitude slower, so their bounds are widened.
#pragma once

#include <chrono>

#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
inline constexpr double kTimeBoundScale = 1.0;
inline constexpr bool kTimedBuild = true;  // absolute time bounds hold
#else
inline constexpr double kTimeBoundScale = 20.0;
inline constexpr bool kTimedBuild = false;  // only the outcome is checked
#endif

inline std::chrono::duration<double> time_bound(double seconds) {
    return std::chrono::duration<double>(seconds * kTimeBoundScale);
}
