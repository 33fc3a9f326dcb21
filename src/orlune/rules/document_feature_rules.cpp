/*
 * Checks catalog, page, optional content, signature and file specification features for PDF/A and
 * PDF/UA-1. Most checks are table-driven: a DocumentListRule pairs a rule id with a member pointer
 * into either the DocumentFeatureSummary or the ActionSummary, and reporting it aggregates that
 * list under the id. validate_document_features handles PDF/A-1 with two flags, and PDF/A-2/3 by
 * walking kPdfA23Lists filtered by each rule's declared profiles. validate_pdf_specifications
 * covers PDF/A-1 EF entries, and two PDF/UA functions check the viewer preferences and walk
 * kPdfUa1Lists. register_document_feature_rules adds four table entries with the facts and feature
 * demands each needs.
 */
#include "orlune/rules/document_feature_rules.h"

#include "orlune/rules/rule_table.h"

namespace orlune {

namespace {

using namespace profiles;

constexpr RuleId kNamesEmbeddedFiles{"PDFA1B-NAMES-EMBEDDED-FILES-001", pdfa_clauses("6.1.11", ""),
                                     "The name dictionary of the catalog has no EmbeddedFiles entry.", kPdfA1};
constexpr RuleId kOptionalContent{"PDFA1B-OPTIONAL-CONTENT-001", pdfa_clauses("6.1.13", ""),
                                  "The catalog has no OCProperties entry.", kPdfA1};
constexpr RuleId kPageBoundary{"PDFA1B-PAGE-BOUNDARY-001", pdfa_clauses("", "6.1.13"),
                               "Page boundary boxes are between 3 and 14,400 units in each dimension.", kPdfA23};
constexpr RuleId kPresSteps{"PDFA1B-PRES-STEPS-001", pdfa_clauses("", "6.10"),
                            "Page dictionaries have no PresSteps entry.", kPdfA23};
constexpr RuleId kCatalogRequirements{"PDFA1B-CATALOG-REQUIREMENTS-001", pdfa_clauses("", "6.11"),
                                      "The catalog has no Requirements entry.", kPdfA23};
constexpr RuleId kAlternatePresentations{
    "PDFA1B-ALTERNATE-PRESENTATIONS-001", pdfa_clauses("", "6.10"),
    "The name dictionary of the catalog has no AlternatePresentations entry.", kPdfA23};
constexpr RuleId kCatalogNeedsRendering{"PDFA1B-CATALOG-NEEDS-RENDERING-001", pdfa_clauses("", "6.4.2"),
                                        "The catalog has no NeedsRendering entry other than false.", kPdfA23};
constexpr RuleId kPermsEntries{"PDFA1B-PERMS-ENTRIES-001", pdfa_clauses("", "6.1.12"),
                               "A Perms dictionary holds no entries other than UR3 and DocMDP.", kPdfA23};
constexpr RuleId kAcroformXfa{"PDFA1B-ACROFORM-XFA-001", pdfa_clauses("", "6.4.2"),
                              "The interactive form dictionary has no XFA entry.", kPdfA23};
constexpr RuleId kOptionalContentName{"PDFA1B-OPTIONAL-CONTENT-NAME-001", pdfa_clauses("", "6.9"),
                                      "Every optional content configuration dictionary has a Name entry.", kPdfA23};
constexpr RuleId kOptionalContentDuplicateName{
    "PDFA1B-OPTIONAL-CONTENT-DUPLICATE-NAME-001", pdfa_clauses("", "6.9"),
    "The Name entries of optional content configurations are unique.", kPdfA23};
constexpr RuleId kOptionalContentOrder{
    "PDFA1B-OPTIONAL-CONTENT-ORDER-001", pdfa_clauses("", "6.9"),
    "An Order array of an optional content configuration lists every optional content group.", kPdfA23};
constexpr RuleId kOptionalContentAs{"PDFA1B-OPTIONAL-CONTENT-AS-001", pdfa_clauses("", "6.9"),
                                    "Optional content configuration dictionaries have no AS entry.", kPdfA23};
constexpr RuleId kSignatureReference{
    "PDFA1B-SIGNATURE-REFERENCE-001", pdfa_clauses("", "6.4.3"),
    "Signature reference dictionaries have no DigestLocation, DigestMethod or DigestValue entries.", kPdfA23};
constexpr RuleId kFileSpecFAndUf{
    "PDFA1B-FILE-SPEC-F-AND-UF-001", pdfa_clauses("", "6.8"),
    "File specification dictionaries of embedded files have both F and UF entries.", kPdfA23};
constexpr RuleId kEmbeddedFileMime{"PDFA1B-EMBEDDED-FILE-MIME-001", pdfa_clauses("", "6.8"),
                                   "Embedded file streams have a Subtype entry giving a valid MIME type.", kPdfA3};
constexpr RuleId kFileSpecAfRelationship{"PDFA1B-FILE-SPEC-AF-RELATIONSHIP-001", pdfa_clauses("", "6.8"),
                                         "File specifications of embedded files have an AFRelationship entry.", kPdfA3};
constexpr RuleId kFileSpecAssociation{
    "PDFA1B-FILE-SPEC-ASSOCIATION-001", pdfa_clauses("", "6.8"),
    "Every embedded file is associated with the document or a part of it through an AF entry.", kPdfA3};
constexpr RuleId kEmbeddedFilePdfa{"PDFA1B-EMBEDDED-FILE-PDFA-001", pdfa_clauses("", "6.8"),
                                   "Every embedded file is itself a PDF/A-1 or PDF/A-2 document.", kPdfA2};
constexpr RuleId kFileSpecEmbeddedFile{"PDFA1B-FILE-SPEC-EMBEDDED-FILE-001", pdfa_clauses("6.1.11", ""),
                                       "File specification dictionaries have no EF entry.", kPdfA1};
constexpr RuleId kUaViewerPreferences{"PDFUA1-VIEWER-PREFERENCES-001", pdfua1_clause("7.1"),
                                      "The ViewerPreferences dictionary has DisplayDocTitle set to true."};
constexpr RuleId kUaOptionalContentName{"PDFUA1-OPTIONAL-CONTENT-NAME-001", pdfua1_clause("7.10"),
                                        "Every optional content configuration dictionary has a Name entry."};
constexpr RuleId kUaOptionalContentAs{"PDFUA1-OPTIONAL-CONTENT-AS-001", pdfua1_clause("7.10"),
                                      "Optional content configuration dictionaries have no AS entry."};
constexpr RuleId kUaFileSpecFAndUf{"PDFUA1-FILE-SPEC-F-AND-UF-001", pdfua1_clause("7.11"),
                                   "File specification dictionaries of embedded files have nonempty F and UF entries."};

// A rule that reports one list of the document features or of the actions
// (file specifications are met in both), in the joined form, with the
// rule's wording after the first finding's text when it has one.
struct DocumentListRule {
    // The id reported; its profiles also decide, in validate_document_features, whether a
    // PDF/A-2/3 list runs at all.
    RuleId rule;
    // Set for most entries; a null value routes reporting to the actions member instead.
    RuleFailureList DocumentFeatureSummary::*features = nullptr;
    // Read only when features is null. kFileSpecFAndUf and kUaFileSpecFAndUf each appear twice in
    // the tables, once with each pointer, so file specifications found in both summaries are
    // reported as two aggregations under one id.
    RuleFailureList ActionSummary::*actions = nullptr;
    // Empty for every entry but the embedded-PDF/A one, which supplies its own phrase.
    std::string_view wording = {};

