// Whether an inspector's findings can matter for the run: inspectors of
// every area take one, so it lives below them.
#pragma once

#include <cstdint>

namespace orlune {

// Required: the findings are needed. NotApplicable: they cannot matter, and
// the inspector may return its empty summary without reading the document.
// Unknown: not known yet, so the inspector runs fully.
enum class InspectionNeed : std::uint8_t { Required, NotApplicable, Unknown };

// What the document-features inspector collects, as a set of bits chosen
// from the profile.
using FeatureDemand = std::uint16_t;

}  // namespace orlune
