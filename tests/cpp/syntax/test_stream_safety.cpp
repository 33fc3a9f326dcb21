// Stream measurements against the raw bytes, filter predicates, DER parsing,
// the stream-safety inspector over hand-built stores, and its rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "orlune/content/content_support.h"
#include "orlune/rules/failures.h"
#include "orlune/rules/syntax_rules.h"
#include "orlune/syntax/stream_safety.h"
#include "orlune/syntax/syntax.h"
#include "support/pdf_builders.h"

namespace orlune {
namespace {

using namespace orlune::testing;
using namespace std::string_literals;
using P = ValidationProfile;

// Views the string's bytes as unsigned bytes without copying. The span points into s, so s must
// outlive it.
std::span<const std::uint8_t> bytes_of(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// ---------------------------------------------------------------------------
// Raw measurements

TEST(StreamMeasurement, LengthAndEolTable) {
    // Each case is placed after "1 0 obj << >>", so only the EOL after "stream", the data and the
    // bytes before "endstream" change between cases.
    struct Case {
        const char* what;
        std::string keyword;         // "stream" and what follows it up to the data
        std::string data;
        std::string before_endstream;  // between the data and "endstream"
        std::optional<std::int64_t> length;
        bool invalid_length;
        bool invalid_eol;
    };
    const std::string ten = "0123456789";
    // A Length that counts the final LF, a missing Length and a negative Length each flag the
    // length. A lone CR or a space after "stream" flags the EOL. When the data ends in CR or NUL
    // CR before the LF, a Length that includes that CR and one that stops before it both pass, but
    // one that counts the LF or falls one short does not. With no EOL before endstream the EOL is
    // flagged, and so is a Length of 10, but a missing Length is not.
    const std::vector<Case> cases = {
        {"CR LF start, LF end, exact Length", "stream\r\n", ten, "\n", 10, false, false},
        {"Length counting the final LF", "stream\r\n", ten, "\n", 11, true, false},
        {"no Length", "stream\r\n", ten, "\n", std::nullopt, true, false},
        {"LF start, CR LF end", "stream\n", ten, "\r\n", 10, false, false},
        {"LF start, CR end", "stream\n", ten, "\r", 10, false, false},
        {"CR alone after stream", "stream\r", ten, "\n", 10, false, true},
        {"CR alone and a wrong Length", "stream\r", ten, "\n", 11, true, true},
        {"CR alone and no Length", "stream\r", ten, "\n", std::nullopt, true, true},
        {"space before the LF", "stream \n", ten, "\n", 10, false, true},
        {"no EOL before endstream", "stream\n", ten, "", 10, true, true},
        {"no EOL before endstream, no Length", "stream\n", ten, "", std::nullopt, false, true},
        {"data ending in CR LF, Length without it", "stream\r\n", "abc\r", "\n", 3, false, false},
        // Data whose last byte is a CR, then LF: the Length ends where the EOL begins.
        {"data ending in CR, then LF, Length with the CR", "stream\r\n", "abc\r", "\n", 4, false, false},
        {"data ending in CR, then LF, Length one short", "stream\r\n", "abc\r", "\n", 2, true, false},
        // The keyword inside the data: the Length finds the real end.
        {"data containing endstream, exact Length", "stream\n", "ab\nendstream\ncd", "\n", 15, false, false},
        {"data containing endstream, no Length", "stream\n", "ab\nendstream\ncd", "\n", std::nullopt, true, false},
        {"empty data", "stream\n", "", "", 0, false, false},
        {"empty data with a separate EOL", "stream\n", "", "\n", 0, false, false},
        {"empty data, no Length", "stream\n", "", "", std::nullopt, true, false},
        {"negative Length", "stream\n", ten, "\n", -1, true, false},
        {"data ending NUL CR, Length with both", "stream\n", ten + "\0\r"s, "\n", 12, false, false},
        {"data ending NUL CR, Length without CR", "stream\n", ten + "\0\r"s, "\n", 11, false, false},
        {"data ending NUL CR, Length 13", "stream\n", ten + "\0\r"s, "\n", 13, true, false},
        {"data ending NUL CR after a bad start", "stream\r", ten + "\0\r"s, "\n", 12, false, true},
    };
    // Empty data passes with Length 0 whether or not an EOL precedes endstream, but with no Length
    // it is flagged.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string prefix = "1 0 obj\n<< >>\n";
        const std::string file = prefix + c.keyword + c.data + c.before_endstream + "endstream\nendobj\n";
        // b is the offset of the first data byte, just past the keyword and its EOL.
        const std::uint64_t b = prefix.size() + c.keyword.size();
        // p is the first "endstream" at or after b. When the data contains that keyword, p lands
        // on the copy three bytes into the data. An exact Length of 15 still passes there, while
        // no Length is flagged.
        const std::uint64_t p = file.find("endstream", b);
        // The two flags are reported independently, so a case can expect either, both or neither.
        RawStreamMeasurement m = inspect_raw_stream_measurements(bytes_of(file), b, p, c.length);
        EXPECT_EQ(m.invalid_length, c.invalid_length);
        EXPECT_EQ(m.invalid_eol, c.invalid_eol);
    }
}

TEST(StreamMeasurement, MissingOrMisplacedEndstream) {
    // No endstream after the data, so the Length cannot place one either.
    const std::string file = "1 0 obj\n<< >>\nstream\n0123456789\nendobj\n";
    // b is the data start, found as "stream\n" plus its seven bytes. The file has no endstream at
    // all.
    const std::uint64_t b = file.find("stream\n") + 7;
    struct Case {
        std::optional<std::uint64_t> endstream;
        std::optional<std::int64_t> length;
        bool invalid_length;
    };
    // An endstream offset that is absent, or 0 (before the data), leaves the EOL invalid in every
    // case. The length is flagged only when a Length is given.
    for (const Case& c : std::vector<Case>{{std::nullopt, 10, true},
                                           {std::nullopt, std::nullopt, false},
                                           {0, 10, true},
                                           {0, std::nullopt, false}}) {
        RawStreamMeasurement m = inspect_raw_stream_measurements(bytes_of(file), b, c.endstream, c.length);
        EXPECT_TRUE(m.invalid_eol);
        EXPECT_EQ(m.invalid_length, c.invalid_length);
    }
}

// ---------------------------------------------------------------------------
// Filter predicates

PdfValue parms_identity() { return dict({{"Name", name("Identity")}}); }

TEST(StreamFilters, LzwDecode) {
    // Object 1 is the LZWDecode name, 2 refers to it, and 3 is an array reaching it through a
    // reference. So the predicate must follow references both for the filter value and inside
    // arrays.
    ObjectStore store = StoreBuilder()
                            .add(1, name("LZWDecode"))
                            .add(2, ref(1))
                            .add(3, array({name("FlateDecode"), ref(1)}))
                            .build();
    struct Case {
        const char* what;
        PdfValue filter;
        bool expected;
    };
    // Only the exact name LZWDecode matches. The abbreviation, a string with the same text and an
    // integer do not, and a reference to a missing object gives false, not an error.
    const std::vector<Case> cases = {
        {"the name", name("LZWDecode"), true},
        {"another name", name("FlateDecode"), false},
        {"the abbreviation", name("LZW"), false},
        {"in an array", array({name("FlateDecode"), name("LZWDecode")}), true},
        {"an array without it", array({name("FlateDecode"), name("DCTDecode")}), false},
        {"by reference", ref(2), true},
        {"an array element by reference", array({ref(1)}), true},
        {"an array by reference", ref(3), true},
        {"a missing object", ref(99), false},
        {"a string", str("LZWDecode"), false},
        {"an integer", integer(1), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // ok() is asserted first, so a failed result stops the case before it is dereferenced.
        auto r = filter_contains_lzw_decode(store, c.filter, 256);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(*r, c.expected);
    }
}

TEST(StreamFilters, InvalidPdfA23Filters) {
    // Object 1 holds DecodeParms naming Identity, 2 is a DecodeParms array whose second element
    // refers to 1, 3 is an array of two accepted filters, and 4 is the Crypt name. This lets
    // parameters, filters and elements each be reached by reference.
    ObjectStore store = StoreBuilder()
                            .add(1, parms_identity())
                            .add(2, array({PdfValue::null(), ref(1)}))
                            .add(3, array({name("FlateDecode"), name("DCTDecode")}))
                            .add(4, name("Crypt"))
                            .build();
    struct Case {
        const char* what;
        PdfValue filter;
        std::optional<PdfValue> parms;
        bool expected;
    };
    std::vector<Case> cases;
    // These eight full filter names are accepted on their own, and each gets a case expecting
    // false.
    for (const char* allowed : {"ASCIIHexDecode", "ASCII85Decode", "FlateDecode", "RunLengthDecode", "CCITTFaxDecode",
                                "JBIG2Decode", "DCTDecode", "JPXDecode"}) {
        cases.push_back({allowed, name(allowed), std::nullopt, false});
    }
    // Abbreviations, LZWDecode and unknown names are flagged. Crypt passes only with DecodeParms
    // whose Name is the name Identity, given directly or by reference. A string Identity, another
    // crypt filter, an empty dictionary, or an array of parameters for a lone Crypt is flagged.
    // For a filter array, an array DecodeParms pairs element i with filter i, and a non-array one
    // belongs to the first filter alone. Unlike the LZW predicate, a missing object counts as
    // flagged.
    const std::vector<Case> more = {
        {"abbreviated Flate", name("Fl"), std::nullopt, true},
        {"abbreviated ASCIIHex", name("AHx"), std::nullopt, true},
        {"LZW", name("LZWDecode"), std::nullopt, true},
        {"unknown", name("BrotliDecode"), std::nullopt, true},
        {"Crypt without parameters", name("Crypt"), std::nullopt, true},
        {"Crypt with the Identity filter", name("Crypt"), parms_identity(), false},
        {"Crypt with parameters by reference", name("Crypt"), ref(1), false},
        {"Crypt by reference", ref(4), parms_identity(), false},
        {"Crypt with another crypt filter", name("Crypt"), dict({{"Name", name("StdCF")}}), true},
        {"Crypt with an empty dictionary", name("Crypt"), dict({}), true},
        {"Crypt with Identity as a string", name("Crypt"), dict({{"Name", str("Identity")}}), true},
        {"Crypt with parameters in an array", name("Crypt"), array({parms_identity()}), true},
        {"empty array", array({}), std::nullopt, false},
        {"allowed array", array({name("FlateDecode"), name("DCTDecode")}), std::nullopt, false},
        {"allowed array by reference", ref(3), std::nullopt, false},
        {"array with an abbreviation", array({name("FlateDecode"), name("Fl")}), std::nullopt, true},
        {"array with an integer", array({integer(5)}), std::nullopt, true},
        {"first element takes a non-array DecodeParms whole", array({name("Crypt"), name("FlateDecode")}),
         parms_identity(), false},
        {"later elements get nothing from a non-array DecodeParms", array({name("FlateDecode"), name("Crypt")}),
         parms_identity(), true},
        {"element i takes DecodeParms element i", array({name("FlateDecode"), name("Crypt")}),
         array({PdfValue::null(), parms_identity()}), false},
        {"DecodeParms array by reference", array({name("FlateDecode"), name("Crypt")}), ref(2), false},
        {"DecodeParms array too short", array({name("FlateDecode"), name("Crypt")}), array({PdfValue::null()}), true},
        {"an integer", integer(3), std::nullopt, true},
        {"a string", str("FlateDecode"), std::nullopt, true},
        {"a missing object", ref(99), std::nullopt, true},
        {"an array element that is missing", array({ref(99)}), std::nullopt, true},
    };
    cases.insert(cases.end(), more.begin(), more.end());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A null pointer stands for an absent DecodeParms entry; otherwise the address of the
        // case's value is passed.
        auto r = filter_contains_unlisted_filter(store, c.filter, c.parms ? &*c.parms : nullptr, 256);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(*r, c.expected);
    }
}

TEST(StreamFilters, ReferenceCyclesAreErrors) {
    // Objects 1 and 2 refer to each other, so resolving either one loops.
    ObjectStore store = StoreBuilder().add(1, ref(2)).add(2, ref(1)).build();
    // Both predicates report the loop as a ReferenceCycle error rather than a false result. The
    // Crypt check does the same when the loop is reached through its DecodeParms.
    auto lzw = filter_contains_lzw_decode(store, ref(1), 256);
    ASSERT_FALSE(lzw.ok());
    EXPECT_EQ(lzw.error().kind, PdfError::Kind::ReferenceCycle);
    auto invalid = filter_contains_unlisted_filter(store, ref(1), nullptr, 256);
    ASSERT_FALSE(invalid.ok());
    EXPECT_EQ(invalid.error().kind, PdfError::Kind::ReferenceCycle);
    const PdfValue parms = ref(1);
    auto crypt = filter_contains_unlisted_filter(store, name("Crypt"), &parms, 256);
    ASSERT_FALSE(crypt.ok());
    EXPECT_EQ(crypt.error().kind, PdfError::Kind::ReferenceCycle);
}

// ---------------------------------------------------------------------------
// DER

std::string der(std::uint8_t tag, const std::string& content) {
    // Builds one DER tag-length-value. Content under 128 bytes takes one length byte, content
    // under 256 bytes takes the 0x81 marker and one byte, and larger content takes 0x82 and two
    // bytes, high byte first. So 256 bytes of content give 0x82 0x01 0x00.
    std::string out(1, static_cast<char>(tag));
    const std::size_t n = content.size();
    if (n < 0x80) {
        out.push_back(static_cast<char>(n));
    } else if (n < 0x100) {
        out += "\x81"s + static_cast<char>(n);
    } else {
        out += "\x82"s + static_cast<char>(n >> 8) + static_cast<char>(n & 0xFF);
    }
    return out + content;
}

// Copies the string's bytes into a vector for the DER functions.
std::vector<std::uint8_t> u8(const std::string& s) { return {s.begin(), s.end()}; }

TEST(StreamDer, TagLengthValue) {
    using T = std::tuple<std::size_t, std::size_t, std::uint8_t, std::size_t>;
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t position;
        std::optional<T> expected;
    };
    const std::string long_content(256, 'x');
    // In each expected tuple, the first place is where the content starts and the third is the
    // tag. The second and fourth places both hold the offset just past the content, and they are
    // equal in every case here. For "\x04\x82\x01\x00" plus 256 bytes, the two length bytes give
    // 256, so the content runs from 4 to 260. Four length bytes are read, while five bytes, the
    // indefinite form 0x80, a length past the input and a start at the end give nullopt. Bytes
    // after the element are ignored.
    const std::vector<Case> cases = {
        {"short form", "\x02\x01\x05"s, 0, T{2, 3, 0x02, 3}},
        {"trailing bytes are allowed", "\x02\x01\x05\x00\x00"s, 0, T{2, 3, 0x02, 3}},
        {"at an inner position", "\x00\x02\x01\x05"s, 1, T{3, 4, 0x02, 4}},
        {"empty content", "\x05\x00"s, 0, T{2, 2, 0x05, 2}},
        {"one length byte", "\x04\x81\x02" "ab"s, 0, T{3, 5, 0x04, 5}},
        {"two length bytes", "\x04\x82\x01\x00"s + long_content, 0, T{4, 260, 0x04, 260}},
        {"four length bytes", "\x04\x84\x00\x00\x00\x01" "a"s, 0, T{6, 7, 0x04, 7}},
        {"indefinite length", "\x30\x80\x00\x00"s, 0, std::nullopt},
        {"five length bytes", "\x04\x85\x00\x00\x00\x00\x01" "a"s, 0, std::nullopt},
        {"content past the end", "\x02\x05\x01\x02"s, 0, std::nullopt},
        {"length bytes past the end", "\x04\x82\x01"s, 0, std::nullopt},
        {"huge length", "\x04\x84\xFF\xFF\xFF\xFF" "a"s, 0, std::nullopt},
        {"only a tag", "\x02"s, 0, std::nullopt},
        {"nothing", ""s, 0, std::nullopt},
        {"position at the end", "\x02\x01\x05"s, 3, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto bytes = u8(c.bytes);
        EXPECT_EQ(der_tlv(bytes, c.position), c.expected);
    }
}

TEST(StreamDer, ChildrenMustFillTheRangeExactly) {
    using Children = std::vector<std::pair<std::size_t, std::size_t>>;
    // The bytes are a sequence of length 6 holding two three-byte integer elements, followed by
    // one trailing zero byte.
    const auto bytes = u8("\x30\x06\x02\x01\x05\x02\x01\x06\x00"s);
    // Children come back as (start, end) pairs that cover the range without gaps. An empty range
    // gives an empty list, and the range 0 to 8 is the outer element alone.
    EXPECT_EQ(der_children(bytes, 2, 8), (Children{{2, 5}, {5, 8}}));
    EXPECT_EQ(der_children(bytes, 2, 2), Children{});
    EXPECT_EQ(der_children(bytes, 0, 8), (Children{{0, 8}}));
    // An element may not reach past the end of the range, even inside the bytes.
    EXPECT_EQ(der_children(bytes, 2, 7), std::nullopt);
    EXPECT_EQ(der_children(bytes, 2, 4), std::nullopt);
    EXPECT_EQ(der_children(bytes, 0, 9), std::nullopt);  // a lone trailing byte
}

// A PKCS#7 ContentInfo holding SignedData, padded with zeros like a signature's /Contents.
std::string pkcs7(bool certificates, int signers, bool signed_data_oid = true) {
    // oid_signed and oid_data are two DER object identifiers. The first marks the outer content
    // type unless signed_data_oid is false, and the second always fills the inner content info.
    const std::string oid_signed = "\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x07\x02"s;
    const std::string oid_data = "\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x07\x01"s;
    // The body is built in order: a version integer, an empty set, the inner content info, and an
    // optional [0] block holding one 40-byte sequence. A set of signers follows, each a sequence
    // of an integer and ten filler bytes, so signers sets the signer count.
    std::string signed_data = der(0x02, "\x01") + der(0x31, "") + der(0x30, oid_data);
    if (certificates) signed_data += der(0xA0, der(0x30, std::string(40, 'c')));
    std::string infos;
    for (int i = 0; i < signers; ++i) infos += der(0x30, der(0x02, "\x01") + std::string(10, 's'));
    signed_data += der(0x31, infos);
    // The outer sequence wraps the content type and a [0] holding the body sequence. 64 zero bytes
    // follow it, so trailing zeros are part of every case.
    return der(0x30, (signed_data_oid ? oid_signed : oid_data) + der(0xA0, der(0x30, signed_data))) +
           std::string(64, '\0');
}

// ---------------------------------------------------------------------------
// The inspector

TEST(StreamSafetyInspect, SignatureContents) {
    struct Case {
        const char* what;
        std::string contents;
        bool missing_certificates;
        bool wrong_signer_count;
    };
    // Only a well-formed structure is judged, and a missing certificate block and a signer count
    // other than one are flagged separately. All-zero bytes, another content type, a single byte
    // and a truncated structure are expected to record nothing.
    const std::vector<Case> cases = {
        {"one signer with certificates", pkcs7(true, 1), false, false},
        {"two signers, no certificates", pkcs7(false, 2), true, true},
        {"no signer", pkcs7(true, 0), false, true},
        {"one signer, no certificates", pkcs7(false, 1), true, false},
        {"all zero bytes", std::string(200, '\0'), false, false},
        {"another content type", pkcs7(false, 2, false), false, false},
        {"one byte", "\x30", false, false},
        {"a truncated structure", pkcs7(false, 2).substr(0, 30), false, false},
    };
    // A 500-byte file fits the ByteRange 0 100 200 300, whose second span ends at 500. So the
    // range is valid and only the contents are under test.
    const std::string file(500, ' ');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectStore store =
            StoreBuilder()
                .add(3, dict({{"Type", name("Sig")},
                              {"ByteRange", array({integer(0), integer(100), integer(200), integer(300)})},
                              {"Contents", PdfValue::string(c.contents, true)}}))
                .build();
        // The default SyntaxSummary supplies no raw stream locations, so no stream is measured
        // here.
        auto r = inspect_stream_safety(store, SafetyLimits{}, bytes_of(file), SyntaxSummary{});
        ASSERT_TRUE(r.ok());
        EXPECT_TRUE(r->invalid_signature_byte_ranges.empty());
        EXPECT_EQ(r->invalid_signature_certificates.size(), c.missing_certificates ? 1u : 0u);
        EXPECT_EQ(r->invalid_signature_signer_counts.size(), c.wrong_signer_count ? 1u : 0u);
        if (c.missing_certificates) {
            // The finding records the signature dictionary itself, object 3 with generation 0.
            EXPECT_EQ(r->invalid_signature_certificates[0], (PdfObjectId{3, 0}));
        }
    }
}

TEST(StreamSafetyInspect, SignatureByteRanges) {
    struct Case {
        const char* what;
        std::optional<PdfValue> range;
        std::size_t file_length;
        bool invalid;
    };
    // Builds a four-integer ByteRange as offset, length, offset, length.
    auto r4 = [](std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d) {
        return array({integer(a), integer(b), integer(c), integer(d)});
    };
    // A range passes when it starts at 0, its third number is not below 0 + 100, and its last span
    // reaches the end of the file. So 200 + 300 = 500 passes for 500 bytes but not for 600. A span
    // past the end passes, and a last length of INT64_MAX is expected to pass the same way. A
    // negative number, the wrong element count, a non-integer, a missing entry or a non-array is
    // flagged.
    const std::vector<Case> cases = {
        {"covers the file", r4(0, 100, 200, 300), 500, false},
        {"falls short of the file", r4(0, 100, 200, 300), 600, true},
        {"reaches past the end", r4(0, 100, 200, 9999), 500, false},
        {"does not start at 0", r4(10, 100, 200, 400), 500, true},
        {"third below the second", r4(0, 100, 50, 500), 500, true},
        {"third equal to the second", r4(0, 100, 100, 400), 500, false},
        {"negative", r4(0, -1, 200, 300), 500, true},
        {"a huge last length", r4(0, 1, 2, INT64_MAX), 500, false},
        {"three elements", array({integer(0), integer(100), integer(500)}), 500, true},
        {"five elements", array({integer(0), integer(100), integer(200), integer(300), integer(1)}), 500, true},
        {"a name inside", array({integer(0), integer(100), integer(200), name("x")}), 500, true},
        {"a real inside", array({integer(0), integer(100), integer(200), PdfValue::real(300.0f)}), 500, true},
        {"by reference, elements by reference", ref(7), 500, false},
        {"missing", std::nullopt, 500, true},
        {"not an array", integer(0), 500, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<PdfDict::Entry> entries{{"Type", name("Sig")}};
        if (c.range) entries.emplace_back("ByteRange", *c.range);
        // Object 7's second element refers to object 8, which holds 100. So the entry and its
        // elements are both resolved through references.
        ObjectStore store = StoreBuilder()
                                .add(5, dict(entries))
                                .add(7, array({integer(0), ref(8), integer(200), integer(300)}))
                                .add(8, integer(100))
                                .build();
        const std::string file(c.file_length, ' ');
        auto r = inspect_stream_safety(store, SafetyLimits{}, bytes_of(file), SyntaxSummary{});
        ASSERT_TRUE(r.ok());
        // A flagged case yields object 5 alone.
        const std::vector<PdfObjectId> expected =
            c.invalid ? std::vector<PdfObjectId>{PdfObjectId{5, 0}} : std::vector<PdfObjectId>{};
        EXPECT_EQ(r->invalid_signature_byte_ranges, expected);
    }
}

TEST(StreamSafetyInspect, OnlySignatureObjectsAreExamined) {
    // bad has a ByteRange that is not an array, so any examined dictionary holding it would be
    // flagged.
    const PdfValue bad = dict({{"Type", name("Sig")}, {"ByteRange", integer(0)}});
    // Only dictionaries stored as objects whose Type resolves to the name Sig are examined. A Sig
    // dictionary nested in a field's V, a stream with Type Sig and a DocTimeStamp dictionary are
    // skipped. Object 3 reaches Sig through a reference and is flagged.
    ObjectStore store = StoreBuilder()
                            .add(1, dict({{"FT", name("Sig")}, {"V", bad}}))   // inside a field: not examined
                            .add(2, stream({{"Type", name("Sig")}}))           // a stream is no signature dictionary
                            .add(3, dict({{"Type", ref(4)}, {"ByteRange", integer(0)}}))  // Type by reference
                            .add(4, name("Sig"))
                            .add(5, dict({{"Type", name("DocTimeStamp")}}))
                            .build();
    auto r = inspect_stream_safety(store, SafetyLimits{}, bytes_of("x"), SyntaxSummary{});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->invalid_signature_byte_ranges, (std::vector<PdfObjectId>{PdfObjectId{3, 0}}));
}

TEST(StreamSafetyInspect, StreamsFiltersAndExternalData) {
    // Objects 1 to 6 vary the Filter entry, 7 and 8 test that only a stream with Type XRef counts,
    // and 12 to 14 test external-data keys.
    ObjectStore store =
        StoreBuilder()
            .add(1, stream({{"Filter", name("LZWDecode")}}))
            .add(2, stream({{"Filter", array({name("FlateDecode"), name("LZWDecode")})}}))
            .add(3, stream({{"Filter", name("Fl")}}))
            .add(4, stream({{"Filter", PdfValue::null()}}))
            .add(5, stream({{"Filter", name("Crypt")}, {"DecodeParms", parms_identity()}}))
            .add(6, stream({{"Filter", name("Crypt")}}))
            .add(7, stream({{"Type", name("XRef")}}))
            .add(8, dict({{"Type", name("XRef")}}))
            .add(12, stream({{"F", str("data.bin")}, {"FFilter", name("FlateDecode")}}))
            .add(13, stream({{"F", PdfValue::null()}, {"FDecodeParms", PdfValue::null()}}))
            .add(14, stream({{"FDecodeParms", dict({})}, {"F", str("x")}}))
            .build();
    auto r = inspect_stream_safety(store, SafetyLimits{}, bytes_of("x"), SyntaxSummary{});
    ASSERT_TRUE(r.ok());
    auto n = [](std::uint32_t v) { return PdfObjectId{v, 0}; };
    // LZWDecode is found alone or inside an array, and those streams are also unlisted. A null
    // Filter (4) and Crypt with Identity parameters (5) are not unlisted, while the abbreviation
    // (3) and Crypt without parameters (6) are.
    EXPECT_EQ(r->lzw_filters, (std::vector<PdfObjectId>{n(1), n(2)}));
    EXPECT_EQ(r->streams_with_unlisted_filters, (std::vector<PdfObjectId>{n(1), n(2), n(3), n(6)}));
    EXPECT_EQ(r->xref_streams, (std::vector<PdfObjectId>{n(7)}));
    ASSERT_EQ(r->external_stream_entries.size(), 2u);
    EXPECT_EQ(r->external_stream_entries[0].object_id, n(12));
    // Keys with null values (object 13) are not reported. Keys come out as F before FDecodeParms
    // even though object 14 lists them the other way round.
    EXPECT_EQ(r->external_stream_entries[0].keys, (std::vector<std::string>{"F", "FFilter"}));
    EXPECT_EQ(r->external_stream_entries[1].object_id, n(14));
    EXPECT_EQ(r->external_stream_entries[1].keys, (std::vector<std::string>{"F", "FDecodeParms"}));
    // With an empty syntax summary no stream is measured, even though none of these streams has a
    // Length.
    EXPECT_TRUE(r->invalid_lengths.empty());
    EXPECT_TRUE(r->invalid_eol_markers.empty());

    // The Filter reference leads into a loop between objects 2 and 3, and the inspector returns
    // the cycle as an error instead of a summary.
    ObjectStore cyclic = StoreBuilder().add(1, stream({{"Filter", ref(2)}})).add(2, ref(3)).add(3, ref(2)).build();
    auto e = inspect_stream_safety(cyclic, SafetyLimits{}, bytes_of("x"), SyntaxSummary{});
    ASSERT_FALSE(e.ok());
    EXPECT_EQ(e.error().kind, PdfError::Kind::ReferenceCycle);
}

TEST(StreamSafetyInspect, MeasuresStreamsAgainstTheirRawLocations) {
    // Object 1 starts its data with CR LF and is correct. Objects 2 and 4 take their Length by
    // reference and 3 uses a name. Object 5 declares 11, objects 6 and 9 have a lone CR after
    // "stream", 10 declares 99 and 11 declares a correct 10.
    const std::string file =
        "%PDF-1.7\n"
        "1 0 obj\n<< /Length 10 >>\nstream\r\n0123456789\nendstream\nendobj\n"
        "2 0 obj\n<< /Length 7 0 R >>\nstream\n0123456789\nendstream\nendobj\n"
        "3 0 obj\n<< /Length /Ten >>\nstream\n0123456789\nendstream\nendobj\n"
        "4 0 obj\n<< /Length 8 0 R >>\nstream\n0123456789\nendstream\nendobj\n"
        "5 0 obj\n<< /Length 11 >>\nstream\n0123456789\nendstream\nendobj\n"
        "6 0 obj\n<< /Length 10 >>\nstream\r0123456789\nendstream\nendobj\n"
        "9 0 obj\n<< /Length 10 >>\nstream\r0123456789\nendstream\nendobj\n"
        "10 0 obj\n<< /Length 99 >>\nstream\n0123456789\nendstream\nendobj\n"
        "11 0 obj\n<< /Length 10 >>\nstream\n0123456789\nendstream\nendobj\n";
    // The raw scan finds streams from the bytes alone, without the store.
    RawScanIndex index = scan_raw_index(bytes_of(file), SafetyLimits{});
    // The reader's view: its Length is what the stream is measured with.
    ObjectStore store = StoreBuilder()
                            .add(1, stream({{"Length", integer(10)}}))
                            .add(2, stream({{"Length", ref(7)}}))
                            .add(3, stream({{"Length", name("Ten")}}))
                            .add(4, stream({{"Length", ref(8)}}))
                            .add(5, dict({{"Length", integer(10)}}))  // not a stream for the reader
                            .add(6, stream({{"Length", integer(10)}}))
                            .add(7, integer(10))
                            .add(10, stream({{"Length", integer(10)}}))
                            .add(11, stream({}))
                            .build();
    // inspect combines the raw index and the store into a summary with one raw location per stream
    // in the file. That makes nine, including object 9, which the store lacks.
    SyntaxSummary syntax = inspect(bytes_of(file), index, store, SafetyLimits{});
    ASSERT_EQ(syntax.raw_stream_locations.size(), 9u);
    // Where the reader has a stream, its Length is used. Object 2 resolves to 10 and passes, 3 (a
    // name) and 4 (a missing object) are flagged, 11 has no Length and is flagged, and 10 passes
    // despite the raw 99. Object 5, a dictionary to the reader, is flagged for its raw Length of
    // 11, which counts the final LF. Object 9's lone CR flags its EOL, as 6's does.
    auto r = inspect_stream_safety(store, SafetyLimits{}, bytes_of(file), syntax);
    ASSERT_TRUE(r.ok());
    auto n = [](std::uint32_t v) { return PdfObjectId{v, 0}; };
    // Reader streams first, in id order; then raw locations without a reader stream.
    EXPECT_EQ(r->invalid_lengths, (std::vector<PdfObjectId>{n(3), n(4), n(11), n(5)}));
    EXPECT_EQ(r->invalid_eol_markers, (std::vector<PdfObjectId>{n(6), n(9)}));
}

TEST(StreamSafetyInspect, CopiesTheSyntaxFlags) {
    // The two rounds set complementary halves of the six flags checked, showing that each flag is
    // copied on its own.
    SyntaxSummary syntax;
    syntax.has_xref_stream = true;
    syntax.has_odd_hex_string = true;
    syntax.has_invalid_xref_eol = true;
    // An empty store and an empty file still give an ok result.
    auto r = inspect_stream_safety(ObjectStore{}, SafetyLimits{}, bytes_of(""), syntax);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r->has_xref_stream);
    EXPECT_TRUE(r->has_odd_hex_string);
    EXPECT_FALSE(r->has_non_hex_character);
    EXPECT_FALSE(r->has_invalid_xref_subsection_spacing);
    EXPECT_TRUE(r->has_invalid_xref_eol);
    EXPECT_FALSE(r->has_invalid_indirect_object_syntax);
    syntax = SyntaxSummary{};
    syntax.has_non_hex_character = true;
    syntax.has_invalid_xref_subsection_spacing = true;
    syntax.has_invalid_indirect_object_syntax = true;
    r = inspect_stream_safety(ObjectStore{}, SafetyLimits{}, bytes_of(""), syntax);
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(r->has_xref_stream);
    EXPECT_TRUE(r->has_non_hex_character);
    EXPECT_TRUE(r->has_invalid_xref_subsection_spacing);
    EXPECT_TRUE(r->has_invalid_indirect_object_syntax);
}

