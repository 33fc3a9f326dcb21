// Document-level rules: forbidden catalog entries, page boundaries, optional
// content, signature references, and embedded and associated files.
#pragma once

#include "orlune/api/limits.h"
#include "orlune/files/document_features.h"
#include "orlune/rules/failures.h"

namespace orlune {

// The PDF/A document-feature rules, each non-empty list one joined failure.
void validate_document_features(ValidationProfile profile, const DocumentFeatureSummary& summary,
                                ValidationFailures& out);

// PDF/A-1: file specifications that embed a file.
void validate_pdf_specifications(ValidationProfile profile, const DocumentFeatureSummary& summary,
                                 ValidationFailures& out);

}  // namespace orlune
