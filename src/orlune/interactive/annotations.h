// Annotations: each page's /Annots walked once, recording the subtype,
// flags, opacity, colour and appearance facts of the PDF/A annotation rules
// and, for PDF/UA-1, how visible annotations are tied into the logical
// structure and whether they carry a text alternative.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

// An annotation's /Subtype and /F, each absent when the entry is missing or
// not of its type (a name, an integer).
struct AnnotationKind {
    std::optional<std::string> subtype;
    std::optional<std::int64_t> flags;
    auto operator<=>(const AnnotationKind&) const = default;
};

// Each finding names the annotation as "annotation {index} on page {n}"
// (the index in the page's /Annots, pages from 1), followed by what is wrong.
struct AnnotationSummary {
    // Every annotation by its subtype and flags; a group's description is
    // the bare "annotation {index} on page {n}".
    GroupedFindings<AnnotationKind> kinds;
    RuleFailureList pages_missing_tabs;
    RuleFailureList invalid_opacities;
    // Annotations other than Link and Popup, of nonzero size, without /AP.
    RuleFailureList missing_appearances;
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

}  // namespace annotations

}  // namespace orlune
