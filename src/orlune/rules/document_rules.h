// The rules over the loaded document record: encryption, catalog, metadata
// stream and output intents.
#pragma once

#include "orlune/api/limits.h"
#include "orlune/document/document.h"
#include "orlune/rules/failures.h"

namespace orlune {

// PDFA1B-OUTPUTINTENT-001, -IDENTITY-001 and -PROFILE-REF-001.
void validate_output_intents(ValidationProfile profile, const PdfDocument& document, ValidationFailures& out);

}  // namespace orlune
