// The logical structure: the walk of /StructTreeRoot and its /K kids, role
// mapping, and the facts behind the tagged-PDF rules of PDF/A level A and
// PDF/UA-1, tables included.
#pragma once

#include <optional>
#include <vector>

#include "orlune/api/error.h"
#include "orlune/api/limits.h"
#include "orlune/base/inspection_need.h"
#include "orlune/base/result.h"
#include "orlune/base/rule_failure.h"
#include "orlune/content/content_support.h"
#include "orlune/cos/model.h"

namespace orlune {

struct StructureTreeSummary {
    std::optional<PdfObjectId> struct_tree_root_object_id;
    bool struct_tree_root_present = false;
    bool struct_tree_root_valid = false;
    // Marked-content sequences (page, MCID) whose structure element supplies
    // a language, for the content's text-language facts.
    TaggedTextLanguage tagged_text_language;
    std::vector<RuleFailure> invalid_unicode_structure_types;
};

namespace structure {

// The structure tree below the catalog, as far as the demand asks.
Result<StructureTreeSummary, PdfError> inspect(const ObjectStore& document, const PdfDict& catalog,
                                               FeatureDemand demand, const SafetyLimits& limits);

}  // namespace structure

}  // namespace orlune
