/*
 * Checks the PDF 2.0 facts that normalize gathers: the catalog's Version and PieceInfo, whether
 * Info is present and which keys it has, and the OutputIntents of single pages. It also checks
 * effective_pdfa_output_intent, which gives a page's own qualifying PDF/A intent or else the
 * catalog's. The first test loads a whole file through prepare_for_validation in both loading
 * modes. The rest build stores with one_page and call normalize with no page count, since a given
 * count skips the page walk and with it the pages' intents.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "orlune/document/document.h"
#include "support/content_fixtures.h"
#include "support/pdf_builders.h"

namespace orlune {
namespace {

using namespace orlune::testing;

// The PDF 2.0 facts of the catalog, the Info dictionary and the pages'
// output intents: read by the loader (through its page walk) and by
// normalize alone.

// A PDF 2.0 file: catalog /Version /2.0 and /PieceInfo, an Info holding only
// /ModDate, three pages of which the second has its own PDF/A output intent
// (after an intent of another kind) and the third has only a non-PDF/A one.
std::string pdf2_file() {
    // Three-byte stream bodies matching /Length 3. The test never checks what they decode to, only
    // that two intents sharing object 10 agree.
    const std::string profile_a = "<< /N 3 /Length 3 >>\nstream\nabc\nendstream";
    const std::string profile_b = "<< /N 4 /Length 3 >>\nstream\nxyz\nendstream";
    // The bodies become objects 1 to 11 in order, which every reference above relies on; the last
    // argument adds /Info 11 0 R to the trailer.
    return pdf_from_bodies(
        {
            "<< /Type /Catalog /Version /2.0 /PieceInfo << /App << /LastModified (D:2026) >> >> /Pages 2 0 R "
            "/OutputIntents [6 0 R] >>",
            "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /OutputIntents [7 0 R 8 0 R] >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /OutputIntents [7 0 R] >>",
            "<< /Type /OutputIntent /S /GTS_PDFA1 /DestOutputProfile 9 0 R >>",
            "<< /Type /OutputIntent /S /GTS_PDFX /DestOutputProfile 10 0 R >>",
            "<< /Type /OutputIntent /S /GTS_PDFA1 /DestOutputProfile 10 0 R >>",
            profile_a,
            profile_b,
            "<< /ModDate (D:20260101000000Z) >>",
        },
        "%PDF-2.0\n%\xE2\xE3\xCF\xD3\n", " /Info 11 0 R");
}

TEST(Pdf2FactsTest, FileWithPageOutputIntents) {
    const std::string bytes = pdf2_file();
    // Both loading modes must yield the same facts.
    for (ObjectLoading loading : {ObjectLoading::Whole, ObjectLoading::OnDemand}) {
        SCOPED_TRACE(loading == ObjectLoading::Whole ? "whole" : "on demand");
        auto prep = prepare_for_validation(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), SafetyLimits(), loading);
        ASSERT_TRUE(prep.ok()) << prep.error().message();
        const PdfDocument& doc = prep->normalized;
        EXPECT_EQ(doc.version, "2.0");
        EXPECT_TRUE(doc.catalog_version_present);
        EXPECT_EQ(doc.catalog_version, "2.0");
        EXPECT_TRUE(doc.catalog_has_piece_info);
        EXPECT_TRUE(doc.info_present);
        EXPECT_EQ(doc.info_object, oid(11));
        EXPECT_EQ(doc.info_keys, std::vector<std::string>{"ModDate"});
        EXPECT_EQ(doc.info, (DocumentMetadata{{"ModDate", "D:20260101000000Z"}}));
        EXPECT_EQ(doc.page_count, 3u);

        // The catalog's array holds only object 6.
        ASSERT_EQ(doc.output_intents_summary.entries.size(), 1u);
        // Only pages with their own OutputIntents get an entry, here pages 1 and 2 counted from
        // zero; page 0 has none.
        ASSERT_EQ(doc.page_output_intents.size(), 2u);
        const PageOutputIntents& second = doc.page_output_intents[0];
        EXPECT_EQ(second.page_index, 1u);
        EXPECT_TRUE(second.intents.present);
        EXPECT_TRUE(second.intents.is_array);
        ASSERT_EQ(second.intents.entries.size(), 2u);
        EXPECT_EQ(second.intents.entries[0].subtype, "GTS_PDFX");
        EXPECT_EQ(second.intents.entries[1].object_id, oid(8));
        // pdfa_intent is an index into the page's array. Entry 0 is GTS_PDFX, so the first
        // GTS_PDFA1 intent, object 8, is index 1.
        EXPECT_EQ(second.pdfa_intent, 1u);
        // Both intents share profile 10: the second reads what the first decoded.
        EXPECT_EQ(second.intents.entries[0].dest_output_profile_header.has_value(),
                  second.intents.entries[1].dest_output_profile_header.has_value());
        EXPECT_EQ(second.intents.entries[0].dest_output_profile_decode_error,
                  second.intents.entries[1].dest_output_profile_decode_error);
        const PageOutputIntents& third = doc.page_output_intents[1];
        EXPECT_EQ(third.page_index, 2u);
        ASSERT_EQ(third.intents.entries.size(), 1u);
        // The third page's only intent is GTS_PDFX, so it has no PDF/A index and falls back to the
        // catalog.
        EXPECT_EQ(third.pdfa_intent, std::nullopt);

        // The effective PDF/A output intent of each page, by its profile;
        // a page past the last has the catalog's.
        const std::vector<std::pair<std::uint64_t, PdfObjectId>> effective = {
            {0, oid(9)}, {1, oid(10)}, {2, oid(9)}, {3, oid(9)}};
        for (const auto& [page, profile] : effective) {
            const OutputIntentSummary* intent = effective_pdfa_output_intent(doc, page);
            ASSERT_NE(intent, nullptr) << page;
            EXPECT_EQ(intent->dest_output_profile_id, profile) << page;
        }
    }
}

// This catalog always points /Pages at object 2, which one_page supplies; extra entries follow it.
PdfValue catalog(std::vector<PdfDict::Entry> extra = {}) {
    std::vector<PdfDict::Entry> entries = {{"Type", name("Catalog")}, {"Pages", ref(2)}};
    for (auto& e : extra) entries.push_back(std::move(e));
    return dict(std::move(entries));
}

// Object 2 is a Pages node with no /Count whose only kid is object 3, the given page. The builder
// is returned so callers can add the catalog and other objects.
StoreBuilder one_page(PdfValue page) {
    StoreBuilder b;
    b.add(2, dict({{"Type", name("Pages")}, {"Kids", array({ref(3)})}})).add(3, std::move(page));
    return b;
}

TEST(Pdf2FactsTest, CatalogAndInfoFacts) {
    struct Case {
        const char* label;
        std::vector<PdfDict::Entry> catalog;
        std::vector<PdfDict::Entry> trailer;  // besides /Root
        bool version_present;
        std::optional<std::string> version;
        bool piece_info;
        bool info_present;
        std::optional<std::vector<std::string>> info_keys;
    };
    // Null entries count as absent. A Version that is present but not a name gives no value, and a
    // name's bytes are read as Latin-1 (0xE9 becomes C3 A9). Info that resolves to nothing or to a
    // non-dictionary is still present but has no keys, while an empty dictionary gives an empty
    // list. Keys are sorted, and an invalid byte becomes U+FFFD.
    const std::vector<Case> cases = {
        {"absent everything", {}, {}, false, std::nullopt, false, false, std::nullopt},
        {"null entries", {{"Version", PdfValue::null()}, {"PieceInfo", PdfValue::null()}}, {{"Info", PdfValue::null()}},
         false, std::nullopt, false, false, std::nullopt},
        {"version by reference, Info direct",
         {{"Version", ref(7)}, {"PieceInfo", dict({})}},
         {{"Info", dict({{"Producer", str("p")}, {"ModDate", str("D:2026")}, {"Zz\xFF", integer(1)}})}},
         true, "2.0", true, true, std::vector<std::string>{"ModDate", "Producer", "Zz\xEF\xBF\xBD"}},
        {"version not a name, Info missing",
         {{"Version", str("2.0")}},
         {{"Info", ref(40)}},
         true, std::nullopt, false, true, std::nullopt},
        {"version name as Latin-1, Info not a dictionary",
         {{"Version", name("2.\xE9")}},
         {{"Info", ref(8)}},
         true, "2.\xC3\xA9", false, true, std::nullopt},
        {"empty Info", {}, {{"Info", dict({})}}, false, std::nullopt, false, true, std::vector<std::string>{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<PdfDict::Entry> trailer = {{"Root", ref(1)}};
        for (const auto& e : c.trailer) trailer.push_back(e);
        // Objects 7 (the name 2.0) and 8 (an empty array) are added in every case so the Version
        // and Info references can resolve.
        const ObjectStore store = one_page(dict({{"Type", name("Page")}}))
                                      .add(1, catalog(c.catalog))
                                      .add(7, name("2.0"))
                                      .add(8, array({}))
                                      .trailer(trailer)
                                      .build();
        auto r = normalize(store, SafetyLimits(), std::nullopt);
        ASSERT_TRUE(r.ok()) << r.error().message();
        const PdfDocument& doc = r.value();
        EXPECT_EQ(doc.catalog_version_present, c.version_present);
        EXPECT_EQ(doc.catalog_version, c.version);
        EXPECT_EQ(doc.catalog_has_piece_info, c.piece_info);
        EXPECT_EQ(doc.info_present, c.info_present);
        EXPECT_EQ(doc.info_keys, c.info_keys);
        // Neither the page nor the catalog has OutputIntents, so page 0 has no effective intent.
        EXPECT_TRUE(doc.page_output_intents.empty());
        EXPECT_EQ(effective_pdfa_output_intent(doc, 0), nullptr);
    }
}

TEST(Pdf2FactsTest, EffectiveIntentPicksTheFirstPdfaIntentWithAProfileStream) {
    // Page intents that do not qualify (no profile, a profile that is no
    // stream, another subtype) leave the catalog's in force; the first that
    // qualifies wins.
    const ObjectStore store =
        one_page(dict({{"Type", name("Page")},
                       {"OutputIntents", array({dict({{"S", name("GTS_PDFA1")}}),
                                                dict({{"S", name("GTS_PDFA1")}, {"DestOutputProfile", dict({})}}),
                                                dict({{"S", name("GTS_PDFA2")}, {"DestOutputProfile", ref(6)}}),
                                                dict({{"S", name("GTS_PDFA1")}, {"DestOutputProfile", ref(5)}}),
                                                dict({{"S", name("GTS_PDFA1")}, {"DestOutputProfile", ref(6)}})})}}))
            .add(1, catalog({{"OutputIntents",
                              array({dict({{"S", name("GTS_PDFA1")}, {"DestOutputProfile", ref(6)}})})}}))
            .add(5, stream({{"N", integer(3)}}))
            .add(6, stream({{"N", integer(4)}}))
            .trailer({{"Root", ref(1)}})
            .build();
    // Of the page's five intents, index 3 is the first with subtype GTS_PDFA1 and a stream
    // profile; GTS_PDFA2 at index 2 does not count even with a stream. The catalog's lone intent,
    // with stream 6, qualifies at index 0.
    auto r = normalize(store, SafetyLimits(), std::nullopt);
    ASSERT_TRUE(r.ok()) << r.error().message();
    const PdfDocument& doc = r.value();
    ASSERT_EQ(doc.page_output_intents.size(), 1u);
    EXPECT_EQ(doc.page_output_intents[0].pdfa_intent, 3u);
    EXPECT_EQ(effective_pdfa_output_intent(doc, 0)->dest_output_profile_id, oid(5));
    EXPECT_EQ(pdfa_output_intent(doc.output_intents_summary.entries), 0u);

    // With a page count given, no page is read.
    auto counted = normalize(store, SafetyLimits(), std::uint64_t{1});
    ASSERT_TRUE(counted.ok());
    // Without the page's own intents, page 0 falls back to the catalog's intent and so to profile
    // 6.
    EXPECT_TRUE(counted->page_output_intents.empty());
    EXPECT_EQ(effective_pdfa_output_intent(*counted, 0)->dest_output_profile_id, oid(6));
}

TEST(Pdf2FactsTest, PageOutputIntentsThatCycle) {
    // Object 4 refers to itself, and objects 5 and 6 refer to each other. In page OutputIntents
    // either cycle fails normalize with ReferenceCycle, unlike the Info value in the normalize
    // tests, which is skipped.
    const std::vector<std::pair<const char*, PdfValue>> cases = {
        {"the array", ref(4)},
        {"an entry", array({ref(5)})},
    };
    for (const auto& [label, intents] : cases) {
        SCOPED_TRACE(label);
        const ObjectStore store = one_page(dict({{"Type", name("Page")}, {"OutputIntents", intents}}))
                                      .add(1, catalog())
                                      .add(4, ref(4))
                                      .add(5, ref(6))
                                      .add(6, ref(5))
                                      .trailer({{"Root", ref(1)}})
                                      .build();
        auto r = normalize(store, SafetyLimits(), std::nullopt);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().kind, PdfError::Kind::ReferenceCycle);
    }
}

TEST(Pdf2FactsTest, HugeOutputIntentArraysAreCapped) {
    // The entries of the catalog's and every page's arrays count together
    // against max_object_count.
    struct Case {
        std::size_t catalog_entries;
        std::size_t page_entries;
        bool ok;
    };
    // With max_object_count at 20, 20 catalog entries pass and 21 page entries fail. 12 + 9 = 21
    // fails and 11 + 9 = 20 passes, so reaching the limit is allowed and only exceeding it gives
    // TooManyObjects.
    const std::vector<Case> cases = {{20, 0, true}, {0, 21, false}, {12, 9, false}, {11, 9, true}};
    SafetyLimits limits;
    limits.max_object_count = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.catalog_entries) + " + " + std::to_string(c.page_entries));
        // The intents need no profile to count against the limit; copies fill arrays of each
        // case's sizes.
        const PdfValue intent = dict({{"S", name("GTS_PDFA1")}});
        const ObjectStore store =
            one_page(dict({{"Type", name("Page")},
                           {"OutputIntents", array(std::vector<PdfValue>(c.page_entries, intent))}}))
                .add(1, catalog({{"OutputIntents", array(std::vector<PdfValue>(c.catalog_entries, intent))}}))
                .trailer({{"Root", ref(1)}})
                .build();
        auto r = normalize(store, limits, std::nullopt);
        ASSERT_EQ(r.ok(), c.ok);
        if (!c.ok) {
            EXPECT_EQ(r.error().kind, PdfError::Kind::TooManyObjects);
        }
    }
}

}  // namespace
}  // namespace orlune
