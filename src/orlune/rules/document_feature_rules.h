// Document-level rules: forbidden catalog entries, page boundaries, optional
// content, signature references, and embedded and associated files.
#pragma once

#include "orlune/vocabulary/limits.h"
#include "orlune/files/document_features.h"
#include "orlune/interactive/actions.h"
#include "orlune/rules/failures.h"

namespace orlune {

// The PDF/A document-feature rules, each non-empty list one joined failure;
// the file specifications of remote go-to and submit-form actions give a
// second failure of the /F and /UF rule.
void validate_document_features(ValidationProfile profile, const DocumentFeatureSummary& summary,
                                const ActionSummary& actions, ValidationFailures& out);

// PDF/A-1: file specifications that embed a file, those of the document and
// those of actions joined into one failure.
void validate_pdf_specifications(ValidationProfile profile, const DocumentFeatureSummary& summary,
                                 const ActionSummary& actions, ValidationFailures& out);

}  // namespace orlune
