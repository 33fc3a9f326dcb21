// The records validation results travel in, and their text and JSON renderings.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "orlune/document/document.h"
#include "orlune/api/limits.h"
#include "orlune/cos/model.h"

namespace orlune {

struct RuleFailure {
    std::string description;
    std::optional<PdfObjectId> object_id;
};

// Findings as the rules read them: a reported failure shows the first
// finding, counts all of them and names an object only when all are alike.
// Content yields a finding per operator or token (millions, from a few
// kilobytes of compressed content), so past the first kKept entries only
// the count and whether they are alike are kept.
class RuleFailureList {
public:
    static constexpr std::size_t kKept = 64;

    RuleFailureList() = default;
    RuleFailureList(std::initializer_list<RuleFailure> failures) {
        for (const RuleFailure& f : failures) push_back(f);
    }

    void push_back(RuleFailure failure) {
        ++count_;
        if (!kept_.empty()) {
            const RuleFailure& first = kept_.front();
            if (failure.description != first.description || failure.object_id != first.object_id) alike_ = false;
        }
        if (kept_.size() < kKept) kept_.push_back(std::move(failure));
    }

    std::uint64_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const RuleFailure& front() const { return kept_.front(); }
    // The first entries, in order: all of them while size() <= kKept.
    const std::vector<RuleFailure>& kept() const { return kept_; }
    const RuleFailure& operator[](std::size_t i) const { return kept_.at(i); }
    // Every entry has the first one's description and object id.
    bool all_alike() const { return alike_; }

private:
    std::vector<RuleFailure> kept_;
    std::uint64_t count_ = 0;
    bool alike_ = true;
};

enum class FailureCategory : std::uint8_t { Metadata, Conformance };

struct ValidationFailure {
    std::string rule_id;
    std::string message;
    std::optional<PdfObjectId> object_id;
    FailureCategory category = FailureCategory::Conformance;
};

struct ValidationCounts {
    std::size_t total = 0;
    std::size_t passed = 0;
    std::size_t failed = 0;
};

struct ValidationCheckCounts {
    std::uint64_t failed = 0;
};

struct ValidationReport {
    PdfDocument document;
    std::vector<ValidationFailure> failures;
    std::optional<std::string> source;  // the path's bytes, for path input
    ValidationCounts rules;
    ValidationCheckCounts checks;
    bool is_compliant = true;
    ValidationProfile profile = ValidationProfile::PdfA1b;
};

enum class JsonErrorKind : std::uint8_t { Parser, Operational };

struct JsonError {
    JsonErrorKind kind = JsonErrorKind::Parser;
    std::string rule;
    std::string message;
};

struct JsonFailure {
    std::string rule;
    std::string message;
    std::optional<PdfObjectId> object_id;
    FailureCategory category = FailureCategory::Conformance;
};

struct JsonValidationReport {
    std::optional<std::string> file;
    std::optional<ValidationProfile> profile;
    bool compliant = false;
    std::optional<ValidationCounts> rules;
    std::optional<ValidationCheckCounts> checks;
    std::vector<JsonFailure> failures;
    std::optional<JsonError> error;
};

std::string_view category_display(FailureCategory category);  // "Metadata" / "Conformance"
std::string render_failure_text(const ValidationFailure& failure);
std::string render_report_text(const ValidationReport& report);
JsonValidationReport json_report(const ValidationReport& report);
std::string render_json(const JsonValidationReport& report);
inline std::string report_to_json(const ValidationReport& report) { return render_json(json_report(report)); }

}  // namespace orlune
