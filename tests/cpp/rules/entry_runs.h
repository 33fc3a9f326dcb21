// Running one entry of the rule table over hand-made facts, for the tests of
// what each rule id reports.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orlune/document/document.h"
#include "orlune/rules/rule_table.h"

namespace orlune::testing {

// What a run reported: the id as the check wrote it, the message, the object.
struct Reported {
    std::string id;
    std::string message;
    std::optional<PdfObjectId> object_id;
    std::uint64_t checks = 0;  // the failed checks counted with it
    bool operator==(const Reported&) const = default;
};

inline void PrintTo(const Reported& r, std::ostream* os) {
    *os << r.id << " \"" << r.message << "\"";
    if (r.object_id) *os << " (" << r.object_id->object_number << " " << r.object_id->generation << ")";
    *os << " x" << r.checks;
}

// The entry of the table with the name; fails the test when there is none.
inline const RuleEntry& entry_named(std::string_view name) {
    for (const RuleEntry& e : rule_table().entries()) {
        if (e.name == name) return e;
    }
    ADD_FAILURE() << "no entry named " << name;
    return rule_table().entries().front();
}

// The entry's check over the facts under the profile. The count of checks
// of each failure is what the accumulator gained with it.
inline std::vector<Reported> run_entry(std::string_view name, const PdfDocument& document,
                                       const InspectionSummary& summary, ValidationProfile profile) {
    ValidationFailures out;
    run_rule_entry(entry_named(name), document, summary, profile, out);
    std::vector<Reported> reported;
    for (const ValidationFailure& f : out.entries) reported.push_back({f.rule_id, f.message, f.object_id, 0});
    if (reported.size() == 1) reported[0].checks = out.failed_checks;
    return reported;
}

inline std::vector<Reported> run_entry(std::string_view name, const InspectionSummary& summary,
                                       ValidationProfile profile) {
    return run_entry(name, PdfDocument{}, summary, profile);
}

}  // namespace orlune::testing
