/*
 * Turns summaries of a document's annotations, actions and form fields into PDF/A and PDF/UA-1
 * failures, and registers the checks that do so in the rule table. Each rule is a constant RuleId.
 * Rules that only report a summary list sit in ListRule tables walked by report_lists. The checks
 * that depend on the PDF/A part live in validate_annotations and validate_actions. Grouped
 * findings, such as annotation kinds and action types, are filtered by a predicate in
 * aggregate_groups and reported as one joined failure per rule. Each registered entry names the
 * facts it reads and its place in the PDF/A sequence (steps 19 to 21) or the PDF/UA-1 sequence
 * (step 14, parts 2 to 21).
 */
#include "orlune/rules/interactive_rules.h"

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "orlune/base/text_format.h"
#include "orlune/document/icc_based.h"
#include "orlune/rules/rule_table.h"

namespace orlune {

namespace {

using namespace profiles;

// Annotations (PDF/A).
constexpr RuleId kAnnotationSubtype{
    "PDFA1B-ANNOTATION-SUBTYPE-001", pdfa_clauses("6.5.2", "6.3.1"),
    "Annotations are of a type permitted by the profile (no 3D, Sound, Movie, Screen, and so on)."};
// This rule has an empty clause for part 2 and names only kPdfA1. validate_annotations matches
// that by reporting it only when the part is 1.
constexpr RuleId kAnnotationOpacity{"PDFA1B-ANNOTATION-OPACITY-001", pdfa_clauses("6.5.3", ""),
                                    "Annotations have no CA entry other than 1.0.", kPdfA1};
// One id serves every part. validate_annotations chooses kFlagMask or kFlagMaskPdfA2 by part, so
// the ToggleNoView bit counts only from part 2 on.
constexpr RuleId kAnnotationFlags{
    "PDFA1B-ANNOTATION-FLAGS-001", pdfa_clauses("6.5.3", "6.3.2"),
    "Annotations set Print and clear Hidden, Invisible and NoView (and ToggleNoView from part 2 on)."};
// Reported only in the PDF/A-2/3 branch of validate_annotations. Under PDF/A-1 a missing /F fails
// the flags rule itself instead.
constexpr RuleId kAnnotationFlagsPresent{"PDFA1B-ANNOTATION-FLAGS-PRESENT-001", pdfa_clauses("", "6.3.2"),
                                         "Annotations other than Popup have an F entry.", kPdfA23};
// Reported only in the PDF/A-2/3 branch of validate_annotations, from the summary's
// missing_appearances list.
constexpr RuleId kAnnotationAppearanceRequired{
    "PDFA1B-ANNOTATION-AP-REQUIRED-001", pdfa_clauses("", "6.3.3"),
    "Annotations other than Popup and Link, and those of zero size, have an appearance dictionary.", kPdfA23};
// This rule and the two after it are reported for every part, straight from the summary's own
// lists, with no filtering by part.
constexpr RuleId kAnnotationAppearanceEntries{"PDFA1B-ANNOTATION-AP-ENTRIES-001", pdfa_clauses("6.5.3", "6.3.3"),
                                              "Annotation appearance dictionaries hold only an N entry."};
constexpr RuleId kButtonAppearance{
    "PDFA1B-WIDGET-BUTTON-APPEARANCE-001", pdfa_clauses("6.5.3", "6.3.3"),
    "The normal appearance of a button widget is a subdictionary of appearance streams."};
constexpr RuleId kNormalAppearance{
    "PDFA1B-ANNOTATION-NORMAL-APPEARANCE-001", pdfa_clauses("6.5.3", "6.3.3"),
    "The normal appearance of annotations other than button widgets is a stream."};
// Reported only under PDF/A-1, and only when the output colour space is not the RGB signature.
constexpr RuleId kAnnotationColour{"PDFA1B-ANNOTATION-COLOR-001", pdfa_clauses("6.5.3", ""),
                                   "Annotations use C or IC colours only when the output intent is RGB.", kPdfA1};

// Actions (PDF/A).
constexpr RuleId kWidgetAction{"PDFA1B-WIDGET-ACTION-001", pdfa_clauses("6.9", "6.4.1"),
                               "Widget annotations have no A entry."};
// Under PDF/A-2/3 the widget /AA list is reported under kWidgetAction's id instead, so this id is
// raised only for part 1.
constexpr RuleId kWidgetAdditionalActions{"PDFA1B-WIDGET-ADDITIONAL-ACTIONS-001", pdfa_clauses("6.6.2", ""),
                                          "Widget annotations have no AA entry.", kPdfA1};
// Judged from grouped /S values through allowed_action_type. A missing /S fails as well.
constexpr RuleId kActionType{
    "PDFA1B-ACTION-TYPE-001", pdfa_clauses("6.6.1", "6.5.1"),
    "Actions are only of types the profile permits (no Launch, JavaScript, Sound, Movie and so on)."};
// Reported for every part from the summary's list of named actions already found invalid.
constexpr RuleId kNamedAction{"PDFA1B-NAMED-ACTION-001", pdfa_clauses("6.6.1", "6.5.1"),
                              "Named actions are only NextPage, PrevPage, FirstPage or LastPage."};
constexpr RuleId kFieldAdditionalActions{"PDFA1B-FIELD-ADDITIONAL-ACTIONS-001", pdfa_clauses("6.6.2", "6.4.1"),
                                         "Form field dictionaries have no AA entry."};
constexpr RuleId kCatalogAdditionalActions{"PDFA1B-CATALOG-ADDITIONAL-ACTIONS-001", pdfa_clauses("6.6.2", "6.5.2"),
                                           "The catalog has no AA entry."};
// Parts 2 and 3 only, matching the `!pdfa1` test in validate_actions.
constexpr RuleId kPageAdditionalActions{"PDFA1B-PAGE-ADDITIONAL-ACTIONS-001", pdfa_clauses("", "6.5.2"),
                                        "Page dictionaries have no AA entry.", kPdfA23};

// Languages, dynamic XFA (PDF/UA-1).
constexpr RuleId kOutlineLanguage{"PDFUA1-OUTLINE-LANGUAGE-001", pdfua1_clause("7.2"),
                                  "The language of every outline item title can be determined."};
// Like the outline rule, this is judged only when the catalog has no /Lang.
constexpr RuleId kAnnotationContentsLanguage{"PDFUA1-ANNOTATION-CONTENTS-LANGUAGE-001", pdfua1_clause("7.2"),
                                             "The language of every annotation Contents text can be determined."};
constexpr RuleId kFieldTooltipLanguage{"PDFUA1-FORM-FIELD-TU-LANGUAGE-001", pdfua1_clause("7.2"),
                                       "The language of every form field TU text can be determined."};
// Reported straight from the forms summary's dynamic_xfa_forms list, with no condition.
constexpr RuleId kDynamicXfa{"PDFUA1-DYNAMIC-XFA-001", pdfua1_clause("7.15"),
                             "The interactive form is not a dynamic XFA form."};

// Each entry pairs a RuleId with a FormSummary member pointer. report_lists reports the list
// behind each pointer under that entry's rule, and ids_of draws the registered ids from the same
// table.
constexpr ListRule<FormSummary> kFormRules[] = {
    {{"PDFA1B-ACROFORM-NEED-APPEARANCES-001", pdfa_clauses("6.9", "6.4.1"),
      "The NeedAppearances flag of the interactive form dictionary is absent or false."},
     &FormSummary::invalid_need_appearances},
    {{"PDFA1B-WIDGET-APPEARANCE-001", pdfa_clauses("6.9", "6.3.3"),
      "Every widget annotation of nonzero size has an appearance dictionary."},
     &FormSummary::widgets_without_appearances},
};

// Seven PDF/UA-1 rules over AnnotationSummary lists, reported through report_lists in table order.
constexpr ListRule<AnnotationSummary> kAnnotationTagRules[] = {
    {{"PDFUA1-ANNOTATION-ANNOT-TAG-001", pdfua1_clause("7.18.1"),
      "Annotations other than Widget, Link and PrinterMark are nested in an Annot structure element."},
     &AnnotationSummary::annotations_not_nested_in_annot},
    {{"PDFUA1-LINK-LINK-TAG-001", pdfua1_clause("7.18.5"), "Link annotations are nested in a Link structure element."},
     &AnnotationSummary::links_not_nested_in_link},
    {{"PDFUA1-LINK-CONTENTS-001", pdfua1_clause("7.18.5"),
      "Link annotations have a Contents entry describing the link."},
     &AnnotationSummary::links_missing_contents},
    {{"PDFUA1-ANNOTATION-CONTENTS-ALT-001", pdfua1_clause("7.18.1"),
      "Annotations other than Widget have a Contents entry or an Alt on their structure element."},
     &AnnotationSummary::annotations_missing_contents_or_alt},
    {{"PDFUA1-TRAPNET-ANNOTATION-001", pdfua1_clause("7.18.2"), "The document contains no TrapNet annotations."},
     &AnnotationSummary::trapnet_annotations},
    {{"PDFUA1-PRINTER-MARK-ARTIFACT-001", pdfua1_clause("7.18.8"),
      "PrinterMark annotations are not part of the logical structure."},
     &AnnotationSummary::printer_mark_annotations},
    {{"PDFUA1-PAGE-TABS-001", pdfua1_clause("7.18.3"), "Pages with annotations have a Tabs entry of S."},
     &AnnotationSummary::pages_missing_tabs},
};

// These read FormSummary, the same summary as kFormRules, but they are registered under PDF/UA-1
// only.
constexpr ListRule<FormSummary> kWidgetTagRules[] = {
    {{"PDFUA1-FORM-FIELD-TU-ALT-001", pdfua1_clause("7.18.4"),
      "Form fields have a TU entry or an Alt on their structure element."},
     &FormSummary::widgets_missing_tu_or_alt},
    {{"PDFUA1-WIDGET-FORM-TAG-001", pdfua1_clause("7.18.4"),
      "Widget annotations are nested in a Form structure element."},
     &FormSummary::widgets_not_nested_in_form},
};

// These read ActionSummary, which is why their entry declares Fact::Actions.
constexpr ListRule<ActionSummary> kMediaClipRules[] = {
    {{"PDFUA1-MEDIA-CLIP-CT-001", pdfua1_clause("7.18.6.2"), "Media clip data dictionaries have a CT entry."},
     &ActionSummary::media_clips_missing_ct},
    {{"PDFUA1-MEDIA-CLIP-ALT-001", pdfua1_clause("7.18.6.2"), "Media clip data dictionaries have an Alt entry."},
     &ActionSummary::media_clips_missing_alt},
};

// The groups whose value `fails` as one list: the first failing object met,
// named with `message`, its id when all are that one, and every object
// counted as a check.
template <class Value, class Fails>
void aggregate_groups(const GroupedFindings<Value>& findings, Fails&& fails, std::string_view message,
                      std::string_view rule_id, ValidationFailures& out) {
    // Groups are only collected here. The final report call is what turns them into output under
    // rule_id with message.
    JoinedFindings join;
    for (const auto& group : findings.groups()) {
        // Groups whose value passes the predicate are left out entirely. For example, with kinds
        // grouped as Text ×3 and Sound ×1, the subtype rule adds only the Sound group, with its
        // first object, its count of 1 and whether all its members are alike.
        if (fails(group.value)) join.add_group(group.first, group.count, group.all_alike);
    }
    join.report(rule_id, out, message);
}

// Compares value with each listed string in turn. An empty list returns false.
bool one_of(std::string_view value, std::initializer_list<std::string_view> list) {
    for (std::string_view s : list) {
        if (s == value) return true;
    }
    return false;
}

// Annotation subtypes: those of ISO 32000-1 less 3D, Sound, Movie, Screen
// (and, for PDF/A-1, those added after PDF 1.4).
bool allowed_annotation_subtype(bool pdfa1, const std::optional<std::string>& subtype) {
    // A missing /Subtype is never allowed.
    if (!subtype) return false;
    // This first list is accepted for every part.
    if (one_of(*subtype, {"Text", "Link", "FreeText", "Line", "Square", "Circle", "Highlight", "Underline",
                          "Squiggly", "StrikeOut", "Stamp", "Ink", "Popup", "Widget", "PrinterMark", "TrapNet"}))
        return true;
    // The second list applies only outside PDF/A-1. A Redact annotation therefore passes under
    // PDF/A-2 and fails under PDF/A-1.
    return !pdfa1 && one_of(*subtype, {"Polygon", "PolyLine", "Caret", "FileAttachment", "Watermark", "Redact"});
}

// /F bits judged: Invisible 1, Hidden 2, Print 4, NoView 32; PDF/A-2 and
// PDF/A-3 forbid ToggleNoView 256 too (ISO 19005-2, 6.3.2). Only Print of
// these may be set.
constexpr std::int64_t kFlagPrint = 4;
// 0x27 is 1 + 2 + 4 + 32, the four bits named above. For example, /F 4 masks to 4 and passes. /F 6
// (Print and Hidden) masks to 6 and fails. /F 0 masks to 0, so a clear Print bit fails too.
constexpr std::int64_t kFlagMask = 0x27;
// Adds bit 256. For example, /F 260 (Print and ToggleNoView) masks to 4 under PDF/A-1 and passes,
// but masks to 260 under PDF/A-2/3 and fails.
constexpr std::int64_t kFlagMaskPdfA2 = kFlagMask | 0x100;

// Action types: PDF/A-2 and PDF/A-3 add GoToE.
bool allowed_action_type(bool pdfa1, const std::optional<std::string>& type) {
    // A missing /S is never allowed.
    if (!type) return false;
    if (one_of(*type, {"GoTo", "GoToR", "Thread", "URI", "Named", "SubmitForm"})) return true;
    // GoToE is accepted only when the profile is not PDF/A-1.
    return !pdfa1 && *type == "GoToE";
}

}  // namespace

// Failures come out in a fixed order: subtype, then opacity (part 1 only), then flags, then flag
// presence and required appearances (parts 2 and 3 only), then the three appearance-shape rules,
// and finally colour (part 1 only).
void validate_annotations(const std::optional<std::string>& output_color_space, ValidationProfile profile,
                          const AnnotationSummary& s, ValidationFailures& out) {
    // Computed once; every part-dependent choice below reads it.
    const bool pdfa1 = is_pdfa_1(profile);
    aggregate_groups(
        s.kinds, [&](const AnnotationKind& k) { return !allowed_annotation_subtype(pdfa1, k.subtype); },
        "has a missing or forbidden /Subtype", kAnnotationSubtype.id, out);
    if (pdfa1) aggregate_failures(s.invalid_opacities, kAnnotationOpacity.id, out);
    // The PDF/A-1 predicate fails an absent /F through `!k.flags`, with no exception for Popup.
    if (pdfa1) {
        // Under PDF/A-1 an annotation without /F fails, a popup too.
        aggregate_groups(
            s.kinds, [](const AnnotationKind& k) { return !k.flags || (*k.flags & kFlagMask) != kFlagPrint; },
            "is not printable or is hidden, invisible, or not viewable", kAnnotationFlags.id, out);
    } else {
        // Under PDF/A-2/3 an annotation with no /F passes this rule. A missing /F is judged by the
        // next call instead.
        aggregate_groups(
            s.kinds, [](const AnnotationKind& k) { return k.flags && (*k.flags & kFlagMaskPdfA2) != kFlagPrint; },
            "has invalid PDF/A-2/3 annotation flags", kAnnotationFlags.id, out);
        // Comparing the optional subtype with "Popup" is true when the subtype is missing. An
        // annotation with neither /Subtype nor /F therefore fails here.
        aggregate_groups(
            s.kinds, [](const AnnotationKind& k) { return !k.flags && k.subtype != "Popup"; },
            "has no required /F annotation flags", kAnnotationFlagsPresent.id, out);
        aggregate_failures(s.missing_appearances, kAnnotationAppearanceRequired.id, out);
    }
    aggregate_failures(s.invalid_appearance_entries, kAnnotationAppearanceEntries.id, out);
    aggregate_failures(s.invalid_button_appearances, kButtonAppearance.id, out);
    aggregate_failures(s.invalid_other_appearances, kNormalAppearance.id, out);
    // std::optional's != against a string is true when no colour space was found, so a missing
    // output intent counts as not RGB. The value compared is the four-character ICC colour-space
    // signature, trailing space included.
    if (pdfa1 && output_color_space != "RGB ") aggregate_failures(s.color_uses, kAnnotationColour.id, out);
}

// Widget actions are judged first, then action types, then named actions, then the three holders
// of /AA, in the order of the rule list.
void validate_actions(ValidationProfile profile, const ActionSummary& s, ValidationFailures& out) {
    const bool pdfa1 = is_pdfa_1(profile);
    if (pdfa1) {
        // Under PDF/A-1, /A and /AA on widgets are two separate rules with their own ids.
        aggregate_failures(s.widgets_with_actions, kWidgetAction.id, out);
        aggregate_failures(s.widgets_with_additional_actions, kWidgetAdditionalActions.id, out);
    } else {
        // PDF/A-2 and PDF/A-3 judge a widget's /A and /AA as one rule.
        aggregate_failures_with_location({&s.widgets_with_actions, &s.widgets_with_additional_actions},
                                         kWidgetAction.id, std::nullopt, out);
    }
    // Action types are grouped by their optional /S value. The lambda captures pdfa1 so that GoToE
    // passes only outside part 1.
    aggregate_groups(
        s.action_types, [&](const std::optional<std::string>& type) { return !allowed_action_type(pdfa1, type); },
        "has a missing or forbidden /S", kActionType.id, out);
    aggregate_failures(s.invalid_named_actions, kNamedAction.id, out);
    aggregate_failures(s.fields_with_additional_actions, kFieldAdditionalActions.id, out);
    aggregate_failures(s.catalog_with_additional_actions, kCatalogAdditionalActions.id, out);
    // Page /AA is judged only outside PDF/A-1, as kPageAdditionalActions names only kPdfA23.
    if (!pdfa1) aggregate_failures(s.pages_with_additional_actions, kPageAdditionalActions.id, out);
}

// Registers ten entries: three PDF/A entries (annotations, actions, forms) and seven PDF/UA-1
// entries. Each PDF/UA-1 entry sits at a part of step 14.
void register_interactive_rules(RuleTable& table) {
    using namespace profiles;
    // Steps 19 to 21 of the PDF/A sequence.
    table.add({
        .name = "annotations",
        .ids = {kAnnotationSubtype, kAnnotationOpacity, kAnnotationFlags, kAnnotationFlagsPresent,
                kAnnotationAppearanceRequired, kAnnotationAppearanceEntries, kButtonAppearance, kNormalAppearance,
                kAnnotationColour},
        .profiles = kPdfA123,
        .category = FailureCategory::Conformance,
        .reads = {Fact::Document, Fact::Annotations},
        .pdfa = step(19),
        .pdfua = kNotInSequence,
        .check =
            [](RuleContext& c) {
                // The output-intent colour space is derived from the document fact at check time.
                // That is why this entry reads Fact::Document as well as Fact::Annotations.
                validate_annotations(pdfa_output_color_space(c.document().output_intents_summary.entries),
                                     c.profile(), c.annotations(), c.out());
            },
    });
    // Reads only Fact::Actions, because validate_actions uses nothing but the action summary and
    // the profile.
    table.add({
        .name = "actions",
        .ids = {kWidgetAction, kWidgetAdditionalActions, kActionType, kNamedAction, kFieldAdditionalActions,
                kCatalogAdditionalActions, kPageAdditionalActions},
        .profiles = kPdfA123,
        .category = FailureCategory::Conformance,
        .reads = {Fact::Actions},
        .pdfa = step(20),
        .pdfua = kNotInSequence,
        .check = [](RuleContext& c) { validate_actions(c.profile(), c.actions(), c.out()); },
    });
    // The ids and the reported lists both come from kFormRules, so the registered ids and the
    // check cannot drift apart.
    table.add({
        .name = "forms",
        .ids = ids_of(kFormRules),
        .profiles = kPdfA123,
        .category = FailureCategory::Conformance,
        .reads = {Fact::Forms},
        .pdfa = step(21),
        .pdfua = kNotInSequence,
        .check = [](RuleContext& c) { report_lists(kFormRules, c.forms(), c.out()); },
    });

    // Step 14 of PDF/UA-1. After the language tags (part 0) and the
    // structure and content languages (part 1): the languages of outline
    // items, annotation /Contents and field /TU, each judged only when the
    // catalog has no /Lang.
    table.add({
        .name = "outline languages",
        .ids = {kOutlineLanguage},
        .profiles = kPdfUa1,
        .category = FailureCategory::Conformance,
        .reads = {Fact::DocumentFeatures, Fact::Actions},
        .pdfa = kNotInSequence,
        .pdfua = step(14, 2),
        .check =
            [](RuleContext& c) {
                // With a catalog /Lang the language of every outline title is known, so the list
                // is not reported at all.
                if (!c.document_features().catalog_contains_lang)
                    aggregate_failures(c.actions().outline_entries, kOutlineLanguage.id, c.out());
            },
    });
    table.add({
        .name = "annotation contents languages",
        .ids = {kAnnotationContentsLanguage},
        .profiles = kPdfUa1,
        .category = FailureCategory::Conformance,
        .reads = {Fact::DocumentFeatures, Fact::Annotations},
        .pdfa = kNotInSequence,
        .pdfua = step(14, 3),
        .check =
            [](RuleContext& c) {
                // Skipped entirely when the catalog has /Lang, for the same reason as the outline
                // rule.
                if (!c.document_features().catalog_contains_lang)
                    aggregate_failures(c.annotations().contents_language_failures, kAnnotationContentsLanguage.id,
                                       c.out());
            },
    });
    table.add({
        .name = "field tooltip languages",
        .ids = {kFieldTooltipLanguage},
        .profiles = kPdfUa1,
        .category = FailureCategory::Conformance,
        .reads = {Fact::DocumentFeatures, Fact::Forms},
        .pdfa = kNotInSequence,
        .pdfua = step(14, 4),
        .check =
            [](RuleContext& c) {
                // Skipped entirely when the catalog has /Lang, like the two language rules before
                // it.
                if (!c.document_features().catalog_contains_lang)
                    aggregate_failures(c.forms().tu_language_failures, kFieldTooltipLanguage.id, c.out());
            },
    });
    // Then dynamic XFA, and the interactive aggregations: annotations,
    // widgets, (reference XObjects at part 20), media clips.
    table.add({
        .name = "dynamic XFA",
        .ids = {kDynamicXfa},
        .profiles = kPdfUa1,
        .category = FailureCategory::Conformance,
        .reads = {Fact::Forms},
        .pdfa = kNotInSequence,
        .pdfua = step(14, 5),
        .check = [](RuleContext& c) { aggregate_failures(c.forms().dynamic_xfa_forms, kDynamicXfa.id, c.out()); },
    });
    // Part 6 of step 14, after dynamic XFA at part 5.
    table.add({
        .name = "annotation tags",
        .ids = ids_of(kAnnotationTagRules),
        .profiles = kPdfUa1,
        .category = FailureCategory::Conformance,
        .reads = {Fact::Annotations},
        .pdfa = kNotInSequence,
        .pdfua = step(14, 6),
        .check = [](RuleContext& c) { report_lists(kAnnotationTagRules, c.annotations(), c.out()); },
    });
    // Part 7 of step 14. It reads the forms summary like the PDF/A forms entry, but under PDF/UA-1
    // rules.
    table.add({
        .name = "widget tags",
        .ids = ids_of(kWidgetTagRules),
        .profiles = kPdfUa1,
        .category = FailureCategory::Conformance,
        .reads = {Fact::Forms},
        .pdfa = kNotInSequence,
        .pdfua = step(14, 7),
        .check = [](RuleContext& c) { report_lists(kWidgetTagRules, c.forms(), c.out()); },
    });
    // Part 21 comes after part 20, the reference XObjects named above.
    table.add({
        .name = "media clips",
        .ids = ids_of(kMediaClipRules),
        .profiles = kPdfUa1,
        .category = FailureCategory::Conformance,
        .reads = {Fact::Actions},
        .pdfa = kNotInSequence,
        .pdfua = step(14, 21),
        .check = [](RuleContext& c) { report_lists(kMediaClipRules, c.actions(), c.out()); },
    });
}

}  // namespace orlune