// ---------------------------------------------------------------------------
// Rules

using Row = std::tuple<std::string, std::string, std::optional<PdfObjectId>>;

// Flattens failures into rows in emission order, checking that each failure is in the Conformance
// category.
std::vector<Row> rows(const ValidationFailures& out) {
    std::vector<Row> r;
    for (const auto& f : out.entries) {
        EXPECT_EQ(f.category, FailureCategory::Conformance);
        r.emplace_back(f.rule_id, f.message, f.object_id);
    }
    return r;
}

PdfObjectId n(std::uint32_t v) { return PdfObjectId{v, 0}; }

// Fills every list and flag at once. Single-id lists expect their id on the row and two-id lists
// expect none, so every rule's id handling shows in one run.
StreamSafetySummary everything() {
    StreamSafetySummary s;
    s.external_stream_entries = {{{"F", "FFilter"}, PdfObjectId{12, 0}}};
    s.lzw_filters = {n(20)};
    s.streams_with_unlisted_filters = {n(21), n(22)};
    s.xref_streams = {n(30)};
    s.invalid_lengths = {n(40)};
    s.invalid_eol_markers = {n(41), n(42)};
    s.invalid_signature_byte_ranges = {n(50)};
    s.invalid_signature_certificates = {n(51)};
    s.invalid_signature_signer_counts = {n(52), n(53)};
    s.has_xref_stream = true;
    s.has_odd_hex_string = true;
    s.has_non_hex_character = true;
    s.has_invalid_xref_subsection_spacing = true;
    s.has_invalid_xref_eol = true;
    s.has_invalid_indirect_object_syntax = true;
    return s;
}

