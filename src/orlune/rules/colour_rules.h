// Colour-space rules: ICC input profiles, DeviceN and Separation spaces, and
// device colour against the output intent's colour space.
#pragma once

#include <optional>
#include <string>

#include "orlune/vocabulary/limits.h"
#include "orlune/colour/colour_inspection.h"
#include "orlune/rules/failures.h"

namespace orlune {

// The ICCBased, DeviceN and Separation lists, one located aggregation each.
void validate_color_space_lists(ValidationProfile profile, const IccBasedSummary& summary, ValidationFailures& out);

// Device colour spaces against the output colour space (absent without a
// PDF/A output intent carrying an ICC profile).
void validate_device_color_spaces(const std::optional<std::string>& output_color_space,
                                  const IccBasedSummary& summary, ValidationFailures& out);

}  // namespace orlune
