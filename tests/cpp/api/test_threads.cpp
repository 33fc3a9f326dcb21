// Concurrent validations share nothing: sixteen threads validating a mix of
// documents in both modes give exactly the serial results. Built on its own
// under ThreadSanitizer (ORLUNE_TSAN) as well as in the normal suite.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "support/validation_fixtures.h"
#include "orlune/api/lib.h"

namespace orlune {
namespace {

using testing::Fixture;

struct Job {
    std::size_t fixture;
    std::optional<ValidationProfile> profile;
    ValidationMode mode;
};

// One validation, rendered to a string that captures everything it produced.
std::string run(const std::string& bytes, const Job& job) {
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    SafetyLimits limits;
    if (job.mode == ValidationMode::Lazy) {
        auto result = validate_bytes_lazy(data, job.profile, limits);
        if (!result.ok()) return "error: " + result.error().message();
        return std::string("lazy: ") + (result->is_compliant ? "compliant" : "not compliant");
    }
    auto result = validate_bytes_with_mode(data, job.profile, limits, job.mode);
    if (!result.ok()) return "error: " + result.error().message();
    return report_to_json(result.value()) + "\n" + render_report_text(result.value());
}

double run_seconds() {
    const char* text = std::getenv("ORLUNE_THREAD_TEST_SECONDS");
    const double value = text ? std::atof(text) : 0.0;
    return value > 0 ? value : 2.0;
}

TEST(ThreadsTest, ConcurrentValidationsMatchTheSerialRun) {
    const std::vector<Fixture> docs = testing::validation_fixtures();
    std::vector<Job> jobs;
    const std::optional<ValidationProfile> profiles[] = {std::nullopt, ValidationProfile::PdfA1b,
                                                         ValidationProfile::PdfA2u, ValidationProfile::PdfA3a,
                                                         ValidationProfile::PdfUa1};
    for (std::size_t i = 0; i < docs.size(); ++i) {
        for (const auto& profile : profiles) {
            jobs.push_back({i, profile, ValidationMode::Exhaustive});
            jobs.push_back({i, profile, ValidationMode::Lazy});
        }
    }
    std::vector<std::string> expected;
    for (const Job& job : jobs) expected.push_back(run(docs[job.fixture].bytes, job));

    // The mix must hold reports, verdicts and errors, or the test shows little.
    auto count = [&](const std::string& prefix) {
        std::size_t n = 0;
        for (const auto& e : expected) n += e.rfind(prefix, 0) == 0;
        return n;
    };
    EXPECT_GT(count("{"), 0u);
    EXPECT_GT(count("lazy: "), 0u);
    EXPECT_GT(count("error: "), 0u);

    constexpr int kThreads = 16;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(run_seconds());
    std::atomic<std::size_t> mismatches{0};
    std::atomic<std::size_t> runs{0};
    std::vector<std::string> first_mismatch(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread walks the jobs from its own starting point, so
            // different documents are in flight at the same time.
            std::size_t k = static_cast<std::size_t>(t) * 7;
            do {
                for (std::size_t n = 0; n < jobs.size(); ++n, ++k) {
                    const Job& job = jobs[k % jobs.size()];
                    const std::string got = run(docs[job.fixture].bytes, job);
                    runs.fetch_add(1, std::memory_order_relaxed);
                    if (got != expected[k % jobs.size()]) {
                        if (mismatches.fetch_add(1) == 0) {
                            first_mismatch[static_cast<std::size_t>(t)] =
                                docs[job.fixture].name + ": " + got.substr(0, 300);
                        }
                    }
                }
            } while (std::chrono::steady_clock::now() < deadline);
        });
    }
    for (auto& thread : threads) thread.join();
    std::string detail;
    for (const auto& m : first_mismatch) detail += m;
    EXPECT_EQ(mismatches.load(), 0u) << detail;
    EXPECT_GE(runs.load(), jobs.size() * kThreads);
}

}  // namespace
}  // namespace orlune
