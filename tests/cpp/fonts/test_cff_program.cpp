// The CFF program reader: numbers, INDEXes, DICTs, FDSelect, Type 2
// charstring widths, and the name-keyed and CID-keyed program views.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <limits>
#include <string>

#include "orlune/fonts/cff_program.h"
#include "orlune/fonts/font_programs.h"
#include "orlune/fonts/freetype_adapter.h"

#include "fonts/font_program_files.h"
#include "support/font_builders.h"
#include "support/pdf_builders.h"
#include "support/time_bounds.h"

namespace orlune {
namespace {

using namespace orlune::testing;
using orlune::testing::ref;

// Each case decodes one number at offset 0 under one syntax, and the same bytes can be a number in
// one syntax and an operator in another. Traces: 0x20 is 32, and 32 − 139 = −107. 0xF6 is 246 −
// 139 = 107. F7 00 gives (247 − 247)·256 + 0 + 108 = 108. FA FF gives 3·256 + 255 + 108 = 1131. FB
// 00 and FE FF mirror these as −108 and −1131.
TEST(FontProgramsCff, Numbers) {
    using K = CffNumber::Kind;
    using S = CffNumberSyntax;
    struct Case {
        std::string bytes;
        CffNumberSyntax syntax;
        CffNumber::Kind kind;
        double value;
        std::size_t length;
    };
    // More traces: 1C FF 38 is the signed 16-bit −200, and 1D with four bytes is the 32-bit 65536
    // in a DICT. FF 00 01 80 00 is the 16.16 fixed 1.5 in Type 2, but FF 00 00 09 60 is the 32-bit
    // 2400 in Type 1. 1E starts a nibble-coded real, so E 2 A 2 5 F is −2.25 and 1 C 3 F is 1E−3,
    // while 1E 12 has no end nibble. Empty input counts as an operator, not as truncation.
    const std::vector<Case> cases = {
        {"\x20", S::Dict, K::Number, -107, 1},
        {"\xF6", S::Type2Charstring, K::Number, 107, 1},
        {std::string("\xF7\x00", 2), S::Dict, K::Number, 108, 2},
        {"\xFA\xFF", S::Dict, K::Number, 1131, 2},
        {std::string("\xFB\x00", 2), S::Type1Charstring, K::Number, -108, 2},
        {"\xFE\xFF", S::Type1Charstring, K::Number, -1131, 2},
        {"\xF7", S::Dict, K::Truncated, 0, 0},
        {std::string("\x1C\xFF\x38", 3), S::Type2Charstring, K::Number, -200, 3},
        {std::string("\x1C\x00", 2), S::Dict, K::Truncated, 0, 0},
        {std::string("\x1C\x00\x05", 3), S::Type1Charstring, K::Operator, 0, 0},
        {std::string("\x1D\x00\x01\x00\x00", 5), S::Dict, K::Number, 65536, 5},
        {std::string("\x1D\x00\x01\x00\x00", 5), S::Type2Charstring, K::Operator, 0, 0},  // callgsubr
        {std::string("\xFF\x00\x01\x80\x00", 5), S::Type2Charstring, K::Number, 1.5, 5},
        {std::string("\xFF\x00\x00\x09\x60", 5), S::Type1Charstring, K::Number, 2400, 5},
        {std::string("\xFF\x00\x00\x09", 4), S::Type1Charstring, K::Truncated, 0, 0},
        {std::string("\xFF\x00\x00\x09\x60", 5), S::Dict, K::Operator, 0, 0},
        {"\x1E\xE2\xA2\x5F", S::Dict, K::Number, -2.25, 4},
        {"\x1E\x1C\x3F", S::Dict, K::Number, 1e-3, 3},
        {"\x1E\x12", S::Dict, K::Truncated, 0, 0},
        {"\x0D", S::Type1Charstring, K::Operator, 0, 0},
        {"", S::Dict, K::Operator, 0, 0},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const CffNumber n = cff_number(cases[i].bytes, 0, cases[i].syntax);
        EXPECT_EQ(n.kind, cases[i].kind) << "case " << i;
        // Only a Number result has a value and length worth checking; for the other kinds just the
        // kind is compared.
        if (n.kind != K::Number) continue;
        EXPECT_DOUBLE_EQ(n.value, cases[i].value) << "case " << i;
        EXPECT_EQ(n.length, cases[i].length) << "case " << i;
    }
}

// The INDEX is read from offset 2, past the "xx", so this checks that reading starts at the given
// offset and that end is an absolute position in the whole string.
TEST(FontProgramsCff, IndexesAndDicts) {
    const std::string index = "xx" + cff_index_bytes({"ab", "", "cde"});
    auto parsed = cff_index(index, 2);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->count, 3u);
    EXPECT_EQ(parsed->end, index.size());
    EXPECT_EQ(parsed->item(0), "ab");
    EXPECT_EQ(parsed->item(1), "");
    EXPECT_EQ(parsed->item(2), "cde");
    // An index at or past count gives no object instead of failing.
    EXPECT_FALSE(parsed->item(3));
    // A count of zero has no offSize or offsets, so the INDEX is just its two count bytes.
    EXPECT_EQ(cff_index(std::string("\x00\x00", 2), 0)->end, 2u);