// These rows apply to every profile. kLength carries n(40) because invalid_lengths has one entry,
// and kEol has no id because invalid_eol_markers has two.
const Row kXrefEol{"PDFA1B-XREF-EOL-001", "the xref keyword is not followed by exactly one EOL marker", std::nullopt};
const Row kObjectSyntax{"PDFA1B-INDIRECT-OBJECT-SYNTAX-001",
                        "an indirect object header or endobj keyword has invalid PDF/A-1 spacing", std::nullopt};
const Row kLength{"PDFA1B-STREAM-LENGTH-001", "a stream /Length does not match its raw content length", n(40)};
const Row kEol{"PDFA1B-STREAM-EOL-001", "a stream has invalid EOL markers around stream data", std::nullopt};
const Row kHexLength{"PDFA1B-HEX-STRING-LENGTH-001",
                     "a hexadecimal string contains an odd number of non-whitespace characters", std::nullopt};
const Row kHexCharacters{"PDFA1B-HEX-STRING-CHARACTERS-001",
                         "a hexadecimal string contains a non-hexadecimal character", std::nullopt};
// The message gives the object as number and generation and joins its keys with a comma.
const Row kExternal{"PDFA1B-STREAM-EXTERNAL-DATA-001", "stream object 12 0 contains F, FFilter", PdfObjectId{12, 0}};

