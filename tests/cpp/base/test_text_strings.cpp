// PDF text strings, UTF-16 and Latin-1 bytes as UTF-8, and the UTF-8 test.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "orlune/base/text_format.h"
#include "orlune/base/text_strings.h"

namespace orlune {
namespace {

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

TEST(DecodeUtf16Test, LittleEndian) {
    EXPECT_EQ(decode_utf16(std::string("\x3D\xD8\x00\xDE", 4), false), "\xF0\x9F\x98\x80");  // pair
    EXPECT_EQ(decode_utf16(std::string("\x3D\xD8" "a\0", 4), false), "\xEF\xBF\xBD" "a");     // lone high
    EXPECT_EQ(decode_utf16(std::string("\x00\xDE" "a", 3), false), "\xEF\xBF\xBD\xEF\xBF\xBD");  // lone low, odd
}

TEST(IsValidUtf8Test, WellFormedOnly) {
    EXPECT_TRUE(is_valid_utf8("Caf\xC3\xA9 \xF0\x9F\x98\x80"));
    EXPECT_TRUE(is_valid_utf8(""));
    for (const char* bad : {"\xE9", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82"})
        EXPECT_FALSE(is_valid_utf8(bad)) << bad;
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

}  // namespace
}  // namespace orlune
