#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orlune/fonts/font_inspection.h"
#include "orlune/fonts/font_scanner.h"
#include "orlune/fonts/glyph_names.h"
#include "orlune/fonts/unicode_checks.h"
#include "support/executed_pdf.h"
#include "support/font_builders.h"

namespace orlune {
namespace {

using namespace orlune::testing;

std::string hex_bytes(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::string hex_of(int byte) {
    const char* digits = "0123456789ABCDEF";
    return {digits[(byte >> 4) & 15], digits[byte & 15]};
}

// A ToUnicode program around the given bfchar / bfrange blocks.
std::string cmap_program(const std::string& blocks) {
    return "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CMapName /Adobe-Identity-UCS def\n"
           "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n" +
           blocks + "\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

std::optional<UnicodeCmap> parsed(const std::string& blocks, std::uint64_t limit = SafetyLimits{}.max_unicode_cmap_mappings) {
    auto r = UnicodeCmap::parse(cmap_program(blocks), limit);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message());
    return r.ok() ? std::move(r).value() : std::nullopt;
}

TEST(UnicodeCmapParse, EntriesAndMalformedPrograms) {
    struct Case {
        std::string blocks;
        std::size_t mappings;  // 0: malformed
        std::vector<std::pair<std::string, std::string>> lookups;  // hex source -> hex destination ("" unmapped)
    };
    const std::vector<Case> cases = {
        {"2 beginbfchar <01> <0041> <0002> <00660069> endbfchar", 2,
         {{"01", "0041"}, {"0002", "00660069"}, {"02", ""}, {"0001", ""}}},
        // A later entry replaces an earlier one, so the lone surrogate is gone.
        {"2 beginbfchar <01> <D800> <01> <0042> endbfchar", 1, {{"01", "0042"}}},
        {"1 beginbfrange <20> <22> <0041> endbfrange", 3, {{"20", "0041"}, {"22", "0043"}, {"23", ""}}},
        // Ranges count up in the low bytes and keep the text above them.
        {"1 beginbfrange <10> <11> <006600660069> endbfrange", 2, {{"10", "006600660069"}, {"11", "00660066006A"}}},
        // Destinations wrap in their own length.
        {"1 beginbfrange <00> <21> <FFE0> endbfrange", 34, {{"00", "FFE0"}, {"1F", "FFFF"}, {"21", "0001"}}},
        {"1 beginbfrange <0000> <0002> <FFFFFFFE> endbfrange", 3, {{"0002", "00000000"}}},
        // 65536 mappings, but the middle ones are lone surrogates.
        {"1 beginbfrange <0000> <FFFF> <0020> endbfrange", 0, {}},
        {"1 beginbfrange <D800DC00> <D800DC01> <D83DDE00> endbfrange", 2, {{"D800DC01", "D83DDE01"}}},
        // Array destinations, in the ways producers write them.
        {"2 beginbfrange <01> <03> [<0041> <0042> <00660066>] <10> <11> [ <0061><0062> ] endbfrange", 5,
         {{"01", "0041"}, {"03", "00660066"}, {"11", "0062"}}},
        {"1 beginbfrange <01> <03> [<0041>] endbfrange", 1, {{"01", "0041"}, {"02", ""}}},
        {"1 beginbfrange <01> <02> [<0041> /B] endbfrange", 0, {}},
        {"1 beginbfrange <01> <02> [<0041> <0042> endbfrange", 0, {}},
        {"1 beginbfrange <00000000> <00010000> <0020> endbfrange", 0, {}},  // 65537 codes
        {"1 beginbfrange <00000000> <FFFFFFFF> <0020> endbfrange", 0, {}},
        {"1 beginbfrange <22> <20> <0041> endbfrange", 0, {}},
        {"1 beginbfrange <20> <0022> <0041> endbfrange", 0, {}},
        {"1 beginbfchar <01> <41> endbfchar", 0, {}},      // one byte is no UTF-16
        {"1 beginbfchar <01> <D800> endbfchar", 0, {}},    // lone high surrogate
        {"1 beginbfchar <01> <DC00> endbfchar", 0, {}},    // lone low surrogate
        // Hexadecimal strings delimit themselves.
        {"2 beginbfchar <01><0041> <02><0042>endbfchar", 2, {{"01", "0041"}, {"02", "0042"}}},
        {"1 beginbfrange\n<0003><0004><0020>\nendbfrange", 2, {{"04", ""}, {"0004", "0021"}}},
        {"1 beginbfrange <01><02>[<0041><0042>] endbfrange", 2, {{"02", "0042"}}},
        {"1 beginbfchar <01><0041 endbfchar", 0, {}},
        {"2 beginbfchar <01> <0041> endbfchar", 0, {}},    // a pair short
        {"1 beginbfchar <01> (A) endbfchar", 0, {}},
        {"1 beginbfchar <0> <0041> endbfchar", 0, {}},
        {"0 beginbfchar endbfchar", 0, {}},                // maps nothing
        {"", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocks);
        auto cmap = parsed(c.blocks);
        if (c.mappings == 0) {
            EXPECT_FALSE(cmap);
            continue;
        }
        ASSERT_TRUE(cmap);
        EXPECT_EQ(cmap->size(), c.mappings);
        for (const auto& [source, destination] : c.lookups) {
            SCOPED_TRACE(source);
            auto found = cmap->destination(hex_bytes(source));
            if (destination.empty()) {
                EXPECT_FALSE(found);
            } else {
                EXPECT_EQ(found, hex_bytes(destination));
            }
        }
    }
}

TEST(UnicodeCmapParse, ReservedValues) {
    for (std::string d : {"FEFF", "0000", "FFFE", "0041FEFF", "00000041"}) {
        SCOPED_TRACE(d);
        auto cmap = parsed("2 beginbfchar <01> <0041> <02> <" + d + "> endbfchar");
        ASSERT_TRUE(cmap);
        EXPECT_TRUE(cmap->has_reserved_values());
    }
    // The range passes over 0xFEFF on its way up.
    auto range = parsed("1 beginbfrange <00> <02> <FEFE> endbfrange");
    ASSERT_TRUE(range);
    EXPECT_TRUE(range->has_reserved_values());
    for (std::string d : {"FEFD", "D83DDE00", "FFFD"}) {
        auto cmap = parsed("1 beginbfchar <01> <" + d + "> endbfchar");
        ASSERT_TRUE(cmap);
        EXPECT_FALSE(cmap->has_reserved_values());
    }
}

TEST(UnicodeCmapParse, MappingLimit) {
    const auto limit_error = [](const std::string& blocks, std::uint64_t limit) {
        auto r = UnicodeCmap::parse(cmap_program(blocks), limit);
        EXPECT_FALSE(r.ok());
        return r.ok() ? PdfError{} : r.error();
    };
    // Entries count as read, duplicates included.
    PdfError e = limit_error("3 beginbfchar <01> <0041> <01> <0041> <01> <0041> endbfchar", 2);
    EXPECT_EQ(e.kind, PdfError::Kind::UnicodeCmapMappingLimit);
    EXPECT_EQ(e.actual, 3u);
    EXPECT_EQ(e.limit, 2u);
    // A range counts whole, before it is expanded.
    e = limit_error("1 beginbfchar <01> <0041> endbfchar 1 beginbfrange <00> <FF> <0041> endbfrange", 100);
    EXPECT_EQ(e.kind, PdfError::Kind::UnicodeCmapMappingLimit);
    EXPECT_EQ(e.actual, 257u);
    EXPECT_EQ(e.limit, 100u);
    EXPECT_TRUE(parsed("1 beginbfrange <00> <FF> <0041> endbfrange", 256));
    // 0x20 + 0xFFFF written in two bytes is <001F>; the range counts 65536.
    e = limit_error("1 beginbfrange <0000> <FFFF> <0020> endbfrange", 65535);
    EXPECT_EQ(e.actual, 65536u);

    // Exactly the default limit passes; one more stops.
    std::string blocks = "20 beginbfrange\n";
    for (int k = 0; k < 19; ++k) blocks += "<" + hex_of(k) + "0000> <" + hex_of(k) + "C34F> <0041>\n";
    auto cmap = parsed(blocks + "<130000> <13C34F> <0041>\nendbfrange");  // 20 * 50000
    ASSERT_TRUE(cmap);
    EXPECT_EQ(cmap->size(), 1000000u);
    EXPECT_EQ(cmap->destination(hex_bytes("13C34F")), hex_bytes("C390"));
    e = limit_error(blocks + "<130000> <13C350> <0041>\nendbfrange", SafetyLimits{}.max_unicode_cmap_mappings);
    EXPECT_EQ(e.actual, 1000001u);
    EXPECT_EQ(e.limit, 1000000u);
}

TEST(UnicodeCmapParse, HostileRangesStayBounded) {
    // Every range asks for 2^32 codes: malformed at the first, nothing expanded.
    std::string blocks = "1000 beginbfrange\n";
    for (int k = 0; k < 1000; ++k) blocks += "<00000000> <FFFFFFFF> <0041>\n";
    EXPECT_FALSE(parsed(blocks + "endbfrange"));
    // A count far beyond the entries present.
    EXPECT_FALSE(parsed("4294967295 beginbfrange <00> <01> <0041> endbfrange"));
    // Long codes are not written out per mapping.
    const std::string long_code(4000, '0');
    auto cmap = parsed("1 beginbfrange <" + long_code + "0000> <" + long_code + "C34F> <" + long_code + "0041> endbfrange");
    ASSERT_TRUE(cmap);
    EXPECT_EQ(cmap->size(), 50000u);
    EXPECT_TRUE(cmap->has_reserved_values());  // the zero units above the low four
    EXPECT_EQ(cmap->destination(hex_bytes(long_code + "0001"))->size(), 2002u);
}

TEST(UnicodeBytes, WellFormedUtf16) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", false},         {"41", false},       {"0041", true},     {"004100", false},
        {"D83DDE00", true},  {"D83D", false},     {"DE00", false},    {"D83D0041", false},
        {"DE00D83D", false}, {"FEFF", true},      {"D83DD83D", false}, {"0041D83DDE000042", true},
    };
    for (const auto& [hex, valid] : cases) EXPECT_EQ(valid_unicode_bytes(hex_bytes(hex)), valid) << hex;
}

// ---------------------------------------------------------------- the passes

FontEmbeddingSummary inspected(const PdfFile& f, const SafetyLimits& limits = {}) {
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

constexpr const char* kNoToUnicode = "does not define a ToUnicode CMap for rendered text";
constexpr const char* kMissingCodes = "has rendered character codes missing from or invalid in its ToUnicode CMap";
constexpr const char* kReserved = "has a ToUnicode CMap value of U+0000, U+FEFF, or U+FFFE";
constexpr const char* kPua = "maps rendered text to the Unicode Private Use Area without enclosing /ActualText";

// One page showing `content` with the font `font` as /F1 (object 3 when the
// font is the first object added). `extra` is added to the font dictionary.
struct OneFont {
    PdfFile file;
    int font = 0;
};

OneFont page_with_font(const std::string& font_dict, const std::string& content = "BT /F1 12 Tf (abc) Tj ET") {
    OneFont out;
    out.font = out.file.add(font_dict);
    out.file.page(ref_to(out.file.stream(content)), "<< /Font << /F1 " + ref_to(out.font) + " >> >>");
    return out;
}

std::string simple_font(const std::string& subtype, const std::string& extra) {
    return "<< /Type /Font /Subtype /" + subtype + " /BaseFont /X /FirstChar 0 /LastChar 255 " + extra + " >>";
}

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
        EXPECT_EQ(texts(s.invalid_unicode_mappings),
                  c.fails ? std::vector<std::string>{"font object 3 0 " + std::string(kNoToUnicode)}
                          : std::vector<std::string>{});
    }
}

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