    void report(const DocumentFeatureSummary& s, const ActionSummary& a, ValidationFailures& out) const {
        // Picks the features list when its pointer is set and the actions list otherwise; no
        // location label is passed, unlike the located aggregations elsewhere.
        aggregate_failures(features ? s.*features : a.*actions, rule.id, wording, out);
    }
};

using F = DocumentFeatureSummary;
using A = ActionSummary;

// The lists of PDF/A-2 and -3, in the order they are reported; each under
// the profiles its rule declares.
constexpr DocumentListRule kPdfA23Lists[] = {
    {kPageBoundary, &F::invalid_page_boundaries},
    {kPresSteps, &F::pages_with_pres_steps},
    {kCatalogRequirements, &F::catalog_with_requirements},
    {kAlternatePresentations, &F::catalog_with_alternate_presentations},
    {kCatalogNeedsRendering, &F::catalog_with_needs_rendering},
    {kPermsEntries, &F::permissions_with_invalid_keys},
    {kAcroformXfa, &F::acro_forms_with_xfa},
    {kOptionalContentName, &F::optional_content_missing_names},
    {kOptionalContentDuplicateName, &F::optional_content_duplicate_names},
    {kOptionalContentOrder, &F::optional_content_invalid_orders},
    {kOptionalContentAs, &F::optional_content_as_entries},
    {kSignatureReference, &F::signature_refs_with_digest_keys},
    {kFileSpecFAndUf, &F::file_specs_missing_f_or_uf},
    {kFileSpecFAndUf, nullptr, &A::file_specs_missing_f_or_uf},
    {kEmbeddedFileMime, &F::embedded_files_with_invalid_mime},
    {kFileSpecAfRelationship, &F::file_specs_missing_af_relationship},
    {kFileSpecAssociation, &F::file_specs_not_associated},
    {kEmbeddedFilePdfa, &F::embedded_files_not_pdfa, nullptr, "is not a valid PDF/A-1 or PDF/A-2 document"},
};

// The lists of PDF/UA-1, among the structure aggregations after the Note rules.
constexpr DocumentListRule kPdfUa1Lists[] = {
    {kUaOptionalContentName, &F::optional_content_missing_names},
    {kUaOptionalContentAs, &F::optional_content_as_entries},
    {kUaFileSpecFAndUf, &F::file_specs_missing_or_empty_f_or_uf},
    {kUaFileSpecFAndUf, nullptr, &A::file_specs_missing_or_empty_f_or_uf},
};

}  // namespace

void validate_document_features(ValidationProfile profile, const DocumentFeatureSummary& s, const ActionSummary& actions,
                                ValidationFailures& out) {
    // PDF/A-1 checks only two catalog flags, each failure located at the catalog id, and returns
    // before the list table, so no kPdfA23Lists rule is reported for it.
    if (is_pdfa_1(profile)) {
        if (s.contains_embedded_files_name) {
            out.push(failure(std::string(kNamesEmbeddedFiles.id),
                             "the catalog Names dictionary contains an EmbeddedFiles entry", s.catalog_id,
                             FailureCategory::Conformance));
        }
        if (s.contains_optional_content) {
            out.push(failure(std::string(kOptionalContent.id), "the document catalog contains an OCProperties entry",
                             s.catalog_id, FailureCategory::Conformance));
        }
        return;
    }
    for (const DocumentListRule& r : kPdfA23Lists) {
        // The loop filters by profile. kEmbeddedFileMime, kFileSpecAfRelationship and
        // kFileSpecAssociation declare kPdfA3, so they are skipped under PDF/A-2.
        // kEmbeddedFilePdfa declares kPdfA2 and is skipped under PDF/A-3. The remaining kPdfA23
        // rules run for both levels, in table order.
        if (r.rule.profiles.contains(profile)) r.report(s, actions, out);
    }
}

void validate_pdf_specifications(ValidationProfile profile, const DocumentFeatureSummary& s,
                                 const ActionSummary& actions, ValidationFailures& out) {
    // Only PDF/A-1 reports here, matching the kPdfA1 profile of its table entry.
    if (!is_pdfa_1(profile)) return;
    // EF entries found among document features and among actions are combined under one id,
    // features listed first, with no location label.
    aggregate_failures_with_location({&s.file_specs_with_embedded_files, &actions.file_specs_with_embedded_files},
                                     kFileSpecEmbeddedFile.id, std::nullopt, out);
}

namespace {

void pdfua_viewer_preferences(RuleContext& c) {
    const DocumentFeatureSummary& s = c.document_features();
    // Passing needs both a dictionary and a DisplayDocTitle equal to true. A missing or
    // non-dictionary ViewerPreferences, or a DisplayDocTitle that is not true, each fail.
    if (s.viewer_preferences_is_dictionary && s.display_doc_title == true) return;
    // The failure points at the ViewerPreferences object when it has an id, and falls back to the
    // catalog otherwise.
    c.out().push(failure(std::string(kUaViewerPreferences.id),
                         "the document catalog ViewerPreferences dictionary must contain boolean /DisplayDocTitle true",
                         s.viewer_preferences_object_id ? s.viewer_preferences_object_id : s.catalog_id,
                         FailureCategory::Conformance));
}

void pdfua_document_feature_lists(RuleContext& c) {
    // No profile filter is applied here; the table entry limits this check to kPdfUa1. The
    // optional content lists are the same members the PDF/A-2/3 rules read, reported under the
    // PDF/UA ids, while the file specification rule reads the missing-or-empty variant.
    for (const DocumentListRule& r : kPdfUa1Lists) r.report(c.document_features(), c.actions(), c.out());
}

}  // namespace

void register_document_feature_rules(RuleTable& table) {
    using namespace profiles;
    namespace bits = feature_demand_bits;
    // These are the flags shared by PDF/A-2 and PDF/A-3; the demands below add kEmbeddedPdfa for
    // PDF/A-2 and kAssociatedFiles for PDF/A-3.
    constexpr FeatureDemand kPdfA23Features =
        bits::kOptionalContent | bits::kOptionalContentOrder | bits::kEmbeddedFileScan | bits::kEmbeddedFileStreams;
    // One entry covers all three PDF/A levels; its ids are the two PDF/A-1 ids together with those
    // of kPdfA23Lists, and validate_document_features picks which of them apply.
    table.add({
        .name = "document features",
        .ids = with_ids({kNamesEmbeddedFiles, kOptionalContent}, kPdfA23Lists),
        .profiles = kPdfA123,
        .category = FailureCategory::Conformance,
        .reads = {Fact::DocumentFeatures, Fact::Actions},
        // Optional content and the embedded files' /F and /UF for PDF/A-2 and
        // PDF/A-3; the embedded files themselves as PDF/A for PDF/A-2, their
        // MIME types and associations for PDF/A-3.
        .demands = {needs(kPdfA23Features, kPdfA23), needs(bits::kEmbeddedPdfa, kPdfA2),
                    needs(bits::kAssociatedFiles, kPdfA3)},
        .pdfa = step(22),
        .pdfua = kNotInSequence,
        .check =
            [](RuleContext& c) {
                validate_document_features(c.profile(), c.document_features(), c.actions(), c.out());
            },
    });
    // A separate PDF/A-1 entry whose only demand is kNameTreeEf.
    table.add({
        .name = "PDF file specifications",
        .ids = {kFileSpecEmbeddedFile},
        .profiles = kPdfA1,
        .category = FailureCategory::Conformance,
        .reads = {Fact::DocumentFeatures, Fact::Actions},
        .demands = {needs(bits::kNameTreeEf)},
        .pdfa = step(23, 2),
        .pdfua = kNotInSequence,
        .check =
            [](RuleContext& c) {
                validate_pdf_specifications(c.profile(), c.document_features(), c.actions(), c.out());
            },
    });
    // Reads only the document features, since this check uses no action data.
    table.add({
        .name = "viewer preferences",
        .ids = {kUaViewerPreferences},
        .profiles = kPdfUa1,
        .category = FailureCategory::Conformance,
        .reads = {Fact::DocumentFeatures},
        .pdfa = kNotInSequence,
        .pdfua = step(9),
        .check = pdfua_viewer_preferences,
    });
    // Its ids come from kPdfUa1Lists itself, so the registered ids follow the table that
    // pdfua_document_feature_lists reports.
    table.add({
        .name = "optional content and file specifications",
        .ids = ids_of(kPdfUa1Lists),
        .profiles = kPdfUa1,
        .category = FailureCategory::Conformance,
        .reads = {Fact::DocumentFeatures, Fact::Actions},
        .demands = {needs(bits::kOptionalContent | bits::kNonEmptyFileNames | bits::kEmbeddedFileScan)},
        .pdfa = kNotInSequence,
        .pdfua = step(12, 2),
        .check = pdfua_document_feature_lists,
    });
}

}  // namespace orlune