    // count, offSize, offsets...
    struct Bad {
        const char* label;
        std::string bytes;
    };
    // Traces: "offsets past the end" declares 65535 items with four-byte offsets, far more than
    // the bytes given. "data past the end" has offsets 1 and 9, so it needs 8 data bytes where
    // only 3 exist.
    const std::vector<Bad> bad = {
        {"offSize 0", std::string("\x00\x01\x00\x01\x02", 5) + "a"},
        {"offSize 5", std::string("\x00\x01\x05", 3) + std::string(10, '\x01')},
        {"offsets past the end", std::string("\xFF\xFF\x04\x00\x00\x00\x01", 7)},
        {"data past the end", std::string("\x00\x01\x01\x01\x09", 5) + "abc"},
        {"last offset 0", std::string("\x00\x01\x01\x01\x00", 5)},
        {"one byte", std::string("\x00", 1)},
        {"offset past the data", ""},
    };
    // Only the last case is read from offset 7, inside an empty string; every other case starts at
    // 0.
    for (const auto& b : bad) EXPECT_FALSE(cff_index(b.bytes, b.label == std::string("offset past the data") ? 7 : 0)) << b.label;
    // Offsets out of order: the INDEX parses, the object does not.
    const std::string disordered_bytes = std::string("\x00\x02\x01\x03\x01\x03", 6) + "ab";
    // Count 2, offSize 1 and offsets 3, 1, 3: object 0 would run backwards from 3 to 1 and fails
    // alone, while object 1 spans 1 to 3, "ab".
    auto disordered = cff_index(disordered_bytes, 0);
    ASSERT_TRUE(disordered);
    EXPECT_FALSE(disordered->item(0));
    EXPECT_EQ(disordered->item(1), "ab");

