/*
 * Checks the Unicode mapping part of font inspection by building small PDFs, executing them and
 * reading the failure lists of the resulting FontEmbeddingSummary. Most tests place one font as
 * /F1 on one page and compare failure descriptions, each "font object N 0 " plus a fixed message,
 * so the order objects are added in fixes N. The tests cover fonts exempt from needing a ToUnicode
 * CMap, codes checked against the CMap, and reserved values reported by PDF/A and PDF/UA. They
 * also cover the mapping limit ending inspection, the per-object CMap cache, and Private Use Area
 * text that needs /ActualText.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orlune/fonts/font_inspection.h"
#include "orlune/fonts/font_scanner.h"
#include "orlune/fonts/glyph_names.h"
#include "orlune/fonts/unicode_checks.h"
#include "orlune/rules/font_rules.h"
#include "fonts/to_unicode_programs.h"
#include "support/executed_pdf.h"
#include "support/font_builders.h"

namespace orlune {
namespace {

using namespace orlune::testing;

// ---------------------------------------------------------------- the passes

FontEmbeddingSummary inspected(const PdfFile& f, const SafetyLimits& limits = {}) {
    // The same limits go to execution and inspection. On an inspection error the test records a
    // failure and returns an empty summary, so later expectations see no failures.
    ExecutedPdf run = execute_file(f, limits);
    auto r = fonts::inspect(run.pdf.store, limits, run.content, InspectionNeed::Required);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message());
    return r.ok() ? std::move(r).value() : FontEmbeddingSummary{};
}

std::vector<std::string> texts(const std::vector<RuleFailure>& failures) {
    std::vector<std::string> out;
    for (const auto& f : failures) out.push_back(f.description);
    return out;
}

// These are the fixed texts that follow "font object N 0 " in failure descriptions.
constexpr const char* kNoToUnicode = "does not define a ToUnicode CMap for rendered text";
constexpr const char* kMissingCodes = "has rendered character codes missing from or invalid in its ToUnicode CMap";
constexpr const char* kReserved = "has a ToUnicode CMap value of U+0000, U+FEFF, or U+FFFE";
constexpr const char* kPua = "maps rendered text to the Unicode Private Use Area without enclosing /ActualText";

// One page showing `content` with the font `font` as /F1 (object 3 when the
// font is the first object added). `extra` is added to the font dictionary.
struct OneFont {
    PdfFile file;
    // Object number of the font dictionary: 3 in the tests that compare messages.
    int font = 0;
};

OneFont page_with_font(const std::string& font_dict, const std::string& content = "BT /F1 12 Tf (abc) Tj ET") {
    OneFont out;
    out.font = out.file.add(font_dict);
    out.file.page(ref_to(out.file.stream(content)), "<< /Font << /F1 " + ref_to(out.font) + " >> >>");
    return out;
}

// A simple font dictionary with BaseFont /X covering codes 0 to 255, where extra carries the
// encoding or other entries under test.
std::string simple_font(const std::string& subtype, const std::string& extra) {
    return "<< /Type /Font /Subtype /" + subtype + " /BaseFont /X /FirstChar 0 /LastChar 255 " + extra + " >>";
}

// TrueType with WinAnsi or MacRoman needs no ToUnicode CMap, but Differences or no encoding does.
// Type 1 and MMType1 pass only when every shown code names a symbol such as alpha or summation.
// One letter name among those symbols makes the font fail.
TEST(UnicodeMappingExemptions, SimpleFonts) {
    struct Case {
        std::string name;
        std::string font;
        std::string content;
        bool fails;
    };
    const std::string abc = "BT /F1 12 Tf (abc) Tj ET";
    const std::vector<Case> cases = {
        {"TrueType WinAnsi", simple_font("TrueType", "/Encoding /WinAnsiEncoding"), abc, false},
        {"TrueType MacRoman", simple_font("TrueType", "/Encoding /MacRomanEncoding"), abc, false},
        {"TrueType Differences",
         simple_font("TrueType", "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [97 /b] >>"), abc, true},
        {"TrueType no encoding", simple_font("TrueType", ""), abc, true},
        {"Type1 StandardEncoding", simple_font("Type1", "/Encoding /StandardEncoding"), abc, true},
        {"Type1 symbols shown", simple_font("Type1", "/Encoding << /Differences [97 /alpha /beta] >>"),
         "BT /F1 12 Tf (abba) Tj ET", false},
        {"Type1 a letter among the symbols",
         simple_font("Type1", "/Encoding << /Differences [65 /A 97 /alpha /beta] >>"), "BT /F1 12 Tf (abA) Tj ET",
         true},
        {"Type1 nothing named", simple_font("Type1", ""), abc, true},
        {"MMType1 symbols", simple_font("MMType1", "/Encoding << /Differences [97 /summation] >>"),
         "BT /F1 12 Tf (a) Tj ET", false},
        {"Type3 WinAnsi", "<< /Type /Font /Subtype /Type3 /Encoding /WinAnsiEncoding >>", abc, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneFont f = page_with_font(c.font, c.content);
        FontEmbeddingSummary s = inspected(f.file);
        // A failing font has exactly one failure, for object 3.
        EXPECT_EQ(texts(s.invalid_unicode_mappings),
                  c.fails ? std::vector<std::string>{"font object 3 0 " + std::string(kNoToUnicode)}
                          : std::vector<std::string>{});
    }
}

// The descriptor's CharSet decides here, even though Differences names uni0431 for the shown 'a'.
// A list of only standard names or only symbol names passes. An empty list, a uni name, a mix, or
// a CharSet that is not a string fails.
TEST(UnicodeMappingExemptions, Type1CharSet) {
    const auto with_charset = [](const std::string& charset) {
        PdfFile f;
        int descriptor = f.add("<< /Type /FontDescriptor /FontName /X /CharSet " + charset + " >>");
        int font = f.add(simple_font("Type1", "/FontDescriptor " + ref_to(descriptor) +
                                                  " /Encoding << /Differences [97 /uni0431] >>"));
        f.page(ref_to(f.stream("BT /F1 12 Tf (ab) Tj ET")), "<< /Font << /F1 " + ref_to(font) + " >> >>");
        return inspected(f).invalid_unicode_mappings.size();
    };
    EXPECT_EQ(with_charset("(/A/B/space)"), 0u);           // all standard names
    EXPECT_EQ(with_charset("(/alpha /beta /summation)"), 0u);  // all symbols
    EXPECT_EQ(with_charset("()"), 1u);
    EXPECT_EQ(with_charset("(/A/uni0431)"), 1u);
    EXPECT_EQ(with_charset("(/A/alpha)"), 1u);             // mixed
    EXPECT_EQ(with_charset("/A"), 1u);                     // not a string
}

// Builds a Type0 font using Identity-H with a CIDFontType2 descendant in the Adobe collection
// given by ordering. extra adds entries to the Type0 dictionary.
std::string type0_font(const std::string& ordering, const std::string& extra = "") {
    return "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /DescendantFonts [<< /Type /Font "
           "/Subtype /CIDFontType2 /BaseFont /X /CIDSystemInfo << /Registry (Adobe) /Ordering (" +
           ordering + ") /Supplement 9 >> /CIDToGIDMap /Identity >>] " + extra + " >>";
}

TEST(UnicodeMappingExemptions, CompositeFontsOfAdobeCollections) {
    // Fonts in the Japan1, GB1, CNS1 and Korea1 collections pass without a ToUnicode CMap, but an
    // Identity ordering does not.
    for (std::string ordering : {"Japan1", "GB1", "CNS1", "Korea1"}) {
        OneFont f = page_with_font(type0_font(ordering), "BT /F1 12 Tf <00410042> Tj ET");
        EXPECT_TRUE(inspected(f.file).invalid_unicode_mappings.empty()) << ordering;
    }
    OneFont f = page_with_font(type0_font("Identity"), "BT /F1 12 Tf <00410042> Tj ET");
    EXPECT_EQ(texts(inspected(f.file).invalid_unicode_mappings),
              (std::vector<std::string>{"font object 3 0 " + std::string(kNoToUnicode)}));
}

TEST(UnicodeMappingExemptions, Type3GlyphNamesDecideTheExemptCopy) {
    // The page shows (abc); the PDF/A-2/3 copy is made only when every shown
    // code without a ToUnicode entry names a glyph that maps by its name.
    struct Case {
        std::string font;
        std::string to_unicode;  // ToUnicode program blocks; empty for none
        std::string failure;
        bool exempt_copy;
    };
    // a, uni0062 and u1F600 each map by their name, so the first case gets the copy. g1 does not
    // map, and with only /a /b the code for c has no name at all.
    const std::string names = "/Encoding << /Differences [97 /a /uni0062 /u1F600] >>";
    const std::vector<Case> cases = {
        {"<< /Type /Font /Subtype /Type3 " + names + " >>", "", kNoToUnicode, true},
        {"<< /Type /Font /Subtype /Type3 /Encoding << /Differences [97 /a /b /g1] >> >>", "", kNoToUnicode, false},
        {"<< /Type /Font /Subtype /Type3 /Encoding << /Differences [97 /a /b] >> >>", "", kNoToUnicode, false},
        {"<< /Type /Font /Subtype /Type3 >>", "", kNoToUnicode, false},                 // no names at all
        {"<< /Subtype /Type3 " + names + " >>", "", kNoToUnicode, false},               // no /Type
        {"<< /Type /Font /Subtype /Type3 /Encoding (x) >>", "", kNoToUnicode, false},   // unreadable /Encoding
        {"<< /Type /Font /Subtype /Type3 /Encoding << /Differences (x) >> >>", "", kNoToUnicode, false},
        // With a ToUnicode CMap only the codes it leaves out need names.
        {"<< /Type /Font /Subtype /Type3 /Encoding << /Differences [97 /g1 /g2 /c] >> >>",
         "1 beginbfrange <61> <62> <0061> endbfrange", kMissingCodes, true},
        {"<< /Type /Font /Subtype /Type3 /Encoding << /Differences [97 /a /b /g3] >> >>",
         "1 beginbfrange <61> <62> <0061> endbfrange", kMissingCodes, false},
        {"<< /Type /Font /Subtype /Type3 /Encoding << /Differences [97 /g1 /g2 /g3] >> >>",
         "1 beginbfrange <61> <63> <0061> endbfrange", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font + " " + c.to_unicode);
        PdfFile f;
        // The font is added first as null and filled in later, so it stays object 3 while its
        // ToUnicode stream takes a later number.
        int font = f.add("null");
        std::string dict = c.font;
        if (!c.to_unicode.empty()) {
            // Inserts the entry just before the closing >> of the dictionary text.
            dict.insert(dict.size() - 2, " /ToUnicode " + ref_to(f.stream(cmap_program(c.to_unicode))));
        }
        f.set(font, dict);
        f.page(ref_to(f.stream("BT /F1 12 Tf (abc) Tj ET")), "<< /Font << /F1 " + ref_to(font) + " >> >>");
        FontEmbeddingSummary s = inspected(f);
        const std::vector<std::string> failure =
            c.failure.empty() ? std::vector<std::string>{} : std::vector<std::string>{"font object 3 0 " + c.failure};
        EXPECT_EQ(texts(s.invalid_unicode_mappings), failure);
        // When the copy is made, it repeats the failure text word for word.
        EXPECT_EQ(texts(s.unicode_mapping_type3_exemptions), c.exempt_copy ? failure : std::vector<std::string>{});
    }
}

// Single letters (u included) and names such as space and Asmall map. So do uni plus groups of
// four uppercase hex digits with no surrogate value, and u plus four to six digits up to 10FFFF.
// Wrong digit counts, lowercase hex, surrogate values, values past 10FFFF, g1, .notdef and the
// empty name do not map.
TEST(UnicodeMappingExemptions, GlyphNamesThatMapByThemselves) {
    for (std::string_view name : {"a", "A", "space", "Asmall", "uni0041", "uni00410042", "uniFFFF", "u0041", "u1F600",
                                  "u10FFFF", "u"}) {
        EXPECT_TRUE(glyph_name_maps_to_unicode(name)) << name;
    }
    for (std::string_view name : {"g1", ".notdef", "", "uni", "uni041", "uni00e9", "uniD800", "uni0041004",
                                  "uni0041D800", "u041", "u1234567", "u110000", "uDC00", "u00e9"}) {
        EXPECT_FALSE(glyph_name_maps_to_unicode(name)) << name;
    }
}

// Each bad /ToUnicode value gets its own message: a one-byte destination makes the program
// malformed, 99 0 R names no object, and a name is not a stream. None of them yields a Type 3 copy
// or a reserved-value entry.
TEST(UnicodeMappingRendered, ToUnicodeEntries) {
    const std::string body = "<< /Type /Font /Subtype /TrueType /BaseFont /X /FirstChar 0 /LastChar 255 ";
    struct Case {
        std::string name;
        std::string to_unicode;  // "STREAM" puts the program below in a stream
        std::string program;
        std::string failure;
    };
    const std::vector<Case> cases = {
        {"mapped", "STREAM", "1 beginbfrange <61> <63> <0061> endbfrange", ""},
        {"a code unmapped", "STREAM", "1 beginbfrange <61> <62> <0061> endbfrange", kMissingCodes},
        {"malformed", "STREAM", "1 beginbfchar <61> <61> endbfchar", "has a malformed ToUnicode CMap"},
        {"missing object", "99 0 R", "", "has an unresolved ToUnicode entry"},
        {"a name", "/Identity-H", "", "has a ToUnicode entry that is not a CMap stream"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PdfFile f;
        int font = f.add("null");
        std::string to_unicode = c.to_unicode;
        // The STREAM marker is replaced by a reference to a stream holding the case's program.
        if (to_unicode == "STREAM") to_unicode = ref_to(f.stream(cmap_program(c.program)));
        f.set(font, body + "/ToUnicode " + to_unicode + " >>");
        f.page(ref_to(f.stream("BT /F1 12 Tf (abc) Tj ET")), "<< /Font << /F1 " + ref_to(font) + " >> >>");
        FontEmbeddingSummary s = inspected(f);
        EXPECT_EQ(texts(s.invalid_unicode_mappings),
                  c.failure.empty() ? std::vector<std::string>{}
                                    : std::vector<std::string>{"font object 3 0 " + c.failure});
        EXPECT_TRUE(s.unicode_mapping_type3_exemptions.empty());
        EXPECT_TRUE(s.reserved_unicode_values.empty());
    }
}

// The encoding decides which codes are looked up: Identity-H reads two bytes per code, and the
// embedded CMap with codespace <00> to <FF> reads one.
TEST(UnicodeMappingRendered, CompositeCodesComeFromTheEncoding) {
    // `encoding` is "EMBEDDED" for a CMap stream of one-byte codes.
    const auto failures = [](const std::string& shown, const std::string& encoding, const std::string& blocks) {
        PdfFile f;
        int to_unicode = f.stream(cmap_program(blocks));
        std::string value = encoding;
        if (encoding == "EMBEDDED") {
            value = ref_to(f.stream(
                "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /OneByte def\n"
                "1 begincodespacerange <00> <FF> endcodespacerange\n1 begincidrange <00> <FF> 0 endcidrange\n"
                "endcmap CMapName currentdict /CMap defineresource pop end end",
                "/Type /CMap /CMapName /OneByte /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
                "/Supplement 0 >>"));
        }
        std::string dict = type0_font("Identity", "/ToUnicode " + ref_to(to_unicode));
        // 11 is the length of "/Identity-H", which value replaces in the dictionary text.
        dict.replace(dict.find("/Identity-H"), 11, value);
        int font = f.add(dict);
        f.page(ref_to(f.stream("BT /F1 12 Tf <" + shown + "> Tj ET")), "<< /Font << /F1 " + ref_to(font) + " >> >>");
        return inspected(f).invalid_unicode_mappings.size();
    };
    const std::string two_byte = "1 beginbfrange <0041> <0042> <0041> endbfrange";
    EXPECT_EQ(failures("00410042", "/Identity-H", two_byte), 0u);
    // Code 0043 lies outside the 0041 to 0042 range, giving one failure.
    EXPECT_EQ(failures("00410043", "/Identity-H", two_byte), 1u);
    EXPECT_EQ(failures("4142", "EMBEDDED", two_byte), 1u);  // the codes are <41> and <42>
    EXPECT_EQ(failures("4142", "EMBEDDED", "1 beginbfrange <41> <42> <0041> endbfrange"), 0u);
    // One byte makes no Identity code: nothing to check.
    EXPECT_EQ(failures("43", "/Identity-H", two_byte), 0u);
}

// Maps <61> to <FEFF>. The CMap stream is object 3, so the font is object 4 in the messages. Text
// rendering mode 3 draws nothing: PDF/A-2u then reports nothing while PDF/UA-1 still does, and
// neither case counts as an invalid mapping.
TEST(UnicodeMappingRendered, ReservedValuesByVisibility) {
    const auto run = [](const std::string& content) {
        PdfFile f;
        int cmap = f.stream(cmap_program("1 beginbfchar <61> <FEFF> endbfchar"));
        int font = f.add(simple_font("TrueType", "/ToUnicode " + ref_to(cmap)));
        f.page(ref_to(f.stream(content)), "<< /Font << /F1 " + ref_to(font) + " >> >>");
        return inspected(f);
    };
    // The messages PDF/A-2u and PDF/UA-1 report for reserved values.
    const auto reported = [](const FontEmbeddingSummary& s) {
        ValidationFailures pdfa, pdfua;
        validate_font_dictionaries(ValidationProfile::PdfA2u, s, pdfa);
        validate_fonts_pdfua1(s, pdfua);
        std::vector<std::string> out;
        // Keeps only the reserved-value rules from each profile's failures.
        for (const auto& f : pdfa.entries) {
            if (f.rule_id == "PDFA1B-UNICODE-VALUE-001") out.push_back("PDF/A: " + f.message);
        }
        for (const auto& f : pdfua.entries) {
            if (f.rule_id == "PDFUA1-FONT-UNICODE-VALUE-001") out.push_back("PDF/UA: " + f.message);
        }
        return out;
    };
    const std::string failure = "font object 4 0 " + std::string(kReserved);
    FontEmbeddingSummary shown = run("BT /F1 12 Tf (a) Tj ET");
    ASSERT_EQ(shown.reserved_unicode_values.size(), 1u);
    EXPECT_TRUE(shown.reserved_unicode_values[0].shows_visible_text);
    EXPECT_EQ(reported(shown), (std::vector<std::string>{"PDF/A: " + failure, "PDF/UA: " + failure}));
    EXPECT_TRUE(shown.invalid_unicode_mappings.empty());
    FontEmbeddingSummary hidden = run("BT /F1 12 Tf 3 Tr (a) Tj ET");
    ASSERT_EQ(hidden.reserved_unicode_values.size(), 1u);
    EXPECT_FALSE(hidden.reserved_unicode_values[0].shows_visible_text);
    EXPECT_EQ(reported(hidden), (std::vector<std::string>{"PDF/UA: " + failure}));
    EXPECT_TRUE(hidden.invalid_unicode_mappings.empty());
}

// <0000> to <FFFF> declares 65536 mappings against a limit of 1000. Inspection itself returns the
// limit error instead of a summary, with the full declared count as actual.
TEST(UnicodeMappingRendered, MappingLimitEndsTheInspection) {
    PdfFile f;
    int cmap = f.stream(cmap_program("1 beginbfrange <0000> <FFFF> <0041> endbfrange"));
    int font = f.add(simple_font("TrueType", "/ToUnicode " + ref_to(cmap)));
    f.page(ref_to(f.stream("BT /F1 12 Tf (a) Tj ET")), "<< /Font << /F1 " + ref_to(font) + " >> >>");
    SafetyLimits limits;
    limits.max_unicode_cmap_mappings = 1000;
    ExecutedPdf run = execute_file(f, limits);
    auto r = fonts::inspect(run.pdf.store, limits, run.content, InspectionNeed::Required);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, PdfError::Kind::UnicodeCmapMappingLimit);
    EXPECT_EQ(r.error().actual, 65536u);
}

// No font uses this CMap stream, so cached_unicode_cmap is called directly on a FontScan over the
// loaded store. Both calls give the same parsed object, and the scan keeps one cache entry.
TEST(UnicodeMappingRendered, CmapParsedOncePerObject) {
    PdfFile f;
    int cmap = f.stream(cmap_program("1 beginbfchar <61> <0041> endbfchar"));
    f.page(ref_to(f.stream("")));
    LoadedPdf pdf = load_pdf(f.build());
    SafetyLimits limits;
    fonts::FontScan scan(pdf.store, limits);
    const PdfValue reference = PdfValue::reference(object(cmap));
    const PdfStreamObject& stream = *pdf.store.lookup(object(cmap))->as_stream();
    auto first = fonts::cached_unicode_cmap(scan, reference, stream);
    auto second = fonts::cached_unicode_cmap(scan, reference, stream);
    ASSERT_TRUE(first.ok() && second.ok());
    ASSERT_TRUE(*first);
    EXPECT_EQ(first->get(), second->get());
    EXPECT_EQ(scan.unicode_cmaps.size(), 1u);
}

// ---------------------------------------------------------------- Private Use Area

struct PuaCase {
    std::string name;
    std::string content;
    std::string extra_objects;  // a StructElem body naming page 6 (or empty)
    std::string destination = "E000";
    bool fails = true;
};

// Plane 15 (DB80DC00, U+F0000) and the end of plane 16 (DBFFDFFD, U+10FFFD) fail like E000, while
// F900 lies past the area. ActualText covers the text from an enclosing Span, or from a typed
// StructElem whose /Pg is page 6 and whose /K holds the MCID, nested arrays included. Another
// MCID, an MCR reached by reference or a missing /Type leaves it uncovered.
TEST(UnicodePrivateUse, ActualTextCoversTheText) {
    const std::vector<PuaCase> cases = {
        {"bare text", "BT /F1 12 Tf (a) Tj ET", ""},
        {"not private", "BT /F1 12 Tf (a) Tj ET", "", "0041", false},
        {"plane 15", "BT /F1 12 Tf (a) Tj ET", "", "DB80DC00"},
        {"plane 16 end", "BT /F1 12 Tf (a) Tj ET", "", "DBFFDFFD"},
        {"past the area", "BT /F1 12 Tf (a) Tj ET", "", "F900", false},
        {"span ActualText", "/Span << /ActualText (x) >> BDC BT /F1 12 Tf (a) Tj ET EMC", "", "E000", false},
        {"structure ActualText", "/P << /MCID 0 >> BDC BT /F1 12 Tf (a) Tj ET EMC",
         "<< /Type /StructElem /S /P /ActualText (x) /Pg 6 0 R /K 0 >>", "E000", false},
        {"structure ActualText in an array", "/P << /MCID 2 >> BDC BT /F1 12 Tf (a) Tj ET EMC",
         "<< /Type /StructElem /S /P /ActualText (x) /Pg 6 0 R /K [1 [<< /MCID 2 >>]] >>", "E000", false},
        {"another MCID", "/P << /MCID 1 >> BDC BT /F1 12 Tf (a) Tj ET EMC",
         "<< /Type /StructElem /S /P /ActualText (x) /Pg 6 0 R /K 0 >>"},
        {"MCR by reference", "/P << /MCID 0 >> BDC BT /F1 12 Tf (a) Tj ET EMC",
         "<< /Type /StructElem /S /P /ActualText (x) /Pg 6 0 R /K 8 0 R >>"},
        {"no /Type", "/P << /MCID 0 >> BDC BT /F1 12 Tf (a) Tj ET EMC",
         "<< /S /P /ActualText (x) /Pg 6 0 R /K 0 >>"},
        {"invisible text still counts", "BT /F1 12 Tf 3 Tr (a) Tj ET", ""},
    };
    for (const PuaCase& c : cases) {
        SCOPED_TRACE(c.name);
        PdfFile f;
        int cmap = f.stream(cmap_program("1 beginbfchar <61> <" + c.destination + "> endbfchar"));  // 3
        int font = f.add(simple_font("TrueType", "/ToUnicode " + ref_to(cmap)));                  // 4
        int contents = f.stream(c.content);                                                      // 5
        int page = f.page(ref_to(contents), "<< /Font << /F1 " + ref_to(font) + " >> >>");        // 6
        // The object numbers in the trailing comments and the /Pg 6 0 R in the cases depend on
        // this order of adding.
        ASSERT_EQ(page, 6);
        int element = f.add(c.extra_objects.empty() ? "null" : c.extra_objects);  // 7
        // Object 8 is the MCR that the "MCR by reference" case points to.
        f.add("<< /Type /MCR /MCID 0 >>");                                          // 8
        (void)element;
        FontEmbeddingSummary s = inspected(f);
        EXPECT_EQ(texts(s.unicode_pua_without_actual_text),
                  c.fails ? std::vector<std::string>{"font object 4 0 " + std::string(kPua)} : std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace orlune
