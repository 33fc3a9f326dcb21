/*
 * Tests font inspection: each test builds a small PDF with `PdfFile`, executes it, runs
 * `fonts::inspect` to get a `FontEmbeddingSummary`, and checks that summary's failure lists either
 * directly or through the font rules for a chosen validation profile. `inspected` does the
 * execution and inspection, `texts` turns failure lists into comparable strings, and `reported`
 * runs the rule validators and keeps one rule's messages. The tests cover width entries and types,
 * embedding driven by text visibility, embedded program subtypes, TrueType encodings and cmaps
 * against an installed font, composite fonts, and glyph-name lookups.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "orlune/fonts/font_inspection.h"
#include "orlune/fonts/glyph_names.h"
#include "orlune/rules/font_rules.h"
#include "support/executed_pdf.h"

namespace orlune {
namespace {

using namespace orlune::testing;

// Runs the file and inspects its fonts with default limits. On an inspection error it records a
// non-fatal failure and returns an empty summary, so the caller's checks still run against empty
// lists instead of crashing.
FontEmbeddingSummary inspected(const PdfFile& f, InspectionNeed need = InspectionNeed::Required) {
    ExecutedPdf run = execute_file(f);
    auto r = fonts::inspect(run.pdf.store, SafetyLimits{}, run.content, need);
    // The ternary keeps `error()` from being called on a successful result.
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message());
    return r.ok() ? std::move(r).value() : FontEmbeddingSummary{};
}

// Keeps the failures in their order, so comparisons against expected vectors are order-sensitive.
std::vector<std::string> texts(const std::vector<RuleFailure>& failures) {
    std::vector<std::string> out;
    for (const auto& f : failures) out.push_back(f.description);
    return out;
}

// The messages the font rules report under `rule_id` when they judge the
// summary for the profile (the PDF/A dictionary entry, or the PDF/UA-1 entry).
std::vector<std::string> reported(const FontEmbeddingSummary& s, ValidationProfile profile, std::string_view rule_id) {
    ValidationFailures out;
    // PDF/UA-1 has its own validator; every other profile goes through the dictionary rules with
    // the profile passed in, which is how one summary can give different results for PdfA1b and
    // PdfA2b.
    if (profile == ValidationProfile::PdfUa1) {
        validate_fonts_pdfua1(s, out);
    } else {
        validate_font_dictionaries(profile, s, out);
    }
    std::vector<std::string> messages;
    for (const auto& f : out.entries) {
        // Only exact rule-id matches are kept, so failures from other rules in the same run never
        // show up here.
        if (f.rule_id == rule_id) messages.push_back(f.message);
    }
    return messages;
}

// Builds a /Widths array of `n` entries of 500, for example `widths(2)` gives "[ 500 500]". For
// /FirstChar 32 and /LastChar 126 the matching size is 126 - 32 + 1 = 95.
std::string widths(int n) {
    std::string out = "[";
    for (int i = 0; i < n; ++i) out += " 500";
    return out + "]";
}

// One page showing text with the font dictionary `font` as /F1.
PdfFile page_with_font(const std::string& font, const std::string& content = "BT /F1 12 Tf (abc) Tj ET") {
    PdfFile f;
    // The width cases below expect this font to be labelled "font object 3 0", so the font is
    // added before the content stream and the page.
    int font_object = f.add(font);
    f.page(ref_to(f.stream(content)), "<< /Font << /F1 " + ref_to(font_object) + " >> >>");
    return f;
}

TEST(FontDictionaries, WidthEntriesAndBaseFonts) {
    struct Case {
        std::string font;
        std::vector<std::string> first, last, widths;
    };
    const std::string f1 = "font object 3 0 ";
    // A standard font name such as Helvetica needs no width entries, but the subset-prefixed name
    // needs all three. 94 widths is one short of 95. A real 32.0 is not an integer /FirstChar, so
    // the size check fails too. The extreme integer bounds are accepted as values, and only the
    // width count is reported, so their huge range does not make the size check fail in any other
    // way.
    const std::vector<Case> cases = {
        {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", {}, {}, {}},
        {"<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Helvetica >>",
         {f1 + "has a missing or invalid /FirstChar"},
         {f1 + "has a missing or invalid /LastChar"},
         {f1 + "has a missing /Widths array or a size different from /LastChar - /FirstChar + 1"}},
        {"<< /Type /Font /Subtype /TrueType /BaseFont /X /FirstChar 32 /LastChar 126 /Widths " + widths(95) + " >>",
         {}, {}, {}},
        {"<< /Type /Font /Subtype /TrueType /BaseFont /X /FirstChar 32 /LastChar 126 /Widths " + widths(94) + " >>",
         {}, {}, {f1 + "has a missing /Widths array or a size different from /LastChar - /FirstChar + 1"}},
        {"<< /Type /Font /Subtype /TrueType /BaseFont /X /FirstChar 32.0 /LastChar 126 /Widths " + widths(95) + " >>",
         {f1 + "has a missing or invalid /FirstChar"}, {},
         {f1 + "has a missing /Widths array or a size different from /LastChar - /FirstChar + 1"}},
        {"<< /Type /Font /Subtype /Type1 /BaseFont /X /FirstChar -9223372036854775807 /LastChar 9223372036854775807 "
         "/Widths [] >>",
         {}, {}, {f1 + "has a missing /Widths array or a size different from /LastChar - /FirstChar + 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font);
        FontEmbeddingSummary s = inspected(page_with_font(c.font));
        EXPECT_EQ(texts(s.invalid_first_chars), c.first);
        EXPECT_EQ(texts(s.invalid_last_chars), c.last);
        EXPECT_EQ(texts(s.invalid_widths), c.widths);
        // None of the width cases has a bad /Type or /BaseFont, so those lists must stay empty.
        EXPECT_TRUE(s.invalid_types.empty());
        EXPECT_TRUE(s.invalid_base_fonts.empty());
    }
    // A Type 3 font without /Type is reported under invalid types only.
    FontEmbeddingSummary s = inspected(page_with_font("<< /Subtype /Type3 >>"));
    EXPECT_EQ(texts(s.invalid_types), (std::vector<std::string>{f1 + "has a missing or invalid /Type instead of /Font"}));
    EXPECT_TRUE(s.invalid_base_fonts.empty());
    EXPECT_TRUE(s.failures.empty());  // Type 3 glyphs are in the file
    // An unlisted subtype is not recorded at all.
    s = inspected(page_with_font("<< /Subtype /Type42 >>"));
    EXPECT_TRUE(s.invalid_types.empty());
}

TEST(FontEmbedding, OnlyVisibleTextNeedsAnEmbeddedProgram) {
    const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    // Unembedded Helvetica showing visible text gives one embedding failure, labelled by the
    // font's object.
    EXPECT_EQ(texts(inspected(page_with_font(font)).failures), (std::vector<std::string>{"font object 3 0"}));
    // Render mode 3 makes the text invisible, so no embedded program is needed.
    EXPECT_TRUE(inspected(page_with_font(font, "BT /F1 12 Tf 3 Tr (abc) Tj ET")).failures.empty());
    // The first use decides: invisible first, visible later stays invisible.
    EXPECT_TRUE(inspected(page_with_font(font, "BT /F1 12 Tf 3 Tr (a) Tj 0 Tr (b) Tj ET")).failures.empty());

    // With `NotApplicable` the embedding check is skipped, even for visible text.
    FontEmbeddingSummary skipped = inspected(page_with_font(font), InspectionNeed::NotApplicable);
    EXPECT_TRUE(skipped.failures.empty());
}

TEST(FontEmbedding, ProgramSubtypes) {
    PdfFile f;
    // An /OpenType program under /FontFile3 is recorded as a subtype finding for font `a`. The
    // /Type1C stream under font `b` produces no subtype finding.
    int open_type = f.stream("OTTO", "/Subtype /OpenType");
    int type1c = f.stream("\x01\x00\x04\x01", "/Subtype /Type1C");
    int descriptor_a = f.add("<< /Type /FontDescriptor /FontName /A /FontFile3 " + ref_to(open_type) + " >>");
    int descriptor_b = f.add("<< /Type /FontDescriptor /FontName /B /FontFile3 " + ref_to(type1c) + " >>");
    int a = f.add("<< /Type /Font /Subtype /Type1 /BaseFont /A /FirstChar 97 /LastChar 97 /Widths [500] "
                  "/FontDescriptor " + ref_to(descriptor_a) + " >>");
    int b = f.add("<< /Type /Font /Subtype /Type1 /BaseFont /B /FirstChar 97 /LastChar 97 /Widths [500] "
                  "/FontDescriptor " + ref_to(descriptor_b) + " >>");
    f.page(ref_to(f.stream("BT /A 12 Tf (a) Tj /B 12 Tf (a) Tj ET")),
           "<< /Font << /A " + ref_to(a) + " /B " + ref_to(b) + " >> >>");
    FontEmbeddingSummary s = inspected(f);
    ASSERT_EQ(s.font_file_subtypes.size(), 1u);
    EXPECT_EQ(s.font_file_subtypes[0].font.description, "font object " + std::to_string(a) + " 0");
    EXPECT_EQ(s.font_file_subtypes[0].subtype, "OpenType");
    // PDF/A-1b rejects /OpenType under this rule, while PDF/A-2b reports nothing for it.
    EXPECT_EQ(reported(s, ValidationProfile::PdfA1b, "PDFA1B-FONT-FILE-SUBTYPE-001"),
              (std::vector<std::string>{"font object " + std::to_string(a) + " 0 uses unsupported embedded font subtype /OpenType"}));
    EXPECT_TRUE(reported(s, ValidationProfile::PdfA2b, "PDFA1B-FONT-FILE-SUBTYPE-001").empty());
    // Neither stream holds a usable program.
    EXPECT_EQ(s.failures.size(), 2u);
}

// Reads the whole file as bytes. If the file cannot be opened the iterator range is empty and an
// empty string comes back, which the caller treats as "not installed".
std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(FontTrueType, EncodingsAndCmapsAgainstARealProgram) {
    const std::string program = file_bytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    if (program.empty()) GTEST_SKIP() << "DejaVu Sans not installed";
    struct Case {
        std::string flags, encoding;
        std::size_t nonsymbolic_pdfa1, nonsymbolic_pdfa2, nonsymbolic_pdfua1, symbolic_encoding, symbolic_cmaps;
    };
    // Flags 32 marks the font nonsymbolic and 4 marks it symbolic. A nonsymbolic font with no
    // /Encoding is reported by all three profiles. /Differences naming /Alpha, a known glyph name,
    // passes PDF/A-2b and PDF/UA-1 but not PDF/A-1b. /uni0041 is not a known name, so all three
    // report it. A symbolic font with an /Encoding gets both a symbolic-encoding finding and a
    // cmap finding, and without one only the cmap finding.
    const std::vector<Case> cases = {
        {"32", "/Encoding /WinAnsiEncoding", 0, 0, 0, 0, 0},
        {"32", "", 1, 1, 1, 0, 0},
        {"32", "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /Alpha] >>", 1, 0, 0, 0, 0},
        {"32", "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /uni0041] >>", 1, 1, 1, 0, 0},
        {"4", "/Encoding /WinAnsiEncoding", 0, 0, 0, 1, 1},
        {"4", "", 0, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags + " " + c.encoding);
        PdfFile f;
        // /Length1 is set to the program's byte count.
        int file = f.stream(program, "/Length1 " + std::to_string(program.size()));
        int descriptor = f.add("<< /Type /FontDescriptor /FontName /DejaVuSans /Flags " + c.flags +
                               " /FontFile2 " + ref_to(file) + " >>");
        int font = f.add("<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 97 /LastChar 99 "
                         "/Widths [500 500 500] " + c.encoding + " /FontDescriptor " + ref_to(descriptor) + " >>");
        f.page(ref_to(f.stream("BT /F1 12 Tf (abc) Tj ET")), "<< /Font << /F1 " + ref_to(font) + " >> >>");
        FontEmbeddingSummary s = inspected(f);
        // The real program is embedded, so no embedding failure is expected in any case.
        EXPECT_TRUE(s.failures.empty()) << ::testing::PrintToString(texts(s.failures));
        constexpr std::string_view nonsymbolic = "PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001";
        EXPECT_EQ(reported(s, ValidationProfile::PdfA1b, nonsymbolic).size(), c.nonsymbolic_pdfa1);
        EXPECT_EQ(reported(s, ValidationProfile::PdfA2b, nonsymbolic).size(), c.nonsymbolic_pdfa2);
        EXPECT_EQ(reported(s, ValidationProfile::PdfUa1, "PDFUA1-TRUETYPE-NONSYMBOLIC-ENCODING-001").size(),
                  c.nonsymbolic_pdfua1);
        EXPECT_EQ(s.invalid_symbolic_truetype_encodings.size(), c.symbolic_encoding);
        EXPECT_EQ(s.symbolic_truetype_cmaps.size(), c.symbolic_cmaps);
        for (const auto& f : s.symbolic_truetype_cmaps) EXPECT_FALSE(f.microsoft_symbol);  // no (3,0) subtable
        constexpr std::string_view symbolic = "PDFA1B-TRUETYPE-SYMBOLIC-CMAP-001";
        EXPECT_EQ(reported(s, ValidationProfile::PdfA1b, symbolic).size(), c.symbolic_cmaps);
        EXPECT_EQ(reported(s, ValidationProfile::PdfA2b, symbolic).size(), c.symbolic_cmaps);
        EXPECT_TRUE(s.invalid_nonsymbolic_truetype_cmaps.empty());
    }
}

TEST(FontComposite, DescendantsCharacterCollectionsAndCidToGidMaps) {
    PdfFile f;
    // The CMap declares Adobe-Japan1 with Supplement 1.
    int cmap = f.stream("/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Test def "
                        "1 begincodespacerange <00> <FF> endcodespacerange endcmap end end",
                        "/Type /CMap /CMapName /Test /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) "
                        "/Supplement 1 >>");
    // The descendant's object number is reserved first so that the Type0 font can refer to it
    // before its dictionary is set.
    int descendant = f.reserve();
    int type0 = f.add("<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+X /Encoding " + ref_to(cmap) +
                      " /DescendantFonts [" + ref_to(descendant) + "] >>");
    // The CIDFont claims Supplement 2. Its descriptor has no /CIDSet and no program, and its own
    // /DescendantFonts points back at the Type0 font, forming a cycle.
    f.set(descendant, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+X /CIDSystemInfo << /Registry (Adobe) "
                      "/Ordering (Japan1) /Supplement 2 >> /FontDescriptor << /FontName /ABCDEF+X >> "
                      "/DescendantFonts [" + ref_to(type0) + "] >>");
    // A Type0 font with an empty /DescendantFonts array adds no entry to the expected embedding
    // failures below.
    int empty = f.add("<< /Type /Font /Subtype /Type0 /BaseFont /Y /Encoding /Identity-H /DescendantFonts [] >>");
    f.page(ref_to(f.stream("BT /F1 12 Tf <0001> Tj /F2 12 Tf <0001> Tj ET")),
           "<< /Font << /F1 " + ref_to(type0) + " /F2 " + ref_to(empty) + " >> >>");
    FontEmbeddingSummary s = inspected(f);
    const std::string label = "font object " + std::to_string(type0) + " 0 ";
    // Only the Supplement is lower in the CMap.
    ASSERT_EQ(s.type0_system_info_mismatches.size(), 1u);
    // Registry and Ordering agree and only the Supplement differs. PDF/A-1b accepts that, while
    // PDF/A-2b and PDF/UA-1 report it.
    EXPECT_FALSE(s.type0_system_info_mismatches[0].registry_or_ordering_differ);
    EXPECT_TRUE(reported(s, ValidationProfile::PdfA1b, "PDFA1B-TYPE0-CID-SYSTEM-INFO-001").empty());
    EXPECT_EQ(reported(s, ValidationProfile::PdfA2b, "PDFA1B-TYPE0-CID-SYSTEM-INFO-001"),
              (std::vector<std::string>{label + "has incompatible CIDSystemInfo Registry, Ordering, or Supplement "
                                                "values in its CIDFont and CMap"}));
    EXPECT_EQ(reported(s, ValidationProfile::PdfUa1, "PDFUA1-TYPE0-CID-SYSTEM-INFO-001").size(), 1u);
    // The subset prefix on the CIDFont name together with the missing /CIDSet gives one finding,
    // labelled by the Type0 font.
    EXPECT_EQ(texts(s.missing_cid_subset_cidsets),
              (std::vector<std::string>{label + "has a CIDFont subset without a descriptor /CIDSet stream"}));
    // The descendant has no program: no /CIDToGIDMap failure, but its own
    // embedding failure, once although it names the Type0 font again.
    EXPECT_TRUE(s.missing_cid_to_gid_maps.empty());
    EXPECT_EQ(texts(s.failures),
              (std::vector<std::string>{"descendant font object " + std::to_string(descendant) + " 0"}));
}

TEST(GlyphNames, AdobeGlyphListAndSymbols) {
    // Names in the Adobe Glyph List map to a single code point. Names that map to more than one
    // character, or that carry suffixes such as ".sc", give no value.
    EXPECT_EQ(adobe_glyph_unicode("A"), U'A');
    EXPECT_EQ(adobe_glyph_unicode("Euro"), U'\u20AC');
    EXPECT_EQ(adobe_glyph_unicode("Asmall"), char32_t{0xF761});  // a MacExpertEncoding name
    EXPECT_EQ(adobe_glyph_unicode("zukatakana"), U'\u30BA');
    EXPECT_EQ(adobe_glyph_unicode("dalethatafpatah"), std::nullopt);  // two characters
    EXPECT_EQ(adobe_glyph_unicode("a.sc"), std::nullopt);
    EXPECT_TRUE(is_known_glyph_name("Alpha"));   // a symbol name
    EXPECT_TRUE(is_known_glyph_name("Asmall"));  // MacExpertEncoding
    EXPECT_TRUE(is_known_glyph_name(".notdef"));
    // `uni0041` is not a known glyph name, which is why the /Differences case using it above is
    // reported under every profile.
    EXPECT_FALSE(is_known_glyph_name("uni0041"));
    EXPECT_FALSE(is_symbol_glyph_name("A"));
}

}  // namespace
}  // namespace orlune
