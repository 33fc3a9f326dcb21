// The records validation results travel in, and their text and JSON renderings.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orlune/vocabulary/limits.h"
#include "orlune/base/object_id.h"

namespace orlune {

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

// The document facts a report carries.
struct DocumentFacts {
    std::string version;
    bool encrypted = false;
    std::uint64_t page_count = 0;
    std::uint64_t object_count = 0;
};

struct ValidationReport {
    DocumentFacts document;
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
// A text between double quotes with backslash, double quote, tab, carriage
// return, line feed and NUL escaped and other unprintable characters written
// as \u{..}; printable non-ASCII text is kept and bytes that are not UTF-8
// become U+FFFD. The representations of report objects use it.
std::string quoted_text(std::string_view text);
std::string render_failure_text(const ValidationFailure& failure);
std::string render_report_text(const ValidationReport& report);
JsonValidationReport json_report(const ValidationReport& report);
std::string render_json(const JsonValidationReport& report);
inline std::string report_to_json(const ValidationReport& report) { return render_json(json_report(report)); }

}  // namespace orlune
