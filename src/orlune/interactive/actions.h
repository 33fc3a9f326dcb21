// Actions: every action a viewer could run (the catalog's /OpenAction and
// triggers, page triggers, annotation actions and triggers, form-field
// triggers, outline item actions) and the /Next chains hanging from them;
// the additional-actions dictionaries of widgets, fields, pages and the
// catalog; outline items; rendition media clips; and the file
// specifications of remote-go-to and submit-form actions.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "orlune/vocabulary/error.h"
#include "orlune/vocabulary/limits.h"
#include "orlune/base/inspection_need.h"
#include "orlune/base/result.h"
#include "orlune/base/rule_failure.h"
#include "orlune/cos/model.h"
#include "orlune/cos/page_tree.h"
#include "orlune/interactive/grouped_findings.h"

namespace orlune {

// Each finding names its object by the label of the walk ("catalog
// /OpenAction", "annotation 0 on page 1 /A /Next[1]", "outline item child
// sibling", "AcroForm field 0 child 1 /AA /K").
struct ActionSummary {
    // Every action by its /S (absent when missing or not a name); a group's
    // description is the bare label.
    GroupedFindings<std::optional<std::string>> action_types;
    RuleFailureList invalid_named_actions;
    RuleFailureList widgets_with_actions;
    RuleFailureList widgets_with_additional_actions;
    RuleFailureList fields_with_additional_actions;
    RuleFailureList catalog_with_additional_actions;
    RuleFailureList pages_with_additional_actions;
    RuleFailureList outline_entries;
    RuleFailureList file_specs_with_embedded_files;
    RuleFailureList file_specs_missing_f_or_uf;
    RuleFailureList file_specs_missing_or_empty_f_or_uf;
    RuleFailureList media_clips_missing_ct;
    RuleFailureList media_clips_missing_alt;
};

namespace actions {

// Limits: an action chain (/Next) deeper than max_reference_depth, and
// outline nesting (/First) deeper than max_reference_depth, are ReferenceDepth
// errors; an outline of more than max_object_count items is a TooManyObjects
// error. Siblings (/Next) do not nest. Objects reached again by reference are
// examined once. With `need` NotApplicable the summary is empty.
Result<ActionSummary, PdfError> inspect(const ObjectStore& document, const std::vector<PageEntry>& pages,
                                        const SafetyLimits& limits, InspectionNeed need);

// The named actions a document may use: page navigation only.
bool allowed_named_action(std::string_view name);

// /Alt of a media clip: an even-length array whose texts (odd positions)
// are non-empty strings.
Result<bool, PdfError> has_correct_media_clip_alt(const ObjectStore& document, const PdfDict& clip,
                                                  std::uint64_t max_depth);

}  // namespace actions

}  // namespace orlune