// The list rules come in table order; the raw-syntax rules that follow are
// compared as a set.
void expect_rules(const ValidationFailures& out, const std::vector<Row>& ordered, std::vector<Row> syntax,
                  std::uint64_t checks) {
    // Rows up to ordered.size() must match in order. The rest are sorted on both sides, so only
    // their membership is compared, and the check total is compared last. The size ASSERT ends the
    // test on a mismatch before the slices are taken.
    std::vector<Row> got = rows(out);
    ASSERT_EQ(got.size(), ordered.size() + syntax.size());
    EXPECT_EQ(std::vector<Row>(got.begin(), got.begin() + ordered.size()), ordered);
    std::vector<Row> rest(got.begin() + ordered.size(), got.end());
    std::sort(rest.begin(), rest.end());
    std::sort(syntax.begin(), syntax.end());
    EXPECT_EQ(rest, syntax);
    EXPECT_EQ(out.failed_checks, checks);
}

TEST(StreamSafetyRules, PdfA1) {
    ContentExecutionSummary content;
    content.inline_image_invalid_filter_context.emplace("inline image 0 on page 1");
    for (P p : {P::PdfA1b, P::PdfA1a}) {
        // One check each for the external entry, LZW, the xref stream, spacing, xref EOL, object
        // syntax, length and the two hex flags, plus two EOL entries, makes 11.
        ValidationFailures out;
        // Under PDF/A-1 the external-data and LZW rows lead in that order. The xref-stream row
        // carries n(30), its single stream, and spacing joins the syntax rows. Filters, signatures
        // and the inline-image context produce nothing.
        validate_stream_safety(p, everything(), content, out);
        expect_rules(out,
                     {kExternal, {"PDFA1B-STREAM-LZW-001", "a parsed stream declares the forbidden LZWDecode filter", n(20)}},
                     {{"PDFA1B-XREF-STREAM-001", "the document contains an xref stream", n(30)},
                      {"PDFA1B-XREF-SUBSECTION-SPACING-001",
                       "an xref subsection header does not separate its numbers with one SPACE character", std::nullopt},
                      kXrefEol, kObjectSyntax, kLength, kEol, kHexLength, kHexCharacters},
                     11);
    }
}

