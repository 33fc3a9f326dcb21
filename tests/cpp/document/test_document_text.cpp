/*
 * Tests two helpers over PDF values. object_identity_string renders any value as text.
 * decode_ascii_hex_stream decodes a stream whose only filter is ASCIIHexDecode, under a size
 * limit. Scalars and containers are checked against hand-made values. RawStreamFixture loads
 * streams through reader_load from a small generated PDF, so they carry content handles, and then
 * gives them a replacement dictionary.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "orlune/document/document.h"
#include "orlune/reader/pdf_reader.h"
#include "orlune/base/text_format.h"
#include "support/content_fixtures.h"
#include "support/pdf_builders.h"

namespace orlune {
namespace {

using namespace orlune::testing;

// Expected in place of a name byte that cannot be shown as is, as in the name made of A and byte
// 0xFF.
const std::string kReplacement = "\xEF\xBF\xBD";

TEST(ObjectIdentityStringTest, ScalarsAndContainers) {
    // Reals print with at least one and at most six digits after the point, rounded: 0.1234567
    // gives 0.123457, 0.0000004 gives 0.0, and 1e10 prints in full. Names keep their slash, and
    // references print as number, generation and R. Arrays list their items separated by commas,
    // and a dictionary shows only its entry count.
    const std::vector<std::pair<PdfValue, std::string>> cases = {
        {PdfValue::null(), "null"},
        {integer(-7), "-7"},
        {integer(0), "0"},
        {integer(INT64_MIN), "-9223372036854775808"},
        {PdfValue::real(0.1f), "0.1"},
        {PdfValue::real(100.0f), "100.0"},
        {PdfValue::real(2.5f), "2.5"},
        {PdfValue::real(3.0f), "3.0"},
        {PdfValue::real(-0.25f), "-0.25"},
        {PdfValue::real(0.1234567f), "0.123457"},
        {PdfValue::real(0.0000004f), "0.0"},
        {PdfValue::real(1e10f), "10000000000.0"},
        {name("Author"), "/Author"},
        {name("A\xFF"), "/A" + kReplacement},
        {name(""), "/"},
        {str("Doc"), "Doc"},
        {str(std::string("\xFE\xFF\x00\x41", 4)), "A"},
        {str("\x80"), "\xE2\x80\xA2"},
        {ref(12, 3), "12 3 R"},
        {array({}), "[]"},
        {array({integer(1), name("A"), str("x"), array({PdfValue::real(1.5f)}), PdfValue::null()}),
         "[1, /A, x, [1.5], null]"},
        {dict({}), "dictionary(size = 0)"},
        {dict({{"A", integer(1)}, {"B", PdfValue::null()}}), "dictionary(size = 2)"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(object_identity_string(cases[i].first), cases[i].second) << "case " << i;
    }
}

TEST(ObjectIdentityStringTest, BooleansShareOneFixedMarker) {
    const std::string t = object_identity_string(PdfValue::boolean(true));
    const std::string f = object_identity_string(PdfValue::boolean(false));
    // Both booleans give the same text, and utf8_lossy leaving it unchanged shows the text is
    // valid UTF-8.
    EXPECT_EQ(t, f);
    EXPECT_EQ(utf8_lossy(t), t);
    std::size_t characters = 0;
    // Counts bytes that are not UTF-8 continuation bytes (10xxxxxx), which gives the number of
    // code points rather than bytes.
    for (unsigned char c : t) characters += (c & 0xC0) != 0x80;
    EXPECT_EQ(characters, 37u) << t;
    EXPECT_NE(t, "true");
    EXPECT_NE(t, "false");
}

// A small PDF whose objects 3, 4, ... are streams holding the given raw bytes
// (with no Filter in the file), loaded through the reader so that the streams
// carry real content handles.
class RawStreamFixture : public ::testing::Test {
protected:
    // Objects 1 and 2 are a catalog and an empty page tree; each given content becomes the next
    // object, from 3 onward.
    void load(const std::vector<std::string>& contents) {
        std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"};
        for (const auto& c : contents) {
            // /Length is the raw byte count, so the reader takes exactly the given bytes as the
            // stream data.
            objects.push_back("<< /Length " + std::to_string(c.size()) + " >>\nstream\n" + c + "\nendstream");
        }
        pdf_ = pdf_from_bodies(objects);
        bytes_.assign(pdf_.begin(), pdf_.end());
        auto loaded = reader_load(bytes_, ReaderLoadOptions{true, 1 << 20});
        ASSERT_TRUE(loaded.ok()) << loaded.error().message;
        store_ = std::move(loaded).value();
    }

    // Stream object 3 + index, with its dictionary replaced.
    PdfStreamObject stream(std::size_t index, std::vector<PdfDict::Entry> dict) const {
        // Object numbers start at 3, after the catalog and page tree.
        const PdfValue* v = store_.lookup(oid(static_cast<std::uint32_t>(3 + index)));
        EXPECT_NE(v, nullptr);
        EXPECT_NE(v->as_stream(), nullptr);
        PdfStreamObject s = *v->as_stream();
        // Only the dictionary is replaced; the copied stream keeps the content handle from the
        // reader.
        s.dict = PdfDict(std::move(dict));
        return s;
    }
    PdfStreamObject hex_stream(std::size_t index) const {
        // /Length 0 differs from the real data, yet the cases decode the full content, so decoding
        // reads the content handle rather than this /Length.
        return stream(index, {{"Length", integer(0)}, {"Filter", name("ASCIIHexDecode")}});
    }

    std::string pdf_;
    std::vector<std::uint8_t> bytes_;
    ObjectStore store_;
};

TEST_F(RawStreamFixture, AsciiHexDecoding) {
    struct Case {
        std::string raw;
        std::uint64_t limit;
        bool ok;
        std::string expected;  // the bytes, or the error text
    };
    // Whitespace, including NUL and form feed, is skipped between digits, and > ends the data. The
    // limit applies to decoded bytes, padding included: 4142 4 decodes to three bytes and fails a
    // limit of 2, while > alone fits a limit of 0.
    const std::vector<Case> cases = {
        {"48656C6c6F", 100, true, "Hello"},
        {std::string("48 65\n6C\t6C\r6F\f\0>", 17), 100, true, "Hello"},
        {"41 4", 100, true, "A@"},           // a final unpaired digit is completed with 0
        {"414>4243", 100, true, "A@"},
        {"41>zz", 100, true, "A"},           // nothing after the end marker is read
        {"", 100, true, ""},
        {">", 0, true, ""},
        {"ff00FF", 100, true, std::string("\xFF\x00\xFF", 3)},
        {"4G", 100, false, "invalid ASCII hexadecimal stream"},
        {"41 x42", 100, false, "invalid ASCII hexadecimal stream"},
        {"414243", 3, true, "ABC"},
        {"414243", 2, false, "decoded stream exceeds configured limit of 2 bytes"},
        {"4142 4", 2, false, "decoded stream exceeds configured limit of 2 bytes"},
        {"4", 0, false, "decoded stream exceeds configured limit of 0 bytes"},
    };
    // All cases load as one PDF, with case i as object 3 + i.
    std::vector<std::string> raws;
    for (const auto& c : cases) raws.push_back(c.raw);
    load(raws);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Every stream here carries the single ASCIIHexDecode filter, so a value is expected; the
        // inner Result holds the bytes or the error.
        auto r = decode_ascii_hex_stream(hex_stream(i), cases[i].limit);
        ASSERT_TRUE(r.has_value()) << "case " << i;
        ASSERT_EQ(r->ok(), cases[i].ok) << "case " << i;
        if (cases[i].ok) {
            EXPECT_EQ(r->value(), cases[i].expected) << "case " << i;
        } else {
            EXPECT_EQ(r->error().message, cases[i].expected) << "case " << i;
        }
    }
}

TEST_F(RawStreamFixture, AsciiHexDecodingAppliesOnlyToThatSingleFilter) {
    load({"414243"});
    // No value at all comes back unless /Filter is exactly the name ASCIIHexDecode. A missing
    // filter, the AHx abbreviation, another filter, a one-element array and a string all yield
    // nothing.
    EXPECT_FALSE(decode_ascii_hex_stream(stream(0, {}), 100).has_value());
    EXPECT_FALSE(decode_ascii_hex_stream(stream(0, {{"Filter", name("AHx")}}), 100).has_value());
    EXPECT_FALSE(decode_ascii_hex_stream(stream(0, {{"Filter", name("FlateDecode")}}), 100).has_value());
    EXPECT_FALSE(decode_ascii_hex_stream(stream(0, {{"Filter", array({name("ASCIIHexDecode")})}}), 100).has_value());
    EXPECT_FALSE(decode_ascii_hex_stream(stream(0, {{"Filter", str("ASCIIHexDecode")}}), 100).has_value());
    auto r = decode_ascii_hex_stream(stream(0, {{"Filter", name("ASCIIHexDecode")}}), 100);
    ASSERT_TRUE(r.has_value());
    ASSERT_TRUE(r->ok());
    EXPECT_EQ(r->value(), "ABC");
}

// A stream's identity text gives the size of its raw data, here 10 bytes and 0 bytes.
TEST_F(RawStreamFixture, StreamIdentityIsItsRawLength) {
    load({"0123456789", ""});
    EXPECT_EQ(object_identity_string(*store_.lookup(oid(3))), "stream(size = 10)");
    EXPECT_EQ(object_identity_string(*store_.lookup(oid(4))), "stream(size = 0)");
}

}  // namespace
}  // namespace orlune
