// Names that PDF/A-2 and PDF/A-3 read as text must be UTF-8: font /BaseFont
// names and Separation and DeviceN colourant names reachable from the pages'
// resources.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "orlune/base/rule_failure.h"
#include "orlune/vocabulary/error.h"
#include "orlune/vocabulary/limits.h"
#include "orlune/cos/model.h"
#include "orlune/cos/page_tree.h"
#include "orlune/vocabulary/report.h"

namespace orlune {

enum class InspectionNeed : std::uint8_t;

struct UnicodeNameSummary {
    std::vector<RuleFailure> failures;  // sorted, without duplicates
};

namespace unicode_names {

// Walks everything reachable from each page's resources (each object once).
// With the need NotApplicable nothing is read.
Result<UnicodeNameSummary, PdfError> inspect(const ObjectStore& document, const std::vector<PageEntry>& pages,
                                             const SafetyLimits& limits, InspectionNeed need);

// The walk below one value; references already in `visited` are not entered
// again. `context` is the id of the nearest enclosing indirect object.
std::optional<PdfError> inspect_object(const ObjectStore& document, const PdfValue& value,
                                       std::optional<PdfObjectId> context, std::uint64_t depth,
                                       std::set<PdfObjectId>& visited,
                                       const SafetyLimits& limits, std::vector<RuleFailure>& failures);

// "a {label} name is not valid UTF-8" when the value resolves to a name whose
// bytes are not UTF-8.
std::optional<PdfError> inspect_name(const ObjectStore& document, const PdfValue* value,
                                     std::optional<PdfObjectId> context, std::string_view label,
                                     const SafetyLimits& limits, std::vector<RuleFailure>& failures);

}  // namespace unicode_names

}  // namespace orlune
