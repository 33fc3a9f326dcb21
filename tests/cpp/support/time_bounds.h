// Time bounds in tests are set for optimised builds. Debug builds under
// AddressSanitizer and UndefinedBehaviorSanitizer run twenty to forty times
// slower on a loaded machine, so their bounds are widened further: there a
// bound only catches a walk that has turned quadratic.
#pragma once

#include <chrono>

#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
inline constexpr double kTimeBoundScale = 1.0;
inline constexpr bool kTimedBuild = true;  // absolute time bounds hold
#else
inline constexpr double kTimeBoundScale = 60.0;
inline constexpr bool kTimedBuild = false;  // only the outcome is checked
#endif

inline std::chrono::duration<double> time_bound(double seconds) {
    return std::chrono::duration<double>(seconds * kTimeBoundScale);
}

#include <ctime>

// CPU time of the calling thread: unlike wall time, it does not grow when a
// busy machine gives the test less of a core, so bounds on it hold under load.
class ThreadCpuTimer {
public:
    ThreadCpuTimer() : start_(now()) {}
    std::chrono::duration<double> elapsed() const { return now() - start_; }

private:
    static std::chrono::duration<double> now() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return std::chrono::duration<double>(static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9);
    }
    std::chrono::duration<double> start_;
};