TEST(StreamSafetyRules, PdfA23) {
    ContentExecutionSummary content;
    content.inline_image_invalid_filter_context.emplace("inline image 0 on page 1");
    for (P p : {P::PdfA2b, P::PdfA2a, P::PdfA2u, P::PdfA3b, P::PdfA3a, P::PdfA3u}) {
        ValidationFailures out;
        // Under PDF/A-2 and PDF/A-3 the ordered rows are external data, then filters (two ids, no
        // object), byte range n(50), certificate n(51), signer count (two ids) and the inline
        // image, whose message embeds the context text. The LZW, xref-stream and spacing rows are
        // dropped. The ordered rules give 1+2+1+1+2+1 checks and the shared rules 1+1+1+2+1+1,
        // which makes 15.
        validate_stream_safety(p, everything(), content, out);
        expect_rules(
            out,
            {kExternal,
             {"PDFA1B-STREAM-FILTER-001",
              "a parsed stream declares a filter that PDF/A-2 and PDF/A-3 do not permit, including LZWDecode",
              std::nullopt},
             {"PDFA1B-SIGNATURE-BYTERANGE-001",
              "a signature /ByteRange does not cover the complete PDF except for its signature contents", n(50)},
             {"PDFA1B-SIGNATURE-CERTIFICATE-001", "a parsed PKCS#7 signature does not contain a signing certificate",
              n(51)},
             {"PDFA1B-SIGNATURE-SIGNER-COUNT-001", "a parsed PKCS#7 signature does not contain exactly one signer",
              std::nullopt},
             {"PDFA1B-INLINE-IMAGE-FILTER-001",
              "inline image 0 on page 1 declares a filter that PDF/A-2 and PDF/A-3 do not permit", std::nullopt}},
            {kXrefEol, kObjectSyntax, kLength, kEol, kHexLength, kHexCharacters}, 15);
    }
}

