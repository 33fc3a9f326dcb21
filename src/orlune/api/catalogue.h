// The rule catalogue: what each rule a profile runs requires, and where the
// standard requires it.
#pragma once

#include <string>
#include <vector>

#include "orlune/vocabulary/profiles.h"
#include "orlune/vocabulary/report.h"

namespace orlune {

struct RuleDescription {
    std::string id;           // as reported under the profile
    std::string clause;       // "ISO 19005-2:2011, 6.2.11.4.1"
    FailureCategory category;
    std::string description;  // what the rule requires, in one line
};

// The rules the profile runs, in the order of its sequence.
std::vector<RuleDescription> rule_catalogue(ValidationProfile profile);

}  // namespace orlune
