// Facts gathered while executing content streams. The content executor fills
// this summary; the rule groups read it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "report.h"

namespace orlune {

struct ContentExecutionSummary {
    std::optional<std::string> inline_image_invalid_filter_context;
    bool has_odd_hex_string = false;
    bool has_non_hex_character = false;
    std::vector<RuleFailure> out_of_range_integers;
    std::vector<RuleFailure> out_of_range_reals;
    std::vector<RuleFailure> underflow_reals_pdfa_2;
    std::vector<RuleFailure> overlong_names;
    std::vector<RuleFailure> overlong_strings;
    std::vector<RuleFailure> overlong_strings_pdfa_2;
    std::vector<RuleFailure> language_failures;
    std::vector<RuleFailure> language_failures_pdfa23;
    std::vector<RuleFailure> language_failures_pdfua1;
    std::vector<RuleFailure> artifacts_inside_tagged_content;
    std::vector<RuleFailure> tagged_content_inside_artifacts;
    std::vector<RuleFailure> untagged_content;
};

}  // namespace orlune