std::string type0_font(const std::string& ordering, const std::string& extra = "") {
    return "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /DescendantFonts [<< /Type /Font "
           "/Subtype /CIDFontType2 /BaseFont /X /CIDSystemInfo << /Registry (Adobe) /Ordering (" +
           ordering + ") /Supplement 9 >> /CIDToGIDMap /Identity >>] " + extra + " >>";
}

TEST(UnicodeMappingExemptions, CompositeFontsOfAdobeCollections) {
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
        int font = f.add("null");
        std::string dict = c.font;
        if (!c.to_unicode.empty()) {
            dict.insert(dict.size() - 2, " /ToUnicode " + ref_to(f.stream(cmap_program(c.to_unicode))));
        }
        f.set(font, dict);
        f.page(ref_to(f.stream("BT /F1 12 Tf (abc) Tj ET")), "<< /Font << /F1 " + ref_to(font) + " >> >>");
        FontEmbeddingSummary s = inspected(f);
        const std::vector<std::string> failure =
            c.failure.empty() ? std::vector<std::string>{} : std::vector<std::string>{"font object 3 0 " + c.failure};
        EXPECT_EQ(texts(s.invalid_unicode_mappings), failure);
        EXPECT_EQ(texts(s.unicode_mapping_type3_exemptions), c.exempt_copy ? failure : std::vector<std::string>{});
    }
}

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
        if (to_unicode == "STREAM") to_unicode = ref_to(f.stream(cmap_program(c.program)));
        f.set(font, body + "/ToUnicode " + to_unicode + " >>");
        f.page(ref_to(f.stream("BT /F1 12 Tf (abc) Tj ET")), "<< /Font << /F1 " + ref_to(font) + " >> >>");
        FontEmbeddingSummary s = inspected(f);
        EXPECT_EQ(texts(s.invalid_unicode_mappings),
                  c.failure.empty() ? std::vector<std::string>{}
                                    : std::vector<std::string>{"font object 3 0 " + c.failure});
        EXPECT_TRUE(s.unicode_mapping_type3_exemptions.empty());
        EXPECT_TRUE(s.invalid_unicode_values.empty());
    }
}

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
        dict.replace(dict.find("/Identity-H"), 11, value);
        int font = f.add(dict);
        f.page(ref_to(f.stream("BT /F1 12 Tf <" + shown + "> Tj ET")), "<< /Font << /F1 " + ref_to(font) + " >> >>");
        return inspected(f).invalid_unicode_mappings.size();
    };
    const std::string two_byte = "1 beginbfrange <0041> <0042> <0041> endbfrange";
    EXPECT_EQ(failures("00410042", "/Identity-H", two_byte), 0u);
    EXPECT_EQ(failures("00410043", "/Identity-H", two_byte), 1u);
    EXPECT_EQ(failures("4142", "EMBEDDED", two_byte), 1u);  // the codes are <41> and <42>
    EXPECT_EQ(failures("4142", "EMBEDDED", "1 beginbfrange <41> <42> <0041> endbfrange"), 0u);
    // One byte makes no Identity code: nothing to check.
    EXPECT_EQ(failures("43", "/Identity-H", two_byte), 0u);
}

