#include "orlune/rules/interactive_rules.h"

#include "orlune/document/icc_based.h"
#include "orlune/rules/rule_table.h"

namespace orlune {

namespace {

void located(const RuleFailureList& list, std::string_view rule_id, ValidationFailures& out) {
    aggregate_failures_with_location(list, rule_id, std::nullopt, out);
}

}  // namespace

void validate_annotations(const std::optional<std::string>& output_color_space, ValidationProfile profile,
                          const AnnotationSummary& s, ValidationFailures& out) {
    const bool pdfa1 = is_pdfa_1(profile);
    aggregate_failures(pdfa1 ? s.invalid_subtypes : s.invalid_subtypes_pdfa2, "PDFA1B-ANNOTATION-SUBTYPE-001", out);
    if (pdfa1) aggregate_failures(s.invalid_opacities, "PDFA1B-ANNOTATION-OPACITY-001", out);
    aggregate_failures(pdfa1 ? s.invalid_flags : s.invalid_flags_pdfa2, "PDFA1B-ANNOTATION-FLAGS-001", out);
    if (!pdfa1) {
        aggregate_failures(s.missing_flags_pdfa2, "PDFA1B-ANNOTATION-FLAGS-PRESENT-001", out);
        aggregate_failures(s.missing_appearances_pdfa2, "PDFA1B-ANNOTATION-AP-REQUIRED-001", out);
    }
    aggregate_failures(s.invalid_appearance_entries, "PDFA1B-ANNOTATION-AP-ENTRIES-001", out);
    aggregate_failures(s.invalid_button_appearances, "PDFA1B-WIDGET-BUTTON-APPEARANCE-001", out);
    aggregate_failures(s.invalid_other_appearances, "PDFA1B-ANNOTATION-NORMAL-APPEARANCE-001", out);
    if (pdfa1 && output_color_space != "RGB ") aggregate_failures(s.color_uses, "PDFA1B-ANNOTATION-COLOR-001", out);
}

void validate_actions(ValidationProfile profile, const ActionSummary& s, ValidationFailures& out) {
    const bool pdfa1 = is_pdfa_1(profile);
    if (pdfa1) {
        aggregate_failures(s.widgets_with_actions, "PDFA1B-WIDGET-ACTION-001", out);
        aggregate_failures(s.widgets_with_additional_actions, "PDFA1B-WIDGET-ADDITIONAL-ACTIONS-001", out);
    } else {
        // PDF/A-2 and PDF/A-3 judge a widget's /A and /AA as one rule.
        aggregate_failures_with_location({&s.widgets_with_actions, &s.widgets_with_additional_actions},
                                         "PDFA1B-WIDGET-ACTION-001", std::nullopt, out);
    }
    aggregate_failures(pdfa1 ? s.invalid_action_types : s.invalid_action_types_pdfa2, "PDFA1B-ACTION-TYPE-001", out);
    aggregate_failures(s.invalid_named_actions, "PDFA1B-NAMED-ACTION-001", out);
    aggregate_failures(s.fields_with_additional_actions, "PDFA1B-FIELD-ADDITIONAL-ACTIONS-001", out);
    aggregate_failures(s.catalog_with_additional_actions, "PDFA1B-CATALOG-ADDITIONAL-ACTIONS-001", out);
    if (!pdfa1) aggregate_failures(s.pages_with_additional_actions, "PDFA1B-PAGE-ADDITIONAL-ACTIONS-001", out);
}

void validate_forms(const FormSummary& s, ValidationFailures& out) {
    aggregate_failures(s.invalid_need_appearances, "PDFA1B-ACROFORM-NEED-APPEARANCES-001", out);
    aggregate_failures(s.widgets_without_appearances, "PDFA1B-WIDGET-APPEARANCE-001", out);
}

void validate_annotations_pdfua1(const AnnotationSummary& s, ValidationFailures& out) {
    located(s.annotations_not_nested_in_annot, "PDFUA1-ANNOTATION-ANNOT-TAG-001", out);
    located(s.links_not_nested_in_link, "PDFUA1-LINK-LINK-TAG-001", out);
    located(s.links_missing_contents, "PDFUA1-LINK-CONTENTS-001", out);
    located(s.annotations_missing_contents_or_alt, "PDFUA1-ANNOTATION-CONTENTS-ALT-001", out);
    located(s.trapnet_annotations, "PDFUA1-TRAPNET-ANNOTATION-001", out);
    located(s.printer_mark_annotations, "PDFUA1-PRINTER-MARK-ARTIFACT-001", out);
    located(s.pages_missing_tabs, "PDFUA1-PAGE-TABS-001", out);
}

void validate_widgets_pdfua1(const FormSummary& s, ValidationFailures& out) {
    located(s.widgets_missing_tu_or_alt, "PDFUA1-FORM-FIELD-TU-ALT-001", out);
    located(s.widgets_not_nested_in_form, "PDFUA1-WIDGET-FORM-TAG-001", out);
}

void validate_media_clips_pdfua1(const ActionSummary& s, ValidationFailures& out) {
    located(s.media_clips_missing_ct, "PDFUA1-MEDIA-CLIP-CT-001", out);
    located(s.media_clips_missing_alt, "PDFUA1-MEDIA-CLIP-ALT-001", out);
}

void register_interactive_rules(RuleTable& table) {
    using namespace profiles;
    // Steps 19 to 21 of the PDF/A sequence.
    table.add({
        .name = "annotations",
        .ids = {{"PDFA1B-ANNOTATION-SUBTYPE-001"},
                {"PDFA1B-ANNOTATION-OPACITY-001", kPdfA1},
                {"PDFA1B-ANNOTATION-FLAGS-001"},
                {"PDFA1B-ANNOTATION-FLAGS-PRESENT-001", kPdfA23},
                {"PDFA1B-ANNOTATION-AP-REQUIRED-001", kPdfA23},
                {"PDFA1B-ANNOTATION-AP-ENTRIES-001"},
                {"PDFA1B-WIDGET-BUTTON-APPEARANCE-001"},
                {"PDFA1B-ANNOTATION-NORMAL-APPEARANCE-001"},
                {"PDFA1B-ANNOTATION-COLOR-001", kPdfA1}},
        .profiles = kPdfA,
        .category = FailureCategory::Conformance,
        .reads = {Fact::Document, Fact::Annotations},
        .pdfa = step(19),
        .pdfua = kNotInSequence,
        .check =
            [](RuleContext& c) {
                validate_annotations(pdfa_output_color_space(c.document().output_intents_summary.entries),
                                     c.profile(), c.annotations(), c.out());
            },
    });
    table.add({
        .name = "actions",
        .ids = {{"PDFA1B-WIDGET-ACTION-001"},
                {"PDFA1B-WIDGET-ADDITIONAL-ACTIONS-001", kPdfA1},
                {"PDFA1B-ACTION-TYPE-001"},
                {"PDFA1B-NAMED-ACTION-001"},
                {"PDFA1B-FIELD-ADDITIONAL-ACTIONS-001"},
                {"PDFA1B-CATALOG-ADDITIONAL-ACTIONS-001"},
                {"PDFA1B-PAGE-ADDITIONAL-ACTIONS-001", kPdfA23}},
        .profiles = kPdfA,
        .category = FailureCategory::Conformance,
        .reads = {Fact::Actions},
        .pdfa = step(20),
        .pdfua = kNotInSequence,
        .check = [](RuleContext& c) { validate_actions(c.profile(), c.actions(), c.out()); },
    });
    table.add({
        .name = "forms",
        .ids = {{"PDFA1B-ACROFORM-NEED-APPEARANCES-001"}, {"PDFA1B-WIDGET-APPEARANCE-001"}},
        .profiles = kPdfA,
        .category = FailureCategory::Conformance,
        .reads = {Fact::Forms},
        .pdfa = step(21),
        .pdfua = kNotInSequence,
        .check = [](RuleContext& c) { validate_forms(c.forms(), c.out()); },
    });

    // Step 14 of PDF/UA-1. After the language tags (part 0) and the
    // structure and content languages (part 1): the languages of outline
    // items, annotation /Contents and field /TU, each judged only when the
    // catalog has no /Lang.
    table.add({
        .name = "outline languages",
        .ids = {{"PDFUA1-OUTLINE-LANGUAGE-001"}},
        .profiles = kPdfUa1,
        .category = FailureCategory::Conformance,
        .reads = {Fact::DocumentFeatures, Fact::Actions},
        .pdfa = kNotInSequence,
        .pdfua = step(14, 2),
        .check =
            [](RuleContext& c) {
                if (!c.document_features().catalog_contains_lang)
                    located(c.actions().outline_entries, "PDFUA1-OUTLINE-LANGUAGE-001", c.out());
            },
    });
    table.add({
        .name = "annotation contents languages",
        .ids = {{"PDFUA1-ANNOTATION-CONTENTS-LANGUAGE-001"}},
        .profiles = kPdfUa1,
        .category = FailureCategory::Conformance,
        .reads = {Fact::DocumentFeatures, Fact::Annotations},
        .pdfa = kNotInSequence,
        .pdfua = step(14, 3),
        .check =
            [](RuleContext& c) {
                if (!c.document_features().catalog_contains_lang)
                    located(c.annotations().contents_language_failures, "PDFUA1-ANNOTATION-CONTENTS-LANGUAGE-001",
                            c.out());
            },
    });
    table.add({
        .name = "field tooltip languages",
        .ids = {{"PDFUA1-FORM-FIELD-TU-LANGUAGE-001"}},
        .profiles = kPdfUa1,
        .category = FailureCategory::Conformance,
        .reads = {Fact::DocumentFeatures, Fact::Forms},
        .pdfa = kNotInSequence,
        .pdfua = step(14, 4),
        .check =
            [](RuleContext& c) {
                if (!c.document_features().catalog_contains_lang)
                    located(c.forms().tu_language_failures, "PDFUA1-FORM-FIELD-TU-LANGUAGE-001", c.out());
            },
    });
    // Then dynamic XFA, and the interactive aggregations: annotations,
    // widgets, (reference XObjects at part 20), media clips.
    table.add({
        .name = "dynamic XFA",
        .ids = {{"PDFUA1-DYNAMIC-XFA-001"}},
        .profiles = kPdfUa1,
        .category = FailureCategory::Conformance,
        .reads = {Fact::Forms},
        .pdfa = kNotInSequence,
        .pdfua = step(14, 5),
        .check = [](RuleContext& c) { aggregate_failures(c.forms().dynamic_xfa_forms, "PDFUA1-DYNAMIC-XFA-001", c.out()); },
    });
    table.add({
        .name = "annotation tags",
        .ids = {{"PDFUA1-ANNOTATION-ANNOT-TAG-001"},
                {"PDFUA1-LINK-LINK-TAG-001"},
                {"PDFUA1-LINK-CONTENTS-001"},
                {"PDFUA1-ANNOTATION-CONTENTS-ALT-001"},
                {"PDFUA1-TRAPNET-ANNOTATION-001"},
                {"PDFUA1-PRINTER-MARK-ARTIFACT-001"},
                {"PDFUA1-PAGE-TABS-001"}},
        .profiles = kPdfUa1,
        .category = FailureCategory::Conformance,
        .reads = {Fact::Annotations},
        .pdfa = kNotInSequence,
        .pdfua = step(14, 6),
        .check = [](RuleContext& c) { validate_annotations_pdfua1(c.annotations(), c.out()); },
    });
    table.add({
        .name = "widget tags",
        .ids = {{"PDFUA1-FORM-FIELD-TU-ALT-001"}, {"PDFUA1-WIDGET-FORM-TAG-001"}},
        .profiles = kPdfUa1,
        .category = FailureCategory::Conformance,
        .reads = {Fact::Forms},
        .pdfa = kNotInSequence,
        .pdfua = step(14, 7),
        .check = [](RuleContext& c) { validate_widgets_pdfua1(c.forms(), c.out()); },
    });
    table.add({
        .name = "media clips",
        .ids = {{"PDFUA1-MEDIA-CLIP-CT-001"}, {"PDFUA1-MEDIA-CLIP-ALT-001"}},
        .profiles = kPdfUa1,
        .category = FailureCategory::Conformance,
        .reads = {Fact::Actions},
        .pdfa = kNotInSequence,
        .pdfua = step(14, 21),
        .check = [](RuleContext& c) { validate_media_clips_pdfua1(c.actions(), c.out()); },
    });
}

}  // namespace orlune
