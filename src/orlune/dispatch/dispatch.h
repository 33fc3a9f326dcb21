// The rule dispatch: the exhaustive run of a profile's sequence over
// finished inspections, and the lazy run that drives the inspectors one at a
// time, judges each entry as soon as the facts it reads are complete and
// stops at the first failure (still meeting the decoding limits of what it
// did not read).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "orlune/vocabulary/error.h"
#include "orlune/vocabulary/limits.h"
#include "orlune/rules/failures.h"
#include "orlune/inspection/inspection.h"
#include "orlune/rules/rule_table.h"

namespace orlune {

// Every entry of the profile's sequence, in order; in Lazy mode it returns
// after the first entry that fails.
ValidationFailures collect_validation_failures(const PdfDocument& document, const InspectionSummary& summary,
                                               ValidationProfile profile, ValidationMode mode);

// Judges the entries of a profile's sequence as their facts become complete.
class LazyRuleRun {
public:
    explicit LazyRuleRun(ValidationProfile profile) : profile_(profile) {}

    // Runs, in sequence order, the entries whose facts are all in `complete`
    // and were not all complete at the previous call; stops at the first
    // entry that fails or ends the sequence.
    void advance(const PdfDocument& document, const InspectionSummary& summary, FactSet complete);

    bool stopped() const { return failed() || ended_; }
    bool failed() const { return !failures_.empty(); }
    const ValidationFailures& failures() const { return failures_; }

private:
    ValidationProfile profile_;
    std::optional<FactSet> judged_;  // the facts complete at the previous call
    ValidationFailures failures_;
    bool ended_ = false;
};

// Whether the document complies, judged lazily over the prepared document
// and its syntax summary: first the entries that need no inspector; when one
// fails, the content decoding limits are still checked over every page (a
// limit error ends the run as it would in exhaustive mode) and the answer
// is no. Otherwise the inspectors run one at a time, each followed by the
// entries whose facts it completed, until an entry fails. `judge` decides
// whether embedded files are PDF/A documents; the content's work counts in
// `shared` when given.
Result<bool, PdfError> lazy_compliance(ValidationPreparation preparation, std::span<const std::uint8_t> bytes,
                                       const SafetyLimits& limits, const SyntaxSummary& syntax,
                                       ValidationProfile profile, EmbeddedFileJudge judge = {},
                                       ContentWork* shared = nullptr);

// The same judgement over a preparation whose objects are read on demand
// (prepare_for_validation with ObjectLoading::OnDemand): the entries that
// read only the header and the document's facts run before anything else is
// read, so a document that fails one of them costs a few objects and the
// decoding-limit checks. Nothing when the reader met damage on the way: a
// whole load reads such a document differently, and the caller must judge
// it again from one.
std::optional<Result<bool, PdfError>> lazy_compliance_on_demand(ValidationPreparation preparation,
                                                                std::span<const std::uint8_t> bytes,
                                                                const SafetyLimits& limits, ValidationProfile profile,
                                                                EmbeddedFileJudge judge = {},
                                                                ContentWork* shared = nullptr);

}  // namespace orlune
