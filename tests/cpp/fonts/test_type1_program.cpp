// The Type 1 program reader: PFB segments, eexec decryption, glyph names,
// charstring widths and the built-in encoding.
#include <gtest/gtest.h>

#include <string>

#include "orlune/fonts/font_programs.h"

#include "fonts/font_program_files.h"
#include "support/font_builders.h"
#include "support/pdf_builders.h"
#include "support/time_bounds.h"

namespace orlune {
namespace {

using namespace orlune::testing;
using orlune::testing::ref;

// Encodes a charstring that runs hsbw (operator 13) on an encoded side bearing and advance. The
// advance, the second operand, is what the width scan reports.
std::string hsbw(int sbx, int wx) { return t1_num(sbx) + t1_num(wx) + "\x0D"; }

// Seven glyphs, each ending in endchar (14). They cover plain hsbw widths, 2400 (which needs the
// 32-bit number form) and the sbw escape (12 7), whose wx of 1500 is the width. The rest are a
// name with an underscore, an entry written with the "-|" token and a charstring with no width
// operator.
Type1Builder sample_type1() {
    Type1Builder b;
    b.glyphs = {
        {".notdef", hsbw(0, 250) + "\x0E"},
        {"A", hsbw(10, 667) + "\x0E"},
        {"wide", hsbw(0, 2400) + "\x0E"},                                           // 32-bit form
        {"sbw", t1_num(5) + t1_num(0) + t1_num(1500) + t1_num(0) + "\x0C\x07\x0E"},  // sbx sby wx wy sbw
        {"f_f", hsbw(0, 600) + "\x0E"},
        {"dash", hsbw(0, 333) + "\x0E", "-|"},
        {"nowidth", t1_num(1) + "\x0E"},
    };
    return b;
}

// Besides the widths the comment below explains, the name set also leaves out "dash", the entry
// written with "-|".
TEST(FontProgramsType1, NamesAndWidthsFromTheEncryptedPart) {
    const Type1Builder b = sample_type1();
    CachedType1Program program(shared(b.build()));
    EXPECT_EQ(program.char_names(),
              (std::set<std::string>{".notdef", "A", "wide", "sbw", "f_f", "nowidth"}));
    // "f_f" stops at "_" in the width scan; "-|" entries and charstrings
    // without hsbw/sbw carry no width.
    EXPECT_EQ(program.charstring_widths(),
              (std::map<std::string, double>{{".notdef", 250}, {"A", 667}, {"wide", 2400}, {"sbw", 1500}}));
    // Computed once: the same object on every request.
    EXPECT_EQ(&program.char_names(), &program.char_names());
    EXPECT_EQ(&program.charstring_widths(), &program.charstring_widths());
}

// Three other encodings of the same program: the eexec part as hex, charstrings with lenIV 0 (no
// leading bytes), and the cleartext and encrypted parts wrapped as PFB segments. Each must give
// the same names and widths as the binary form.
TEST(FontProgramsType1, HexPfbAndLenIvFormsReadAlike) {
    Type1Builder plain = sample_type1();
    Type1Builder hex = plain;
    hex.hex = true;
    Type1Builder len_iv_zero = plain;
    len_iv_zero.len_iv = 0;
    const std::string binary = plain.build();
    const std::string wrapped =
        pfb({{1, plain.clear_text()}, {2, plain.encrypted()}, {1, "cleartomark\n"}});
    for (const std::string& bytes : {hex.build(), len_iv_zero.build(), wrapped}) {
        EXPECT_EQ(type1_char_names(bytes), type1_char_names(binary));
        EXPECT_EQ(type1_charstring_widths(bytes), type1_charstring_widths(binary));
    }
    // A negative lenIV counts as 4 (the builder then writes 4 leading bytes).
    Type1Builder negative = plain;
    negative.len_iv = -1;
    EXPECT_EQ(type1_charstring_widths(negative.build()), type1_charstring_widths(binary));
}

TEST(FontProgramsType1, EexecCiphertextForms) {
    // Whitespace, line breaks between digits included, is skipped and mixed case is accepted, so
    // the digits pair up into four bytes.
    EXPECT_EQ(type1_eexec_ciphertext("\r\n0a1B 2c\n3d4"), std::string("\x0a\x1b\x2c\x3d", 4));  // odd digit dropped
    EXPECT_EQ(type1_eexec_ciphertext(" 0a1b2c3dZ99"), std::string("\x0a\x1b\x2c\x3d", 4));   // stops at Z
    // Here the data is taken as binary: only the leading newline is dropped, and the rest,
    // hex-looking digits included, comes back unchanged.
    EXPECT_EQ(type1_eexec_ciphertext("\n0a1\xff rest"), "0a1\xff rest");                     // binary
    EXPECT_EQ(type1_eexec_ciphertext(""), "");
    const std::string plain = "some private text";
    // type1_encrypt puts the given leading bytes before the text and type1_decrypt drops that
    // many. A round trip with 4 leading bytes and with 0 therefore restores the text under either
    // key.
    EXPECT_EQ(type1_decrypt(type1_encrypt(plain, kType1EexecKey, "1234"), kType1EexecKey, 4), plain);
    EXPECT_EQ(type1_decrypt(type1_encrypt(plain, kType1CharstringKey, ""), kType1CharstringKey, 0), plain);
}

// A PFB segment header is 0x80, a type byte and a 4-byte little-endian length, and type 3 ends the
// data. In truncated_length the header declares 5 bytes but only "abc" follows, so nothing of that
// segment is kept.
TEST(FontProgramsType1, PfbPayload) {
    struct Case {
        const char* label;
        std::string data;
        std::string expected;
    };
    const std::string truncated_length = std::string("\x80\x01\x05\x00\x00\x00", 6) + "abc";
    const std::vector<Case> cases = {
        {"segments up to type 3", pfb({{1, "clear"}, {2, "BIN"}, {1, "tail"}}) + "junk", "clearBINtail"},
        {"stops at a segment without 0x80", pfb({{1, "one"}}, false) + "X" + pfb({{2, "two"}}), "one"},
        {"payload past the end not copied", pfb({{1, "one"}}, false) + truncated_length, "one"},
        {"header past the end", pfb({{1, "one"}}, false) + "\x80\x02\x01", "one"},
        {"not PFB", "%!PS-AdobeFont-1.0", "%!PS-AdobeFont-1.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(type1_pfb_payload(c.data), c.expected) << c.label;
}

// A builder without encoding text gives the standard base. In the custom text only 65 and 67 yield
// names: 66 sits in a % comment, 300 does not fit a byte, and 68/D lacks the space the other
// entries have. x is not a number, and 69 comes after readonly def.
TEST(FontProgramsType1, BuiltInEncoding) {
    Type1Builder b;
    EXPECT_TRUE(type1_builtin_encoding(b.build()).standard_base);
    b.encoding_text =
        "256 array\n0 1 255 {1 index exch /.notdef put} for\ndup 65 /A put % dup 66 /B put\n"
        "dup 300 /big put dup 67 /C put dup 68/D put dup x /E put\nreadonly def\ndup 69 /F put";
    const Type1ProgramEncoding enc = type1_builtin_encoding(b.build());
    EXPECT_FALSE(enc.standard_base);
    EXPECT_EQ(enc.names, (std::map<std::uint8_t, std::string>{{65, "A"}, {67, "C"}}));
    EXPECT_TRUE(type1_builtin_encoding("no encoding here").names.empty());
}

TEST(FontProgramsType1, MalformedProgramsGiveEmptyResults) {
    const std::string full = sample_type1().build();
    EXPECT_TRUE(type1_char_names("%!PS-AdobeFont-1.0 /CharStrings").empty());  // no eexec
    EXPECT_TRUE(type1_charstring_widths("").empty());
    // Every truncation reads without fault; declared lengths past the end
    // are not followed.
    for (std::size_t n = 0; n < full.size(); n += 7) {
        const std::string part = full.substr(0, n);
        (void)type1_char_names(part);
        (void)type1_charstring_widths(part);
        (void)type1_builtin_encoding(part);
    }
    // An empty charstring has no width.
    EXPECT_FALSE(type1_charstring_width("").has_value());
    EXPECT_FALSE(type1_charstring_width("\xFF\x00").has_value());  // truncated 32-bit number
    EXPECT_FALSE(type1_charstring_width(t1_num(5) + "\x0D").has_value());  // hsbw with one number
}

// The operators are one byte (hsbw 13, callsubr 10) or escape 12 followed by a second byte (sbw 7,
// div 12, callothersubr 16, pop 17). div leaves the quotient on the stack, so 625 / 2 makes the
// operands 84 and 312.5 and hsbw takes 312.5. callothersubr takes its argument count and number
// from the top, and pop hands the arguments back. So 0 250 2 2 12 returns 250 and 2 in order, and
// div gives 125.
TEST(FontProgramsType1, WidthsComputedBeforeHsbw) {
    const std::string hsbw_op = "\x0D", sbw = "\x0C\x07", div = "\x0C\x0C", other = "\x0C\x10",
                      pop = "\x0C\x11", callsubr = "\x0A";
    struct Case {
        const char* label;
        std::string charstring;
        std::optional<double> width;
    };
    const std::vector<Case> cases = {
        {"the advance as a quotient", t1_num(84) + t1_num(625) + t1_num(2) + div + hsbw_op, 312.5},
        {"the side bearing as a quotient", t1_num(11592) + t1_num(100) + div + t1_num(826) + hsbw_op, 826},
        {"sbw with a quotient", t1_num(0) + t1_num(0) + t1_num(1001) + t1_num(2) + div + t1_num(0) + sbw, 500.5},
        {"one number through callothersubr and pop",
         t1_num(0) + t1_num(600) + t1_num(1) + t1_num(3) + other + pop + hsbw_op, 600},
        {"two numbers come back in their order",
         t1_num(0) + t1_num(250) + t1_num(2) + t1_num(2) + t1_num(12) + other + pop + pop + div + hsbw_op, 125},
        {"division by zero", t1_num(0) + t1_num(600) + t1_num(0) + div + hsbw_op, std::nullopt},
        {"pop with nothing handed over", t1_num(0) + pop + hsbw_op, std::nullopt},
        {"callothersubr with more arguments than numbers", t1_num(0) + t1_num(5) + t1_num(3) + other + hsbw_op,
         std::nullopt},
        {"a subroutine before hsbw", t1_num(0) + callsubr + t1_num(0) + t1_num(500) + hsbw_op, std::nullopt},
        {"div with one number", t1_num(600) + div + t1_num(0) + t1_num(500) + hsbw_op, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(type1_charstring_width(c.charstring), c.width) << c.label;
    // Through the program: the computed width is kept, a glyph without one
    // has no entry.
    Type1Builder b;
    // cases[0] computes 312.5 and cases[8] calls a subroutine first, so only "half" gets an entry.
    b.glyphs = {{"half", cases[0].charstring + "\x0E"}, {"subr", cases[8].charstring + "\x0E"}};
    EXPECT_EQ(type1_charstring_widths(b.build()), (std::map<std::string, double>{{"half", 312.5}}));
}

// Compares charstring widths with the widths in the matching AFM file of an installed URW font,
// and skips when either file is missing. Every AFM name must appear in the program, but names with
// an underscore are left out of the width check.
TEST(FontProgramsType1, SystemFontMatchesItsMetrics) {
    auto t1 = read_file_bytes(kUrwType1 + "NimbusSans-Regular.t1");
    auto afm = read_file_bytes(kUrwType1 + "NimbusSans-Regular.afm");
    if (!t1 || !afm) GTEST_SKIP() << "fonts-urw-base35 not installed";
    const auto expected = afm_widths(*afm);
    ASSERT_GT(expected.size(), 300u);
    CachedType1Program program(shared(*t1));
    const auto& names = program.char_names();
    const auto& widths = program.charstring_widths();
    for (const auto& [name, width] : expected) {
        EXPECT_TRUE(names.count(name)) << name;
        if (name.find('_') != std::string::npos) continue;
        auto it = widths.find(name);
        ASSERT_NE(it, widths.end()) << name;
        EXPECT_EQ(it->second, width) << name;
    }
    EXPECT_TRUE(program.encoding().standard_base);
    // When the PFB form of the same font is installed, it must give the same names. Both forms
    // must pass the FontFile check.
    if (auto pfb_bytes = read_file_bytes(kUrwPfb + "NimbusSans-Regular.pfb")) {
        EXPECT_EQ(type1_char_names(*pfb_bytes), names);
        EXPECT_TRUE(valid_font_program_bytes("FontFile", std::nullopt, *pfb_bytes));
    }
    EXPECT_TRUE(valid_font_program_bytes("FontFile", std::nullopt, *t1));
}
}  // namespace
}  // namespace orlune
