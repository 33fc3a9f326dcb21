// Each XMP, identification and Info rule fails on its own: one fact at a
// time, over facts on which no metadata rule fails, reports exactly its id
// and message.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "orlune/document/document.h"
#include "orlune/rules/rule_table.h"

namespace orlune {
namespace {

using P = ValidationProfile;

// A document whose XMP identifies it correctly for the profile.
PdfDocument clean_document(P profile) {
    // Start from a default document and set only the catalog, XMP and identification facts that
    // the metadata rules read. The Info dictionary is left untouched, so any Info key a case adds
    // has no XMP counterpart.
    PdfDocument d;
    d.catalog_present = true;
    // The five flags are positional, so reordering the members of CatalogMetadataStream would
    // silently change which catalog facts this sets.
    d.catalog_metadata = CatalogMetadataStream{true, true, true, true, false};
    d.xmp_object = PdfObjectId{9, 0};
    XmpMetadata x;
    x.actual_encoding_is_utf8 = true;
    x.dc_title_present = true;
    // Each family gets only its own identification schema; the clean-facts test shows that the
    // other schema's absence fails no rule under the profile.
    if (profile == P::PdfUa1) {
        x.pdfua_identification_present = true;
        x.pdfua_parts = {"1"};
    } else {
        x.pdfa_identification_present = true;
        // pdfa_part is dereferenced unchecked, so only PDF/A profiles may reach this branch. For
        // PdfA3b it yields 3, stored as the string "3" that the part case expects.
        x.pdfa_parts = {std::to_string(*pdfa_part(profile))};
        // Maps the lowercase conformance letter to uppercase: for PdfA2u, 'u' - 'a' + 'A' gives
        // 'U', which matches the "expected exactly one U" message below.
        x.pdfa_conformances = {std::string(1, static_cast<char>(*pdfa_conformance(profile) - 'a' + 'A'))};
    }
    // The XMP is always set here, so the cases below may dereference d.xmp without checking it.
    d.xmp = x;
    return d;
}

// The metadata failures of the profile's sequence over the document.
std::vector<ValidationFailure> metadata_failures(const PdfDocument& document, P profile) {
    // The summary stays default. Only entries of the Metadata category run, in the order of the
    // profile's sequence, and each appends to the same list.
    const InspectionSummary summary;
    ValidationFailures out;
    for (const RuleEntry* e : rule_table().sequence(profile)) {
        if (e->category == FailureCategory::Metadata) run_rule_entry(*e, document, summary, profile, out);
    }
    return out.entries;
}

// One row of the table below: the profile to check under, a change applied to that profile's clean
// document, and the exact rule id and message that the single failure must carry.
struct Case {
    P profile;
    std::function<void(PdfDocument&)> change;
    std::string rule;
    std::string message;
};

// The baseline for the next test. The clean document fails no metadata rule under any profile, so
// the one failure each case expects can only come from its change.
TEST(MetadataRuleIds, CleanFactsFailNoMetadataRule) {
    for (const ProfileDescriptor& d : kProfiles) {
        EXPECT_TRUE(metadata_failures(clean_document(d.profile), d.profile).empty()) << d.name;
    }
}

TEST(MetadataRuleIds, EachRuleFailsOnItsOwn) {
    // Turns an edit of the XMP into an edit of the document; the dereference relies on
    // clean_document having set d.xmp.
    auto xmp = [](auto f) { return [f](PdfDocument& d) { f(*d.xmp); }; };
    // Ids are the local ones the checks push, compared before any remap_local_rule_id, so PDF/A-2
    // and -3 cases still expect PDFA1B or PDFA1A prefixes. The [] in the Info messages is the
    // empty XMP value list of the clean document.
    const std::vector<Case> cases = {
        {P::PdfA1b, [](PdfDocument& d) { d.xmp_parse_error = "bad"; }, "PDFA1B-XMP-001",
         "XMP metadata cannot be parsed: bad"},
        {P::PdfA1b, xmp([](XmpMetadata& x) { x.packet_header_has_bytes = true; }), "PDFA1B-XMP-PACKET-BYTES-001",
         "the XMP packet header contains the forbidden bytes attribute"},
        {P::PdfA1b, xmp([](XmpMetadata& x) { x.packet_header_has_encoding = true; }),
         "PDFA1B-XMP-PACKET-ENCODING-001", "the XMP packet header contains the forbidden encoding attribute"},
        {P::PdfA2b, xmp([](XmpMetadata& x) { x.actual_encoding_is_utf8 = false; }), "PDFA1B-XMP-ENCODING-001",
         "the XMP package must be encoded as UTF-8"},
        {P::PdfA1b, xmp([](XmpMetadata& x) { x.invalid_predefined_xmp_properties = {"p"}; }),
         "PDFA1B-XMP-PREDEFINED-PROPERTY-001", "XMP uses undefined predefined-schema properties: p"},
        {P::PdfA1b, xmp([](XmpMetadata& x) { x.invalid_predefined_xmp_value_types = {"v"}; }),
         "PDFA1B-XMP-PREDEFINED-VALUE-TYPE-001", "XMP predefined-schema properties use incompatible value shapes: v"},
        {P::PdfA1b, xmp([](XmpMetadata& x) { x.undefined_extension_xmp_properties = {"e"}; }),
         "PDFA1B-XMP-EXTENSION-PROPERTY-DEFINITION-001",
         "XMP extension properties are absent from the current extension schemas: e"},
        {P::PdfA1b, xmp([](XmpMetadata& x) { x.invalid_extension_xmp_value_types = {"s"}; }),
         "PDFA1B-XMP-EXTENSION-PROPERTY-VALUE-SHAPE-001",
         "XMP extension properties use incompatible declared value shapes: s"},
        {P::PdfA1b, xmp([](XmpMetadata& x) { x.extension_schema_failed_tests = {2}; }),
         "PDFA1B-XMP-EXTENSION-CONTAINER-001",
         "pdfaExtension:schemas must use the pdfaExtension prefix and an rdf:Bag"},
        {P::PdfA1b, xmp([](XmpMetadata& x) { x.extension_schema_failed_tests = {19}; }),
         "PDFA1B-XMP-EXTENSION-FIELD-DESCRIPTION-001", "an extension-schema field has an invalid description"},
        {P::PdfA1b, xmp([](XmpMetadata& x) { x.identification_prefix_failed_tests = {5}; }),
         "PDFA1B-ID-CONFORMANCE-PREFIX-001",
         "the PDF/A identification conformance property uses a lexical prefix other than pdfaid"},
        {P::PdfA2u, xmp([](XmpMetadata& x) { x.identification_prefix_failed_tests = {7}; }),
         "PDFA1B-ID-CORR-PREFIX-001",
         "the PDF/A identification corr property uses a lexical prefix other than pdfaid"},
        {P::PdfA1b, xmp([](XmpMetadata& x) { x.pdfa_identification_present = false; }), "PDFA1B-ID-SCHEMA-001",
         "XMP does not contain the PDF/A Identification schema"},
        {P::PdfA3b, xmp([](XmpMetadata& x) { x.pdfa_parts = {"2"}; }), "PDFA1B-ID-PART-001",
         "XMP declares PDF/A part values [\"2\"], expected exactly one value 3"},
        {P::PdfA2a, xmp([](XmpMetadata& x) { x.pdfa_conformances = {"B"}; }), "PDFA1A-ID-CONFORMANCE-001",
         "XMP declares PDF/A conformance values [\"B\"], expected exactly one A"},
        {P::PdfA2u, xmp([](XmpMetadata& x) { x.pdfa_conformances = {"B"}; }), "PDFA1B-ID-CONFORMANCE-001",
         "XMP declares PDF/A conformance values [\"B\"], expected exactly one U"},
        {P::PdfA1b, [](PdfDocument& d) { d.info["Title"] = "t"; }, "PDFA1B-INFO-TITLE-001",
         "Info Title \"t\" is not equivalent to dc:title['x-default'] []"},
        {P::PdfA1b, [](PdfDocument& d) { d.info["Author"] = "a"; }, "PDFA1B-INFO-AUTHOR-001",
         "Info Author \"a\" does not equal the sole dc:creator entry Some([])"},
        {P::PdfA1b, [](PdfDocument& d) { d.info["Subject"] = "s"; }, "PDFA1B-INFO-SUBJECT-001",
         "Info Subject \"s\" is not equivalent to dc:description['x-default'] []"},
        {P::PdfA1b, [](PdfDocument& d) { d.info["Keywords"] = "k"; }, "PDFA1B-INFO-KEYWORDS-001",
         "Info Keywords \"k\" is not equivalent to pdf:Keywords []"},
        {P::PdfA1b, [](PdfDocument& d) { d.info["Creator"] = "c"; }, "PDFA1B-INFO-CREATOR-001",
         "Info Creator \"c\" is not equivalent to xmp:CreatorTool []"},
        {P::PdfA1b, [](PdfDocument& d) { d.info["Producer"] = "p"; }, "PDFA1B-INFO-PRODUCER-001",
         "Info Producer \"p\" is not equivalent to pdf:Producer []"},
        {P::PdfA1b,
         [](PdfDocument& d) {
             // Both sides are set, a year apart, so the rule compares two present dates and its
             // message names both of them.
             d.info["CreationDate"] = "D:20200101000000Z";
             d.xmp->create_dates = {"2021-01-01T00:00:00Z"};
         },
         "PDFA1B-INFO-CREATIONDATE-001",
         "Info CreationDate \"D:20200101000000Z\" is not equivalent to xmp:CreateDate [\"2021-01-01T00:00:00Z\"]"},
        {P::PdfA1b,
         [](PdfDocument& d) {
             d.info["ModDate"] = "D:20200101000000Z";
             d.xmp->modify_dates = {"2021-01-01T00:00:00Z"};
         },
         "PDFA1B-INFO-MODDATE-001",
         "Info ModDate \"D:20200101000000Z\" is not equivalent to xmp:ModifyDate [\"2021-01-01T00:00:00Z\"]"},
        {P::PdfUa1, xmp([](XmpMetadata& x) { x.pdfua_identification_present = false; }), "PDFUA1-ID-SCHEMA-001",
         "XMP does not contain the PDF/UA Identification schema"},
        {P::PdfUa1, xmp([](XmpMetadata& x) { x.pdfua_parts = {"2"}; }), "PDFUA1-ID-PART-001",
         "XMP declares PDF/UA part values [\"2\"], expected exactly one value 1"},
        {P::PdfUa1, xmp([](XmpMetadata& x) { x.pdfua_identification_prefix_failed_tests = {4}; }),
         "PDFUA1-ID-AMD-PREFIX-001",
         "the PDF/UA identification amd property uses a lexical prefix other than pdfuaid"},
        {P::PdfUa1, xmp([](XmpMetadata& x) { x.dc_title_present = false; }), "PDFUA1-METADATA-TITLE-001",
         "the catalog Metadata stream must contain a dc:title entry"},
        {P::PdfUa1, xmp([](XmpMetadata& x) { x.lang_alt_without_x_default = true; }),
         "PDFUA1-METADATA-LANGUAGE-001",
         "natural language for document metadata must be determinable from an x-default language alternative or "
         "the catalog /Lang"},
    };
    for (const Case& c : cases) {
        // Tags any failed expectation with the rule id, so the failing row can be found.
        SCOPED_TRACE(c.rule);
        // A fresh clean document per row, so changes never accumulate from one case to the next.
        PdfDocument d = clean_document(c.profile);
        c.change(d);
        const auto failures = metadata_failures(d, c.profile);
        // ASSERT ends the whole test, not just this row. That also keeps failures[0] from being
        // read on an empty list, but rows after a failing one go unchecked.
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].rule_id, c.rule);
        EXPECT_EQ(failures[0].message, c.message);
    }
}

