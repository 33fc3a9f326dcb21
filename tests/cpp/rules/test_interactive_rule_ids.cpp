// The interactive rule entries, one id at a time: facts on which only that
// id fails, run through the entry's check, report exactly that id with its
// message; and the part-dependent judgements of annotation kinds and
// action types.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "orlune/document/document.h"
#include "orlune/rules/rule_table.h"

namespace orlune {
namespace {

using P = ValidationProfile;

// Runs the interactive rule entries of the rule table over InspectionSummary facts built in each
// test. run looks an entry up with entry_named, checks that the entry applies to the profile, and
// runs it against a default document. It returns each failure as a Reported, and attaches the
// failed-check count only when exactly one failure came out. The first test puts one finding into
// one list per Row, checks that every id declared by the ten named entries has a row, and expects
// exactly that id. The other tests judge annotation kinds and action types under each PDF/A part,
// and show how several failing kinds fold into one report; n builds the generation-0 object ids
// they use.
PdfObjectId n(std::uint32_t v) { return PdfObjectId{v, 0}; }

// Returns nullptr for an unknown name; run and the coverage loop turn that into a test failure.
const RuleEntry* entry_named(std::string_view name) {
    for (const RuleEntry& e : rule_table().entries()) {
        if (e.name == name) return &e;
    }
    return nullptr;
}

// checks is set only when a run reports exactly one failure; otherwise it stays 0.
struct Reported {
    std::string id;
    std::string message;
    std::optional<PdfObjectId> object_id;
    std::uint64_t checks;
    bool operator==(const Reported&) const = default;
};

// Prints only the object number, or '-' when there is no id, so the generation does not appear.
void PrintTo(const Reported& r, std::ostream* os) {
    *os << r.id << " \"" << r.message << "\" " << (r.object_id ? std::to_string(r.object_id->object_number) : "-") << " x"
        << r.checks;
}

// What the entry reports over the facts, for the profile: nothing, or one
// failure (an entry reporting several is a fault these facts should not show).
std::vector<Reported> run(std::string_view name, P profile, const InspectionSummary& summary) {
    const RuleEntry* entry = entry_named(name);
    EXPECT_NE(entry, nullptr) << name;
    // The EXPECT above has already recorded the failure; returning early avoids dereferencing
    // null.
    if (!entry) return {};
    // A profile outside the entry's set is recorded as a failure, but the entry still runs.
    EXPECT_TRUE(entry->profiles.contains(profile)) << name;
    const PdfDocument document;
    ValidationFailures out;
    run_rule_entry(*entry, document, summary, profile, out);
    std::vector<Reported> reported;
    for (const ValidationFailure& f : out.entries) reported.push_back({f.rule_id, f.message, f.object_id, 0});
    // failed_checks covers the whole run, so it is attached only when one failure makes it
    // unambiguous. With several failures every checks stays 0, and a comparison against one
    // expected report fails on the size anyway.
    if (reported.size() == 1) reported.front().checks = out.failed_checks;
    return reported;
}

// Object 7 matches the n(7) that every Row expects.
const RuleFailure kFinding{"finding", n(7)};

// One list of a summary, filled with one finding.
template <class Summary>
std::function<void(InspectionSummary&)> one_in(Summary InspectionSummary::*part, RuleFailureList Summary::*list) {
    // part selects the summary inside InspectionSummary and list the RuleFailureList inside that
    // summary. On a fresh summary, push_back leaves exactly one finding.
    return [part, list](InspectionSummary& s) { ((s.*part).*list).push_back(kFinding); };
}

// message defaults to the finding's own text; rows whose rule writes its own text give that text.
struct Row {
    const char* entry;
    P profile;
    const char* id;
    std::function<void(InspectionSummary&)> fill;
    std::string message = "finding";
};

TEST(InteractiveRuleIds, EachIdFailsAloneOnItsFacts) {
    using A = AnnotationSummary;
    using Ac = ActionSummary;
    using F = FormSummary;
    constexpr auto annotations = &InspectionSummary::annotations;
    constexpr auto actions = &InspectionSummary::actions;
    constexpr auto forms = &InspectionSummary::forms;
    // Adds one annotation kind, subtype plus /F value, with one object. Read as PDF annotation
    // flags, 4 is Print alone and 6 adds Hidden, so the Text rows with 6 fail on flags and not on
    // subtype.
    auto kind = [](std::optional<std::string> subtype, std::optional<std::int64_t> flags) {
        return [=](InspectionSummary& s) {
            s.annotations.kinds.add(AnnotationKind{subtype, flags}, RuleFailure{"annotation 0 on page 1", n(7)});
        };
    };
    // PDFA1B-ANNOTATION-FLAGS-001 has two rows because PDF/A-1 and PDF/A-2 word it differently.
    // Under PDF/A-2b, an annotation with no /F is reported under the separate FLAGS-PRESENT id
    // instead.
    const std::vector<Row> rows = {
        {"annotations", P::PdfA1b, "PDFA1B-ANNOTATION-SUBTYPE-001", kind("Sound", 4),
         "annotation 0 on page 1 has a missing or forbidden /Subtype"},
        {"annotations", P::PdfA1b, "PDFA1B-ANNOTATION-OPACITY-001", one_in(annotations, &A::invalid_opacities)},
        {"annotations", P::PdfA1b, "PDFA1B-ANNOTATION-FLAGS-001", kind("Text", 6),
         "annotation 0 on page 1 is not printable or is hidden, invisible, or not viewable"},
        {"annotations", P::PdfA2b, "PDFA1B-ANNOTATION-FLAGS-001", kind("Text", 6),
         "annotation 0 on page 1 has invalid PDF/A-2/3 annotation flags"},
        {"annotations", P::PdfA2b, "PDFA1B-ANNOTATION-FLAGS-PRESENT-001", kind("Text", std::nullopt),
         "annotation 0 on page 1 has no required /F annotation flags"},
        {"annotations", P::PdfA2b, "PDFA1B-ANNOTATION-AP-REQUIRED-001", one_in(annotations, &A::missing_appearances)},
        {"annotations", P::PdfA1b, "PDFA1B-ANNOTATION-AP-ENTRIES-001",
         one_in(annotations, &A::invalid_appearance_entries)},
        {"annotations", P::PdfA1b, "PDFA1B-WIDGET-BUTTON-APPEARANCE-001",
         one_in(annotations, &A::invalid_button_appearances)},
        {"annotations", P::PdfA1b, "PDFA1B-ANNOTATION-NORMAL-APPEARANCE-001",
         one_in(annotations, &A::invalid_other_appearances)},
        {"annotations", P::PdfA1b, "PDFA1B-ANNOTATION-COLOR-001", one_in(annotations, &A::color_uses)},
        {"actions", P::PdfA1b, "PDFA1B-WIDGET-ACTION-001", one_in(actions, &Ac::widgets_with_actions)},
        {"actions", P::PdfA1b, "PDFA1B-WIDGET-ADDITIONAL-ACTIONS-001",
         one_in(actions, &Ac::widgets_with_additional_actions)},
        {"actions", P::PdfA1b, "PDFA1B-ACTION-TYPE-001",
         [](InspectionSummary& s) {
             // An action type is added with its object; PDF/A-1b rejects JavaScript and writes its
             // own /S message around the description.
             s.actions.action_types.add(std::string("JavaScript"), RuleFailure{"catalog /OpenAction", n(7)});
         },
         "catalog /OpenAction has a missing or forbidden /S"},
        {"actions", P::PdfA1b, "PDFA1B-NAMED-ACTION-001", one_in(actions, &Ac::invalid_named_actions)},
        {"actions", P::PdfA1b, "PDFA1B-FIELD-ADDITIONAL-ACTIONS-001",
         one_in(actions, &Ac::fields_with_additional_actions)},
        {"actions", P::PdfA1b, "PDFA1B-CATALOG-ADDITIONAL-ACTIONS-001",
         one_in(actions, &Ac::catalog_with_additional_actions)},
        {"actions", P::PdfA2b, "PDFA1B-PAGE-ADDITIONAL-ACTIONS-001",
         one_in(actions, &Ac::pages_with_additional_actions)},
        {"forms", P::PdfA1b, "PDFA1B-ACROFORM-NEED-APPEARANCES-001", one_in(forms, &F::invalid_need_appearances)},
        {"forms", P::PdfA1b, "PDFA1B-WIDGET-APPEARANCE-001", one_in(forms, &F::widgets_without_appearances)},
        {"outline languages", P::PdfUa1, "PDFUA1-OUTLINE-LANGUAGE-001", one_in(actions, &Ac::outline_entries)},
        {"annotation contents languages", P::PdfUa1, "PDFUA1-ANNOTATION-CONTENTS-LANGUAGE-001",
         one_in(annotations, &A::contents_language_failures)},
        {"field tooltip languages", P::PdfUa1, "PDFUA1-FORM-FIELD-TU-LANGUAGE-001",
         one_in(forms, &F::tu_language_failures)},
        {"dynamic XFA", P::PdfUa1, "PDFUA1-DYNAMIC-XFA-001", one_in(forms, &F::dynamic_xfa_forms)},
        {"annotation tags", P::PdfUa1, "PDFUA1-ANNOTATION-ANNOT-TAG-001",
         one_in(annotations, &A::annotations_not_nested_in_annot)},
        {"annotation tags", P::PdfUa1, "PDFUA1-LINK-LINK-TAG-001", one_in(annotations, &A::links_not_nested_in_link)},
        {"annotation tags", P::PdfUa1, "PDFUA1-LINK-CONTENTS-001", one_in(annotations, &A::links_missing_contents)},
        {"annotation tags", P::PdfUa1, "PDFUA1-ANNOTATION-CONTENTS-ALT-001",
         one_in(annotations, &A::annotations_missing_contents_or_alt)},
        {"annotation tags", P::PdfUa1, "PDFUA1-TRAPNET-ANNOTATION-001", one_in(annotations, &A::trapnet_annotations)},
        {"annotation tags", P::PdfUa1, "PDFUA1-PRINTER-MARK-ARTIFACT-001",
         one_in(annotations, &A::printer_mark_annotations)},
        {"annotation tags", P::PdfUa1, "PDFUA1-PAGE-TABS-001", one_in(annotations, &A::pages_missing_tabs)},
        {"widget tags", P::PdfUa1, "PDFUA1-FORM-FIELD-TU-ALT-001", one_in(forms, &F::widgets_missing_tu_or_alt)},
        {"widget tags", P::PdfUa1, "PDFUA1-WIDGET-FORM-TAG-001", one_in(forms, &F::widgets_not_nested_in_form)},
        {"media clips", P::PdfUa1, "PDFUA1-MEDIA-CLIP-CT-001", one_in(actions, &Ac::media_clips_missing_ct)},
        {"media clips", P::PdfUa1, "PDFUA1-MEDIA-CLIP-ALT-001", one_in(actions, &Ac::media_clips_missing_alt)},
    };
    // Every id the interactive entries declare has a row.
    for (std::string_view name : {"annotations", "actions", "forms", "outline languages",
                                  "annotation contents languages", "field tooltip languages", "dynamic XFA",
                                  "annotation tags", "widget tags", "media clips"}) {
        // ASSERT ends the test when an entry is missing, since its ids cannot be read.
        const RuleEntry* entry = entry_named(name);
        ASSERT_NE(entry, nullptr) << name;
        for (const RuleId& rule : entry->ids) {
            bool covered = false;
            // A row covers an id only if both its entry name and its id match, so the same id
            // reached through another entry does not count.
            for (const Row& row : rows) covered = covered || (row.entry == name && row.id == rule.id);
            EXPECT_TRUE(covered) << rule.id;
        }
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.entry) + " " + row.id);
        InspectionSummary summary;
        row.fill(summary);
        // Every row expects object 7 and one check, because each fill adds one failure that names
        // n(7).
        EXPECT_EQ(run(row.entry, row.profile, summary),
                  (std::vector<Reported>{{row.id, row.message, n(7), 1}}));
    }
}

