// The rule table: every rule group once, with the ids it reports, the
// profiles it runs for, its category, the facts it reads (and which of the
// document features), its place in the PDF/A and the PDF/UA-1 sequence and
// its check. Both the exhaustive dispatch and the lazy runner are driven from
// it, and so is the inspection plan of each profile.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orlune/vocabulary/limits.h"
#include "orlune/base/enum_set.h"
#include "orlune/vocabulary/report.h"
#include "orlune/rules/failures.h"
#include "orlune/inspection/inspection.h"

namespace orlune {

using ProfileSet = EnumSet<ValidationProfile, kProfileCount>;

namespace profiles {
using P = ValidationProfile;
// The profiles whose descriptors satisfy a test.
template <class Test>
constexpr ProfileSet where(Test test) {
    ProfileSet set;
    for (const ProfileDescriptor& d : kProfiles) {
        if (test(d)) set = set | ProfileSet{d.profile};
    }
    return set;
}
inline constexpr ProfileSet kPdfA = where([](const ProfileDescriptor& d) { return d.family == StandardFamily::PdfA; });
// The parts of PDF/A built on PDF 1.4 and PDF 1.7 (ISO 19005-1 to -3).
inline constexpr ProfileSet kPdfA123 = where([](const ProfileDescriptor& d) {
    return d.standard == Standard::PdfA1 || d.standard == Standard::PdfA2 || d.standard == Standard::PdfA3;
});
inline constexpr ProfileSet kPdfA1 = where([](const ProfileDescriptor& d) { return d.standard == Standard::PdfA1; });
inline constexpr ProfileSet kPdfA23 = where([](const ProfileDescriptor& d) {
    return d.standard == Standard::PdfA2 || d.standard == Standard::PdfA3;
});
inline constexpr ProfileSet kPdfA2 = where([](const ProfileDescriptor& d) { return d.standard == Standard::PdfA2; });
inline constexpr ProfileSet kPdfA3 = where([](const ProfileDescriptor& d) { return d.standard == Standard::PdfA3; });
inline constexpr ProfileSet kLevelA =
    where([](const ProfileDescriptor& d) { return d.family == StandardFamily::PdfA && d.level == 'a'; });
inline constexpr ProfileSet kNotLevelA =
    where([](const ProfileDescriptor& d) { return d.family == StandardFamily::PdfA && d.level != 'a'; });
inline constexpr ProfileSet kPdfUa1 = where([](const ProfileDescriptor& d) { return d.standard == Standard::PdfUa1; });
}  // namespace profiles

// A place in a rule sequence: the step, and the part for a step made of
// several entries. Step 0 means the entry is not in that sequence.
struct SequencePlace {
    std::uint8_t step = 0;
    std::uint8_t part = 0;
    constexpr bool in_sequence() const { return step != 0; }
    constexpr auto operator<=>(const SequencePlace&) const = default;
};
constexpr SequencePlace step(std::uint8_t step, std::uint8_t part = 0) { return SequencePlace{step, part}; }
inline constexpr SequencePlace kNotInSequence{};

// The clause a rule enforces in each standard it belongs to (empty for the
// others). Parts 2 and 3 of PDF/A share their numbering.
struct Clauses {
    std::array<std::string_view, kStandardCount> by_standard{};
    constexpr Clauses with(Standard standard, std::string_view clause) const {
        Clauses out = *this;
        out.by_standard[static_cast<std::size_t>(standard)] = clause;
        return out;
    }
    constexpr std::string_view of(Standard standard) const {
        return by_standard[static_cast<std::size_t>(standard)];
    }
};
constexpr Clauses pdfa_clauses(std::string_view part1, std::string_view parts2and3) {
    return Clauses{}.with(Standard::PdfA1, part1).with(Standard::PdfA2, parts2and3).with(Standard::PdfA3, parts2and3);
}
constexpr Clauses pdfua1_clause(std::string_view clause) { return Clauses{}.with(Standard::PdfUa1, clause); }

// A rule: its id as written (the PDF/A-1 form for every PDF/A profile), the
// clauses it enforces, what it requires in one line, and the profiles it can
// be reported for, within those of its entry. An id is reported by one
// entry, unless every entry reporting it says it is shared (one rule judged
// from the facts of two inspectors, such as interpolation of inline images
// from content and of image XObjects); the first entry's declaration
// describes it.
enum class SharedId : bool { No, Yes };
struct RuleId {
    constexpr RuleId(std::string_view id, Clauses clauses, std::string_view description,
                     ProfileSet profiles = ProfileSet::all(), SharedId shared = SharedId::No)
        : id(id), profiles(profiles), shared(shared), clauses(clauses), description(description) {}
    constexpr RuleId(std::string_view id, Clauses clauses, std::string_view description, SharedId shared)
        : id(id), profiles(ProfileSet::all()), shared(shared), clauses(clauses), description(description) {}
    std::string_view id;
    ProfileSet profiles;
    SharedId shared;
    Clauses clauses;
    std::string_view description;
};

// A rule that reports one list of a summary's findings in the joined form:
// the first finding's text, the object only when every finding names it,
// a check per finding.
template <class Summary, class List = RuleFailureList>
struct ListRule {
    RuleId rule;
    List Summary::*list;
};

// The declarations of a table of rules (of any row type with a `rule`), in
// table order, after `ids`: an entry's `.ids` when its check walks the table.
// An id two rows share (a rule reporting two lists) is declared once.
template <class Rules>
std::vector<RuleId> with_ids(std::vector<RuleId> ids, const Rules& rules) {
    for (const auto& row : rules) {
        bool seen = false;
        for (const RuleId& id : ids) seen = seen || id.id == row.rule.id;
        if (!seen) ids.push_back(row.rule);
    }
    return ids;
}
template <class Rules>
std::vector<RuleId> ids_of(const Rules& rules) {
    return with_ids({}, rules);
}

// Each list rule of the table over the summary, in table order.
template <class Summary, class List, std::size_t N>
void report_lists(const ListRule<Summary, List> (&rules)[N], const Summary& summary, ValidationFailures& out) {
    for (const ListRule<Summary, List>& r : rules) aggregate_failures(summary.*(r.list), r.rule.id, out);
}

// What a check sees: the profile, the facts its entry declares, and the
// accumulator. In debug builds reading a fact the entry does not declare
// aborts, so a declaration cannot fall behind its check.
class RuleContext {
public:
    RuleContext(const PdfDocument& document, const InspectionSummary& summary, ValidationProfile profile,
                FactSet declared, ValidationFailures& out)
        : document_(document), summary_(summary), profile_(profile), declared_(declared), out_(out) {}

