// Image and form XObject rules, JPEG 2000 included.
#pragma once

#include "orlune/vocabulary/limits.h"
#include "orlune/rules/failures.h"
#include "orlune/xobjects/xobject_inspection.h"

namespace orlune {

void validate_xobjects(ValidationProfile profile, const XObjectSummary& summary, ValidationFailures& out);

}  // namespace orlune
