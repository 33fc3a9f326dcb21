// The rules judged from the facts of two inspectors, each reported by two
// entries: declared once here for both.
#pragma once

#include "orlune/rules/rule_table.h"

namespace orlune::shared_rules {

// Language tags of the document and its structure, and of marked content.
inline constexpr RuleId kLanguage{
    "PDFA1A-LANG-001", pdfa_clauses("6.8.4", "6.7.4"),
    "Lang entries in the catalog, structure elements and marked content hold valid language tags.", SharedId::Yes};

// Interpolation of image XObjects, and of inline images in content.
inline constexpr RuleId kImageInterpolate{"PDFA1B-IMAGE-INTERPOLATE-001", pdfa_clauses("6.2.4", "6.2.8"),
                                          "Image XObjects and inline images do not ask for interpolation.",
                                          SharedId::Yes};

}  // namespace orlune::shared_rules