    ValidationProfile profile() const { return profile_; }
    ValidationFailures& out() { return out_; }

    const PdfDocument& document() const { return read(Fact::Document, document_); }
    const HeaderSummary& header() const { return read(Fact::Header, summary_.header); }
    const ObjectLimitsSummary& object_limits() const { return read(Fact::ObjectLimits, summary_.object_limits); }
    const DocumentFeatureSummary& document_features() const {
        return read(Fact::DocumentFeatures, summary_.document_features);
    }
    const ContentExecutionSummary& content() const { return read(Fact::Content, summary_.content); }
    const IccBasedSummary& icc_based() const { return read(Fact::IccBased, summary_.icc_based); }
    const XObjectSummary& xobjects() const { return read(Fact::XObjects, summary_.xobjects); }
    const GraphicsSummary& graphics() const { return read(Fact::Graphics, summary_.graphics); }
    const ActionSummary& actions() const { return read(Fact::Actions, summary_.actions); }
    const FormSummary& forms() const { return read(Fact::Forms, summary_.forms); }
    const AnnotationSummary& annotations() const { return read(Fact::Annotations, summary_.annotations); }
    const StreamSafetySummary& stream_safety() const { return read(Fact::StreamSafety, summary_.stream_safety); }
    const UnicodeNameSummary& unicode_names() const { return read(Fact::UnicodeNames, summary_.unicode_names); }
    const FontEmbeddingSummary& font_embedding() const { return read(Fact::Fonts, summary_.font_embedding); }

    // Nothing after this entry can be judged (the PDF/A encryption rule when
    // the content is unavailable): the sequence ends here.
    void end_sequence() { ended_ = true; }
    bool ended() const { return ended_; }

private:
    template <class T>
    const T& read([[maybe_unused]] Fact fact, const T& value) const {
#ifndef NDEBUG
        if (!declared_.contains(fact)) undeclared_fact(fact);
#endif
        return value;
    }
    [[noreturn]] static void undeclared_fact(Fact fact);

