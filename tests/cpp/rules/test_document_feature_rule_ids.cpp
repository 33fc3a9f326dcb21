// Each document-feature rule fails on its own: one list (or flag) at a time
// reports exactly its id, with the finding's text, object and count.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "orlune/rules/document_feature_rules.h"
#include "rules/entry_runs.h"

namespace orlune {
namespace {

using namespace orlune::testing;
using P = ValidationProfile;
using S = DocumentFeatureSummary;

// The object id every finding carries, so the test can check that the reported object_id is taken
// from the list's findings.
const PdfObjectId kObject{7, 0};

// Each case fills one summary list and leaves every other list and flag empty, so any entry
// reported must come from that list's rule.
TEST(DocumentFeatureRuleIds, EachListAloneReportsItsId) {
    struct Case {
        // A pointer to a member that picks which list of the summary the case fills, so one loop
        // covers every list.
        RuleFailureList S::*list;
        P profile;
        const char* id;
        // Only the embedded-PDF/A case overrides this, because that rule adds its own wording
        // after the finding's text.
        const char* message = "finding";  // the finding's text and the rule's wording
    };
    const std::vector<Case> cases = {
        {&S::invalid_page_boundaries, P::PdfA2b, "PDFA1B-PAGE-BOUNDARY-001"},
        {&S::pages_with_pres_steps, P::PdfA2b, "PDFA1B-PRES-STEPS-001"},
        {&S::catalog_with_requirements, P::PdfA3u, "PDFA1B-CATALOG-REQUIREMENTS-001"},
        {&S::catalog_with_alternate_presentations, P::PdfA2a, "PDFA1B-ALTERNATE-PRESENTATIONS-001"},
        {&S::catalog_with_needs_rendering, P::PdfA2b, "PDFA1B-CATALOG-NEEDS-RENDERING-001"},
        {&S::permissions_with_invalid_keys, P::PdfA2b, "PDFA1B-PERMS-ENTRIES-001"},
        {&S::acro_forms_with_xfa, P::PdfA3b, "PDFA1B-ACROFORM-XFA-001"},
        {&S::optional_content_missing_names, P::PdfA2b, "PDFA1B-OPTIONAL-CONTENT-NAME-001"},
        {&S::optional_content_duplicate_names, P::PdfA2b, "PDFA1B-OPTIONAL-CONTENT-DUPLICATE-NAME-001"},
        {&S::optional_content_invalid_orders, P::PdfA2b, "PDFA1B-OPTIONAL-CONTENT-ORDER-001"},
        {&S::optional_content_as_entries, P::PdfA2b, "PDFA1B-OPTIONAL-CONTENT-AS-001"},
        {&S::signature_refs_with_digest_keys, P::PdfA2b, "PDFA1B-SIGNATURE-REFERENCE-001"},
        {&S::file_specs_missing_f_or_uf, P::PdfA2b, "PDFA1B-FILE-SPEC-F-AND-UF-001"},
        {&S::embedded_files_with_invalid_mime, P::PdfA3b, "PDFA1B-EMBEDDED-FILE-MIME-001"},
        {&S::file_specs_missing_af_relationship, P::PdfA3b, "PDFA1B-FILE-SPEC-AF-RELATIONSHIP-001"},
        {&S::file_specs_not_associated, P::PdfA3b, "PDFA1B-FILE-SPEC-ASSOCIATION-001"},
        {&S::embedded_files_not_pdfa, P::PdfA2b, "PDFA1B-EMBEDDED-FILE-PDFA-001",
         "finding is not a valid PDF/A-1 or PDF/A-2 document"},
    };
    // Collects each id that some case reached, for the comparison with the declared ids at the
    // end.
    std::set<std::string> covered;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        S summary;
        // Two findings in one list should give one entry but a failed_checks of 2, so the rule
        // reports once and counts each finding.
        summary.*c.list = {RuleFailure{"finding", kObject}, RuleFailure{"finding", kObject}};
        ValidationFailures out;
        // An empty ActionSummary keeps action-based rules silent.
        validate_document_features(c.profile, summary, ActionSummary{}, out);
        // ASSERT ends this case before entries[0] is read when the count is wrong.
        ASSERT_EQ(out.entries.size(), 1u);
        EXPECT_EQ(out.entries[0].rule_id, c.id);
        EXPECT_EQ(out.entries[0].message, c.message);
        EXPECT_EQ(out.entries[0].object_id, kObject);
        EXPECT_EQ(out.failed_checks, 2u);
        covered.insert(c.id);
    }
    // The PDF/A-1 flags.
    for (bool S::*flag : {&S::contains_embedded_files_name, &S::contains_optional_content}) {
        // The flags are judged under PDF/A-1b, and only the single entry is checked; its id is
        // whatever the rule reports.
        S summary;
        summary.*flag = true;
        ValidationFailures out;
        validate_document_features(P::PdfA1b, summary, ActionSummary{}, out);
        ASSERT_EQ(out.entries.size(), 1u);
        covered.insert(out.entries[0].rule_id);
    }
    // Every id the entry declares has its case.
    std::set<std::string> declared;
    // Set equality fails both on a declared id with no case and on a case id the entry does not
    // declare.
    for (const RuleId& id : entry_named("document features").ids) declared.insert(std::string(id.id));
    EXPECT_EQ(covered, declared);
}

// The part-specific lists are judged only under their part.
TEST(DocumentFeatureRuleIds, PartSpecificListsAreJudgedOnlyUnderTheirPart) {
    struct Case {
        RuleFailureList S::*list;
        P profile;
        bool reported;
    };
    // The MIME list counts only under PDF/A-3 and the not-PDF/A list only under PDF/A-2; page
    // boundaries stay silent under PDF/A-1b and PDF/UA-1.
    const std::vector<Case> cases = {
        {&S::embedded_files_with_invalid_mime, P::PdfA2b, false},
        {&S::embedded_files_with_invalid_mime, P::PdfA3a, true},
        {&S::embedded_files_not_pdfa, P::PdfA3b, false},
        {&S::embedded_files_not_pdfa, P::PdfA2u, true},
        {&S::invalid_page_boundaries, P::PdfA1b, false},
        {&S::invalid_page_boundaries, P::PdfUa1, false},
    };
    for (const Case& c : cases) {
        S summary;
        // One finding is enough, since only whether anything is reported is checked.
        summary.*c.list = {RuleFailure{"finding", kObject}};
        ValidationFailures out;
        validate_document_features(c.profile, summary, ActionSummary{}, out);
        // The profile name is printed so a failing case shows which profile it ran under.
        EXPECT_EQ(!out.entries.empty(), c.reported) << display_name(c.profile);
    }
}

}  // namespace
}  // namespace orlune