    // Three entries: operator 18 with operands 5 and 6; the two-byte operator 12 37, keyed as
    // 1237, with 9; and operator 20 with the real 1.5 (nibbles 1 A 5 F).
    auto dict = cff_dict(t2_int(5) + t2_int(6) + "\x12" + dict_int(9) + "\x0C\x25" + "\x1E\x1A\x5F\x14");
    ASSERT_TRUE(dict);
    ASSERT_EQ(dict->size(), 3u);
    EXPECT_EQ(*cff_dict_operands(*dict, 18), (std::vector<double>{5, 6}));
    // cff_dict_offset takes the last operand, so the 5 is passed over for the 6.
    EXPECT_EQ(cff_dict_offset(*dict, 18), 6u);
    EXPECT_EQ(cff_dict_offset(*dict, 1237), 9u);
    EXPECT_EQ(cff_dict_operands(*dict, 20)->at(0), 1.5);
    EXPECT_FALSE(cff_dict_offset(*dict, 20));  // not an integer
    // A negative operand is not accepted as an offset.
    EXPECT_FALSE(cff_dict_offset(*cff_dict(t2_int(-4) + "\x11"), 17));
    EXPECT_FALSE(cff_dict(std::string("\x1C\x00", 2)));   // truncated number
    EXPECT_FALSE(cff_dict(std::string("\x8B\x0C", 2)));   // truncated operator
    // 49 operands are more than a DICT may stack, so the whole DICT fails.
    EXPECT_FALSE(cff_dict(std::string(49, '\x8B') + "\x11"));  // too many operands
}

// When the first stack-clearing operator finds one more argument than it takes, the first argument
// is added to the nominal width; otherwise the default holds. That means an odd count for hstem
// and hintmask, 3 for rmoveto, 2 for hmoveto or vmoveto, and 1 or 5 for endchar. For example, 40 0
// 50 hstem gives 100 + 40 = 140.
TEST(FontProgramsCff, CharstringWidths) {
    struct Case {
        const char* label;
        std::string charstring;
        std::optional<double> width;  // default 500, nominal 100
    };
    // Further traces: a lone odd number with no operator still yields 100 + 3. The fixed 16.16
    // value 2.5 gives 102.5. Empty input and a cut-off number give no width, not the default.
    const std::vector<Case> cases = {
        {"hstem with width", t2_int(40) + t2_int(0) + t2_int(50) + "\x01", 140},
        {"hstem without width", t2_int(0) + t2_int(50) + "\x01", 500},
        {"rmoveto with width", t2_int(-20) + t2_int(1) + t2_int(2) + "\x15", 80},
        {"rmoveto without width", t2_int(1) + t2_int(2) + "\x15", 500},
        {"hmoveto with width", t2_int(7) + t2_int(3) + "\x16", 107},
        {"hmoveto without width", t2_int(3) + "\x16", 500},
        {"vmoveto with width", t2_int(7) + t2_int(3) + "\x04", 107},
        {"endchar with width", t2_int(1) + "\x0E", 101},
        {"endchar alone", "\x0E", 500},
        {"endchar with accent and width", t2_int(2) + t2_int(0) + t2_int(0) + t2_int(65) + t2_int(97) + "\x0E", 102},
        {"endchar with accent", t2_int(0) + t2_int(0) + t2_int(65) + t2_int(97) + "\x0E", 500},
        {"hintmask with width", t2_int(9) + "\x13\xFF", 109},
        {"numbers only, odd", t2_int(3), 103},
        {"fixed width", std::string("\xFF\x00\x02\x80\x00\x0E", 6), 102.5},
        {"empty", "", std::nullopt},
        {"truncated number", std::string("\x1C\x01", 2), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(cff_charstring_width(c.charstring, 500, 100), c.width) << c.label;
}

// cff_fd_select takes the data, the offset of FDSelect within it, a glyph and the glyph count, and
// returns the glyph's font dictionary index.
TEST(FontProgramsCff, FdSelectFormats) {
    // Format 3: glyphs 0-2 -> 1, 3-5 -> 0, sentinel 6.
    const std::string f3 = "x" + std::string("\x03", 1) + be16(2) + be16(0) + "\x01" + be16(3) + std::string(1, '\0') +
                           be16(6);
    EXPECT_EQ(cff_fd_select(f3, 1, 0, 6), 1u);
    EXPECT_EQ(cff_fd_select(f3, 1, 2, 6), 1u);
    EXPECT_EQ(cff_fd_select(f3, 1, 3, 6), 0u);
    EXPECT_EQ(cff_fd_select(f3, 1, 5, 6), 0u);
    // Glyph 6 lies within a count of 7 but is not below the sentinel, so no range holds it.
    EXPECT_FALSE(cff_fd_select(f3, 1, 6, 7));   // at the sentinel
    EXPECT_FALSE(cff_fd_select(f3, 1, 5, 5));   // past the glyph count
    // Format 0 lists one font dictionary per glyph, here 2, 1 and 0 for glyphs 0 to 2, so glyph 3
    // has no byte.
    const std::string f0 = std::string("\x00\x02\x01\x00", 4);
    EXPECT_EQ(cff_fd_select(f0, 0, 0, 3), 2u);
    EXPECT_EQ(cff_fd_select(f0, 0, 1, 3), 1u);
    EXPECT_FALSE(cff_fd_select(f0, 0, 3, 10));  // past the data
    // Both ranges start at glyph 0; first glyphs must rise, so the lookup fails.
    const std::string unsorted = std::string("\x03", 1) + be16(2) + be16(0) + "\x01" + be16(0) + "\x00" + be16(6);
    EXPECT_FALSE(cff_fd_select(unsorted, 0, 1, 6));
    // 200 ranges are declared, but only part of one is present.
    const std::string truncated = std::string("\x03", 1) + be16(200) + be16(0) + "\x01";
    EXPECT_FALSE(cff_fd_select(truncated, 0, 0, 6));
    EXPECT_FALSE(cff_fd_select(std::string("\x04\x00", 2), 0, 0, 6));
    // An offset of 9 lies past the four bytes of f0.
    EXPECT_FALSE(cff_fd_select(f0, 9, 0, 6));
}

// A name-keyed CFF: .notdef, A (standard string 34), "foo" and "A" again.
CffBuilder name_keyed_cff() {
    // In the charset, SID 34 is the standard string "A" and 391, the first SID past the standard
    // strings, is the custom "foo". Glyph 0 is .notdef and is not listed.
    CffBuilder b;
    b.strings = {"foo"};
    b.charset = {34, 391, 34};
    b.fonts = {CffFontDict{500, 100, {}}};
    b.charstrings = {
        "\x0E",                                  // default width 500
        t2_int(567) + "\x0E",                    // 667
        t2_int(0) + t2_int(10) + "\x01\x0E",     // hstem without width: 500
        t2_int(-100) + t2_int(3) + "\x16\x0E",   // hmoveto with width: 0
    };
    return b;
}

TEST(FontProgramsCff, NameKeyedView) {
    CachedCffProgram program(shared(name_keyed_cff().build()));
    const auto& parsed = program.parsed();
    ASSERT_TRUE(parsed.has_value());
    EXPECT_FALSE(parsed->cid_keyed);
    ASSERT_EQ(parsed->glyph_names.size(), 4u);
    EXPECT_EQ(parsed->glyph_names[0], ".notdef");
    EXPECT_EQ(parsed->glyph_names[1], "A");
    EXPECT_EQ(parsed->glyph_names[2], "foo");
    EXPECT_EQ(parsed->glyph_by_name.at("A"), 3);  // the later glyph of a name wins
    EXPECT_EQ(parsed->glyph_by_name.at("foo"), 2);
    EXPECT_TRUE(parsed->glyph_by_cid.empty());
    // Standard encoding through the charset: code 65 is A.
    EXPECT_TRUE(parsed->glyph_by_byte[65].has_value());
    // Code 66 is B in the standard encoding, and no glyph in the charset is named B.
    EXPECT_FALSE(parsed->glyph_by_byte[66].has_value());
    // parsed() hands back the same object on each call, so the parse is held by the program.
    EXPECT_EQ(&program.parsed(), &program.parsed());

    EXPECT_EQ(program.type1_glyph_width(0), 500);
    EXPECT_EQ(program.type1_glyph_width(1), 667);
    EXPECT_EQ(program.type1_glyph_width(2), 500);
    EXPECT_EQ(program.type1_glyph_width(3), 0);
    // Glyph 4 is past the four charstrings.
    EXPECT_FALSE(program.type1_glyph_width(4));

    CffBuilder custom = name_keyed_cff();
    // Codes 200, 201 and 202 go to glyphs 1, 2 and 3 in charset order. The custom encoding
    // replaces the standard one, so 65 no longer maps.
    custom.custom_encoding = std::vector<std::uint8_t>{200, 201, 202};
    CachedCffProgram with_encoding(shared(custom.build()));
    ASSERT_TRUE(with_encoding.parsed().has_value());
    EXPECT_EQ(with_encoding.parsed()->glyph_by_byte[200], 1);
    EXPECT_EQ(with_encoding.parsed()->glyph_by_byte[202], 3);
    EXPECT_FALSE(with_encoding.parsed()->glyph_by_byte[65]);
}

TEST(FontProgramsCff, NegativeOrHugeWidthsAreUnusable) {
    CffBuilder b = name_keyed_cff();
    b.charstrings = {t2_int(-200) + "\x0E", t2_int(30000) + "\x0E", t2_int(0) + "\x0E", "\x0E"};
    b.fonts = {CffFontDict{500, 30000, {}}};
    CachedCffProgram program(shared(b.build()));
    // With nominal 30000, glyph 0 is 30000 − 200 = 29800, and glyph 3's bare endchar keeps the
    // default 500.
    EXPECT_EQ(program.type1_glyph_width(0), 29800);
    EXPECT_EQ(program.type1_glyph_width(3), 500);
    b.fonts = {CffFontDict{-5, -300, {}}};
    CachedCffProgram negative(shared(b.build()));
    // Default −5 and nominal −300 make glyph 0 −500 and glyph 3 −5, and neither width is returned.
    EXPECT_FALSE(negative.type1_glyph_width(0));
    EXPECT_FALSE(negative.type1_glyph_width(3));
}

// A CID-keyed CFF: glyph g has CID cids[g]; two font dictionaries.
CffBuilder cid_keyed_cff() {
    // In a CID-keyed program the charset entries are CIDs rather than SIDs.
    CffBuilder b;
    b.cid_keyed = true;
    b.charset = {10, 20, 10};  // glyphs 1..3; glyph 3 repeats CID 10
    b.fonts = {CffFontDict{1000, 0, {}}, CffFontDict{500, 200, {}}};
    // Glyph 1 adds 300 to font 0's nominal 0. Glyph 3's 1 2 hmoveto has one argument too many, so
    // 1 is added to font 1's nominal 200.
    b.charstrings = {"\x0E", t2_int(300) + "\x0E", "\x0E", t2_int(1) + t2_int(2) + "\x16\x0E"};
    // Format 3: glyphs 0-1 font 0, glyphs 2-3 font 1.
    b.fd_select = std::string("\x03", 1) + be16(2) + be16(0) + std::string(1, '\0') + be16(2) + "\x01" + be16(4);
    return b;
}

TEST(FontProgramsCff, CidKeyedViewAndWidths) {
    const std::string bytes = cid_keyed_cff().build();
    CachedCffProgram program(shared(bytes));
    const auto& parsed = program.parsed();
    ASSERT_TRUE(parsed.has_value());
    EXPECT_TRUE(parsed->cid_keyed);
    EXPECT_EQ(parsed->glyph_names.size(), 4u);
    EXPECT_TRUE(parsed->glyph_by_name.empty());
    // Unlike names, where the later glyph wins, CID 10 stays with glyph 1, the first glyph that
    // holds it; CID 0 belongs to .notdef.
    EXPECT_EQ(parsed->glyph_by_cid, (std::unordered_map<std::uint16_t, std::uint16_t>{{0, 0}, {10, 1}, {20, 2}}));
    // A CID-keyed program gives no byte-to-glyph mapping.
    for (const auto& g : parsed->glyph_by_byte) EXPECT_FALSE(g);

    EXPECT_EQ(cff_cid_glyph_width(bytes, 0), 1000);  // font 0 default
    EXPECT_EQ(cff_cid_glyph_width(bytes, 1), 300);   // font 0: nominal 0 + 300
    EXPECT_EQ(cff_cid_glyph_width(bytes, 2), 500);   // font 1 default
    EXPECT_EQ(cff_cid_glyph_width(bytes, 3), 201);   // font 1: nominal 200 + 1
    EXPECT_FALSE(cff_cid_glyph_width(bytes, 4));
    // The cached program's CID width for each glyph, including the absent glyph 4, equals the free
    // function's.
    for (std::uint32_t g = 0; g < 5; ++g) EXPECT_EQ(program.cid_glyph_width(g), cff_cid_glyph_width(bytes, g));
    // The evaluator agrees on glyphs whose CID selects them.
    EXPECT_EQ(program.type1_glyph_width(1), 300);
    EXPECT_EQ(program.type1_glyph_width(2), 500);

    CffBuilder format4 = cid_keyed_cff();
    // This format 4 FDSelect has one range sending glyphs from 0 to font 0, with sentinel 4. With
    // it, no glyph gets a width.
    format4.fd_select = std::string("\x04", 1) + be32(1) + be32(0) + be16(0) + be32(4);
    const std::string f4 = format4.build();
    for (std::uint32_t g = 0; g < 4; ++g) EXPECT_FALSE(cff_cid_glyph_width(f4, g)) << g;
}

// Every prefix of both programs, and every program with one byte inverted, is read through all
// three entry points. The results are discarded, so the test only asks that each call returns.
TEST(FontProgramsCff, HostileProgramsGiveNothing) {
    const std::string name_keyed = name_keyed_cff().build();
    const std::string cid_keyed = cid_keyed_cff().build();
    for (const std::string* full : {&name_keyed, &cid_keyed}) {
        for (std::size_t n = 0; n < full->size(); ++n) {
            const std::string part = full->substr(0, n);
            CachedCffProgram program(shared(part));
            (void)program.parsed();
            for (std::uint32_t g = 0; g < 5; ++g) {
                (void)program.type1_glyph_width(g);
                (void)program.cid_glyph_width(g);
            }
        }
        // Each byte flipped in turn.
        for (std::size_t i = 0; i < full->size(); ++i) {
            std::string mutated = *full;
            // XOR with 0xFF inverts all eight bits of byte i.
            mutated[i] = static_cast<char>(mutated[i] ^ 0xFF);
            CachedCffProgram program(shared(mutated));
            (void)program.parsed();
            for (std::uint32_t g = 0; g < 5; ++g) {
                (void)program.type1_glyph_width(g);
                (void)program.cid_glyph_width(g);
            }
        }
    }
    CachedCffProgram empty(shared(""));
    // An empty program yields no parse and no widths.
    EXPECT_FALSE(empty.parsed());
    EXPECT_FALSE(empty.type1_glyph_width(0));
    EXPECT_FALSE(empty.cid_glyph_width(0));
}

TEST(FontProgramsCff, NestedSubroutinesEndQuickly) {
    // Each local subr calls the next one many times; the nesting ends at
    // the evaluator's depth limit, but the calls multiply.
    CffBuilder b = name_keyed_cff();
    // With 2000 calls per level over 11 calling levels, following every call would take 2000^11
    // calls; the time bound checks that the limits end the work long before.
    std::vector<std::string> subrs;
    const int levels = 12;
    for (int level = 0; level < levels; ++level) {
        std::string body;
        if (level + 1 < levels) {
            // Subr indexes are biased by -107 when there are fewer than 1240.
            const std::string call = t2_int(static_cast<std::int16_t>(level + 1 - 107)) + "\x0A";
            for (int i = 0; i < 2000; ++i) body += call;
        }
        body += "\x0B";  // return
        subrs.push_back(body);
    }
    b.fonts = {CffFontDict{500, 100, subrs}};
    // Glyph 0 enters the chain through local subr 0, since −107 plus the bias 107 is 0.
    b.charstrings = {t2_int(5) + t2_int(-107) + "\x0A\x0E", "\x0E", "\x0E", "\x0E"};
    CachedCffProgram program(shared(b.build()));
    const auto start = std::chrono::steady_clock::now();
    (void)program.type1_glyph_width(0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, time_bound(5.0));
}

TEST(FontProgramsCff, WidthsThroughSubroutinesAndTheirLimits) {
    CffBuilder b = name_keyed_cff();
    // Local subr 0 gives the width, global subr 0 calls it; biases are 107.
    b.fonts = {CffFontDict{500, 100, {t2_int(250) + t2_int(10) + "\x16\x0B"}}};
    // The 0x0A inside this global subr calls the local subr of the glyph's font.
    b.global_subrs = {t2_int(-107) + "\x0A\x0B"};
    // In glyph 2, 12 10 adds −108 and 1 to make −107, but a subr number that comes from arithmetic
    // is refused, so there is no width. In glyph 3, the bias makes −106 index 1, and the font has
    // only subr 0.
    b.charstrings = {
        t2_int(-107) + "\x0A\x0E",                        // callsubr: 100 + 250
        t2_int(-107) + "\x1D\x0E",                        // callgsubr, then callsubr
        t2_int(-108) + t2_int(1) + "\x0C\x0A\x0A\x0E",  // a computed subr number: no width
        t2_int(-106) + "\x0A\x0E",                        // no such subr
    };
    CachedCffProgram program(shared(b.build()));
    EXPECT_EQ(program.type1_glyph_width(0), 350);
    EXPECT_EQ(program.type1_glyph_width(1), 350);
    EXPECT_FALSE(program.type1_glyph_width(2));
    EXPECT_FALSE(program.type1_glyph_width(3));

    // Two calls of the next at each of ten levels, before any width: the
    // glyph's work budget ends it, and the program's budget is spent
    // in proportion to its size, not to the calls' product.
    CffBuilder tree = name_keyed_cff();
    // Global subr k calls global subr k + 1 twice through 0x1D (callgsubr), so evaluating
    // everything would reach the leaf 2^10 times.
    for (int level = 0; level < 10; ++level) {
        const std::string call = t2_int(static_cast<std::int16_t>(level + 1 - 107)) + "\x1D";
        tree.global_subrs.push_back(call + call + "\x0B");
    }
    std::string leaf;
    // The leaf holds 100000 repetitions of a pushed 0 followed by a 0 byte, which makes each visit
    // to it costly.
    for (int i = 0; i < 100000; ++i) leaf += t2_int(0) + std::string(1, '\0');
    tree.global_subrs.push_back(leaf + "\x0B");
    const std::string chain = t2_int(-107) + "\x1D\x0E";
    // Glyphs 0 to 2 start the chain, while glyph 3 is cheap: 7 + nominal 100.
    tree.charstrings = {chain, chain, chain, t2_int(7) + "\x0E"};
    const std::string bytes = tree.build();
    // CffType2Widths::read gives an evaluator whose work allowance is shared by every glyph of the
    // program.
    auto widths = CffType2Widths::read(bytes);
    ASSERT_TRUE(widths);
    const std::uint64_t allowance = widths->work_left();
    // The allowance is kProgramWork plus kProgramWorkPerByte for each program byte, so it grows
    // with the program's size.
    EXPECT_EQ(allowance, CffType2Widths::kProgramWork + CffType2Widths::kProgramWorkPerByte * bytes.size());
    EXPECT_FALSE(widths->width(0));
    // A failed glyph costs exactly kGlyphWork, however many calls its chain holds.
    EXPECT_EQ(widths->work_left(), allowance - CffType2Widths::kGlyphWork);
    EXPECT_EQ(widths->width(3), 107);
    while (widths->work_left() > 0) (void)widths->width(0);
    // The loop above keeps charging failed glyphs until the program's allowance reaches zero;
    // after that even the cheap glyph 3 gives nothing.
    EXPECT_FALSE(widths->width(3));  // the program's budget is spent
}

TEST(FontProgramsCff, SystemOpenTypeCffMatchesItsMetrics) {
    // read_file_bytes gives nothing for an absent file, and the test then skips.
    auto otf = read_file_bytes(kUrwOtf + "NimbusSans-Regular.otf");
    auto afm = read_file_bytes(kUrwType1 + "NimbusSans-Regular.afm");
    if (!otf || !afm) GTEST_SKIP() << "fonts-urw-base35 not installed";
    // An OpenType font keeps its CFF data in the "CFF " table; the trailing space is part of the
    // tag.
    auto cff = sfnt_table(*otf, "CFF ");
    ASSERT_TRUE(cff);
    // The extracted table must pass as a FontFile3 program of subtype Type1C.
    EXPECT_TRUE(valid_font_program_bytes("FontFile3", "Type1C", *cff));
    CachedCffProgram program(shared(*cff));
    ASSERT_TRUE(program.parsed());
    const auto expected = afm_widths(*afm);
    std::size_t compared = 0;
    for (const auto& [name, width] : expected) {
        auto it = program.parsed()->glyph_by_name.find(name);
        // Every glyph named in the AFM must exist in the program, and its width must equal the
        // AFM's WX value exactly.
        ASSERT_NE(it, program.parsed()->glyph_by_name.end()) << name;
        EXPECT_EQ(program.type1_glyph_width(it->second), width) << name;
        ++compared;
    }
    // Requiring more than 300 compared glyphs makes the test fail if afm_widths found only a few
    // entries.
    EXPECT_GT(compared, 300u);
    // Standard encoding: code 65 is A, 32 space.
    const auto& by_byte = program.parsed()->glyph_by_byte;
    ASSERT_TRUE(by_byte[65] && by_byte[32]);
    EXPECT_EQ(program.parsed()->glyph_names[*by_byte[65]], "A");
    EXPECT_EQ(program.parsed()->glyph_names[*by_byte[32]], "space");
}
}  // namespace
}  // namespace orlune