// Annotation kinds and action types under each part: the failure reported
// for PDF/A-1 and for PDF/A-2/3 (empty: none).
TEST(InteractiveRuleIds, KindsAndTypesAreJudgedByThePart) {
    // pdfa1 is expected under PDF/A-1 profiles, and pdfa2 under every other profile except
    // PDF/UA-1.
    struct Case {
        const char* name;
        std::function<void(InspectionSummary&)> fill;
        const char* entry;
        std::vector<Reported> pdfa1;
        std::vector<Reported> pdfa2;
    };
    auto kind = [](std::optional<std::string> subtype, std::optional<std::int64_t> flags) {
        return [=](InspectionSummary& s) {
            s.annotations.kinds.add(AnnotationKind{subtype, flags}, RuleFailure{"annotation 0 on page 1", n(3)});
        };
    };
    // type is optional; nullopt gives an action without a type, which both parts reject.
    auto type = [](std::optional<std::string> type) {
        return [=](InspectionSummary& s) { s.actions.action_types.add(type, RuleFailure{"page 1 /AA /O", n(4)}); };
    };
    const std::string a = "annotation 0 on page 1 ";
    const char* subtype = "PDFA1B-ANNOTATION-SUBTYPE-001";
    const char* flags = "PDFA1B-ANNOTATION-FLAGS-001";
    const char* present = "PDFA1B-ANNOTATION-FLAGS-PRESENT-001";
    const std::string forbidden = "has a missing or forbidden /Subtype";
    const std::string not_printable = "is not printable or is hidden, invisible, or not viewable";
    const std::string invalid2 = "has invalid PDF/A-2/3 annotation flags";
    const Reported action_type{"PDFA1B-ACTION-TYPE-001", "page 1 /AA /O has a missing or forbidden /S", n(4), 1};
    // Redact and GoToE pass PDF/A-2/3 but fail PDF/A-1. Flags 260 add ToggleNoView (256) to Print
    // (4) and fail only PDF/A-2/3, and 12 (Print plus NoZoom) passes both. A Popup without /F
    // fails only PDF/A-1, and a Text annotation without /F gets FLAGS under PDF/A-1 but
    // FLAGS-PRESENT under PDF/A-2/3.
    const std::vector<Case> cases = {
        {"printable text", kind("Text", 4), "annotations", {}, {}},
        {"print and no-zoom", kind("Text", 12), "annotations", {}, {}},
        {"subtype added in PDF/A-2", kind("Redact", 4), "annotations", {{subtype, a + forbidden, n(3), 1}}, {}},
        {"unknown subtype", kind("Sound", 4), "annotations", {{subtype, a + forbidden, n(3), 1}},
         {{subtype, a + forbidden, n(3), 1}}},
        {"no subtype", kind(std::nullopt, 4), "annotations", {{subtype, a + forbidden, n(3), 1}},
         {{subtype, a + forbidden, n(3), 1}}},
        {"hidden", kind("Text", 6), "annotations", {{flags, a + not_printable, n(3), 1}},
         {{flags, a + invalid2, n(3), 1}}},
        {"not printable", kind("Text", 0), "annotations", {{flags, a + not_printable, n(3), 1}},
         {{flags, a + invalid2, n(3), 1}}},
        {"toggle no view", kind("Text", 260), "annotations", {}, {{flags, a + invalid2, n(3), 1}}},
        {"no flags", kind("Text", std::nullopt), "annotations", {{flags, a + not_printable, n(3), 1}},
         {{present, a + "has no required /F annotation flags", n(3), 1}}},
        {"popup without flags", kind("Popup", std::nullopt), "annotations", {{flags, a + not_printable, n(3), 1}},
         {}},
        {"GoTo", type("GoTo"), "actions", {}, {}},
        {"GoToE", type("GoToE"), "actions", {action_type}, {}},
        {"Launch", type("Launch"), "actions", {action_type}, {action_type}},
        {"no type", type(std::nullopt), "actions", {action_type}, {action_type}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InspectionSummary summary;
        c.fill(summary);
        // Casts each integer below kProfileCount to a profile and skips PDF/UA-1. run then expects
        // both entries to apply to every remaining profile.
        for (int p = 0; p < kProfileCount; ++p) {
            const P profile = static_cast<P>(p);
            if (profile == P::PdfUa1) continue;
            SCOPED_TRACE(display_name(profile));
            // The colour rule needs an output intent, which these facts lack: no annotation uses colour.
            EXPECT_EQ(run(c.entry, profile, summary), is_pdfa_1(profile) ? c.pdfa1 : c.pdfa2);
        }
    }
}

// The objects of the failing kinds reported as one list: the first met,
// every object counted, the object id only when all are the same one.
TEST(InteractiveRuleIds, FailingKindsJoinAsOneList) {
    // One annotation kind and the object recorded under it, added in list order.
    struct Added {
        AnnotationKind kind;
        RuleFailure object;
    };
    // Sound and Movie fail under PDF/A-2b, and Text passes.
    const AnnotationKind sound{"Sound", 4}, movie{"Movie", 4}, text{"Text", 4};
    const RuleFailure first{"annotation 0 on page 1", n(3)}, second{"annotation 1 on page 1", n(4)},
        direct{"annotation 2 on page 1", std::nullopt};
    const std::string forbidden = " has a missing or forbidden /Subtype";
    // In the third case the Text records are skipped, and the first failing one is second. The
    // failing records second, direct and second again count 3, with no id because their objects
    // differ and one has none. A direct annotation alone also names no id, since it has none.
    const std::vector<std::tuple<const char*, std::vector<Added>, Reported>> cases = {
        {"one", {{sound, first}}, {"PDFA1B-ANNOTATION-SUBTYPE-001", first.description + forbidden, n(3), 1}},
        {"two of a kind", {{sound, first}, {sound, second}},
         {"PDFA1B-ANNOTATION-SUBTYPE-001", first.description + forbidden, std::nullopt, 2}},
        {"the first failing kind, after an allowed one",
         {{text, first}, {movie, second}, {text, first}, {sound, direct}, {movie, second}},
         {"PDFA1B-ANNOTATION-SUBTYPE-001", second.description + forbidden, std::nullopt, 3}},
        {"the same object in two kinds", {{sound, first}, {movie, first}},
         {"PDFA1B-ANNOTATION-SUBTYPE-001", first.description + forbidden, n(3), 2}},
        {"a direct annotation", {{sound, direct}},
         {"PDFA1B-ANNOTATION-SUBTYPE-001", direct.description + forbidden, std::nullopt, 1}},
    };
    for (const auto& [name, added, reported] : cases) {
        SCOPED_TRACE(name);
        InspectionSummary summary;
        // Records are added in order, so the first failing one decides the reported text.
        for (const Added& a : added) summary.annotations.kinds.add(a.kind, a.object);
        EXPECT_EQ(run("annotations", P::PdfA2b, summary), std::vector<Reported>{reported});
    }
}

}  // namespace
}  // namespace orlune
