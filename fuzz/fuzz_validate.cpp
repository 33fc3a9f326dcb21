// libFuzzer entry point over both validation modes of the core.
//
// Input layout: the first byte picks the profile (byte % 10: the nine
// profiles, or 9 for "use the declared one"); the rest is the PDF. Every run
// validates the bytes exhaustively, renders the report as text and JSON, and
// then validates them lazily. The limits are scaled down so one run stays
// fast while every limit can still be reached.
//
// Besides crashes, sanitizer reports, timeouts and memory blow-ups, the
// target checks properties that hold for every input:
//   * an error is one of the defined kinds and has a message;
//   * a report is consistent (compliant exactly when it lists no failure)
//     and renders;
//   * the two modes agree (see check_agreement below).
// Set ORLUNE_FUZZ_NO_VERDICT_CHECK=1 to turn the agreement check off.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "orlune/api/lib.h"

namespace {

orlune::SafetyLimits fuzz_limits() {
    orlune::SafetyLimits limits;
    limits.max_input_size = 4u << 20;
    limits.max_decoded_stream_size = 1u << 20;
    limits.max_total_decoded_content_size = 4u << 20;
    limits.max_object_count = 20000;
    limits.max_reference_depth = 32;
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

// What one mode ended in: a verdict, or an error.
struct Outcome {
    std::optional<bool> compliant;
    std::optional<orlune::ValidationError> error;

    std::string describe() const {
        if (compliant) return *compliant ? "compliant" : "not compliant";
        return "error \"" + error->message() + "\"";
    }
};

// Errors that come out of the same step in both modes: the profile choice,
// and the reader's load of the file (a Parse error is made there, except the
// one naming an object the reader could not read, which comes from whatever
// reference reached that object). The two modes run these steps on the same
// bytes in the same order.
bool from_shared_step(const orlune::ValidationError& error) {
    if (error.classify() == orlune::ValidationErrorKind::Profile) return true;
    if (error.kind != orlune::ValidationError::Kind::Pdf || error.pdf.kind != orlune::PdfError::Kind::Parse) {
        return false;
    }
    return !std::string_view(error.pdf.text).ends_with(" could not be read");
}

bool same_error(const orlune::ValidationError& a, const orlune::ValidationError& b) {
    return a.classify() == b.classify() && a.message() == b.message();
}

// The lazy run does a prefix of the exhaustive run's work, in the same
// order: the same preparation, the same profile
// choice, the same syntax scan, then either the preflight (whose failure
// answers "not compliant" after decoding the page contents, which the
// exhaustive run's content execution decodes too) or the same staged
// pipeline, which it leaves at the first stage with a failure. So:
//   * both give a verdict: the verdicts are equal;
//   * exhaustive gives a report, lazy an error: lazy failed on work the
//     exhaustive run did without failing — a disagreement;
//   * exhaustive ends in an error of a shared step (profile, load): lazy
//     meets the same error;
//   * exhaustive ends in any other error (a limit, a reference that cannot
//     be resolved or leads to an object that cannot be read, deep in the
//     pipeline): lazy may stop before that point
//     ("not compliant") or meet an error on its way (the same one, or, on the
//     preflight path, a content limit met in another order); it cannot
//     answer "compliant", which would mean it ran every stage;
//   * lazy ends in an error of a shared step while exhaustive does not, or
//     answers "compliant" where exhaustive ended in an error: a disagreement.
void check_agreement(const Outcome& exhaustive, const Outcome& lazy) {
    auto disagree = [&](const char* why) {
        fail("lazy and exhaustive validation disagree",
             std::string(why) + ": exhaustive " + exhaustive.describe() + ", lazy " + lazy.describe());
    };
    if (exhaustive.compliant) {
        if (lazy.error) disagree("lazy failed where exhaustive finished");
        if (*lazy.compliant != *exhaustive.compliant) disagree("different verdicts");
        return;
    }
    const orlune::ValidationError& error = *exhaustive.error;
    if (from_shared_step(error)) {
        if (!lazy.error || !same_error(error, *lazy.error)) disagree("a shared step ended differently");
        return;
    }
    if (lazy.compliant && !*lazy.compliant) return;
    if (lazy.error && !from_shared_step(*lazy.error)) return;
    // Lazy is compliant, or ended in a shared step the exhaustive run passed.
    disagree("lazy went further than exhaustive");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const orlune::SafetyLimits limits = fuzz_limits();
    const auto profile = profile_from(data[0]);
    const std::span<const std::uint8_t> pdf(data + 1, size - 1);

    Outcome exhaustive;
    {
        auto result = orlune::validate_bytes_with_mode(pdf, profile, limits, orlune::ValidationMode::Exhaustive);
        if (result.ok()) {
            const orlune::ValidationReport& report = result.value();
            if (report.is_compliant != report.failures.empty()) fail("inconsistent report", "");
            if (orlune::render_report_text(report).empty()) fail("empty text rendering", "");
            if (orlune::report_to_json(report).empty()) fail("empty JSON rendering", "");
            exhaustive.compliant = report.is_compliant;
        } else {
            check_error(result.error());
            exhaustive.error = std::move(result).error();
        }
    }

    Outcome lazy;
    {
        auto result = orlune::validate_bytes_lazy(pdf, profile, limits);
        if (result.ok()) {
            lazy.compliant = result->is_compliant;
        } else {
            check_error(result.error());
            lazy.error = std::move(result).error();
        }
    }
    if (verdict_check_enabled()) check_agreement(exhaustive, lazy);
    return 0;
}
