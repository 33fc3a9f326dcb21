// Rules of annotations, forms and actions.
#pragma once

#include <optional>
#include <string>

#include "orlune/vocabulary/limits.h"
#include "orlune/interactive/actions.h"
#include "orlune/interactive/annotations.h"
#include "orlune/interactive/forms.h"
#include "orlune/rules/failures.h"

namespace orlune {

// PDF/A: subtypes, opacity, flags, appearances and colour of annotations.
// The allowed subtypes and the flag masks depend on the part.
// `output_color_space` is the PDF/A output intent's colour space: under
// PDF/A-1, /C and /IC are allowed only with an RGB output intent.
void validate_annotations(const std::optional<std::string>& output_color_space, ValidationProfile profile,
                          const AnnotationSummary& annotations, ValidationFailures& out);

// PDF/A: widget actions, action types (PDF/A-2/3 allow GoToE too), named
// actions and the triggers of fields, the catalog and (PDF/A-2/3) pages.
void validate_actions(ValidationProfile profile, const ActionSummary& actions, ValidationFailures& out);

}  // namespace orlune