// The data-declared tests: test number n reports the n-th declared rule.
TEST(MetadataRuleIds, ExtensionAndPrefixTestsReportTheirOwnRule) {
    // Finds the entry by its name; if two entries shared that name, the last one would win.
    const RuleEntry* content = nullptr;
    for (const RuleEntry& e : rule_table().entries()) {
        if (e.name == "XMP packet and schemas") content = &e;
    }
    ASSERT_NE(content, nullptr);
    std::vector<std::string> reported;
    // Each extension test number runs alone on a fresh clean document. Every metadata id it
    // causes, from any entry, is appended in order.
    for (std::uint8_t test = 1; test <= 19; ++test) {
        PdfDocument d = clean_document(P::PdfA2b);
        d.xmp->extension_schema_failed_tests = {test};
        for (const auto& f : metadata_failures(d, P::PdfA2b)) reported.push_back(f.rule_id);
    }
    // Then identification prefix tests 4 to 7, the same range that the first test's prefix cases
    // use.
    for (std::uint8_t test = 4; test <= 7; ++test) {
        PdfDocument d = clean_document(P::PdfA2b);
        d.xmp->identification_prefix_failed_tests = {test};
        for (const auto& f : metadata_failures(d, P::PdfA2b)) reported.push_back(f.rule_id);
    }
    // In declaration order, after the eight packet and schema rules.
    ASSERT_EQ(content->ids.size(), 8u + reported.size());
    // With one id per test number, extension test n is compared with ids[7 + n] and prefix test 4
    // with ids[27]. A test that reports nothing or extra ids shifts every later comparison.
    for (std::size_t i = 0; i < reported.size(); ++i) EXPECT_EQ(reported[i], content->ids[8 + i].id);
}

}  // namespace
}  // namespace orlune
