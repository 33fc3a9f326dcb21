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

std::string cp(std::uint32_t code_point) {
    std::string s;
    append_utf8(s, code_point);
    return s;
}

const std::string kReplacement = "\xEF\xBF\xBD";

TEST(DecodeTextStringTest, PdfDocEncodingSpecialRanges) {
    // Bytes whose PDFDocEncoding character differs from the code point of the same value.
    const std::vector<std::pair<unsigned, std::uint32_t>> table = {
        {0x18, 0x02D8}, {0x19, 0x02C7}, {0x1A, 0x02C6}, {0x1B, 0x02D9}, {0x1C, 0x02DD}, {0x1D, 0x02DB},
        {0x1E, 0x02DA}, {0x1F, 0x02DC}, {0x80, 0x2022}, {0x81, 0x2020}, {0x82, 0x2021}, {0x83, 0x2026},
        {0x84, 0x2014}, {0x85, 0x2013}, {0x86, 0x0192}, {0x87, 0x2044}, {0x88, 0x2039}, {0x89, 0x203A},
        {0x8A, 0x2212}, {0x8B, 0x2030}, {0x8C, 0x201E}, {0x8D, 0x201C}, {0x8E, 0x201D}, {0x8F, 0x2018},
        {0x90, 0x2019}, {0x91, 0x201A}, {0x92, 0x2122}, {0x93, 0xFB01}, {0x94, 0xFB02}, {0x95, 0x0141},
        {0x96, 0x0152}, {0x97, 0x0160}, {0x98, 0x0178}, {0x99, 0x017D}, {0x9A, 0x0131}, {0x9B, 0x0142},
        {0x9C, 0x0153}, {0x9D, 0x0161}, {0x9E, 0x017E}, {0xA0, 0x20AC},
        // Undefined in PDFDocEncoding.
        {0x7F, 0xFFFD}, {0x9F, 0xFFFD},
        // Everything else keeps its value, control characters and the soft hyphen included.
        {0x00, 0x0000}, {0x09, 0x0009}, {0x17, 0x0017}, {0x20, 0x0020}, {0x7E, 0x007E}, {0xA1, 0x00A1},
        {0xAD, 0x00AD}, {0xE9, 0x00E9}, {0xFE, 0x00FE}, {0xFF, 0x00FF},
    };
    for (const auto& [byte, code_point] : table) {
        EXPECT_EQ(decode_text_string(std::string(1, static_cast<char>(byte))), cp(code_point)) << std::hex << byte;
    }
    EXPECT_EQ(decode_text_string("Caf\xE9 \x80 \x8D" "Doc\x8E"),
              "Caf\xC3\xA9 \xE2\x80\xA2 \xE2\x80\x9C" "Doc\xE2\x80\x9D");
    EXPECT_EQ(decode_text_string(""), "");
    // A lone FE or a lone FE FF prefix of another byte pair is not a BOM.
    EXPECT_EQ(decode_text_string("\xFE"), cp(0xFE));
    EXPECT_EQ(decode_text_string("\xFF\xFE\x41"), cp(0xFF) + cp(0xFE) + "A");
}

TEST(DecodeTextStringTest, Utf16BigEndian) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {std::string("\xFE\xFF", 2), ""},
        {std::string("\xFE\xFF\x00\x41\x00\xE9", 6), "A\xC3\xA9"},
        {std::string("\xFE\xFF\x00\x41\x00", 5), "A" + kReplacement},              // odd trailing byte
        {std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6), "\xF0\x9F\x98\x80"},          // surrogate pair
        {std::string("\xFE\xFF\xD8\x3D\x00\x41", 6), kReplacement + "A"},          // high without low
        {std::string("\xFE\xFF\xDE\x00\x00\x41", 6), kReplacement + "A"},          // lone low
        {std::string("\xFE\xFF\xD8\x3D", 4), kReplacement},                        // high at the end
        {std::string("\xFE\xFF\xD8\x3D\xD8\x3D\xDE\x00", 8), kReplacement + "\xF0\x9F\x98\x80"},
        {std::string("\xFE\xFF\xD8\x3D\x00", 5), kReplacement + kReplacement},
        {std::string("\xFE\xFF\x00\x00", 4), std::string(1, '\0')},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(decode_text_string(cases[i].first), cases[i].second) << "case " << i;
    }
}

TEST(DecodeTextStringTest, Utf8WithByteOrderMark) {
    EXPECT_EQ(decode_text_string("\xEF\xBB\xBF"), "");
    EXPECT_EQ(decode_text_string("\xEF\xBB\xBF" "Caf\xC3\xA9"), "Caf\xC3\xA9");
    EXPECT_EQ(decode_text_string("\xEF\xBB\xBF" "a\xFF" "b"), "a" + kReplacement + "b");
    // Without the full mark the bytes are PDFDocEncoding.
    EXPECT_EQ(decode_text_string("\xEF\xBB"), cp(0xEF) + cp(0xBB));
}

TEST(Latin1TextTest, EveryByteIsItsCodePoint) {
    EXPECT_EQ(latin1_text(std::string("A\x00\x80\xE9\xFF", 5)), std::string("A\x00", 2) + cp(0x80) + cp(0xE9) + cp(0xFF));
    EXPECT_EQ(latin1_text("GTS_PDFA1"), "GTS_PDFA1");
    EXPECT_EQ(latin1_text(""), "");
}

TEST(ObjectIdentityStringTest, ScalarsAndContainers) {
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
    EXPECT_EQ(t, f);
    EXPECT_EQ(utf8_lossy(t), t);
    std::size_t characters = 0;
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
    void load(const std::vector<std::string>& contents) {
        std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"};
        for (const auto& c : contents) {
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
        const PdfValue* v = store_.lookup(oid(static_cast<std::uint32_t>(3 + index)));
        EXPECT_NE(v, nullptr);
        EXPECT_NE(v->as_stream(), nullptr);
        PdfStreamObject s = *v->as_stream();
        s.dict = PdfDict(std::move(dict));
        return s;
    }
    PdfStreamObject hex_stream(std::size_t index) const {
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
    std::vector<std::string> raws;
    for (const auto& c : cases) raws.push_back(c.raw);
    load(raws);
    for (std::size_t i = 0; i < cases.size(); ++i) {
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

TEST_F(RawStreamFixture, StreamIdentityIsItsRawLength) {
    load({"0123456789", ""});
    EXPECT_EQ(object_identity_string(*store_.lookup(oid(3))), "stream(size = 10)");
    EXPECT_EQ(object_identity_string(*store_.lookup(oid(4))), "stream(size = 0)");
}

}  // namespace
}  // namespace orlune
