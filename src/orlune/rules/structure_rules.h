// Rules of the logical structure: the structure tree and its role map under
// PDF/A level A and PDF/UA-1, the PDF/UA-1 rules of elements, tables and
// headings, and the languages of structure text.
#pragma once

#include <string_view>

#include "orlune/vocabulary/limits.h"
#include "orlune/content/content_support.h"
#include "orlune/files/document_features.h"
#include "orlune/rules/failures.h"

namespace orlune {

// PDF/A level A: the structure root and the soundness of its role map.
// The catalog's /MarkInfo /Marked, under the profile's rule id.
void validate_mark_info(const DocumentFeatureSummary& features, std::string_view rule_id, ValidationFailures& out);
void validate_suspects(const DocumentFeatureSummary& features, ValidationFailures& out);
void validate_structure_tree(const DocumentFeatureSummary& features, ValidationFailures& out);

// PDF/A level A: the /Lang findings of the catalog and the structure
// elements under the profile's grammar (the content's findings follow).
void validate_structure_languages(ValidationProfile profile, const DocumentFeatureSummary& features,
                                  ValidationFailures& out);

// PDF/UA-1: a structure root is present.
void validate_struct_tree_root_presence(const DocumentFeatureSummary& features, ValidationFailures& out);

// PDF/UA-1: the role map has no cycle, maps every type used, keeps standard types.
void validate_role_map_pdfua1(const DocumentFeatureSummary& features, ValidationFailures& out);

// PDF/UA-1: parents and children of elements, tables, alternative text and
// notes (one report entry per defect kind).
void validate_structure_elements_pdfua1(const DocumentFeatureSummary& features, ValidationFailures& out);

// PDF/UA-1: heading nesting, H children, H beside H1-H6.
void validate_headings_pdfua1(const DocumentFeatureSummary& features, ValidationFailures& out);

// PDF/UA-1: structure and content text without any language, judged only
// when the catalog has no /Lang.
void validate_text_languages_pdfua1(const DocumentFeatureSummary& features, const ContentExecutionSummary& content,
                                    ValidationFailures& out);

}  // namespace orlune
