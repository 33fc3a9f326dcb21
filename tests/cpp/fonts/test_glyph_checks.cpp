/*
 * Checks the glyph and width findings that fonts::inspect gathers for shown text, from low-level
 * helpers up to whole documents. Helper tests cover CID widths from /W and /DW, CIDToGIDMap
 * tables, Type 1 /CharSet names, single-byte encodings, width_text formatting and Type 3 glyph
 * widths. Document tests build a PdfFile with the font builders, show text on one page through
 * page_with, run inspected, and compare the description strings of the summary lists, each
 * prefixed with label() of the font object. Tests that need installed system fonts skip when those
 * files cannot be read.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "orlune/fonts/font_inspection.h"
#include "orlune/fonts/font_programs.h"
#include "orlune/fonts/glyph_checks.h"
#include "support/executed_pdf.h"
#include "support/font_builders.h"
#include "support/pdf_builders.h"
#include "support/time_bounds.h"

namespace orlune {
namespace {

using namespace orlune::testing;
using fonts::CidWidths;

// Runs the content first, since inspection reads the executed text, then inspects with default
// limits; a failure is recorded and an empty summary returned, so the expectations that follow
// fail instead of reading an error.
FontEmbeddingSummary inspected(const PdfFile& f) {
    ExecutedPdf run = execute_file(f);
    auto r = fonts::inspect(run.pdf.store, SafetyLimits{}, run.content, InspectionNeed::Required);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message());
    return r.ok() ? std::move(r).value() : FontEmbeddingSummary{};
}

// Keeps list order, so comparisons also check the order in which findings were added.
std::vector<std::string> texts(const std::vector<RuleFailure>& failures) {
    std::vector<std::string> out;
    for (const auto& f : failures) out.push_back(f.description);
    return out;
}
using Texts = std::vector<std::string>;

// Every glyph and width list of the summary, for "nothing reported" checks.
Texts glyph_findings(const FontEmbeddingSummary& s) {
    Texts out;
    // failures is included, but the missing-/CharSet and missing-/CIDSet lists and
    // symbolic_truetype_cmaps are not, which lets the OpenType test expect no findings while
    // symbolic_truetype_cmaps holds one.
    for (const auto* list : {&s.notdef_glyphs, &s.notdef_glyphs_in_text_runs, &s.missing_truetype_glyphs,
                             &s.missing_type1_glyphs, &s.inconsistent_truetype_widths, &s.invalid_type1_subset_charsets,
                             &s.type1_charsets_omitting_program_glyphs, &s.invalid_cid_subset_cidsets,
                             &s.cid_sets_omitting_program_cids, &s.failures}) {
        for (const auto& f : *list) out.push_back(f.description);
    }
    return out;
}

// An unreadable file gives empty bytes, which do not parse, so the TrueType tests see no raw table
// and skip.
std::string file_or_empty(const std::string& path) { return read_file_bytes(path).value_or(""); }

// Four uppercase hex digits per CID, high nibble first: {1, 16} gives <00010010>, the two-byte
// codes Identity-H reads as CIDs.
std::string hex(const std::vector<std::uint16_t>& cids) {
    static const char* digits = "0123456789ABCDEF";
    std::string out = "<";
    for (auto c : cids) {
        for (int shift = 12; shift >= 0; shift -= 4) out.push_back(digits[(c >> shift) & 15]);
    }
    return out + ">";
}

using fonts::width_text;

// A PDF array of widths in width_text form, e.g. {500, 1200} gives [ 500.000 1200.000 ].
std::string numbers(const std::vector<double>& values) {
    std::string out = "[";
    for (double v : values) out += " " + width_text(v);
    return out + " ]";
}

// One page showing `content` with `font` as /F1.
PdfFile page_with(PdfFile f, int font, const std::string& content) {
    f.page(ref_to(f.stream(content)), "<< /Font << /F1 " + ref_to(font) + " >> >>");
    return f;
}

// Ends in a space because the finding text follows directly; the plain failures list uses the
// label without it, as the embedding test shows.
std::string label(int object) { return "font object " + std::to_string(object) + " 0 "; }

// ---------------------------------------------------------------- helpers

TEST(GlyphCheckHelpers, CidWidthsFromWAndDw) {
    struct Case {
        const char* label;
        PdfValue w;
        std::optional<PdfValue> dw;
        // Each CID with its expected width; nullopt means no width at all, not a default.
        std::vector<std::pair<std::uint16_t, std::optional<double>>> expected;
    };
    // In the first case CIDs 1 and 2 come from the first group, CID 3 stays without width although
    // the range 2 10 700 covers it, and CIDs 0 and 11 outside /W take /DW 900. A malformed or
    // out-of-range /W also drops the /DW default for uncovered CIDs, as CIDs 100 and 0 show, and
    // the last case's singles stop at 65535 instead of wrapping to CID 0.
    const std::vector<Case> cases = {
        {"singles and a range; the first group wins",
         array({integer(1), array({integer(100), PdfValue::real(200.5f), name("x")}), integer(2), integer(10),
                integer(700)}),
         integer(900),
         {{0, 900}, {1, 100}, {2, 200.5}, {3, std::nullopt}, {4, 700}, {10, 700}, {11, 900}}},
        {"no /DW: no default of 1000",
         array({integer(5), integer(5), integer(300)}), std::nullopt, {{5, 300}, {6, std::nullopt}}},
        {"a cut-short /W leaves later CIDs without width",
         array({integer(5), integer(6), integer(300), name("bad"), integer(7), integer(7), integer(1)}), integer(900),
         {{5, 300}, {7, std::nullopt}, {100, std::nullopt}}},
        {"a CID past 65535 stops the walk",
         array({integer(70000), array({integer(1)})}), integer(900), {{0, std::nullopt}}},
        {"singles running past CID 65535",
         array({integer(65535), array({integer(1), integer(2)})}), std::nullopt, {{65535, 1}, {0, std::nullopt}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<PdfDict::Entry> entries;
        entries.reserve(2);
        entries.emplace_back("W", c.w);
        if (c.dw) entries.emplace_back("DW", *c.dw);
        ObjectStore store = StoreBuilder().build();
        // No object references appear in /W, so an empty store serves for resolution.
        auto widths = fonts::parse_cid_widths(store, make_dict(entries), 32);
        ASSERT_TRUE(widths.ok());
        std::vector<std::uint16_t> cids;
        for (const auto& [cid, width] : c.expected) {
            EXPECT_EQ(widths->width_for(cid), width) << cid;
            cids.push_back(cid);
        }
        // widths_for is given the CIDs in ascending order, and each of its answers must equal
        // width_for for the same CID.
        std::sort(cids.begin(), cids.end());
        const auto all = widths->widths_for(cids);
        for (std::size_t i = 0; i < cids.size(); ++i) EXPECT_EQ(all[i], widths->width_for(cids[i]));
    }
}

TEST(GlyphCheckHelpers, RepeatedWArraysKeepOneWidthPerCid) {
    // A later singles array keeps widths only for the CIDs no earlier group
    // holds; repeating one large array adds nothing.
    PdfArray large;
    // One array of 65536 singles, width i % 7 for CID i, shared by all 200 repeats below.
    for (int i = 0; i < 65536; ++i) large.push_back(integer(i % 7));
    const PdfValue shared_array = PdfValue::array(large);
    // The range 5 6 900 comes first, then singles from CID 4: CID 4 gets 1 and CID 7 gets 4, while
    // the 2 and 3 meant for CIDs 5 and 6 are dropped because the range already holds them.
    PdfArray w = {integer(5), integer(6), integer(900), integer(4), array({integer(1), integer(2), integer(3),
                                                                           integer(4)})};
    // Each repeat starts at CID 0 and covers every CID, so only the first one fills any width.
    for (int i = 0; i < 200; ++i) {
        w.push_back(integer(0));
        w.push_back(shared_array);
    }
    ObjectStore store = StoreBuilder().build();
    std::vector<PdfDict::Entry> entries;
    entries.emplace_back("W", PdfValue::array(w));
    auto widths = fonts::parse_cid_widths(store, make_dict(entries), 32);
    ASSERT_TRUE(widths.ok());
    EXPECT_EQ(widths->widths.size(), 65536u - 2);  // CIDs 5 and 6 came from the range
    EXPECT_EQ(widths->width_for(4), 1);
    EXPECT_EQ(widths->width_for(5), 900);
    EXPECT_EQ(widths->width_for(7), 4);
    EXPECT_EQ(widths->width_for(3), 3);  // from the first repeat
    EXPECT_EQ(widths->width_for(65535), 65535 % 7);
    const std::vector<std::uint16_t> cids = {0, 3, 4, 5, 6, 7, 8, 65535};
    const auto all = widths->widths_for(cids);
    for (std::size_t i = 0; i < cids.size(); ++i) EXPECT_EQ(all[i], widths->width_for(cids[i])) << cids[i];
}

TEST(GlyphCheckHelpers, CidToGidTableOfOddLength) {
    fonts::CidToGidMap map;
    map.kind = fonts::CidToGidMap::Kind::Table;
    // Two bytes per CID, high byte first, as the expected glyphs 5 and 0x0102 show; the fifth byte
    // is half an entry.
    map.table = std::make_shared<const std::string>(std::string("\x00\x05\x01\x02\x07", 5));
    EXPECT_EQ(map.glyph_for(0), 5);
    EXPECT_EQ(map.glyph_for(1), 0x0102);
    EXPECT_FALSE(map.glyph_for(2));  // one byte of its entry
    // A CID past the table's end has no glyph, while Identity maps even 65535 to itself.
    EXPECT_FALSE(map.glyph_for(65535));
    map.kind = fonts::CidToGidMap::Kind::Identity;
    EXPECT_EQ(map.glyph_for(65535), 65535);
}

TEST(GlyphCheckHelpers, CharSetNamesEncodingsAndTexts) {
    // Text before the first slash and after a space is skipped, and the empty name after the lone
    // slash is dropped.
    EXPECT_EQ(fonts::type1_charset_names("ignored/A/B extra/ /.notdef/C"),
              (std::set<std::string>{"A", "B", ".notdef", "C"}));
    // One invalid byte empties the whole set, including the valid A.
    EXPECT_TRUE(fonts::type1_charset_names("/A/\xFF").empty());  // not UTF-8

    EXPECT_EQ(fonts::single_encoded_character(PredefinedEncoding::WinAnsi, 0x80), U'\u20AC');
    EXPECT_EQ(fonts::single_encoded_character(PredefinedEncoding::WinAnsi, 0xE9), U'\u00E9');
    EXPECT_EQ(fonts::single_encoded_character(PredefinedEncoding::WinAnsi, 0xA0), U' ');  // "space" twice
    EXPECT_EQ(fonts::single_encoded_character(PredefinedEncoding::MacRoman, 0x8E), U'\u00E9');
    EXPECT_EQ(fonts::single_encoded_character(PredefinedEncoding::MacRoman, 0xDB), U'\u00A4');  // currency
    EXPECT_FALSE(fonts::single_encoded_character(PredefinedEncoding::WinAnsi, 0x01));
    // StandardEncoding gives no single character here, even for 0x41.
    EXPECT_FALSE(fonts::single_encoded_character(PredefinedEncoding::Standard, 0x41));

    EXPECT_EQ(width_text(500), "500.000");
    EXPECT_EQ(width_text(501.5), "501.500");
    // Always three decimals, and negative zero prints without its sign.
    EXPECT_EQ(width_text(-0.0), "0.000");

    // The width is the first operand of a leading d0 or d1, with comments skipped; an operator
    // before it or a non-number operand gives none.
    EXPECT_EQ(fonts::type3_glyph_width("500 0 d0 0 0 m"), 500);
    EXPECT_EQ(fonts::type3_glyph_width("% width\n600 0 0 0 10 10 d1"), 600);
    EXPECT_FALSE(fonts::type3_glyph_width("0 0 m 500 0 d0"));
    EXPECT_FALSE(fonts::type3_glyph_width("abc 0 d0"));
}

// ---------------------------------------------------------------- TrueType

struct TrueTypeProgram {
    std::string bytes;
    // Empty when the bytes do not parse as TrueType.
    std::optional<RawTrueType> raw;

    explicit TrueTypeProgram(std::string b)
        : bytes(std::move(b)), raw(RawTrueType::parse(std::make_shared<const std::string>(bytes))) {}
    // Advance in font units scaled to 1000 per em: 1024 units at 2048 per em give 500.
    double width(std::uint16_t glyph) const { return *raw->glyph_hor_advance(glyph) * 1000.0 / *raw->units_per_em; }
    // Looks the character up through the program's own cmap before taking its advance.
    double unicode_width(char32_t c) const { return width(*raw->glyph_index(c)); }
};

// A simple TrueType font over `program`, first code `first`.
// `opentype`: embedded as /FontFile3 /Subtype /OpenType instead of /FontFile2.
int truetype_font(PdfFile& f, const std::string& program, int flags, const std::string& encoding, int first,
                  const std::vector<double>& widths, bool opentype = false) {
    // /Length1 goes only on the /FontFile2 form; the /OpenType stream carries its /Subtype
    // instead.
    int file = opentype ? f.stream(program, "/Subtype /OpenType")
                        : f.stream(program, "/Length1 " + std::to_string(program.size()));
    int descriptor = f.add("<< /Type /FontDescriptor /FontName /X /Flags " + std::to_string(flags) +
                           (opentype ? " /FontFile3 " : " /FontFile2 ") + ref_to(file) + " >>");
    // /LastChar is first plus the width count minus one: first 0xE8 with two widths gives 0xE9.
    return f.add("<< /Type /Font /Subtype /TrueType /BaseFont /X /FirstChar " + std::to_string(first) + " /LastChar " +
                 std::to_string(first + static_cast<int>(widths.size()) - 1) + " /Widths " + numbers(widths) + " " +
                 encoding + " /FontDescriptor " + ref_to(descriptor) + " >>");
}

TEST(GlyphTrueType, DejaVuWithWinAnsiEncoding) {
    const TrueTypeProgram dejavu(file_or_empty("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    if (!dejavu.raw) GTEST_SKIP() << "DejaVu Sans not installed";
    // Bytes 0xE8-0xE9: egrave, eacute.
    const std::vector<double> right = {dejavu.unicode_width(U'\u00E8'), dejavu.unicode_width(U'\u00E9')};
    PdfFile clean;
    int font = truetype_font(clean, dejavu.bytes, 32, "/Encoding /WinAnsiEncoding", 0xE8, right);
    // Byte 0xE9 is shown twice and still nothing is reported.
    EXPECT_EQ(glyph_findings(inspected(page_with(clean, font, "BT /F1 12 Tf <E8E9E9> Tj ET"))), Texts{});

    PdfFile wrong;
    // Widths off by 1 and by 1.5: only byte 233 is reported, so a difference of one unit passes.
    font = truetype_font(wrong, dejavu.bytes, 32, "/Encoding /WinAnsiEncoding", 0xE8, {right[0] + 1, right[1] + 1.5});
    FontEmbeddingSummary s = inspected(page_with(wrong, font, "BT /F1 12 Tf <E8E9> Tj ET"));
    EXPECT_EQ(texts(s.inconsistent_truetype_widths),
              Texts{label(font) + "has rendered byte 233 width " + width_text(right[1]) +
                    " in its embedded TrueType program but " + width_text(right[1] + 1.5) + " in /Widths"});

    // A byte WinAnsiEncoding leaves unused selects no glyph; no width is
    // compared outside /Widths.
    PdfFile unused;
    font = truetype_font(unused, dejavu.bytes, 32, "/Encoding /WinAnsiEncoding", 0xE8, right);
    s = inspected(page_with(unused, font, "BT /F1 12 Tf <01E8> Tj ET"));
    // Byte 1 counts both as a .notdef use and as a missing glyph.
    EXPECT_EQ(texts(s.notdef_glyphs), Texts{label(font) + "references the .notdef glyph for a rendered byte"});
    EXPECT_EQ(texts(s.missing_truetype_glyphs), Texts{label(font) + "has no embedded TrueType glyph for rendered byte 1"});
    EXPECT_TRUE(s.inconsistent_truetype_widths.empty());
}

// A format 0 cmap subtable (byte codes) and a format 6 one (a run of codes).
std::string format0(const std::map<int, int>& glyphs) {
    // One glyph id byte per code, for all 256 codes.
    std::string ids(256, '\0');
    for (auto [code, glyph] : glyphs) ids[static_cast<std::size_t>(code)] = static_cast<char>(glyph);
    // Format, length 262 (6 header bytes plus 256 ids) and language.
    return be16(0) + be16(262) + be16(0) + ids;
}
std::string format6(std::uint16_t first, const std::vector<std::uint16_t>& glyphs) {
    // The length is the 10-byte header plus two bytes per glyph; codes run upward from first.
    std::string out = be16(6) + be16(static_cast<std::uint32_t>(10 + 2 * glyphs.size())) + be16(0) + be16(first) +
                      be16(static_cast<std::uint32_t>(glyphs.size()));
    for (auto g : glyphs) out += be16(g);
    return out;
}

TEST(GlyphTrueType, MacRomanSubtableTakesTheMacCodeOfTheGlyphName) {
    // Glyph 2 is eacute at its Mac OS Roman code 0x8E; glyph 3 sits at 0xE9,
    // the WinAnsi byte (and the Unicode value) of eacute.
    const TrueTypeProgram program(orlune::testing::truetype_font(
        4, {0, 100, 600, 900}, cmap_table({{1, 0, format0({{0x8E, 2}, {0xE9, 3}})}})));
    // The only cmap subtable here is the (1, 0) Mac Roman one.
    ASSERT_TRUE(program.raw);
    PdfFile f;
    // Only glyph 2's width is listed for byte 0xE9 and nothing is reported, so the check reached
    // eacute through its Mac code rather than the byte itself.
    int font = truetype_font(f, program.bytes, 32, "/Encoding /WinAnsiEncoding", 0xE9, {program.width(2)});
    EXPECT_EQ(glyph_findings(inspected(page_with(f, font, "BT /F1 12 Tf <E9> Tj ET"))), Texts{});
}

TEST(GlyphTrueType, SymbolicFontsUseTheSymbolRange) {
    // A (3, 0) subtable whose codes begin at 0xF041, with glyphs 1 and 2 for 0xF041 and 0xF042.
    const TrueTypeProgram program(
        orlune::testing::truetype_font(3, {0, 100, 300}, cmap_table({{3, 0, format6(0xF041, {1, 2})}})));
    ASSERT_TRUE(program.raw);
    PdfFile f;
    // Flags 4 without /Encoding: bytes 0x41 to 0x43 are looked up at 0xF000 plus the byte, so A
    // and B find glyphs 1 and 2 and C finds none.
    int font = truetype_font(f, program.bytes, 4, "", 0x41, {program.width(1), program.width(2) + 20, 0});
    FontEmbeddingSummary s = inspected(page_with(f, font, "BT /F1 12 Tf (ABC) Tj ET"));
    // Only B is reported, for the 20 units added to its width; C has no glyph, and the summary
    // holds one .notdef finding.
    EXPECT_EQ(texts(s.inconsistent_truetype_widths),
              Texts{label(font) + "has rendered byte 66 width 146.484 in its embedded TrueType program but 166.484 in "
                                  "/Widths"});
    EXPECT_EQ(texts(s.missing_truetype_glyphs), Texts{label(font) + "has no embedded TrueType glyph for rendered byte 67"});
    EXPECT_EQ(s.notdef_glyphs.size(), 1u);

    // With an /Encoding a symbolic font is not looked up at all.
    PdfFile named;
    font = truetype_font(named, program.bytes, 4, "/Encoding /WinAnsiEncoding", 0x41, {0, 0, 0});
    s = inspected(page_with(named, font, "BT /F1 12 Tf (ABC) Tj ET"));
    EXPECT_TRUE(s.missing_truetype_glyphs.empty());
    EXPECT_TRUE(s.inconsistent_truetype_widths.empty());
}

// ---------------------------------------------------------------- Type 1

std::string hsbw(int width) { return t1_num(0) + t1_num(width) + "\x0D" + "\x0E"; }

// Three glyphs whose charstrings set advances 0, 500 and 1200 through hsbw.
Type1Builder small_type1() {
    Type1Builder b;
    b.glyphs = {{".notdef", hsbw(0)}, {"A", hsbw(500)}, {"B", hsbw(1200)}};
    return b;
}

int type1_font(PdfFile& f, const std::string& program, const std::string& base, const std::string& extra,
               const std::string& descriptor_extra = "") {
    // Fixed /Length entries whatever the program's actual segments.
    int file = f.stream(program, "/Length1 10 /Length2 10 /Length3 0");
    int descriptor = f.add("<< /Type /FontDescriptor /FontName /" + base + " /Flags 32 /FontFile " + ref_to(file) +
                           " " + descriptor_extra + " >>");
    return f.add("<< /Type /Font /Subtype /Type1 /BaseFont /" + base + " " + extra + " /FontDescriptor " +
                 ref_to(descriptor) + " >>");
}

TEST(GlyphType1, PresenceAndWidthsFromTheProgram) {
    const std::string program = small_type1().build();
    struct Case {
        const char* label;
        std::string font, shown;
        Texts missing, widths;
        std::size_t notdef;
    };
    // The first case relies on the font's built-in encoding for A and B; a code below /FirstChar
    // compares against width 0; a /Differences entry to .notdef compares the .notdef advance of 0
    // and adds one .notdef finding.
    const std::vector<Case> cases = {
        {"built-in StandardEncoding, a width of 1132 or more", "/FirstChar 65 /LastChar 66 /Widths [500 1200]", "AB",
         {}, {}, 0},
        {"width within one unit", "/FirstChar 65 /LastChar 66 /Widths [501 1199]", "AB", {}, {}, 0},
        {"a code before /FirstChar counts as width 0", "/FirstChar 66 /LastChar 66 /Widths [1200]", "AB", {},
         {"has rendered byte 65 width 500.000 in its embedded Type1 program but 0.000 in /Widths"}, 0},
        {"a glyph the program lacks", "/FirstChar 65 /LastChar 67 /Widths [500 1200 0]", "C",
         {"has no embedded Type1 glyph for rendered byte 67"}, {}, 0},
        {"/Differences select .notdef", "/FirstChar 65 /LastChar 66 /Widths [500 1200] /Encoding << /Differences [65 "
         "/.notdef] >>", "A", {}, {"has rendered byte 65 width 0.000 in its embedded Type1 program but 500.000 in /Widths"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PdfFile f;
        int font = type1_font(f, program, "Test", c.font);
        FontEmbeddingSummary s = inspected(page_with(f, font, "BT /F1 12 Tf (" + c.shown + ") Tj ET"));
        Texts missing, widths;
        for (const auto& m : c.missing) missing.push_back(label(font) + m);
        for (const auto& m : c.widths) widths.push_back(label(font) + m);
        EXPECT_EQ(texts(s.missing_type1_glyphs), missing);
        // Type 1 width mismatches share the inconsistent_truetype_widths list with TrueType ones.
        EXPECT_EQ(texts(s.inconsistent_truetype_widths), widths);
        EXPECT_EQ(s.notdef_glyphs.size(), c.notdef);
        EXPECT_TRUE(s.failures.empty());
    }
}

TEST(GlyphType1, UrwProgramValidatesClean) {
    const std::string program = file_or_empty("/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1");
    if (program.empty()) GTEST_SKIP() << "URW base35 Type 1 fonts not installed";
    // Widths measured from the program's charstrings, keyed by glyph name.
    const auto widths = type1_charstring_widths(program);
    const std::string shown = "Hello, World";
    std::vector<double> w;
    for (int code = 32; code <= 122; ++code) {
        auto name = predefined_glyph_name(PredefinedEncoding::WinAnsi, static_cast<std::uint8_t>(code));
        auto it = name ? widths.find(std::string(*name)) : widths.end();
        // Codes without a WinAnsi name or a charstring get width 0.
        w.push_back(it == widths.end() ? 0 : it->second);
    }
    PdfFile f;
    int font = type1_font(f, program, "NimbusSans-Regular",
                          "/FirstChar 32 /LastChar 122 /Widths " + numbers(w) + " /Encoding /WinAnsiEncoding");
    // Widths taken from the program itself must give no findings for the shown text.
    EXPECT_EQ(glyph_findings(inspected(page_with(f, font, "BT /F1 12 Tf (" + shown + ") Tj ET"))), Texts{});
}

TEST(GlyphType1, SubsetCharSets) {
    const std::string program = small_type1().build();
    struct Case {
        const char* label;
        std::string descriptor, encoding, shown;
        // pdfa is what invalid_type1_subset_charsets must hold and pdfua what
        // type1_charsets_omitting_program_glyphs must hold.
        Texts pdfa, pdfua;
    };
    const Texts none;
    // The first list needs a rendered glyph missing from /CharSet through the PDF encoding; a
    // glyph reached only through the built-in encoding is not counted there, while a program glyph
    // left out of /CharSet, or a listed glyph the program lacks, goes to the second list.
    const std::vector<Case> cases = {
        {"complete /CharSet", "/CharSet (/A/B)", "/Encoding /WinAnsiEncoding", "AB", none, none},
        {"no /CharSet", "", "", "A", none, none},  // the missing /CharSet is a fact of its own
        {"a listed glyph the program lacks", "/CharSet (/A/B/Z)", "", "A", none,
         {"has a descriptor /CharSet that omits a glyph from its embedded Type1 program"}},
        {"an omitted glyph, rendered through WinAnsiEncoding", "/CharSet (/A)", "/Encoding /WinAnsiEncoding", "B",
         {"has a rendered Type1 glyph absent from its descriptor /CharSet"},
         {"has a descriptor /CharSet that omits a glyph from its embedded Type1 program"}},
        {"an omitted glyph reached only through the built-in encoding", "/CharSet (/A)", "", "B", none,
         {"has a descriptor /CharSet that omits a glyph from its embedded Type1 program"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PdfFile f;
        // The ABCDEF+ prefix of the name makes the font a subset, which the /CharSet checks
        // concern.
        int font = type1_font(f, program, "ABCDEF+Test", "/FirstChar 65 /LastChar 66 /Widths [500 1200] " + c.encoding,
                              c.descriptor);
        FontEmbeddingSummary s = inspected(page_with(f, font, "BT /F1 12 Tf (" + c.shown + ") Tj ET"));
        Texts pdfa, pdfua;
        for (const auto& m : c.pdfa) pdfa.push_back(label(font) + m);
        for (const auto& m : c.pdfua) pdfua.push_back(label(font) + m);
        EXPECT_EQ(texts(s.invalid_type1_subset_charsets), pdfa);
        EXPECT_EQ(texts(s.type1_charsets_omitting_program_glyphs), pdfua);
        // A subset without /CharSet is reported once in its own list and in neither of the two
        // above.
        EXPECT_EQ(texts(s.missing_type1_subset_charsets),
                  c.descriptor.empty() ? Texts{label(font) + "is a Type1 subset without a descriptor /CharSet string"}
                                       : none);
    }
}

TEST(GlyphType1, ComputedWidthsAndGlyphsWithoutOne) {
    // A advances 1001 / 2 = 500.5; B calls a subroutine before its hsbw, so
    // the program tells no width for it.
    Type1Builder b;
    b.glyphs = {{".notdef", hsbw(0)},
                {"A", t1_num(0) + t1_num(1001) + t1_num(2) + "\x0C\x0C" + "\x0D\x0E"},
                {"B", t1_num(0) + "\x0A" + t1_num(0) + t1_num(500) + "\x0D\x0E"}};
    const std::string program = b.build();
    struct Case {
        const char* label;
        std::string widths;
        Texts failures;
    };
    // B's /Widths entry of 777 is never compared, since the program gives no width for B.
    const std::vector<Case> cases = {
        {"matching widths", "[500.5 777]", {}},
        {"a wrong width for the computed advance", "[600 777]",
         {"has rendered byte 65 width 500.500 in its embedded Type1 program but 600.000 in /Widths"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PdfFile f;
        int font = type1_font(f, program, "Test", "/FirstChar 65 /LastChar 66 /Widths " + c.widths);
        FontEmbeddingSummary s = inspected(page_with(f, font, "BT /F1 12 Tf (AB) Tj ET"));
        Texts expected;
        for (const auto& m : c.failures) expected.push_back(label(font) + m);
        EXPECT_EQ(texts(s.inconsistent_truetype_widths), expected);
        // B without a width is still present in the program, so it is not missing.
        EXPECT_TRUE(s.missing_type1_glyphs.empty());
    }
}

TEST(GlyphEmbedding, ProgramHeadersAndUndecodableStreams) {
    // "%!FontType1-1.0" is a Type 1 header as "%!PS-AdobeFont-1.0" is.
    std::string font_type1 = small_type1().build();
    // Those 18 characters are the header replaced below.
    ASSERT_TRUE(font_type1.starts_with("%!PS-AdobeFont-1.0"));
    font_type1.replace(0, 18, "%!FontType1-1.0");
    {
        PdfFile f;
        int font = type1_font(f, font_type1, "Test", "/FirstChar 65 /LastChar 66 /Widths [500 1200]");
        EXPECT_EQ(glyph_findings(inspected(page_with(f, font, "BT /F1 12 Tf (AB) Tj ET"))), Texts{});
    }
    // A CFF program written as it is under /FlateDecode cannot be decoded:
    // the font is not embedded, and its raw bytes are not read for glyphs
    // or widths either. Without the filter the same bytes are a program.
    CffBuilder cff;
    cff.charset = {34};  // A
    cff.charstrings = {"\x0E", t2_int(667) + "\x0E"};
    for (const bool filtered : {true, false}) {
        SCOPED_TRACE(filtered ? "/FlateDecode over raw data" : "no filter");
        PdfFile f;
        // The Type1C subtype makes the stream a CFF program under /FontFile3.
        int file = f.stream(cff.build(), filtered ? "/Subtype /Type1C /Filter /FlateDecode" : "/Subtype /Type1C");
        int descriptor = f.add("<< /Type /FontDescriptor /FontName /Test /Flags 32 /FontFile3 " + ref_to(file) + " >>");
        int font = f.add("<< /Type /Font /Subtype /Type1 /BaseFont /Test /FirstChar 65 /LastChar 65 /Widths [500] "
                         "/Encoding /WinAnsiEncoding /FontDescriptor " + ref_to(descriptor) + " >>");
        FontEmbeddingSummary s = inspected(page_with(f, font, "BT /F1 12 Tf (A) Tj ET"));
        if (filtered) {
            // An undecodable program counts as not embedded: a bare failure with the font's label
            // and no glyph or width checks.
            EXPECT_EQ(texts(s.failures), Texts{"font object " + std::to_string(font) + " 0"});
            EXPECT_TRUE(s.inconsistent_truetype_widths.empty());
        } else {
            EXPECT_TRUE(s.failures.empty());
            EXPECT_EQ(texts(s.inconsistent_truetype_widths),
                      Texts{label(font) + "has rendered byte 65 width 667.000 in its embedded Type1C program but "
                                          "500.000 in /Widths"});
        }
    }
}

// ---------------------------------------------------------------- Type 3

TEST(GlyphType3, CharProcsAndTheirWidths) {
    PdfFile f;
    // Glyph a declares 500 with d0; glyph b declares 600 with d1 after a comment.
    int a = f.stream("500 0 d0 0 0 m");
    int b = f.stream("% glyph b\n600 0 0 0 10 10 d1");
    // The /Differences map 97, 98 and 99 to a, b and c, and /CharProcs lacks c.
    int font = f.add("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 10 10] /FontMatrix [0.001 0 0 0.001 0 0] "
                     "/CharProcs << /a " + ref_to(a) + " /b " + ref_to(b) + " >> /Encoding << /Differences [97 /a /b "
                     "/c] >> /FirstChar 97 /LastChar 99 /Widths [501.5 600 700] >>");
    FontEmbeddingSummary s = inspected(page_with(f, font, "BT /F1 12 Tf (abcd) Tj ET"));
    // a differs by 1.5 and is reported; b matches at 600.
    EXPECT_EQ(texts(s.inconsistent_truetype_widths),
              Texts{label(font) + "has rendered Type3 byte 97 width 500.000 in its /CharProc but 501.500 in /Widths"});
    // Byte 99 names c, which has no procedure, and byte 100 lies past the /Differences; both go to
    // the Type 1 missing-glyph list.
    EXPECT_EQ(texts(s.missing_type1_glyphs), (Texts{label(font) + "has no Type3 /CharProcs entry for rendered byte 99",
                                                   label(font) + "has no Type3 /CharProcs entry for rendered byte 100"}));
    EXPECT_EQ(texts(s.notdef_glyphs), Texts{label(font) + "references the .notdef glyph for a rendered byte"});
    EXPECT_TRUE(s.notdef_glyphs_in_text_runs.empty());  // Type 3 fonts have their own check
}

// ---------------------------------------------------------------- Type1C

TEST(GlyphType1C, PresenceAndWidthsFromCharstrings) {
    CffBuilder b;
    b.charset = {34, 35};  // A, B
    b.fonts = {CffFontDict{500, 100, {}}};
    b.charstrings = {"\x0E", t2_int(567) + "\x0E", "\x0E"};  // .notdef 500, A 667, B 500
    const std::string program = b.build();
    PdfFile f;
    int file = f.stream(program, "/Subtype /Type1C");
    int descriptor = f.add("<< /Type /FontDescriptor /FontName /Test /Flags 32 /FontFile3 " + ref_to(file) + " >>");
    // Byte 68 maps to .notdef, whose program width 500 matches; A matches at 667, B is 2 units
    // off, and C at byte 67 has no glyph in the charset.
    int font = f.add("<< /Type /Font /Subtype /Type1 /BaseFont /Test /FirstChar 65 /LastChar 68 /Widths [667 502 0 "
                     "500] /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [68 /.notdef] >> /FontDescriptor " +
                     ref_to(descriptor) + " >>");
    FontEmbeddingSummary s = inspected(page_with(f, font, "BT /F1 12 Tf (ABCD) Tj ET"));
    EXPECT_TRUE(s.failures.empty());
    EXPECT_EQ(texts(s.inconsistent_truetype_widths),
              Texts{label(font) + "has rendered byte 66 width 500.000 in its embedded Type1C program but 502.000 in "
                                  "/Widths"});
    EXPECT_EQ(texts(s.missing_type1_glyphs), Texts{label(font) + "has no embedded Type1C glyph for rendered byte 67"});
    // .notdef from the encoding and from the program: reported once.
    EXPECT_EQ(texts(s.notdef_glyphs), Texts{label(font) + "references the .notdef glyph for a rendered byte"});
}

// ---------------------------------------------------------------- CIDFonts

// A Type0 font with Identity-H over a descendant CIDFont.
struct Type0Font {
    int type0 = 0;
    int descendant = 0;
};

Type0Font type0_font(PdfFile& f, const std::string& subtype, const std::string& base, const std::string& file_entry,
                     const std::string& descendant_extra, const std::string& descriptor_extra = "") {
    // Flags 4 on the descriptor and an Identity ordering on the descendant; the Type 0 font uses
    // Identity-H, so the shown two-byte codes are CIDs.
    int descriptor =
        f.add("<< /Type /FontDescriptor /FontName /" + base + " /Flags 4 " + file_entry + " " + descriptor_extra + " >>");
    Type0Font out;
    out.descendant = f.add("<< /Type /Font /Subtype /" + subtype + " /BaseFont /" + base +
                           " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                           "/FontDescriptor " + ref_to(descriptor) + " " + descendant_extra + " >>");
    out.type0 = f.add("<< /Type /Font /Subtype /Type0 /BaseFont /" + base + " /Encoding /Identity-H /DescendantFonts [" +
                      ref_to(out.descendant) + "] >>");
    return out;
}

TEST(GlyphCidFontType2, DejaVuGlyphsAndWidths) {
    const TrueTypeProgram dejavu(file_or_empty("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    if (!dejavu.raw) GTEST_SKIP() << "DejaVu Sans not installed";
    // Glyph indices of A and B, used as CIDs since /CIDToGIDMap is Identity.
    const std::uint16_t a = *dejavu.raw->glyph_index(U'A'), b = *dejavu.raw->glyph_index(U'B');
    const std::uint32_t count = *dejavu.raw->glyph_count;
    auto build = [&](const std::string& w, const std::string& map, const std::vector<std::uint16_t>& shown) {
        PdfFile f;
        int file = f.stream(dejavu.bytes);
        Type0Font font = type0_font(f, "CIDFontType2", "DejaVuSans", "/FontFile2 " + ref_to(file), w + " " + map);
        return std::make_pair(page_with(f, font.type0, "BT /F1 12 Tf " + hex(shown) + " Tj ET"), font.type0);
    };
    // A single [w] group for a and a range b b w, each width measured from the program.
    const std::string right = "/W [" + std::to_string(a) + " [" + width_text(dejavu.width(a)) + "] " +
                              std::to_string(b) + " " + std::to_string(b) + " " + width_text(dejavu.width(b)) + "]";
    auto [clean, font] = build(right, "/CIDToGIDMap /Identity", {a, b, a});
    EXPECT_EQ(glyph_findings(inspected(clean)), Texts{});

    // /DW 1000 covers CIDs outside /W: CID 0 is .notdef, count + 5 lies past the glyphs, and b + 1
    // takes 1000 against its real advance.
    auto [defects, font2] = build("/DW 1000 " + right, "/CIDToGIDMap /Identity",
                                  {0, a, static_cast<std::uint16_t>(count + 5), static_cast<std::uint16_t>(b + 1)});
    FontEmbeddingSummary s = inspected(defects);
    const std::string l = label(font2);
    EXPECT_EQ(texts(s.notdef_glyphs), Texts{l + "references the .notdef glyph for a rendered CID"});
    // The CID past the glyphs is reported as missing only, with no width compared.
    EXPECT_EQ(texts(s.missing_truetype_glyphs),
              Texts{l + "has no embedded CIDFontType2 glyph for rendered CID " + std::to_string(count + 5)});
    EXPECT_EQ(texts(s.inconsistent_truetype_widths),
              Texts{l + "has rendered CID " + std::to_string(b + 1) + " width " + width_text(dejavu.width(b + 1)) +
                    " in its embedded CIDFontType2 program but 1000.000 in /DW"});
}

// An sfnt embedded as /FontFile3 /OpenType is read like a /FontFile2 one:
// glyphs and widths when its outlines are TrueType, the cmap in either case;
// CFF outlines go through the CFF readers.
TEST(GlyphOpenType, FontFile3SfntProgramsAreLookedUp) {
    const TrueTypeProgram dejavu(file_or_empty("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    const TrueTypeProgram nimbus(file_or_empty("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"));
    if (!dejavu.raw || !nimbus.raw) GTEST_SKIP() << "DejaVu Sans or URW base35 OpenType fonts not installed";
    // DejaVu has TrueType outlines and the Nimbus file does not, which decides the lookup path
    // below.
    ASSERT_TRUE(dejavu.raw->truetype_outlines);
    ASSERT_FALSE(nimbus.raw->truetype_outlines);
    const double e_grave = dejavu.unicode_width(U'\u00E8');

    PdfFile simple;
    // The last argument embeds as /FontFile3 /OpenType; byte 0xE9 lies past /LastChar and is not
    // compared.
    int font = truetype_font(simple, dejavu.bytes, 32, "/Encoding /WinAnsiEncoding", 0xE8, {e_grave + 2}, true);
    FontEmbeddingSummary s = inspected(page_with(simple, font, "BT /F1 12 Tf <E8E9> Tj ET"));
    EXPECT_EQ(texts(s.inconsistent_truetype_widths),
              Texts{label(font) + "has rendered byte 232 width " + width_text(e_grave) +
                    " in its embedded TrueType program but " + width_text(e_grave + 2) + " in /Widths"});
    EXPECT_TRUE(s.failures.empty());

    PdfFile composite;
    int file = composite.stream(dejavu.bytes, "/Subtype /OpenType");
    Type0Font type0 = type0_font(composite, "CIDFontType2", "DejaVuSans", "/FontFile3 " + ref_to(file),
                                 "/DW 1000 /CIDToGIDMap /Identity");
    // A CID past the program's glyph count, so it has no glyph.
    const auto beyond = static_cast<std::uint16_t>(*dejavu.raw->glyph_count + 1);
    s = inspected(page_with(composite, type0.type0, "BT /F1 12 Tf " + hex({beyond}) + " Tj ET"));
    EXPECT_EQ(texts(s.missing_truetype_glyphs),
              Texts{label(type0.type0) + "has no embedded CIDFontType2 glyph for rendered CID " + std::to_string(beyond)});

    // CFF outlines: no TrueType glyph lookup (the widths here are wrong and
    // go unreported), but the three cmap subtables are seen.
    PdfFile cff;
    // Flags 4 and no /Encoding: the symbolic path whose cmap subtables are counted.
    font = truetype_font(cff, nimbus.bytes, 4, "", 0x41, {1, 1}, true);
    s = inspected(page_with(cff, font, "BT /F1 12 Tf (AB) Tj ET"));
    EXPECT_EQ(glyph_findings(s), Texts{});
    ASSERT_EQ(s.symbolic_truetype_cmaps.size(), 1u);
    // The cmap record's description has no trailing space, unlike label().
    EXPECT_EQ(s.symbolic_truetype_cmaps[0].font.description + " ", label(font));
    EXPECT_EQ(s.symbolic_truetype_cmaps[0].subtables, 3u);

    // A Type 1 font over the same program has its glyphs checked through the
    // program's CFF outlines.
    PdfFile type1;
    file = type1.stream(nimbus.bytes, "/Subtype /OpenType");
    int descriptor = type1.add("<< /Type /FontDescriptor /FontName /NimbusSans-Regular /Flags 32 /FontFile3 " +
                               ref_to(file) + " >>");
    const double b = nimbus.unicode_width(U'B');
    // A and B through WinAnsi with B 3 units off, and byte 128 remapped to a name the program
    // lacks.
    font = type1.add("<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans-Regular /FirstChar 65 /LastChar 66 /Widths [" +
                     width_text(nimbus.unicode_width(U'A')) + " " + width_text(b + 3) +
                     "] /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [128 /nosuchglyph] >> "
                     "/FontDescriptor " + ref_to(descriptor) + " >>");
    // Shown bytes 0x41, 0x42 and 0x80.
    s = inspected(page_with(type1, font, "BT /F1 12 Tf <414280> Tj ET"));
    EXPECT_TRUE(s.failures.empty());
    EXPECT_EQ(texts(s.inconsistent_truetype_widths),
              Texts{label(font) + "has rendered byte 66 width " + width_text(b) +
                    " in its embedded Type1C program but " + width_text(b + 3) + " in /Widths"});
    EXPECT_EQ(texts(s.missing_type1_glyphs), Texts{label(font) + "has no embedded Type1C glyph for rendered byte 128"});
}

TEST(GlyphCidFontType2, CidToGidMapStreams) {
    const TrueTypeProgram program(orlune::testing::truetype_font(3, {0, 500, 700}, cmap_table({})));
    ASSERT_TRUE(program.raw);
    // CID 1 -> glyph 0, CID 2 -> glyph 2; CID 3 has one byte of its entry.
    PdfFile f;
    int file = f.stream(program.bytes);
    int map = f.stream(std::string("\x00\x00\x00\x00\x00\x02\x00", 7));
    // /DW 100 covers every shown CID but 2, whose /W width matches glyph 2.
    Type0Font font = type0_font(f, "CIDFontType2", "X", "/FontFile2 " + ref_to(file),
                                "/DW 100 /W [2 [" + width_text(program.width(2)) + "]] /CIDToGIDMap " + ref_to(map));
    FontEmbeddingSummary s = inspected(page_with(f, font.type0, "BT /F1 12 Tf <000100020003> Tj ET"));
    const std::string l = label(font.type0);
    EXPECT_EQ(texts(s.notdef_glyphs), Texts{l + "references the .notdef glyph for a rendered CID"});
    // Glyph 0 still has its width compared.
    EXPECT_EQ(texts(s.inconsistent_truetype_widths),
              Texts{l + "has rendered CID 1 width 0.000 in its embedded CIDFontType2 program but 100.000 in /DW"});
    // CID 3's half entry gives neither a missing-glyph nor a width finding.
    EXPECT_TRUE(s.missing_truetype_glyphs.empty());
}

TEST(GlyphCidFontType0C, WidthsGivenThroughSubroutines) {
    CffBuilder b;
    b.cid_keyed = true;
    // In a CID-keyed CFF the charset lists CIDs, so the program has glyphs for CIDs 10 and 20.
    b.charset = {10, 20};
    // CID 20 gives its width 300 before calling a subroutine that ends the
    // glyph: the leading numbers alone cannot tell the width from the
    // subroutine number.
    b.fonts = {CffFontDict{500, 100, {"\x0E"}}};
    b.charstrings = {"\x0E", t2_int(567) + "\x0E", t2_int(300) + t2_int(-107) + "\x0A"};
    PdfFile f;
    int file = f.stream(b.build(), "/Subtype /CIDFontType0C");
    // The /W widths 667 and 400 agree with the program, so nothing is reported; CID 30 lies
    // outside the charset.
    Type0Font font = type0_font(f, "CIDFontType0", "X", "/FontFile3 " + ref_to(file), "/W [10 [667] 20 [400]]");
    FontEmbeddingSummary s = inspected(page_with(f, font.type0, "BT /F1 12 Tf <000A0014001E> Tj ET"));
    EXPECT_TRUE(s.inconsistent_truetype_widths.empty()) << ::testing::PrintToString(texts(s.inconsistent_truetype_widths));
    EXPECT_EQ(texts(s.missing_truetype_glyphs),
              Texts{label(font.type0) + "has no embedded CIDFontType0C glyph for rendered CID 30"});
}

TEST(GlyphCidFontType0C, NameKeyedProgramsTakeCidsAsGlyphIndices) {
    // A CFF without CIDFont operators, 2048 units per em: glyph 1 advances
    // 1024 units (500 in text space), glyph 2 2048 (1000).
    CffBuilder b;
    // Custom strings take ids from 391 on, so the charset names glyphs 1 and 2 g1 and g2.
    b.strings = {"g1", "g2"};
    b.charset = {391, 392};
    b.charstrings = {t2_int(512) + "\x0E", t2_int(1024) + "\x0E", t2_int(2048) + "\x0E"};
    const std::string unit = dict_real("0.00048828125");
    // Sets the FontMatrix with the 1/2048 scale as its first and fourth entries.
    b.top_dict_extra = unit + dict_int(0) + dict_int(0) + unit + dict_int(0) + dict_int(0) + "\x0C\x07";
    const std::string program = b.build();
    struct Case {
        const char* label;
        std::string widths, shown, cid_set;
        Texts width_failures, missing;
        std::size_t notdef;
        bool cid_set_pdfua;
    };
    // Shown CIDs are glyph indices: CID 3 lies past the three glyphs and CID 0 is .notdef. Only
    // the last case's /CIDSet leaves out a program glyph, which goes to
    // cid_sets_omitting_program_cids.
    const std::vector<Case> cases = {
        {"widths scaled by the FontMatrix", "[1 [500 1000]]", "<00010002>", "\x60", {}, {}, 0, false},
        {"a wrong width", "[1 [500 990]]", "<00010002>", "\x60",
         {"has rendered CID 2 width 1000.000 in its embedded CIDFontType0C program but 990.000 in /W or /DW"}, {}, 0,
         false},
        {"a CID past the glyphs, CID 0", "[1 [500 1000]]", "<000300010000>", "\x60", {},
         {"has no embedded CIDFontType0C glyph for rendered CID 3"}, 1, false},
        {"a glyph of the program absent from /CIDSet", "[1 [500 1000]]", "<0001>", "\x40", {}, {}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PdfFile f;
        int file = f.stream(program, "/Subtype /CIDFontType0C");
        // Each case gets its own /CIDSet stream.
        int set = f.stream(c.cid_set);
        Type0Font font = type0_font(f, "CIDFontType0", "ABCDEF+X", "/FontFile3 " + ref_to(file), "/W " + c.widths,
                                    "/CIDSet " + ref_to(set));
        FontEmbeddingSummary s = inspected(page_with(f, font.type0, "BT /F1 12 Tf " + c.shown + " Tj ET"));
        const std::string l = label(font.type0);
        Texts widths, missing;
        for (const auto& m : c.width_failures) widths.push_back(l + m);
        for (const auto& m : c.missing) missing.push_back(l + m);
        EXPECT_EQ(texts(s.inconsistent_truetype_widths), widths);
        EXPECT_EQ(texts(s.missing_truetype_glyphs), missing);
        EXPECT_EQ(s.notdef_glyphs.size(), c.notdef);
        EXPECT_EQ(s.cid_sets_omitting_program_cids.size(), c.cid_set_pdfua ? 1u : 0u);
        EXPECT_TRUE(s.failures.empty());
    }
}

TEST(GlyphCidSubsets, CidSetBitsForRenderedAndProgramCids) {
    const TrueTypeProgram program(orlune::testing::truetype_font(20, {500}, cmap_table({})));
    ASSERT_TRUE(program.raw);
    struct Case {
        const char* label;
        std::string cid_set;
        std::vector<std::uint16_t> shown;
        bool pdfa, pdfua;
    };
    // pdfa counts invalid_cid_subset_cidsets, for rendered CIDs without their bit; pdfua counts
    // cid_sets_omitting_program_cids, for program glyphs without theirs; CID 0 needs no bit, per
    // the last case.
    const std::vector<Case> cases = {
        {"every glyph's bit set", std::string("\xFF\xFF\xF0", 3), {1, 16}, false, false},
        {"two bytes, rendered CID 16", std::string("\xFF\xFF", 2), {16}, true, true},
        {"rendered CIDs present, CID 19 of the program absent", std::string("\xFF\xFF\xE0", 3), {1, 16}, false, true},
        {"CID 0 needs no bit", std::string("\x7F\xFF\xF0", 3), {0, 1}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PdfFile f;
        int file = f.stream(program.bytes);
        int set = f.stream(c.cid_set);
        Type0Font font = type0_font(f, "CIDFontType2", "ABCDEF+X", "/FontFile2 " + ref_to(file),
                                    "/DW 244 /CIDToGIDMap /Identity", "/CIDSet " + ref_to(set));
        FontEmbeddingSummary s = inspected(page_with(f, font.type0, "BT /F1 12 Tf " + hex(c.shown) + " Tj ET"));
        EXPECT_EQ(s.invalid_cid_subset_cidsets.size(), c.pdfa ? 1u : 0u);
        EXPECT_EQ(s.cid_sets_omitting_program_cids.size(), c.pdfua ? 1u : 0u);
        // Every case has a /CIDSet, so the missing-/CIDSet list stays empty.
        EXPECT_TRUE(s.missing_cid_subset_cidsets.empty());
    }
}

// ---------------------------------------------------------------- .notdef views

TEST(GlyphNotdef, InvisibleTextCountsForPdfUaOnly) {
    const std::string program = small_type1().build();
    PdfFile f;
    int font = type1_font(f, program, "Test",
                          "/FirstChar 65 /LastChar 66 /Widths [500 1200] /Encoding << /Differences [66 /.notdef] >>");
    // 3 Tr is invisible text, so B's .notdef is left out of notdef_glyphs and reported in the
    // text-run view only.
    FontEmbeddingSummary s = inspected(page_with(f, font, "BT /F1 12 Tf (A) Tj 3 Tr (B) Tj ET"));
    EXPECT_TRUE(s.notdef_glyphs.empty());
    EXPECT_EQ(texts(s.notdef_glyphs_in_text_runs),
              Texts{label(font) + "references the .notdef glyph"});

    // CID 0 in a composite font, shown twice: reported once in each view.
    PdfFile c;
    const TrueTypeProgram tt(orlune::testing::truetype_font(3, {500}, cmap_table({})));
    int file = c.stream(tt.bytes);
    Type0Font type0 = type0_font(c, "CIDFontType2", "X", "/FontFile2 " + ref_to(file), "/CIDToGIDMap /Identity");
    s = inspected(page_with(c, type0.type0, "BT /F1 12 Tf <00000001> Tj <0000> Tj ET"));
    EXPECT_EQ(texts(s.notdef_glyphs), Texts{label(type0.type0) + "references the .notdef glyph for a rendered CID"});
    EXPECT_EQ(s.notdef_glyphs_in_text_runs.size(), 1u);
}

// ---------------------------------------------------------------- hostile input

TEST(GlyphHostile, ManyShownBytesAndAHugeWArrayStayLinear) {
    const TrueTypeProgram program(orlune::testing::truetype_font(3, {500}, cmap_table({})));
    ASSERT_TRUE(program.raw);
    // 200000 overlapping /W ranges over every CID, and every CID shown.
    std::string w = "/W [";
    // Every group is the whole range 0 65535 with widths alternating 244 and 245; the first, 244,
    // holds for each CID.
    for (int i = 0; i < 200000; ++i) w += "0 65535 " + std::to_string(244 + (i % 2)) + " ";
    w += "]";
    std::vector<std::uint16_t> cids;
    for (int round = 0; round < 16; ++round) {
        for (std::uint32_t cid = 0; cid < 0x10000; ++cid) cids.push_back(static_cast<std::uint16_t>(cid));
    }
    const std::string shown = hex(cids);  // two million shown bytes
    PdfFile f;
    int file = f.stream(program.bytes);
    Type0Font font = type0_font(f, "CIDFontType2", "X", "/FontFile2 " + ref_to(file), w + " /CIDToGIDMap /Identity");
    ExecutedPdf run = execute_file(page_with(f, font.type0, "BT /F1 12 Tf " + shown + " Tj ET"));
    // The timer covers inspection only, not building or executing the content.
    ThreadCpuTimer timer;
    auto r = fonts::inspect(run.pdf.store, SafetyLimits{}, run.content, InspectionNeed::Required);
    const auto elapsed = timer.elapsed();
    ASSERT_TRUE(r.ok());
    // The time bound applies only in builds flagged as timed.
    if (kTimedBuild) {
        EXPECT_LT(elapsed, time_bound(2.0));
    }
    // Glyphs 1 and 2 exist (width 244), the rest of the CIDs do not.
    EXPECT_EQ(r->missing_truetype_glyphs.size(), 65533u);
    EXPECT_TRUE(r->inconsistent_truetype_widths.empty());
}

}  // namespace
}  // namespace orlune