TEST(StreamSafetyRules, ExternalDataTextsAreJoined) {
    StreamSafetySummary s;
    // Two entries make one row: each is written as "stream object N G contains keys", joined with
    // "; ", and the row has no id. Each entry still counts as a check.
    s.external_stream_entries = {{{"F", "FFilter"}, PdfObjectId{12, 0}}, {{"FDecodeParms"}, PdfObjectId{13, 4}}};
    ValidationFailures out;
    validate_stream_safety(P::PdfA1b, s, ContentExecutionSummary{}, out);
    EXPECT_EQ(rows(out), (std::vector<Row>{{"PDFA1B-STREAM-EXTERNAL-DATA-001",
                                            "stream object 12 0 contains F, FFilter; stream object 13 4 contains "
                                            "FDecodeParms",
                                            std::nullopt}}));
    EXPECT_EQ(out.failed_checks, 2u);
}

TEST(StreamSafetyRules, XrefStreamChecks) {
    struct Case {
        const char* what;
        std::vector<PdfObjectId> streams;
        bool flag;
        std::optional<PdfObjectId> id;
        std::uint64_t checks;
    };
    // The has_xref_stream flag alone gives one check and no id. When streams are listed the flag
    // adds nothing: each stream is a check, and a single stream gives the row its id. Under
    // PDF/A-2 the rule does not apply.
    for (const Case& c : std::vector<Case>{{"flag only", {}, true, std::nullopt, 1},
                                           {"one stream", {n(7)}, false, n(7), 1},
                                           {"one stream and the flag", {n(7)}, true, n(7), 1},
                                           {"three streams", {n(7), n(8), n(9)}, true, std::nullopt, 3}}) {
        SCOPED_TRACE(c.what);
        StreamSafetySummary s;
        s.xref_streams = c.streams;
        s.has_xref_stream = c.flag;
        ValidationFailures out;
        validate_stream_safety(P::PdfA1b, s, ContentExecutionSummary{}, out);
        EXPECT_EQ(rows(out), (std::vector<Row>{{"PDFA1B-XREF-STREAM-001", "the document contains an xref stream", c.id}}));
        EXPECT_EQ(out.failed_checks, c.checks);
        ValidationFailures later;
        validate_stream_safety(P::PdfA2b, s, ContentExecutionSummary{}, later);
        EXPECT_TRUE(later.empty());
    }
}

