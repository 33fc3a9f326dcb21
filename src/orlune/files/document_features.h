// Document-level features: the catalog's language, marking and viewer
// preferences, entries PDF/A forbids at document level, page boundaries,
// embedded files and their file specifications, optional content, and the
// logical structure.
#pragma once

#include <optional>
#include <vector>

#include "orlune/api/error.h"
#include "orlune/api/limits.h"
#include "orlune/base/inspection_need.h"
#include "orlune/base/result.h"
#include "orlune/base/rule_failure.h"
#include "orlune/cos/model.h"
#include "orlune/cos/page_tree.h"
#include "orlune/structure/structure_tree.h"

namespace orlune {

// The structure facts are the StructureTreeSummary's own fields.
struct DocumentFeatureSummary : StructureTreeSummary {
    std::optional<PdfObjectId> catalog_id;
    bool catalog_contains_lang = false;  // the catalog has a non-null /Lang
};

namespace document_features {

Result<DocumentFeatureSummary, PdfError> inspect(const ObjectStore& document, const std::vector<PageEntry>& pages,
                                                 const SafetyLimits& limits, FeatureDemand demand);

}  // namespace document_features

}  // namespace orlune
