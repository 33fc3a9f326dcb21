// Annotations: each page's /Annots walked once, recording the subtype,
// flags, opacity, colour and appearance facts of the PDF/A annotation rules
// and, for PDF/UA-1, how visible annotations are tied into the logical
// structure and whether they carry a text alternative.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "orlune/api/error.h"
#include "orlune/api/limits.h"
#include "orlune/base/inspection_need.h"
#include "orlune/base/result.h"
#include "orlune/base/rule_failure.h"
#include "orlune/cos/model.h"
#include "orlune/cos/page_tree.h"

namespace orlune {

// Each finding names the annotation as "annotation {index} on page {n}"
// (the index in the page's /Annots, pages from 1), followed by what is wrong.
struct AnnotationSummary {
    RuleFailureList pages_missing_tabs;
    RuleFailureList invalid_subtypes;
    RuleFailureList invalid_subtypes_pdfa2;
    RuleFailureList invalid_opacities;
    RuleFailureList invalid_flags;
    RuleFailureList invalid_flags_pdfa2;
    RuleFailureList missing_flags_pdfa2;
    RuleFailureList missing_appearances_pdfa2;
    RuleFailureList color_uses;
    RuleFailureList invalid_appearance_entries;
    RuleFailureList invalid_button_appearances;
    RuleFailureList invalid_other_appearances;
    RuleFailureList annotations_not_nested_in_annot;
    RuleFailureList links_not_nested_in_link;
    RuleFailureList links_missing_contents;
    RuleFailureList annotations_missing_contents_or_alt;
    RuleFailureList trapnet_annotations;
    RuleFailureList printer_mark_annotations;
    RuleFailureList contents_language_failures;
};

namespace annotations {

// `catalog_contains_lang`: the catalog has a non-null /Lang. With `need`
// NotApplicable (no page has annotations) the summary is empty.
Result<AnnotationSummary, PdfError> inspect(const ObjectStore& document, const std::vector<PageEntry>& pages,
                                            bool catalog_contains_lang, const SafetyLimits& limits,
                                            InspectionNeed need);

// "{description} {message}", with the annotation's id when it was reached by reference.
RuleFailure annotation_failure(std::string_view description, std::optional<PdfObjectId> id,
                               std::string_view message);

// The subtype lists of PDF/A-1 and PDF/A-2/3.
bool allowed_subtype_pdfa1(std::string_view subtype);
bool allowed_subtype_pdfa2(std::string_view subtype);

}  // namespace annotations

}  // namespace orlune