    const PdfDocument& document_;
    const InspectionSummary& summary_;
    ValidationProfile profile_;
    FactSet declared_;
    ValidationFailures& out_;
    bool ended_ = false;
};

using RuleCheck = void (*)(RuleContext& context);

// Document-feature bits (files/document_features.h, structure/structure_tree.h)
// a check reads under the profiles of a set: the document-features inspector
// collects a finding only when a bit asks for it.
struct FeatureNeed {
    FeatureDemand bits = 0;
    ProfileSet profiles = ProfileSet::all();
};
constexpr FeatureNeed needs(FeatureDemand bits, ProfileSet profiles = ProfileSet::all()) {
    return FeatureNeed{bits, profiles};
}

struct RuleEntry {
    std::string_view name;  // the rule group, for messages
    std::vector<RuleId> ids;
    ProfileSet profiles;
    FailureCategory category = FailureCategory::Conformance;
    FactSet reads;
    std::vector<FeatureNeed> demands = {};  // within Fact::DocumentFeatures
    SequencePlace pdfa;
    SequencePlace pdfua;
    RuleCheck check = nullptr;

    // The id can be reported by this entry under the profile.
    bool declares(std::string_view id, ValidationProfile profile) const;
    // The document-feature bits the check reads under the profile.
    FeatureDemand demand(ValidationProfile profile) const;
};

// Runs one entry's check, appending to `out`; gives whether the entry ended
// the sequence. In debug builds every failure the check appends must carry
// an id its entry declares for the profile, and the entry's category.
bool run_rule_entry(const RuleEntry& entry, const PdfDocument& document, const InspectionSummary& summary,
                    ValidationProfile profile, ValidationFailures& out);

class RuleTable {
public:
    RuleTable() = default;
    // The sequences point into the entries: moving keeps them valid, copying would not.
    RuleTable(const RuleTable&) = delete;
    RuleTable& operator=(const RuleTable&) = delete;
    RuleTable(RuleTable&&) = default;
    RuleTable& operator=(RuleTable&&) = default;

    void add(RuleEntry entry) { entries_.push_back(std::move(entry)); }
    const std::vector<RuleEntry>& entries() const { return entries_; }

    // The entries that run for the profile, in sequence order (the PDF/A
    // places for the PDF/A profiles, the PDF/UA-1 places for PDF/UA-1).
    std::span<const RuleEntry* const> sequence(ValidationProfile profile) const {
        return sequences_[static_cast<int>(profile)];
    }

    // The rules the profile runs: the distinct ids, as reported, that the
    // entries of its sequence can report under it, in sequence order, each
    // with its declaration and its entry.
    struct ProfileRule {
        std::string id;
        const RuleId* rule;
        const RuleEntry* entry;
    };
    std::span<const ProfileRule> rules(ValidationProfile profile) const { return rules_[static_cast<int>(profile)]; }
    std::size_t rule_count(ValidationProfile profile) const { return rules(profile).size(); }

    // What the inspectors collect for the profile: the document-feature bits
    // its entries declare, and the Unicode-name walk when one of them reads
    // it (otherwise content execution decides nothing for it: Unknown).
    const InspectionPlan& plan(ValidationProfile profile) const { return plans_[static_cast<int>(profile)]; }

    // Orders the sequences once every area has registered its entries.
    void seal();

private:
    std::vector<RuleEntry> entries_;
    std::vector<const RuleEntry*> sequences_[kProfileCount];
    std::vector<ProfileRule> rules_[kProfileCount];
    InspectionPlan plans_[kProfileCount];
};

// One registration per area, each adding that area's entries.
void register_syntax_rules(RuleTable& table);
void register_document_rules(RuleTable& table);
void register_metadata_rules(RuleTable& table);
void register_content_rules(RuleTable& table);
void register_colour_rules(RuleTable& table);
void register_xobject_rules(RuleTable& table);
void register_graphics_rules(RuleTable& table);
void register_font_rules(RuleTable& table);
void register_structure_rules(RuleTable& table);
void register_document_feature_rules(RuleTable& table);
void register_interactive_rules(RuleTable& table);

// The table of every area, built once per process and never changed after.
const RuleTable& rule_table();

// The first inspection plan of a profile, from the table.
inline const InspectionPlan& inspection_plan(ValidationProfile profile) { return rule_table().plan(profile); }

}  // namespace orlune
