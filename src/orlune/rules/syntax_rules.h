// The rules over the file's syntax: header, trailer identifiers, value
// limits, streams and signatures.
#pragma once

#include "orlune/vocabulary/limits.h"
#include "orlune/content/content_support.h"
#include "orlune/document/document.h"
#include "orlune/rules/failures.h"
#include "orlune/syntax/object_limits.h"
#include "orlune/syntax/stream_safety.h"
#include "orlune/syntax/syntax.h"

namespace orlune {

// The header line, the binary comment after it, and data after the last %%EOF.
void validate_header(ValidationProfile profile, const HeaderSummary& header, ValidationFailures& out);
// The ID of the applicable trailer.
void validate_trailer_id(ValidationProfile profile, const HeaderSummary& header, const PdfDocument& document,
                         ValidationFailures& out);
// The first-page and last trailer IDs of a linearized file (PDF/A-1).
void validate_linearized_trailer_id(const HeaderSummary& header, ValidationFailures& out);
// The PDF version of the header line (PDF/UA-1).
void validate_pdfua_header(const HeaderSummary& header, ValidationFailures& out);

// The value-limit rules, from the object walks and the values met in content.
void validate_object_limits(ValidationProfile profile, const ObjectLimitsSummary& limits,
                            const ContentExecutionSummary& content, ValidationFailures& out);

// The stream, signature and raw-syntax rules.
void validate_stream_safety(ValidationProfile profile, const StreamSafetySummary& summary,
                            const ContentExecutionSummary& content, ValidationFailures& out);

}  // namespace orlune