TEST(UnicodeMappingRendered, ReservedValuesByVisibility) {
    const auto run = [](const std::string& content) {
        PdfFile f;
        int cmap = f.stream(cmap_program("1 beginbfchar <61> <FEFF> endbfchar"));
        int font = f.add(simple_font("TrueType", "/ToUnicode " + ref_to(cmap)));
        f.page(ref_to(f.stream(content)), "<< /Font << /F1 " + ref_to(font) + " >> >>");
        return inspected(f);
    };
    const std::vector<std::string> failure = {"font object 4 0 " + std::string(kReserved)};
    FontEmbeddingSummary shown = run("BT /F1 12 Tf (a) Tj ET");
    EXPECT_EQ(texts(shown.invalid_unicode_values), failure);
    EXPECT_EQ(texts(shown.invalid_unicode_values_pdfua1), failure);
    EXPECT_TRUE(shown.invalid_unicode_mappings.empty());
    FontEmbeddingSummary hidden = run("BT /F1 12 Tf 3 Tr (a) Tj ET");
    EXPECT_TRUE(hidden.invalid_unicode_values.empty());
    EXPECT_EQ(texts(hidden.invalid_unicode_values_pdfua1), failure);
    EXPECT_TRUE(hidden.invalid_unicode_mappings.empty());
}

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
        ASSERT_EQ(page, 6);
        int element = f.add(c.extra_objects.empty() ? "null" : c.extra_objects);  // 7
        f.add("<< /Type /MCR /MCID 0 >>");                                          // 8
        (void)element;
        FontEmbeddingSummary s = inspected(f);
        EXPECT_EQ(texts(s.unicode_pua_without_actual_text),
                  c.fails ? std::vector<std::string>{"font object 4 0 " + std::string(kPua)} : std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace orlune
