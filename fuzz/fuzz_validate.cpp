// libFuzzer entry point over both validation modes of the core.
//
// Input layout: the first byte picks the profile (byte % 10: the nine
// profiles, or 9 for "use the declared one"); the rest is the PDF. Every run
// validates the bytes exhaustively, renders the report as text and JSON, and
// then validates them lazily. The limits are scaled down so one run stays
// fast while every limit can still be reached.
//
// Besides crashes, sanitizer reports, timeouts and memory blow-ups, the
// target checks two properties that hold for every input:
//   * an error is one of the defined kinds and has a message;
//   * when both modes finish without an error they agree on compliance.
// Set ORLUNE_FUZZ_NO_VERDICT_CHECK=1 to turn the second check off.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>

#include "orlune/api/lib.h"

namespace {

orlune::SafetyLimits fuzz_limits() {
    orlune::SafetyLimits limits;
    limits.max_input_size = 4u << 20;
    limits.max_decoded_stream_size = 1u << 20;
    limits.max_total_decoded_content_size = 4u << 20;
    limits.max_object_count = 20000;
    limits.max_form_invocations = 200;
    limits.max_table_grid_cells = 100000;
    limits.max_unicode_cmap_mappings = 100000;
    return limits;
}

std::optional<orlune::ValidationProfile> profile_from(std::uint8_t selector) {
    const int index = selector % (orlune::kProfileCount + 1);
    if (index == orlune::kProfileCount) return std::nullopt;
    return static_cast<orlune::ValidationProfile>(index);
}

[[noreturn]] void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "fuzz_validate: %s: %s\n", what, detail.c_str());
    std::abort();
}

void check_error(const orlune::ValidationError& error) {
    const std::string message = error.message();
    if (message.empty()) fail("error without a message", "");
    switch (error.classify()) {
        case orlune::ValidationErrorKind::Parser:
        case orlune::ValidationErrorKind::SafetyLimit:
        case orlune::ValidationErrorKind::Profile:
            return;
        case orlune::ValidationErrorKind::InputIo:
            fail("byte input gave an I/O error", message);
    }
    fail("unclassified error", message);
}

bool verdict_check_enabled() {
    static const bool enabled = [] {
        const char* value = std::getenv("ORLUNE_FUZZ_NO_VERDICT_CHECK");
        return !(value && value[0] == '1');
    }();
    return enabled;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const orlune::SafetyLimits limits = fuzz_limits();
    const auto profile = profile_from(data[0]);
    const std::span<const std::uint8_t> pdf(data + 1, size - 1);

    std::optional<bool> exhaustive_verdict;
    {
        auto result = orlune::validate_bytes_with_mode(pdf, profile, limits, orlune::ValidationMode::Exhaustive);
        if (result.ok()) {
            const orlune::ValidationReport& report = result.value();
            if (report.is_compliant != report.failures.empty()) fail("inconsistent report", "");
            if (orlune::render_report_text(report).empty()) fail("empty text rendering", "");
            if (orlune::report_to_json(report).empty()) fail("empty JSON rendering", "");
            exhaustive_verdict = report.is_compliant;
        } else {
            check_error(result.error());
        }
    }

    auto lazy = orlune::validate_bytes_lazy(pdf, profile, limits);
    if (!lazy.ok()) {
        check_error(lazy.error());
    } else if (exhaustive_verdict && verdict_check_enabled() && *exhaustive_verdict != lazy->is_compliant) {
        fail("lazy and exhaustive validation disagree",
             std::string("exhaustive compliant=") + (*exhaustive_verdict ? "true" : "false") +
                 ", lazy compliant=" + (lazy->is_compliant ? "true" : "false"));
    }
    return 0;
}
