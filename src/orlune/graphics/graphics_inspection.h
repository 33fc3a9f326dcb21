// Graphics-state dictionaries, halftones, rendering intents, soft masks,
// blend modes, constant alpha and transparency groups that the document
// uses, and the whole-file sweep for halftone entries.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orlune/vocabulary/error.h"
#include "orlune/vocabulary/limits.h"
#include "orlune/base/result.h"
#include "orlune/base/rule_failure.h"
#include "orlune/content/content_support.h"
#include "orlune/cos/model.h"
#include "orlune/cos/page_tree.h"

namespace orlune {

// A blend mode other than Normal and Compatible set by a used ExtGState.
struct BlendModeUse {
    std::string name;  // as written
    std::optional<PdfObjectId> object_id;
};

struct GraphicsSummary {
    std::vector<RuleFailure> transfer_functions;
    std::vector<RuleFailure> transfer_functions_2;
    std::vector<RuleFailure> rendering_intents;
    std::vector<RuleFailure> extgstate_soft_masks;
    std::vector<RuleFailure> xobject_soft_masks;
    std::vector<RuleFailure> transparency_groups;
    std::vector<RuleFailure> pages_with_transparency_missing_cs;
    std::vector<BlendModeUse> blend_modes;
    std::vector<RuleFailure> stroke_alpha;
    std::vector<RuleFailure> fill_alpha;
    std::vector<RuleFailure> extgstate_htp;
    std::vector<RuleFailure> halftone_types;
    std::vector<RuleFailure> halftone_names;
    std::vector<RuleFailure> halftone_transfer_functions;
};

namespace graphics {

// One of the blend modes of ISO 32000-1.
bool is_standard_blend_mode(std::string_view name);

// Stops only at the reference-depth limit.
Result<GraphicsSummary, PdfError> inspect(const ObjectStore& document, const ContentExecutionSummary& content,
                                          const std::vector<PageEntry>& pages, const SafetyLimits& limits);

}  // namespace graphics

}  // namespace orlune
