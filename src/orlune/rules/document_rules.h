// The rules over the loaded document record: encryption, catalog, metadata
// stream and output intents.
#pragma once

#include "orlune/vocabulary/limits.h"
#include "orlune/document/document.h"
#include "orlune/rules/failures.h"

namespace orlune {

// The PDF/A output intents: their ICC profiles, their sameness and their profile references.
void validate_output_intents(ValidationProfile profile, const PdfDocument& document, ValidationFailures& out);

}  // namespace orlune