TEST(StreamSafetyRules, ContentHexFlagsAndPdfA1OnlyRules) {
    ContentExecutionSummary content;
    content.has_odd_hex_string = true;
    content.has_non_hex_character = true;
    ValidationFailures out;
    // The content hex flags alone give the same two hex rows as the raw-syntax flags, length
    // before characters.
    validate_stream_safety(P::PdfA3b, StreamSafetySummary{}, content, out);
    EXPECT_EQ(rows(out), (std::vector<Row>{kHexLength, kHexCharacters}));

    // Spacing and LZW are PDF/A-1 rules; filters and signatures PDF/A-2/3 rules.
    StreamSafetySummary s;
    s.has_invalid_xref_subsection_spacing = true;
    s.lzw_filters = {n(1)};
    ValidationFailures later;
    // The spacing and LZW rules produce nothing under PDF/A-2b.
    validate_stream_safety(P::PdfA2b, s, ContentExecutionSummary{}, later);
    EXPECT_TRUE(later.empty());
    StreamSafetySummary t;
    t.streams_with_unlisted_filters = {n(1)};
    t.invalid_signature_byte_ranges = {n(2)};
    t.invalid_signature_certificates = {n(3)};
    t.invalid_signature_signer_counts = {n(4)};
    ContentExecutionSummary inline_image;
    inline_image.inline_image_invalid_filter_context.emplace("x");
    ValidationFailures pdfa1;
    // The filter, signature and inline-image rules produce nothing under PDF/A-1a.
    validate_stream_safety(P::PdfA1a, t, inline_image, pdfa1);
    EXPECT_TRUE(pdfa1.empty());
}

}  // namespace
}  // namespace orlune
