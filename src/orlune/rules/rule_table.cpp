/*
 * Implements the rule table at run time: lookups of an entry's declared ids and feature bits,
 * running one entry's check, and sealing the table into per-profile sequences, reported rule lists
 * and inspection plans. build_rule_table has every area add its entries and then seals once; seal
 * must follow the last add, because the sequences hold pointers into entries_ that a later
 * push_back could invalidate. rule_table builds it on first use and hands out the same instance
 * after that.
 */
#include "orlune/rules/rule_table.h"

#include <algorithm>
#include <cstdlib>

namespace orlune {

void RuleContext::undeclared_fact(Fact) {
    // A check read a fact its entry does not declare: a lazy run could judge
    // it before that fact is complete.
    std::abort();
}

bool RuleEntry::declares(std::string_view id, ValidationProfile profile) const {
    // An id declared for a profile still does not count when the entry itself does not run for
    // that profile.
    if (!profiles.contains(profile)) return false;
    for (const RuleId& r : ids) {
        if (r.id == id && r.profiles.contains(profile)) return true;
    }
    return false;
}

FeatureDemand RuleEntry::demand(ValidationProfile profile) const {
    FeatureDemand bits = 0;
    for (const FeatureNeed& need : demands) {
        if (need.profiles.contains(profile)) bits |= need.bits;
    }
    return bits;
}

namespace {

#ifndef NDEBUG
// A check reported an id (or a category) its entry does not declare: the
// table's counts and the lazy order would no longer describe the rules.
[[noreturn]] void undeclared_failure(const RuleEntry&, const ValidationFailure&) { std::abort(); }
#endif

}  // namespace

bool run_rule_entry(const RuleEntry& entry, const PdfDocument& document, const InspectionSummary& summary,
                    ValidationProfile profile, ValidationFailures& out) {
    RuleContext context(document, summary, profile, entry.reads, out);
#ifndef NDEBUG
    // The size before the check marks where its own failures start, so only those are verified.
    const std::size_t before = out.entries.size();
#endif
    entry.check(context);
#ifndef NDEBUG
    for (std::size_t i = before; i < out.entries.size(); ++i) {
        const ValidationFailure& f = out.entries[i];
        if (!entry.declares(f.rule_id, profile) || f.category != entry.category) undeclared_failure(entry, f);
    }
#endif
    // True only if the check called end_sequence.
    return context.ended();
}

void RuleTable::seal() {
    for (int p = 0; p < kProfileCount; ++p) {
        const auto profile = static_cast<ValidationProfile>(p);
        const bool pdfua = descriptor(profile).sequence == RuleSequence::PdfUa1;
        // PDF/UA-1 profiles order entries by their pdfua place, every other profile by their pdfa
        // place.
        auto place = [pdfua](const RuleEntry* e) { return pdfua ? e->pdfua : e->pdfa; };
        auto& sequence = sequences_[p];
        sequence.clear();
        for (const RuleEntry& e : entries_) {
            if (e.profiles.contains(profile) && place(&e).in_sequence()) sequence.push_back(&e);
        }
        // Places compare by step, then part, so step(3,1) follows step(3,0) and precedes step(4).
        // The stable sort keeps registration order between equal places.
        std::stable_sort(sequence.begin(), sequence.end(),
                         [&](const RuleEntry* a, const RuleEntry* b) { return place(a) < place(b); });
        auto& rules = rules_[p];
        rules.clear();
        for (const RuleEntry* e : sequence) {
            for (const RuleId& id : e->ids) {
                if (!id.profiles.contains(profile)) continue;
                // Deduplication happens after remapping. The first entry in sequence order keeps
                // the declaration, so a shared id is listed once.
                std::string reported = remap_local_rule_id(profile, id.id);
                const bool seen = std::any_of(rules.begin(), rules.end(),
                                              [&](const ProfileRule& r) { return r.id == reported; });
                if (!seen) rules.push_back(ProfileRule{std::move(reported), &id, e});
            }
        }
        InspectionPlan plan;
        for (const RuleEntry* e : sequence) {
            plan.document_features |= e->demand(profile);
            // The Unicode-name walk is requested only when some entry in this sequence reads it;
            // otherwise the plan keeps its default.
            if (e->reads.contains(Fact::UnicodeNames)) plan.unicode_names = InspectionNeed::Required;
        }
        plans_[p] = plan;
    }
}

namespace {

RuleTable build_rule_table() {
    RuleTable table;
    register_syntax_rules(table);
    register_document_rules(table);
    register_metadata_rules(table);
    register_content_rules(table);
    register_colour_rules(table);
    register_xobject_rules(table);
    register_graphics_rules(table);
    register_font_rules(table);
    register_structure_rules(table);
    register_document_feature_rules(table);
    register_interactive_rules(table);
    table.seal();
    return table;
}

}  // namespace

const RuleTable& rule_table() {
    // A function-local static is initialised once, even when several threads call this at the same
    // time.
    static const RuleTable table = build_rule_table();
    return table;
}

}  // namespace orlune
