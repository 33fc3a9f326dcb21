// The content and language rules: each content id reported alone over facts
// that fail only it, and the language tags each standard's grammar rejects,
// from the catalog and structure elements and from marked content.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "rules/entry_runs.h"

namespace orlune {
namespace {

using namespace orlune::testing;
using P = ValidationProfile;

// The object every finding and language place in these cases points at.
const PdfObjectId kObject{7, 0};

TEST(ContentRuleIds, EachIdAloneWithItsMessage) {
    struct Case {
        const char* entry;
        std::function<void(InspectionSummary&)> fill;
        P profile;
        Reported expected;
    };
    using C = ContentExecutionSummary;
    // Builds a PDF/UA-1 case from a pointer to one of the RuleFailureList members of
    // ContentExecutionSummary, so each compact list is tested with a single finding at kObject.
    const auto content_list = [](RuleFailureList C::*list, const char* id) {
        return Case{"content tagging", [list](InspectionSummary& s) { (s.content.*list).push_back({"finding", kObject}); },
                    P::PdfUa1, {id, "finding", kObject, 1}};
    };
    // The form case builds its message from the object id (7, 0) and the use count of 2; both
    // Unicode-name sources report the same id under PDF/A-2b and PDF/A-3u.
    const std::vector<Case> cases = {
        content_list(&C::artifacts_inside_tagged_content, "PDFUA1-ARTIFACT-NESTED-001"),
        content_list(&C::tagged_content_inside_artifacts, "PDFUA1-TAGGED-CONTENT-INSIDE-ARTIFACT-001"),
        content_list(&C::untagged_content, "PDFUA1-CONTENT-TAGGING-001"),
        {"content tagging", [](InspectionSummary& s) { s.content.form_xobjects[kObject] = FormXObjectUse{true, 2}; },
         P::PdfUa1,
         {"PDFUA1-FORM-STRUCTURE-001",
          "Form XObject (7, 0) contains marked content with MCIDs and is referenced 2 times; its semantic parent is "
          "not unique",
          kObject, 1}},
        {"Unicode names", [](InspectionSummary& s) { s.unicode_names.failures = {{"finding", kObject}}; }, P::PdfA2b,
         {"PDFA1B-UNICODE-NAME-001", "finding", kObject, 1}},
        {"Unicode names",
         [](InspectionSummary& s) { s.document_features.invalid_unicode_structure_types.push_back({"finding", kObject}); },
         P::PdfA3u, {"PDFA1B-UNICODE-NAME-001", "finding", kObject, 1}},
    };
    // Each id is checked on the summary first empty, then filled.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.id);
        InspectionSummary s;
        // An empty summary must report nothing, so the report below comes from `fill` alone.
        EXPECT_TRUE(run_entry(c.entry, s, c.profile).empty());
        c.fill(s);
        EXPECT_EQ(run_entry(c.entry, s, c.profile), std::vector<Reported>{c.expected});
    }
}

// One tag under each grammar, from a structure element and from marked
// content: what PDF/A-1, PDF/A-2/3 and PDF/UA-1 report, and the messages.
TEST(ContentRuleIds, LanguageTagsUnderEachStandard) {
    // A tag and whether PDF/A-1, PDF/A-2/3 and PDF/UA-1 each reject it.
    struct Tag {
        std::string tag;
        bool pdfa1, pdfa23, pdfua1;
    };
    // "1de" is rejected by all three grammars, "en-1" only by PDF/A-1, the empty tag only by
    // PDF/UA-1, and "en-US" by none.
    const std::vector<Tag> tags = {
        {"1de", true, true, true},  {"en-1", true, false, false}, {"", false, false, true},
        {"en-US", false, false, false},
    };
    const std::string element = "structure element /Lang is not an RFC 1766 language identifier";
    const std::string marked = "page 1 marked-content property list /Lang is not an RFC 1766 language identifier";
    for (const Tag& t : tags) {
        SCOPED_TRACE("tag \"" + t.tag + "\"");
        InspectionSummary dictionaries;
        // The count 2 in this use becomes the check count of its report; the marked-content use
        // below counts 1.
        dictionaries.document_features.dictionary_languages.push_back(
            LanguageTagUse{t.tag, LanguagePlace{"structure element", kObject}, std::nullopt, 2});
        InspectionSummary content;
        content.content.marked_content_languages.push_back(
            LanguageTagUse{t.tag, LanguagePlace{"page 1", kObject}, std::nullopt, 1});
        // One run: the entry, the facts it reads, the profile, whether a report is expected, and
        // the id, message and checks it must carry.
        struct Run {
            const char* entry;
            const InspectionSummary* facts;
            P profile;
            bool reported;
            const char* id;
            const std::string* message;
            std::uint64_t checks;
        };
        // PDF/A reads dictionary tags through "structure language" and content tags through
        // "content language", while PDF/UA-1 reads both sources through "language tags".
        for (const Run& r : {Run{"structure language", &dictionaries, P::PdfA1a, t.pdfa1, "PDFA1A-LANG-001", &element, 2},
                             Run{"structure language", &dictionaries, P::PdfA2a, t.pdfa23, "PDFA1A-LANG-001", &element, 2},
                             Run{"structure language", &dictionaries, P::PdfA3a, t.pdfa23, "PDFA1A-LANG-001", &element, 2},
                             Run{"language tags", &dictionaries, P::PdfUa1, t.pdfua1, "PDFUA1-LANGUAGE-TAG-001", &element, 2},
                             Run{"content language", &content, P::PdfA1a, t.pdfa1, "PDFA1A-LANG-001", &marked, 1},
                             Run{"content language", &content, P::PdfA2a, t.pdfa23, "PDFA1A-LANG-001", &marked, 1},
                             Run{"language tags", &content, P::PdfUa1, t.pdfua1, "PDFUA1-LANGUAGE-TAG-001", &marked, 1}}) {
            SCOPED_TRACE(std::string(r.entry) + " under " + std::string(display_name(r.profile)));
            // A rejected tag gives exactly one report at kObject; an accepted one gives none.
            const std::vector<Reported> expected =
                r.reported ? std::vector<Reported>{{r.id, *r.message, kObject, r.checks}} : std::vector<Reported>{};
            EXPECT_EQ(run_entry(r.entry, *r.facts, r.profile), expected);
        }
    }
}

// The catalog's finding comes first; the object id stays only while every
// rejected occurrence was met at one place.
TEST(ContentRuleIds, DictionaryLanguagesAggregateInTheOrderMet) {
    InspectionSummary s;
    // Uses are kept in the order they were met, and that order decides which message is reported.
    auto& uses = s.document_features.dictionary_languages;
    // An accepted tag met first at the catalog; it adds nothing to the report.
    uses.push_back(LanguageTagUse{"en", LanguagePlace{"document catalog", PdfObjectId{1, 0}}, std::nullopt, 1});
    // A rejected tag at the catalog, also met at a structure element, with a count of 3.
    uses.push_back(LanguageTagUse{"1x", LanguagePlace{"document catalog", PdfObjectId{1, 0}},
                                  LanguagePlace{"structure element", kObject}, 3});
    // The message names the catalog, the place met first; no id is kept because the rejected tag
    // was met at two places; the count 3 becomes the checks.
    EXPECT_EQ(run_entry("structure language", s, P::PdfA2a),
              (std::vector<Reported>{{"PDFA1A-LANG-001", "document catalog /Lang is not an RFC 1766 language identifier",
                                      std::nullopt, 3}}));
    // Without the second place, every rejected occurrence lies at the catalog, so its id 1 0 is
    // kept.
    uses[1].other.reset();
    EXPECT_EQ(run_entry("structure language", s, P::PdfA2a),
              (std::vector<Reported>{{"PDFA1A-LANG-001", "document catalog /Lang is not an RFC 1766 language identifier",
                                      PdfObjectId{1, 0}, 3}}));
}

}  // namespace
}  // namespace orlune
