/*
 * Registers four content checks: marked-content language tags for PDF/A level A, and UTF-8
 * validity of names for PDF/A-2/3. For PDF/UA-1 it adds marked-content tagging and language tags.
 * Each check reads prepared facts from the RuleContext (content, Unicode names, document features)
 * and aggregates the failure lists under one rule id into the context's output. The form XObject
 * case is the exception: its failures are built here from reference counts, one per form, rather
 * than aggregated.
 */
#include "orlune/base/text_format.h"
#include "orlune/base/language_tags.h"
#include "orlune/content/language.h"
#include "orlune/rules/failures.h"
#include "orlune/rules/rule_table.h"
#include "orlune/rules/shared_rule_ids.h"

namespace orlune {

namespace {

using namespace profiles;

constexpr RuleId kUnicodeName{"PDFA1B-UNICODE-NAME-001", pdfa_clauses("", "6.1.8"),
                              "Name objects decode as valid UTF-8 byte sequences."};
constexpr RuleId kUaArtifactNested{"PDFUA1-ARTIFACT-NESTED-001", pdfua1_clause("7.1"),
                                   "An artifact is not placed inside tagged real content."};
constexpr RuleId kUaTaggedContentInsideArtifact{"PDFUA1-TAGGED-CONTENT-INSIDE-ARTIFACT-001", pdfua1_clause("7.1"),
                                                "Tagged real content is not placed inside an artifact."};
constexpr RuleId kUaContentTagging{"PDFUA1-CONTENT-TAGGING-001", pdfua1_clause("7.1"),
                                   "All page content is either tagged real content or marked as an artifact."};
constexpr RuleId kUaFormStructure{"PDFUA1-FORM-STRUCTURE-001", pdfua1_clause("7.1"),
                                  "A form XObject whose content carries MCIDs is painted only once."};
constexpr RuleId kUaLanguageTag{"PDFUA1-LANGUAGE-TAG-001", pdfua1_clause("7.2"),
                                "Lang values in the document are valid language tags."};

}  // namespace

namespace {

// Level a: the language tags of the marked-content property lists of content
// (the document-level half is reported just before, from the document features).
void pdfa_content_language(RuleContext& c) {
    // The tag validator depends on the level: is_language_tag for PDF/A-1 and
    // is_language_tag_pdfa23 for PDF/A-2/3.
    const auto failures = language_tag_failures(c.content().marked_content_languages,
                                                is_pdfa_1(c.profile()) ? is_language_tag : is_language_tag_pdfa23);
    // The failures go under the shared kLanguage id rather than an id of this file, so they sit
    // with the document-level language findings of that shared rule.
    aggregate_failures_with_location(failures, shared_rules::kLanguage.id, std::nullopt, c.out());
}

// PDF/A-2/3: names read as text must be UTF-8, structure types included.
void pdfa_unicode_names(RuleContext& c) {
    RuleFailureList names;
    // The name failures are copied into a local list so it can be passed by address beside the
    // structure-type failures, which follow it.
    for (const RuleFailure& f : c.unicode_names().failures) names.push_back(f);
    aggregate_failures_with_location({&names, &c.document_features().invalid_unicode_structure_types},
                                     kUnicodeName.id, std::nullopt, c.out());
}

// Marked-content nesting and tagging of page content, and form XObjects
// whose MCIDs would have more than one structure parent.
void pdfua_content_tagging(RuleContext& c) {
    const auto& content = c.content();
    auto& out = c.out();
    aggregate_failures_with_location(content.artifacts_inside_tagged_content, kUaArtifactNested.id,
                                     std::nullopt, out);
    aggregate_failures_with_location(content.tagged_content_inside_artifacts,
                                     kUaTaggedContentInsideArtifact.id, std::nullopt, out);
    aggregate_failures_with_location(content.untagged_content, kUaContentTagging.id, std::nullopt, out);
    // Each qualifying form gives its own failure, located at the form's object id, in the map's
    // iteration order.
    for (const auto& [id, form] : content.form_xobjects) {
        // Forms without MCIDs, or referenced fewer than twice, are skipped. For example, a form
        // with MCIDs painted 3 times yields a failure quoting 3 references, while one painted once
        // yields none.
        if (!form.contains_mcid || form.references < 2) continue;
        out.push(failure(std::string(kUaFormStructure.id),
            format_text("Form XObject ({}, {}) contains marked content with MCIDs and is referenced {} times; its "
                        "semantic parent is not unique",
                        id.object_number, id.generation, form.references),
            id, FailureCategory::Conformance));
    }
}

// Language tags of the catalog and structure elements, then of
// marked-content property lists.
void pdfua_language_tags(RuleContext& c) {
    // Both halves use the PDF/UA-1 validator whatever the profile, and the dictionary findings are
    // passed ahead of the marked-content ones.
    const auto failures = language_tag_failures(c.content().marked_content_languages, is_language_tag_pdfua1);
    const auto dictionaries =
        dictionary_language_tag_failures(c.document_features().dictionary_languages, is_language_tag_pdfua1);
    aggregate_failures_with_location({&dictionaries, &failures},
                                     kUaLanguageTag.id, std::nullopt, c.out());
}

}  // namespace

void register_content_rules(RuleTable& table) {
    using namespace profiles;
    table.add({
        .name = "content language",
        .ids = {shared_rules::kLanguage},
        .profiles = kLevelA,
        .category = FailureCategory::Conformance,
        .reads = {Fact::Content},
        .pdfa = step(13, 4),
        .pdfua = kNotInSequence,
        .check = pdfa_content_language,
    });
    // Besides the two facts it reads, this entry declares the kUnicodeTypes structure demand and
    // is restricted to kPdfA23.
    table.add({
        .name = "Unicode names",
        .ids = {kUnicodeName},
        .profiles = kPdfA23,
        .category = FailureCategory::Conformance,
        .reads = {Fact::UnicodeNames, Fact::DocumentFeatures},
        .demands = {needs(structure_demand::kUnicodeTypes)},
        .pdfa = step(23, 1),
        .pdfua = kNotInSequence,
        .check = pdfa_unicode_names,
    });
    table.add({
        .name = "content tagging",
        .ids = {kUaArtifactNested, kUaTaggedContentInsideArtifact, kUaContentTagging, kUaFormStructure},
        .profiles = kPdfUa1,
        .category = FailureCategory::Conformance,
        .reads = {Fact::Content},
        .pdfa = kNotInSequence,
        .pdfua = step(13),
        .check = pdfua_content_tagging,
    });
    // Like the Unicode names entry, this one declares a structure demand alongside its facts; it
    // runs for kPdfUa1 only.
    table.add({
        .name = "language tags",
        .ids = {kUaLanguageTag},
        .profiles = kPdfUa1,
        .category = FailureCategory::Conformance,
        .reads = {Fact::Content, Fact::DocumentFeatures},
        .demands = {needs(structure_demand::kLanguageTagsUa)},
        .pdfa = kNotInSequence,
        .pdfua = step(14),
        .check = pdfua_language_tags,
    });
}

}  // namespace orlune
