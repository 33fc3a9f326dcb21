/*
 * Turns each rule the rule table gives for a profile into one description, keeping the table's
 * order.
 */
#include "orlune/api/catalogue.h"

#include "orlune/rules/rule_table.h"

namespace orlune {

std::vector<RuleDescription> rule_catalogue(ValidationProfile profile) {
    const ProfileDescriptor& d = descriptor(profile);
    std::vector<RuleDescription> out;
    const auto rules = rule_table().rules(profile);
    out.reserve(rules.size());
    for (const auto& rule : rules) {
        // Clause text is the standard's name, ", ", then the rule's clause for that standard.
        std::string clause(d.standard_name);
        clause.append(", ").append(rule.rule->clauses.of(d.standard));
        out.push_back(RuleDescription{rule.id, std::move(clause), rule.entry->category,
                                      std::string(rule.rule->description)});
    }
    return out;
}

}  // namespace orlune
