// Graphics-state, transparency and content-operator rules.
#pragma once

#include <optional>
#include <string>

#include "orlune/vocabulary/limits.h"
#include "orlune/content/content_support.h"
#include "orlune/graphics/graphics_inspection.h"
#include "orlune/rules/failures.h"

namespace orlune {

// `output_color_space` is the PDF/A output intent's colour space, absent
// when no such intent carries an ICC profile.
void validate_graphics(ValidationProfile profile, const GraphicsSummary& graphics,
                       const ContentExecutionSummary& content, const std::optional<std::string>& output_color_space,
                       ValidationFailures& out);

}  // namespace orlune
