// Graphics-state dictionaries, halftones, rendering intents, soft masks,
// blend modes, constant alpha and transparency groups that the document
// uses, and the whole-file sweep for halftone entries.
#pragma once

#include <vector>

#include "orlune/api/error.h"
#include "orlune/api/limits.h"
#include "orlune/base/result.h"
#include "orlune/base/rule_failure.h"
#include "orlune/content/content_support.h"
#include "orlune/cos/model.h"
#include "orlune/cos/page_tree.h"

namespace orlune {

struct GraphicsSummary {
    std::vector<RuleFailure> transfer_functions;
    std::vector<RuleFailure> transfer_functions_2;
    std::vector<RuleFailure> rendering_intents;
    std::vector<RuleFailure> extgstate_soft_masks;
    std::vector<RuleFailure> xobject_soft_masks;
    std::vector<RuleFailure> transparency_groups;
    std::vector<RuleFailure> pages_with_transparency_missing_cs;
    std::vector<RuleFailure> blend_modes;        // outside Normal and Compatible
    std::vector<RuleFailure> blend_modes_pdfa2;  // outside the standard blend modes
    std::vector<RuleFailure> stroke_alpha;
    std::vector<RuleFailure> fill_alpha;
    std::vector<RuleFailure> extgstate_htp;
    std::vector<RuleFailure> halftone_types;
    std::vector<RuleFailure> halftone_names;
    std::vector<RuleFailure> halftone_transfer_functions;
};

namespace graphics {

// Stops only at the reference-depth limit.
Result<GraphicsSummary, PdfError> inspect(const ObjectStore& document, const ContentExecutionSummary& content,
                                          const std::vector<PageEntry>& pages, const SafetyLimits& limits);

}  // namespace graphics

}  // namespace orlune
