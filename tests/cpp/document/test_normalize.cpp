/*
 * Checks normalize, which reads an ObjectStore's trailer and catalog into a PdfDocument of facts:
 * the Info strings, the trailer ID and keys, the encryption state, the catalog's Metadata and
 * OutputIntents summaries, and the page count. Each test assembles a store with StoreBuilder. It
 * then either calls normalize directly or goes through normalized, which uses default SafetyLimits
 * and by default passes a page count of zero so no page tree is walked.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "orlune/document/document.h"
#include "support/pdf_builders.h"

namespace orlune {
namespace {

using namespace orlune::testing;

// The facts of hand-built object stores. None of these stores holds a stream
// with content, so the reader is never asked to decode anything.

PdfValue catalog(std::vector<PdfDict::Entry> extra = {}) {
    // /Type /Catalog always comes first; the extra entries follow in the order given.
    std::vector<PdfDict::Entry> entries = {{"Type", name("Catalog")}};
    for (auto& e : extra) entries.push_back(std::move(e));
    return dict(std::move(entries));
}

// A given page count is used as it stands (7 in, 7 out in PageCount), while std::nullopt makes
// normalize count the pages itself. On failure the expectation is recorded and an empty
// PdfDocument is returned, so later checks fail instead of touching a missing value.
PdfDocument normalized(const ObjectStore& store, std::optional<std::uint64_t> pages = std::uint64_t{0}) {
    auto r = normalize(store, SafetyLimits(), pages);
    EXPECT_TRUE(r.ok()) << r.error().message();
    return r.ok() ? std::move(r).value() : PdfDocument{};
}

TEST(NormalizeTest, InformationDictionary) {
    // Trace of the expected map: Title loses its trailing NUL, the integer Author becomes "12",
    // and Subject is read through object 3. Keywords is UTF-16BE (FE FF, then 00 6B and a 00 00
    // character) and becomes "k". The null Creator, the unresolvable Producer, the integer
    // CreationDate, the name Trapped and Custom are left out, while ModDate keeps its NUL.
    const ObjectStore store =
        StoreBuilder()
            .add(1, catalog())
            .add(2, dict({
                        {"Title", str(std::string("Doc\0", 4))},
                        {"Author", integer(12)},
                        {"Subject", ref(3)},
                        {"Keywords", str(std::string("\xFE\xFF\x00k\x00\x00", 6))},
                        {"Creator", PdfValue::null()},
                        {"Producer", ref(99)},  // missing object: skipped
                        {"CreationDate", integer(2024)},
                        {"ModDate", str(std::string("D:2024\0", 7))},
                        {"Trapped", name("True")},
                        {"Custom", str("ignored")},
                    }))
            .add(3, str(std::string("S\0\0", 3)))
            .trailer({{"Root", ref(1)}, {"Info", ref(2)}})
            .build();
    const PdfDocument doc = normalized(store);
    // Info reached through a reference records that reference's id.
    EXPECT_EQ(doc.info_object, oid(2));
    EXPECT_EQ(doc.info, (DocumentMetadata{
                            {"Title", "Doc"},
                            {"Author", "12"},
                            {"Subject", std::string("S\0", 2)},  // only one trailing NUL goes
                            {"Keywords", "k"},
                            {"ModDate", std::string("D:2024\0", 7)},
                        }));
}

TEST(NormalizeTest, InformationValuesThatAreNotStrings) {
    // Non-string values are rendered as text: a real as "2.5", a name with its slash, an array as
    // a bracketed comma-separated list. A date key that is not a string is dropped instead.
    const ObjectStore store = StoreBuilder()
                                  .add(1, catalog())
                                  .add(4, ref(4))
                                  .trailer({{"Root", ref(1)},
                                            {"Info", dict({
                                                         {"Title", PdfValue::real(2.5f)},
                                                         {"Author", name("Me")},
                                                         {"Subject", array({integer(1), str("a")})},
                                                         {"Keywords", PdfValue::boolean(true)},
                                                         {"Creator", ref(4)},  // a cycle: skipped, not an error
                                                         {"Trapped", str("Unknown")},
                                                         {"CreationDate", name("D:2024")},
                                                     })}})
                                  .build();
    const PdfDocument doc = normalized(store);
    EXPECT_EQ(doc.info_object, std::nullopt);  // a direct Info dictionary has no id
    EXPECT_EQ(doc.info.at("Title"), "2.5");
    EXPECT_EQ(doc.info.at("Author"), "/Me");
    EXPECT_EQ(doc.info.at("Subject"), "[1, a]");
    EXPECT_EQ(doc.info.at("Keywords"), object_identity_string(PdfValue::boolean(false)));
    EXPECT_EQ(doc.info.at("Trapped"), "Unknown");
    EXPECT_EQ(doc.info.count("Creator"), 0u);
    EXPECT_EQ(doc.info.count("CreationDate"), 0u);
}

TEST(NormalizeTest, TrailerFacts) {
    struct Case {
        PdfValue id;
        bool present;
    };
    // Only an array of exactly two strings yields trailer_id, and a string built with a true
    // second argument still counts. Three entries, a non-string entry, one entry or a bare string
    // all leave it empty.
    const std::vector<Case> cases = {
        {array({str("a"), PdfValue::string("b", true)}), true},
        {array({str("a"), str("b"), str("c")}), false},
        {array({str("a"), integer(1)}), false},
        {array({str("a")}), false},
        {str("ab"), false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Size says 3 but the store holds two objects, and object_count follows the store; one
        // trailer key carries a byte that is not valid UTF-8.
        ObjectStore store = StoreBuilder()
                                .add(1, catalog())
                                .add(2, integer(0))
                                .trailer({{"Size", integer(3)}, {"Root", ref(1)}, {"ID", cases[i].id},
                                          {"B\xFF", PdfValue::null()}, {"AB", integer(1)}})
                                .build();
        // The store is non-const so its version can be set after build; normalize copies it
        // unchanged.
        store.version = "1.4";
        const PdfDocument doc = normalized(store);
        EXPECT_EQ(doc.trailer_id.has_value(), cases[i].present) << i;
        if (cases[i].present) {
            EXPECT_EQ(*doc.trailer_id, (std::vector<std::string>{"a", "b"}));
        }
        // Keys come out sorted by byte value, and the lone 0xFF becomes U+FFFD (EF BF BD), unlike
        // name values, which are read as Latin-1.
        EXPECT_EQ(doc.trailer_keys, (std::vector<std::string>{"AB", "B\xEF\xBF\xBD", "ID", "Root", "Size"})) << i;
        EXPECT_EQ(doc.version, "1.4");
        EXPECT_EQ(doc.object_count, 2u);
        EXPECT_EQ(doc.catalog_reference, oid(1));
        EXPECT_TRUE(doc.catalog_present);
        EXPECT_FALSE(doc.encrypted);
    }
}

TEST(NormalizeTest, TrailerThatKeepsEncrypt) {
    // Encrypt points at object 5 and the reader did not decrypt, so only trailer facts are
    // gathered. The catalog, its Metadata reference to the missing object 9, Info and the output
    // intents all stay unread, and page_count stays 0 though no count is given.
    const ObjectStore store = StoreBuilder()
                                  .add(1, catalog({{"Metadata", ref(9)}}))
                                  .add(5, dict({{"Filter", name("Standard")}, {"P", integer(-3904)}}))
                                  .add(6, dict({{"Type", name("Font")}}))
                                  .trailer({{"Root", ref(1)},
                                            {"Encrypt", ref(5)},
                                            {"Info", dict({{"Title", str("t")}})},
                                            {"ID", array({str("x"), str("y")})}})
                                  .build();
    auto r = normalize(store, SafetyLimits(), std::nullopt);
    ASSERT_TRUE(r.ok()) << r.error().message();
    const PdfDocument& doc = r.value();
    EXPECT_TRUE(doc.encrypted);
    EXPECT_TRUE(doc.encrypted_content_unavailable);
    // P is -3904; the cast keeps its two's-complement bits, so the field holds 2^64 - 3904.
    EXPECT_EQ(doc.encryption_permissions, static_cast<std::uint64_t>(std::int64_t{-3904}));
    EXPECT_EQ(doc.encryption_dictionary_object, oid(5));
    EXPECT_EQ(doc.catalog_reference, oid(1));
    // Object 1 is a catalog, yet catalog_present is false because the root is not read while
    // content is unavailable; catalog_reference still records its id.
    EXPECT_FALSE(doc.catalog_present);
    EXPECT_EQ(doc.page_count, 0u);
    EXPECT_TRUE(doc.info.empty());
    EXPECT_FALSE(doc.xmp.has_value());
    EXPECT_FALSE(doc.xmp_parse_error.has_value());
    EXPECT_FALSE(doc.catalog_metadata.present);
    EXPECT_FALSE(doc.output_intents_summary.present);
    EXPECT_EQ(doc.object_count, 3u);
    ASSERT_TRUE(doc.trailer_id.has_value());
    EXPECT_EQ(doc.trailer_keys, (std::vector<std::string>{"Encrypt", "ID", "Info", "Root"}));
}

TEST(NormalizeTest, DocumentTheReaderDecrypted) {
    // When the reader has already decrypted, the encryption facts come from the store's reader_
    // fields rather than from the trailer's Encrypt value, which is null here, and the catalog is
    // read normally.
    ObjectStore store = StoreBuilder().add(1, catalog()).trailer({{"Root", ref(1)}, {"Encrypt", PdfValue::null()}}).build();
    store.reader_decrypted = true;
    store.reader_permissions = 0xFFFFF0C0u;
    store.reader_encryption_object = oid(8);
    const PdfDocument doc = normalized(store);
    EXPECT_TRUE(doc.encrypted);
    EXPECT_FALSE(doc.encrypted_content_unavailable);
    EXPECT_EQ(doc.encryption_permissions, 0xFFFFF0C0u);
    EXPECT_EQ(doc.encryption_dictionary_object, oid(8));
    EXPECT_TRUE(doc.catalog_present);
}

TEST(NormalizeTest, MetadataThatIsNotAStream) {
    // Metadata refers to object 9, which the store lacks. The entry still counts as present, its
    // id is recorded, and the error says why no XMP was read.
    const ObjectStore missing = StoreBuilder().add(1, catalog({{"Metadata", ref(9)}})).trailer({{"Root", ref(1)}}).build();
    const PdfDocument a = normalized(missing);
    EXPECT_TRUE(a.catalog_metadata.present);
    EXPECT_FALSE(a.catalog_metadata.is_stream);
    EXPECT_FALSE(a.catalog_metadata.valid());
    EXPECT_EQ(a.xmp_object, oid(9));
    EXPECT_EQ(a.xmp_parse_error,
              "required object has an unexpected type: Metadata reference does not resolve to an object");
    EXPECT_FALSE(a.xmp.has_value());

    const ObjectStore not_stream =
        StoreBuilder()
            .add(1, catalog({{"Metadata", dict({{"Type", name("Metadata")}, {"Subtype", name("XML")}})}}))
            .trailer({{"Root", ref(1)}})
            .build();
    const PdfDocument b = normalized(not_stream);
    EXPECT_TRUE(b.catalog_metadata.present);
    EXPECT_FALSE(b.catalog_metadata.is_stream);
    EXPECT_FALSE(b.catalog_metadata.type_is_metadata);
    EXPECT_EQ(b.xmp_object, std::nullopt);
    EXPECT_EQ(b.xmp_parse_error, "required object has an unexpected type: Metadata is not a stream");

    const ObjectStore none = StoreBuilder().add(1, catalog()).trailer({{"Root", ref(1)}}).build();
    const PdfDocument c = normalized(none);
    EXPECT_FALSE(c.catalog_metadata.present);
    EXPECT_FALSE(c.xmp.has_value());
}

TEST(NormalizeTest, OutputIntentEntriesWithoutProfileStreams) {
    // OutputIntents is reached through object 2. Each of its four items gets an entry, in order,
    // even the missing object 50 and the bare integer 7.
    const ObjectStore store =
        StoreBuilder()
            .add(1, catalog({{"OutputIntents", ref(2)}}))
            .add(2, array({ref(3), ref(50), integer(7),
                           dict({{"S", str("GTS_PDFA1")}, {"DestOutputProfileRef", PdfValue::null()}})}))
            .add(3, dict({{"S", name("GTS_PDF\xC5")},
                          {"DestOutputProfileRef", dict({})},
                          {"DestOutputProfile", ref(4, 2)}}))
            .add(oid(4, 2), dict({{"N", integer(3)}}))
            .trailer({{"Root", ref(1)}})
            .build();
    const PdfDocument doc = normalized(store);
    const OutputIntentsSummary& s = doc.output_intents_summary;
    EXPECT_TRUE(s.present);
    EXPECT_TRUE(s.is_array);
    ASSERT_EQ(s.entries.size(), 4u);

    const OutputIntentSummary& first = s.entries[0];
    EXPECT_EQ(first.object_id, oid(3));
    EXPECT_TRUE(first.is_dictionary_based);
    EXPECT_TRUE(first.subtype_present);
    EXPECT_EQ(first.subtype, "GTS_PDF\xC3\x85");  // the name's bytes as Latin-1
    EXPECT_TRUE(first.dest_output_profile_ref_present);
    EXPECT_TRUE(first.dest_output_profile_present);
    // The profile reference keeps its generation 2. Object 4 2 is a dictionary, not a stream, so
    // no header is parsed and no decode error is recorded.
    EXPECT_EQ(first.dest_output_profile_id, oid(4, 2));
    EXPECT_FALSE(first.dest_output_profile_is_stream);
    EXPECT_FALSE(first.dest_output_profile_header.has_value());
    EXPECT_FALSE(first.dest_output_profile_decode_error.has_value());

    const OutputIntentSummary& missing = s.entries[1];
    // An unresolvable reference keeps its id but does not read as a dictionary.
    EXPECT_EQ(missing.object_id, oid(50));
    EXPECT_FALSE(missing.is_dictionary_based);
    EXPECT_FALSE(missing.subtype_present);

    EXPECT_FALSE(s.entries[2].is_dictionary_based);
    // A direct item that is not a dictionary has no id at all.
    EXPECT_EQ(s.entries[2].object_id, std::nullopt);

    const OutputIntentSummary& direct = s.entries[3];
    EXPECT_TRUE(direct.is_dictionary_based);
    EXPECT_TRUE(direct.subtype_present);
    EXPECT_EQ(direct.subtype, std::nullopt);  // S is a string, not a name
    EXPECT_FALSE(direct.dest_output_profile_ref_present);
    // A null DestOutputProfileRef counts as absent.
    EXPECT_FALSE(direct.dest_output_profile_present);

    const ObjectStore not_array =
        StoreBuilder().add(1, catalog({{"OutputIntents", dict({})}})).trailer({{"Root", ref(1)}}).build();
    const PdfDocument n = normalized(not_array);
    EXPECT_TRUE(n.output_intents_summary.present);
    EXPECT_FALSE(n.output_intents_summary.is_array);
    EXPECT_TRUE(n.output_intents_summary.entries.empty());
}

TEST(NormalizeTest, PageCount) {
    // Kids names page 3 twice. Duplicates are not removed, so the walk counts 2.
    const ObjectStore store = StoreBuilder()
                                  .add(1, catalog({{"Pages", ref(2)}}))
                                  .add(2, dict({{"Type", name("Pages")}, {"Kids", array({ref(3), ref(3)})}}))
                                  .add(3, dict({{"Type", name("Page")}}))
                                  .trailer({{"Root", ref(1)}})
                                  .build();
    EXPECT_EQ(normalized(store, std::nullopt).page_count, 2u);
    EXPECT_EQ(normalized(store, std::uint64_t{7}).page_count, 7u);

    // Root points at a Pages dictionary, not a catalog. catalog_present is false, the reference is
    // still recorded, the page count is 0, and normalize still succeeds.
    const ObjectStore no_catalog = StoreBuilder().add(2, dict({{"Type", name("Pages")}})).trailer({{"Root", ref(2)}}).build();
    const PdfDocument doc = normalized(no_catalog, std::nullopt);
    EXPECT_FALSE(doc.catalog_present);
    EXPECT_EQ(doc.catalog_reference, oid(2));
    EXPECT_EQ(doc.page_count, 0u);

    // Pages resolves to a dictionary whose Type is Template; walking this tree is an error of kind
    // UnexpectedObject rather than a zero count.
    const ObjectStore bad_tree = StoreBuilder()
                                     .add(1, catalog({{"Pages", ref(2)}}))
                                     .add(2, dict({{"Type", name("Template")}}))
                                     .trailer({{"Root", ref(1)}})
                                     .build();
    auto r = normalize(bad_tree, SafetyLimits(), std::nullopt);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, PdfError::Kind::UnexpectedObject);
}

}  // namespace
}  // namespace orlune
