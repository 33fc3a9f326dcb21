// Each encryption, catalog, metadata-stream and output-intent rule fails on
// its own: one fact of a sound document changed at a time reports exactly
// that rule's id, message and object, from the entry that declares it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "entry_runs.h"

namespace orlune {
namespace {

using namespace orlune::testing;
using P = ValidationProfile;

// These ids reappear in the expected failures as objects, and kProfileA and kProfileB also appear
// in messages as "20 0" and "21 0".
const PdfObjectId kCatalogRef{1, 0};
const PdfObjectId kXmp{9, 0};
const PdfObjectId kEncryptDict{5, 0};
const PdfObjectId kProfileA{20, 0};
const PdfObjectId kProfileB{21, 0};

// Builds an intent that every output-intent rule here accepts: a GTS_PDFA1 dictionary with a
// stream DestOutputProfile carrying the given id and header. Each case then breaks one field.
OutputIntentSummary output_intent(PdfObjectId profile_id, IccHeader header) {
    OutputIntentSummary intent;
    intent.subtype = "GTS_PDFA1";
    intent.subtype_present = true;
    intent.is_dictionary_based = true;
    intent.dest_output_profile_present = true;
    intent.dest_output_profile_is_stream = true;
    intent.dest_output_profile_id = profile_id;
    intent.dest_output_profile_header = std::move(header);
    return intent;
}

// A sound header: class "mntr", colour space "RGB ", version 2.1. Setting the major version to 4
// gives the "version 4.1" in the expected message.
IccHeader rgb_v2_monitor() { return IccHeader{"mntr", "RGB ", 2, 1}; }

// A document on which no rule of these entries fails.
PdfDocument sound_document() {
    PdfDocument d;
    d.catalog_reference = kCatalogRef;
    d.catalog_present = true;
    // The sound metadata state; the cases clear subtype_is_xml or type_is_metadata, or set
    // has_filter.
    d.catalog_metadata = CatalogMetadataStream{true, true, true, true, false};
    d.xmp_object = kXmp;
    d.encryption_dictionary_object = kEncryptDict;
    // The chained assignment sets both present and is_array; the single entry is the only intent,
    // so no identity rule can fire.
    d.output_intents_summary.present = d.output_intents_summary.is_array = true;
    d.output_intents_summary.entries = {output_intent(kProfileA, rgb_v2_monitor())};
    return d;
}

// The entry of the profile's sequence that declares the id.
const RuleEntry* declaring_entry(std::string_view id, P profile) {
    // Returns the first entry in the profile's run order that declares the id under that profile,
    // or nullptr, which the test asserts against.
    for (const RuleEntry* e : rule_table().sequence(profile)) {
        if (e->declares(id, profile)) return e;
    }
    return nullptr;
}

struct Case {
    P profile;
    std::function<void(PdfDocument&)> change;
    Reported expected;
};

// Each case runs only the entry that declares its id, so other entries cannot add failures.
TEST(DocumentRuleIds, EachRuleFailsOnItsOwn) {
    const std::vector<Case> cases = {
        {P::PdfA2b, [](PdfDocument& d) { d.encrypted = true; },
         {"PDFA1B-ENCRYPTION-001", "PDF/A-1b does not permit encryption", std::nullopt, 1}},
        {P::PdfA1b, [](PdfDocument& d) { d.catalog_present = false; },
         {"PDFA1B-CATALOG-001", "document trailer does not resolve to a Catalog dictionary", kCatalogRef, 1}},
        {P::PdfA3a, [](PdfDocument& d) { d.catalog_metadata.subtype_is_xml = false; },
         {"PDFA1B-METADATA-STRUCTURE-001",
          "catalog Metadata must resolve to a stream with /Type /Metadata and /Subtype /XML", kXmp, 1}},
        {P::PdfA1a, [](PdfDocument& d) { d.catalog_metadata.has_filter = true; },
         {"PDFA1B-METADATA-FILTER-001", "the catalog metadata stream dictionary contains a Filter key", kXmp, 1}},
        {P::PdfA1b,
         [](PdfDocument& d) { d.output_intents_summary.entries[0].dest_output_profile_header->version_major = 4; },
         {"PDFA1B-OUTPUTINTENT-001",
          "20 0: ICC output profile has class \"mntr\", colour space \"RGB \", and version 4.1", kProfileA, 1}},
        {P::PdfA2u,
         [](PdfDocument& d) { d.output_intents_summary.entries.push_back(output_intent(kProfileB, rgb_v2_monitor())); },
         {"PDFA1B-OUTPUTINTENT-IDENTITY-001",
          "output intents reference different indirect destination profiles: 20 0 and 21 0", kCatalogRef, 1}},
        {P::PdfA3b,
         [](PdfDocument& d) {
             // A PDF/X subtype and a DestOutputProfileRef are set together; both are needed to
             // trigger this rule.
             d.output_intents_summary.entries[0].subtype = "GTS_PDFX";
             d.output_intents_summary.entries[0].dest_output_profile_ref_present = true;
         },
         {"PDFA1B-OUTPUTINTENT-PROFILE-REF-001",
          "a PDF/X OutputIntent contains the forbidden /DestOutputProfileRef entry", kCatalogRef, 1}},
        {P::PdfUa1, [](PdfDocument& d) { d.encrypted = true; },
         {"PDFUA1-ENCRYPTION-P-001",
          "an encrypted document must contain an encryption-dictionary /P entry with bit 10 set", kEncryptDict, 1}},
        {P::PdfUa1, [](PdfDocument& d) { d.catalog_metadata.type_is_metadata = false; },
         {"PDFUA1-METADATA-STRUCTURE-001",
          "the document catalog Metadata entry must resolve to a stream with /Type /Metadata and /Subtype /XML", kXmp,
          1}},
    };
    // The unchanged document is checked first with the same entry, so a failure after the change
    // comes from the change alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.id);
        const RuleEntry* entry = declaring_entry(c.expected.id, c.profile);
        ASSERT_NE(entry, nullptr);
        ValidationFailures sound;
        run_rule_entry(*entry, sound_document(), InspectionSummary{}, c.profile, sound);
        EXPECT_TRUE(sound.empty());
        PdfDocument changed = sound_document();
        c.change(changed);
        ValidationFailures out;
        run_rule_entry(*entry, changed, InspectionSummary{}, c.profile, out);
        std::vector<Reported> reported;
        // checks is 0 for each entry and is filled from failed_checks only when exactly one entry
        // came back; the single expected element then makes any other count fail.
        for (const ValidationFailure& f : out.entries) reported.push_back({f.rule_id, f.message, f.object_id, 0});
        if (reported.size() == 1) reported[0].checks = out.failed_checks;
        // The whole vector is compared, so a missing, extra or differing entry fails the case.
        EXPECT_EQ(reported, std::vector<Reported>{c.expected});
    }
}

// The conditions the rules add to their profile sets: the metadata filter
// only under PDF/A-1, the DestOutputProfileRef only under PDF/A-2 and -3,
// permissions that allow extraction pass, and the output profile judged by
// the part's own ICC versions.
TEST(DocumentRuleIds, ProfileConditions) {
    // Searches the whole rule table rather than the profile's sequence, for an entry whose ids
    // include the id and whose profile set contains the profile; the last match wins. With no
    // match it fails the expectation and returns 0.
    auto failures_of = [](std::string_view id, P profile, const std::function<void(PdfDocument&)>& change) {
        const RuleEntry* entry = nullptr;
        for (const RuleEntry& e : rule_table().entries()) {
            for (const RuleId& r : e.ids) {
                if (r.id == id && e.profiles.contains(profile)) entry = &e;
            }
        }
        EXPECT_NE(entry, nullptr) << id;
        PdfDocument d = sound_document();
        change(d);
        ValidationFailures out;
        if (entry) run_rule_entry(*entry, d, InspectionSummary{}, profile, out);
        return out.entries.size();
    };
    // The filter entry's profile set includes PDF/A-2b, but the rule itself limits the filter
    // check to PDF/A-1, so the count is 0.
    EXPECT_EQ(failures_of("PDFA1B-METADATA-FILTER-001", P::PdfA2b,
                          [](PdfDocument& d) { d.catalog_metadata.has_filter = true; }),
              0u);
    // Under PDF/A-1b the DestOutputProfileRef check does not apply, even with the PDF/X subtype
    // and the ref both set.
    EXPECT_EQ(failures_of("PDFA1B-OUTPUTINTENT-PROFILE-REF-001", P::PdfA1b,
                          [](PdfDocument& d) {
                              d.output_intents_summary.entries[0].subtype = "GTS_PDFX";
                              d.output_intents_summary.entries[0].dest_output_profile_ref_present = true;
                          }),
              0u);
    EXPECT_EQ(failures_of("PDFUA1-ENCRYPTION-P-001", P::PdfUa1,
                          [](PdfDocument& d) {
                              d.encrypted = true;
                              // 512 is 2^9, the tenth bit counting from one, which is the bit the
                              // PDF/UA message requires.
                              d.encryption_permissions = 512;
                          }),
              0u);
    // A version 4 profile is allowed from PDF/A-2 on, not in PDF/A-1.
    auto v4 = [](PdfDocument& d) { d.output_intents_summary.entries[0].dest_output_profile_header->version_major = 4; };
    // The same version 4.1 header fails under PDF/A-1b and passes under PDF/A-2b.
    EXPECT_EQ(failures_of("PDFA1B-OUTPUTINTENT-001", P::PdfA1b, v4), 1u);
    EXPECT_EQ(failures_of("PDFA1B-OUTPUTINTENT-001", P::PdfA2b, v4), 0u);
}

}  // namespace
}  // namespace orlune
