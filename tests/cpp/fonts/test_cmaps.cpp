/*
 * Tests the CMap reader from raw text up to PDF objects: the tokenizer and token value parsers,
 * parse_cmap with its entry counts, dropping rules and usecmap bases, CmapDecoder's code splitting
 * and lookup order, the predefined CMap table, the text-level facts the conformance rules use, and
 * resolution, caching and checks against PDF objects. The helpers program() and decoder_of() wrap
 * a CMap body and turn it into a decoder. check_encoding() builds a small file whose object 3 is a
 * Type0 font and object 4 its CIDFont, runs inspect_type0_encoding on it, and collects the failure
 * lists, the recorded system-info pairs and any error.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "orlune/fonts/cmaps.h"
#include "orlune/fonts/predefined_cmaps.h"
#include "support/content_fixtures.h"
#include "support/pdf_builders.h"

namespace orlune {
namespace {

using namespace orlune::testing;

// Brackets each token so that token boundaries, and any empty or NUL-bearing token, show up in one
// comparable string.
std::string joined(const std::vector<std::string_view>& tokens) {
    std::string out;
    for (auto t : tokens) out += "[" + std::string(t) + "]";
    return out;
}

// Gives a braced list of CIDs the same vector type that decode returns, so the two compare
// directly.
std::vector<std::uint16_t> cids(std::initializer_list<std::uint16_t> values) { return values; }

// A CMap program with the usual framing around `body`.
std::string program(const std::string& body) {
    // Wraps body in the resource header, the CIDInit begin, the CMapName /Test-H and CMapType
    // definitions and the closing defineresource, so parsing has to find the entries through this
    // usual framing.
    return "%!PS-Adobe-3.0 Resource-CMap\n/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
           "/CMapName /Test-H def\n/CMapType 1 def\n" +
           body + "\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

// A failed parse is reported as a test failure here, yet the unavailable decoder is still returned
// so the calling test can go on.
CmapDecoder decoder_of(const std::string& text) {
    auto parsed = parse_cmap(text);
    EXPECT_TRUE(parsed.has_value());
    return parsed ? CmapDecoder::parsed(std::move(*parsed)) : CmapDecoder::unavailable();
}

// ---------------------------------------------------------------- tokens

TEST(CmapTokens, CommentsLinesAndDelimiters) {
    EXPECT_EQ(joined(cmap_tokens("1 begincodespacerange\n<00><FF> endcodespacerange")),
              "[1][begincodespacerange][<00><FF>][endcodespacerange]");
    // A comment runs to the end of its line, which a CR alone also ends; it
    // may start inside a token.
    EXPECT_EQ(joined(cmap_tokens("a%b c\rd e%\nf\x0c\tg")), "[a][d][e][f][g]");
    // Only HT, LF, FF, CR and space separate: NUL and "/" do not.
    EXPECT_EQ(joined(cmap_tokens(std::string("/A/B x\0y", 8))), std::string("[/A/B][x\0y]", 11));
    // A text holding nothing but a comment gives no tokens at all.
    EXPECT_TRUE(cmap_tokens(" % nothing but a comment").empty());
    // The whitespace split keeps comments.
    EXPECT_EQ(joined(cmap_whitespace_tokens("a%b c\n%d")), "[a%b][c][%d]");
}

TEST(CmapTokens, TokenValues) {
    struct CodeCase {
        std::string token;
        std::optional<CmapCode> code;
    };
    // A code's byte length is half its hex digit count. A leading + allows an odd count and rounds
    // the length up, so <+1> is one byte and <+123> two. Without +, an odd count fails, as do more
    // than eight digits, a non-hex digit, a second +, a missing >, two codes in one token and a
    // minus sign.
    const std::vector<CodeCase> codes = {
        {"<20>", CmapCode{1, 0x20}},         {"<8140>", CmapCode{2, 0x8140}},    {"<abCDef>", CmapCode{3, 0xABCDEF}},
        {"<FFFFFFFF>", CmapCode{4, 0xFFFFFFFF}}, {"<+1>", CmapCode{1, 1}},        {"<+123>", CmapCode{2, 0x123}},
        {"<0>", std::nullopt},               {"<000>", std::nullopt},            {"<0000000000>", std::nullopt},
        {"<G0>", std::nullopt},              {"<++1>", std::nullopt},            {"(20)", std::nullopt},
        {"<20", std::nullopt},               {"<00><FF>", std::nullopt},         {"<-1>", std::nullopt},
    };
    for (const auto& c : codes) EXPECT_EQ(parse_cmap_code(c.token), c.code) << c.token;

    // Plain decimal with an optional + that fits 32 bits unsigned; 4294967296 is one past the
    // maximum and fails like the empty, signed, fractional and hex forms.
    EXPECT_EQ(parse_cmap_integer("0"), 0u);
    EXPECT_EQ(parse_cmap_integer("+65535"), 65535u);
    EXPECT_EQ(parse_cmap_integer("4294967295"), 4294967295u);
    for (const char* bad : {"4294967296", "", "+", "-1", "1.0", "0x10", "++1"})
        EXPECT_EQ(parse_cmap_integer(bad), std::nullopt) << bad;

    // Byte strings need a non-zero, even count of hex digits inside angle brackets and take no +.
    EXPECT_EQ(parse_cmap_bytes("<00ff>"), std::string("\x00\xff", 2));
    EXPECT_EQ(parse_cmap_bytes("<D83DDE00>"), std::string("\xD8\x3D\xDE\x00", 4));
    for (const char* bad : {"<>", "<0>", "<abc>", "<zz>", "<+1>", "00", "<00"})
        EXPECT_EQ(parse_cmap_bytes(bad), std::nullopt) << bad;
}

// ---------------------------------------------------------------- parsing

TEST(CmapParse, EntriesAndCounts) {
    // A count larger than the entries left reads only the complete entries.
    for (const char* count : {"2", "3", "+2", "18446744073709551615"}) {
        // Each count reads the same two entries. A count beyond what is present, even 2^64 − 1,
        // stops at the last complete entry, and the missing endcidchar is not needed.
        auto cmap = parse_cmap(std::string(count) + " begincidchar <20> 1 <21> 2 endcidchar");
        ASSERT_TRUE(cmap) << count;
        EXPECT_EQ(cmap->chars.size(), 2u) << count;
        EXPECT_EQ(cmap->chars.find({1, 0x20}), 1) << count;
    }
    // The count bounds what is read; what follows is scanned as usual, and the
    // end keyword is not needed. A count that does not fit 64 bits is no count.
    auto cmap = parse_cmap("1 begincidchar <20> 1 <21> 2 1 begincidchar <22> 3");
    ASSERT_TRUE(cmap);
    EXPECT_EQ(cmap->chars.size(), 2u);
    EXPECT_EQ(cmap->chars.find({1, 0x21}), std::nullopt);
    EXPECT_EQ(cmap->chars.find({1, 0x22}), 3);
    // 2^64 does not fit the count, so the begincidchar has no count and nothing is kept; the parse
    // then fails.
    EXPECT_FALSE(parse_cmap("18446744073709551616 begincidchar <20> 1"));
    // An entry cut off by the end of the program is dropped.
    EXPECT_FALSE(parse_cmap("1 begincidrange <00> <FF>"));
    // As with the cut-off range above, an empty text keeps nothing and gives no parse.
    EXPECT_FALSE(parse_cmap(""));
    // The only entry's CID is past 65535. Once it is dropped, the program keeps nothing, and the
    // parse fails despite its full framing.
    EXPECT_FALSE(parse_cmap(program("1 begincidchar <20> 65536 endcidchar")));
}

TEST(CmapParse, WhichEntriesAreKept) {
    auto cmap = parse_cmap(program(
        "4 begincodespacerange <8140> <9FFC> <00> <80> <0000> <00> <A0> <DF> endcodespacerange\n"
        "3 begincidchar <20> 5 <20> 6 <21> 70000 endcidchar\n"
        "5 begincidrange <0000> <FFFF> 1 <0000> <FFFE> 1 <00> <0010> 1 <10> <05> 1 <8140> <817E> 633 endcidrange\n"
        "3 beginnotdefrange <00> <1F> 1 <00> <1F> 65536 <0000> <00FF> 2 endnotdefrange\n"
        "1 beginnotdefchar <7F> 9 endnotdefchar"));
    // Traces: <0000> <00> differs in length and is dropped, while the two-byte <8140>-<9FFC> sorts
    // after both one-byte spaces even though it came first. <20> ends at CID 6 because the later
    // entry replaces 5, and <21> 70000 is gone.
    ASSERT_TRUE(cmap);
    // Code spaces with a length mismatch or high < low are dropped; the rest
    // are ordered by length, keeping program order among equal lengths.
    EXPECT_EQ(cmap->code_spaces, (std::vector<CmapCodeSpace>{{1, 0, 0x80}, {1, 0xA0, 0xDF}, {2, 0x8140, 0x9FFC}}));
    // A later char entry replaces an earlier one; CIDs past 65535 are dropped.
    EXPECT_EQ(cmap->chars.entries(), (std::vector<CmapCharMap::Entry>{{{1, 0x20}, 6}}));
    // A range whose last CID would be 65536 is dropped, one ending a code
    // earlier kept.
    EXPECT_EQ(cmap->ranges, (std::vector<CmapCidRange>{{2, 0, 0xFFFE, 1}, {2, 0x8140, 0x817E, 633}}));
    // Range fields are byte length, first code, last code and first CID. <0000>-<FFFF> from 1
    // would end at 65536; <00>-<0010> mixes lengths; <10>-<05> runs backwards. Among notdef
    // ranges, which map every code to one CID, the second's CID 65536 drops it.
    EXPECT_EQ(cmap->notdef_ranges, (std::vector<CmapNotDefRange>{{1, 0, 0x1F, 1}, {2, 0, 0xFF, 2}}));
    EXPECT_EQ(cmap->notdef_chars.find({1, 0x7F}), 9);
}

TEST(CmapParse, UsecmapFromPredefined) {
    const std::string own = program(
        "/90ms-RKSJ-H usecmap\n"
        "1 begincodespacerange <00> <80> endcodespacerange\n"
        "1 begincidchar <8140> 7 endcidchar\n"
        "1 begincidrange <8141> <8142> 100 endcidrange");
    // The base is parsed alone so that its range count and decodings can be compared with the
    // merged parse.
    auto base = parse_cmap(*predefined_cmaps::get("90ms-RKSJ-H"));
    auto cmap = parse_cmap(own);
    ASSERT_TRUE(base && cmap);
    // The merged parse holds the base's ranges plus the program's own.
    EXPECT_GT(cmap->ranges.size(), base->ranges.size());
    const CmapDecoder decoder = CmapDecoder::parsed(*cmap);
    const CmapDecoder base_decoder = CmapDecoder::parsed(*base);
    // Own entries win over the base's for the same code; own ranges are tried
    // before the base's.
    EXPECT_EQ(decoder.decode("\x81\x40"), cids({7}));
    // <8141> and <8142> come from the program's own range starting at 100, giving 100 and 101.
    EXPECT_EQ(decoder.decode("\x81\x41\x81\x42"), cids({100, 101}));
    // The base alone decodes <8140> to something other than 7, so the 7 above comes from the
    // program's own entry.
    EXPECT_NE(base_decoder.decode("\x81\x40"), cids({7}));
    // Codes only the base defines decode as in the base.
    EXPECT_EQ(decoder.decode("\x88\x9F"), base_decoder.decode("\x88\x9F"));
    // Code spaces: own and base's merged, sorted, duplicates removed.
    EXPECT_TRUE(std::is_sorted(cmap->code_spaces.begin(), cmap->code_spaces.end(), [](auto& a, auto& b) {
        // Code spaces are ordered by byte length, then first code, then last code.
        return std::tie(a.bytes, a.start, a.end) < std::tie(b.bytes, b.start, b.end);
    }));
    // The program's one-byte space <00>-<80> appears once in the merged list.
    EXPECT_EQ(std::count(cmap->code_spaces.begin(), cmap->code_spaces.end(), CmapCodeSpace{1, 0, 0x80}), 1);

    // A vertical predefined CMap is its own entries over the horizontal one.
    auto vertical = parse_cmap(*predefined_cmaps::get("90ms-RKSJ-V"));
    ASSERT_TRUE(vertical);
    // The vertical CMap's parse holds more ranges than the horizontal one it is built on.
    EXPECT_GT(vertical->ranges.size(), base->ranges.size());

    // Identity as the base: alone when the program maps nothing itself.
    EXPECT_EQ(parse_cmap("/Identity-H usecmap")->ranges, identity_parsed_cmap().ranges);
    auto over_identity = parse_cmap("/Identity-V usecmap 1 begincidchar <0041> 3");
    ASSERT_TRUE(over_identity);
    // <0041> maps to 3 through the program's own char entry, and <0042> falls through to the
    // Identity base as 0x42.
    EXPECT_EQ(CmapDecoder::parsed(*over_identity).decode(std::string("\x00\x41\x00\x42", 4)), cids({3, 0x42}));
    // A base that is not predefined is ignored, and so is one named by a
    // token that is not a name.
    EXPECT_EQ(parse_cmap("/Foo-H usecmap 1 begincidchar <20> 1")->chars.size(), 1u);
    // With no entries of its own, a program whose only base is ignored keeps nothing and fails.
    EXPECT_FALSE(parse_cmap("/Foo-H usecmap"));
    // A bare word rather than a /name is not taken as a base, and the program then keeps nothing.
    EXPECT_FALSE(parse_cmap("90ms-RKSJ-H usecmap"));
}

TEST(CmapParse, UsecmapCyclesAndDepth) {
    const std::string text = "/90ms-RKSJ-H usecmap 1 begincidchar <20> 1";
    // A name already being followed is a cycle: the whole parse yields nothing.
    CmapVisitedNames visited{"90ms-RKSJ-H"};
    EXPECT_FALSE(parse_cmap_with_bases(text, visited, 0));
    // The failed parse leaves the set as it was, holding only the name it was given.
    EXPECT_EQ(visited.size(), 1u);
    // The names followed are released again after the parse.
    visited.clear();
    ASSERT_TRUE(parse_cmap_with_bases(text, visited, 0));
    EXPECT_TRUE(visited.empty());
    // Levels 0 to 16 are parsed: at 16 the base (level 17) is not, at 17
    // nothing is.
    auto at_16 = parse_cmap_with_bases(text, visited, 16);
    ASSERT_TRUE(at_16);
    EXPECT_EQ(at_16->chars.size(), 1u);
    EXPECT_TRUE(at_16->ranges.empty());
    // At kMaxCmapNesting nothing is parsed, so even a program without usecmap fails.
    EXPECT_FALSE(parse_cmap_with_bases("1 begincidchar <20> 1", visited, kMaxCmapNesting));
    // 90ms-RKSJ-V uses 90ms-RKSJ-H: from level 14 both are read, from 15
    // only the vertical CMap's own entries, from 16 nothing.
    const std::size_t full = parse_cmap(*predefined_cmaps::get("90ms-RKSJ-V"))->ranges.size();
    auto from_14 = parse_cmap_with_bases("/90ms-RKSJ-V usecmap", visited, 14);
    auto from_15 = parse_cmap_with_bases("/90ms-RKSJ-V usecmap", visited, 15);
    ASSERT_TRUE(from_14 && from_15);
    EXPECT_EQ(from_14->ranges.size(), full);
    EXPECT_GT(from_15->ranges.size(), 0u);
    EXPECT_LT(from_15->ranges.size(), full);
    // At 16 the vertical CMap itself would be at level 17, and the calling text has no entries of
    // its own, so nothing is kept.
    EXPECT_FALSE(parse_cmap_with_bases("/90ms-RKSJ-V usecmap", visited, 16));
}

// ---------------------------------------------------------------- decoding

TEST(CmapDecoding, CodeSpaceSplitting) {
    // Shift-JIS style: one-byte codes 00-80 and A0-DF, two-byte codes with a
    // lead byte 81-9F.
    const CmapDecoder decoder = decoder_of(program(
        "3 begincodespacerange <00> <80> <8140> <9FFC> <A0> <DF> endcodespacerange\n"
        "1 begincidrange <20> <7E> 1 endcidrange\n"
        "1 begincidrange <8140> <817E> 633 endcidrange\n"
        "1 beginnotdefrange <00> <1F> 231 endnotdefrange"));
    // Trace: A falls in <00>-<80> as one byte. 0x81 only starts two-byte codes, so \x81\x40 is one
    // code. Space and 0x05 are one byte each, and 0xA5 lies in <A0>-<DF>.
    auto codes = decoder.codes("A\x81\x40 \x05\xA5");
    ASSERT_TRUE(codes);
    EXPECT_EQ(*codes, (std::vector<std::string_view>{"A", "\x81\x40", " ", "\x05", "\xA5"}));
    // A is 0x41, and 0x41 − 0x20 + 1 = 34. \x81\x41 is one past its range start, so 633 + 1 = 634.
    // 0x05 has no range and takes the notdef CID 231.
    EXPECT_EQ(decoder.decode("A\x81\x41\x05"), cids({34, 634, 231}));
    // A code outside every code space makes the whole text undecodable, as
    // does a lead byte without its second byte.
    EXPECT_EQ(decoder.codes("A\x90"), std::nullopt);
    EXPECT_EQ(decoder.decode("A\xF0"), std::nullopt);
    // A code inside a code space but without any mapping splits but does not
    // decode.
    EXPECT_TRUE(decoder.codes("\xA5"));
    EXPECT_EQ(decoder.decode("\xA5"), std::nullopt);
    // Empty text splits into no codes and decodes to no CIDs: an empty result, which is not a
    // failure.
    EXPECT_EQ(decoder.codes(""), std::vector<std::string_view>{});
    EXPECT_EQ(decoder.decode(""), std::vector<std::uint16_t>{});
}

TEST(CmapDecoding, LookupOrder) {
    // chars, then the first range holding the code, then notdef chars, then
    // the first notdef range.
    const CmapDecoder decoder = decoder_of(program(
        "1 begincodespacerange <00> <FF> endcodespacerange\n"
        "1 begincidchar <10> 500 endcidchar\n"
        "3 begincidrange <00> <1F> 100 <08> <0F> 200 <10> <3F> 300 endcidrange\n"
        "1 beginnotdefchar <50> 7 endnotdefchar\n"
        "2 beginnotdefrange <40> <5F> 1 <40> <FF> 2 endnotdefrange"));
    // Trace: 0x00 and 0x08 both take the first range, 100 + 0 and 100 + 8, even though 0x08 also
    // lies in <08>-<0F>. 0x10 is a char, 500. 0x11 is 100 + 17 = 117. 0x20 is 300 + 0x10 = 316.
    // 0x50 is the notdef char 7. 0x51 takes the first notdef range, 1, and 0x60 lies only in the
    // second, 2.
    EXPECT_EQ(decoder.decode(std::string("\x00\x08\x10\x11\x20\x50\x51\x60", 8)),
              cids({100, 108, 500, 117, 316, 7, 1, 2}));
    // Ranges only match codes of their own length.
    const CmapDecoder two_byte_ranges = decoder_of(
        "2 begincodespacerange <00> <7F> <8000> <FFFF> endcodespacerange 1 begincidrange <0000> <00FF> 1 endcidrange");
    // "A" is a one-byte code, the two-byte range cannot hold it and nothing else maps it, so the
    // whole text fails.
    EXPECT_EQ(two_byte_ranges.decode("A"), std::nullopt);
}

TEST(CmapDecoding, IdentityAndUnavailable) {
    const CmapDecoder identity = CmapDecoder::identity_bytes();
    // Codes are two bytes, high byte first. decode still turns the dangling last byte into 0x0003,
    // whereas codes stops at the last full pair.
    EXPECT_EQ(identity.decode("\x01\x02\x03"), cids({0x0102, 0x0003}));
    EXPECT_EQ(identity.codes("\x01\x02\x03"), (std::vector<std::string_view>{"\x01\x02"}));
    EXPECT_EQ(identity.codes("\x01"), std::nullopt);
    // On empty input codes gives no result, while decode gives an empty list.
    EXPECT_EQ(identity.codes(""), std::nullopt);
    EXPECT_EQ(identity.decode(""), std::vector<std::uint16_t>{});
    // The Identity CMap parsed decodes like the identity decoder.
    EXPECT_EQ(CmapDecoder::parsed(identity_parsed_cmap()).decode(std::string("\xFF\xFE\x00\x01", 4)),
              cids({0xFFFE, 1}));
    // The unavailable decoder fails every call, even on empty text, and holds no parsed CMap.
    const CmapDecoder none = CmapDecoder::unavailable();
    EXPECT_EQ(none.codes("ab"), std::nullopt);
    EXPECT_EQ(none.decode(""), std::nullopt);
    EXPECT_EQ(none.parsed_cmap(), nullptr);
}

TEST(CmapDecoding, HostilePrograms) {
    // Every code space and range over the full 32-bit space, many times over:
    // building and decoding stay fast, and the first entry still wins.
    std::string body = "1 begincodespacerange <00000000> <FFFFFFFF> endcodespacerange\n";
    // One four-byte code space covers everything. Each notdef range below spans all codes with CID
    // i mod 60000, so the first one has CID 0.
    const int n = 50000;
    body += std::to_string(n) + " beginnotdefrange\n";
    for (int i = 0; i < n; ++i) body += "<00000000> <FFFFFFFF> " + std::to_string(i % 60000) + "\n";
    body += std::to_string(2 * n) + " begincidrange\n";
    for (int i = 0; i < n; ++i) {
        char line[64];
        // This range spans nearly 2^32 codes from CID i, so its last CID passes 65535 and it is
        // dropped.
        std::snprintf(line, sizeof line, "<%08X> <%08X> %d\n", i * 2, 0xFFFFFFFF - i, i);  // dropped: CID overflow
        body += line;
        // Each kept range covers codes 4i and 4i + 1 from CID i + 1, so codes 4 and 5 fall in
        // range 1 and get CIDs 2 and 3.
        std::snprintf(line, sizeof line, "<%08X> <%08X> %d\n", i * 4, i * 4 + 1, i + 1);
        body += line;
    }
    const auto started = std::chrono::steady_clock::now();
    const CmapDecoder decoder = decoder_of(body);
    std::string shown;
    // Each 12 bytes hold three four-byte codes: 0, 5 and 0xFFFFFFFF.
    for (int i = 0; i < 100000; ++i) shown += std::string("\x00\x00\x00\x00\x00\x00\x00\x05\xFF\xFF\xFF\xFF", 12);
    auto decoded = decoder.decode(shown);
    // The bound covers both building the decoder from 150000 entries and decoding 300000 codes.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->size(), 300000u);
    EXPECT_EQ((*decoded)[0], 1);  // <00000000>: the first range kept, <00000000>-<00000001>
    EXPECT_EQ((*decoded)[1], 3);  // <00000005> in <00000004>-<00000005>
    EXPECT_EQ((*decoded)[2], 0);  // <FFFFFFFF>: the first notdef range
    ASSERT_TRUE(decoder.parsed_cmap());
    // Half of the 100000 cidrange entries survive, and every notdef range is kept.
    EXPECT_EQ(decoder.parsed_cmap()->ranges.size(), static_cast<std::size_t>(n));
    EXPECT_EQ(decoder.parsed_cmap()->notdef_ranges.size(), static_cast<std::size_t>(n));

    // Deeply nested and truncated text parses to nothing without trouble.
    EXPECT_FALSE(parse_cmap(std::string(100000, '<')));
    // A huge count followed by one truncated code still reaches the end of the text with nothing
    // kept.
    EXPECT_FALSE(parse_cmap("99999999999 begincodespacerange <00>"));
    // A megabyte of spaces is followed by a usecmap with no name before it.
    EXPECT_FALSE(parse_cmap(std::string(1 << 20, ' ') + "usecmap"));
}

// ---------------------------------------------------------------- predefined CMaps

TEST(PredefinedCmaps, Table) {
    const std::vector<std::string_view> names = predefined_cmaps::names();
    // 118 published CMaps; Adobe-GB1-6, missing from poppler-data, is
    // written in the identity form at build time.
    EXPECT_EQ(names.size(), 118u);
    // names() returns the table's names in sorted order.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    for (std::string_view name : names) {
        auto text = predefined_cmaps::get(name);
        ASSERT_TRUE(text) << name;
        // Each stored text is a whole CMap resource: the header, its own CMapName definition and
        // the %%EOF trailer.
        EXPECT_TRUE(text->starts_with("%!PS-Adobe-3.0 Resource-CMap")) << name;
        EXPECT_NE(text->find("/CMapName /" + std::string(name) + " def"), std::string_view::npos) << name;
        EXPECT_TRUE(text->ends_with("%%EOF\n")) << name;
    }
    // "V" and "H" are full entries of the table in their own right.
    for (const char* name : {"Identity-H", "UniJIS-UTF16-H", "Adobe-Japan1-7", "Adobe-KR-9", "V", "H"})
        EXPECT_TRUE(predefined_cmaps::get(name)) << name;
    // Lookup is exact: a different case, a trailing space or a leading slash all fail, and names
    // such as Identity-UTF16-H and 78-EUC-H are not entries.
    for (const char* name : {"identity-h", "Identity-H ", "", "Identity-UTF16-H", "78-EUC-H", "/H"})
        EXPECT_FALSE(predefined_cmaps::get(name)) << name;
}

TEST(PredefinedCmaps, EveryTableEntryParses) {
    for (std::string_view name : predefined_cmaps::names()) {
        auto cmap = parse_cmap(*predefined_cmaps::get(name));
        ASSERT_TRUE(cmap) << name;
        EXPECT_FALSE(cmap->code_spaces.empty()) << name;
    }
    // Values from the published files.
    const CmapDecoder jis = CmapDecoder::parsed(*parse_cmap(*predefined_cmaps::get("UniJIS-UCS2-H")));
    EXPECT_EQ(jis.decode(std::string("\x00\x41\x30\x42", 4)), cids({34, 843}));  // "A", HIRAGANA LETTER A
    auto info = cmap_bytes_system_info(*predefined_cmaps::get("90ms-RKSJ-H"));
    ASSERT_TRUE(info);
    // The Registry, Ordering and Supplement are read from the predefined CMap's own text.
    EXPECT_EQ(*info, (CidSystemInfo{"Adobe", "Japan1", 2}));
}

TEST(PredefinedCmaps, Table118Membership) {
    for (const char* name : {"Identity-H", "Identity-V", "83pv-RKSJ-H", "90pv-RKSJ-H", "GBK2K-V", "HKscs-B5-H",
                             "KSCpc-EUC-H", "UniJIS-UCS2-HW-V", "UniKS-UTF16-V", "H", "V"})
        EXPECT_TRUE(is_pdfa_2_3_predefined_cmap(name)) << name;
    // This set is narrower than predefined_cmaps: UniGB-UTF32-H is predefined yet outside it.
    // Matching is exact here too.
    for (const char* name : {"90pv-RKSJ-V", "KSCpc-EUC-V", "UniGB-UTF32-H", "UniGB-UTF8-H", "GB-H", "GBT-H",
                             "UniAKR-UTF16-H", "Adobe-Japan1-6", "identity-h", "/Identity-H", "Foo-H", ""})
        EXPECT_FALSE(is_pdfa_2_3_predefined_cmap(name)) << name;
}

// ---------------------------------------------------------------- facts for the rules

TEST(CmapFacts, MaximalCid) {
    // cmap_maximal_cid reports whether any CID was found and the largest one. A cidrange
    // contributes its first CID plus high − low.
    struct Case {
        std::string text;
        CmapMaximalCid expected;
    };
    // Traces: <00>-<FF> from 65500 ends at 65500 + 255 = 65755, beating the second range's 4.
    // <00>-<FFFF> from 9 gives 9 + 65535 = 65544 despite the mixed lengths. 4294967295 +
    // 0xFFFFFFFF would not fit, and the result stays at the 32-bit maximum. The malformed <0>
    // yields no CID. Notdef CIDs count too, so 90000 beats 80000. A usecmap is not followed, and a
    // code space alone has no CID.
    const std::vector<Case> cases = {
        {"1 begincidchar <01> 70000 endcidchar", {true, 70000}},
        {"2 begincidrange <00> <FF> 65500 <0000> <0001> 3 endcidrange", {true, 65755}},
        // high < low counts the CID alone; code lengths are not compared.
        {"1 begincidrange <FF> <00> 9 endcidrange", {true, 9}},
        {"1 begincidrange <00> <FFFF> 9 endcidrange", {true, 65544}},
        {"1 begincidrange <00000000> <FFFFFFFF> 4294967295 endcidrange", {true, 4294967295u}},
        {"1 begincidrange <0> <FF> 9 endcidrange", {false, 0}},
        {"1 beginnotdefchar <01> 80000 1 beginnotdefrange <00> <FF> 90000", {true, 90000}},
        {"2 begincidchar <01> 5", {true, 5}},
        {"1 begincodespacerange <00> <FF> endcodespacerange", {false, 0}},
        {"/Foo-H usecmap", {false, 0}},
        // Comments are not removed here: "%" joins no token apart.
        {"%1 begincidchar <01> 70000", {false, 0}},
        {"1 begincidchar%\n<01> 70000", {false, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(cmap_maximal_cid(c.text), c.expected) << c.text;
}

TEST(CmapFacts, WModeUsecmapAndSystemInfo) {
    // cmap_content_wmode takes the integer that follows the /WMode key.
    EXPECT_EQ(cmap_content_wmode("/WMode 1 def"), 1);
    // The first /WMode wins over a later one, and a line break may stand between key and value.
    EXPECT_EQ(cmap_content_wmode("/WMode\n-1 def /WMode 0 def"), -1);
    EXPECT_EQ(cmap_content_wmode("/WMode +0 def"), 0);
    // A non-integer value after the key gives nothing.
    EXPECT_EQ(cmap_content_wmode("/WMode one def"), std::nullopt);
    EXPECT_EQ(cmap_content_wmode("/WMode"), std::nullopt);
    // /WMode1 is a different name, not the key followed by 1.
    EXPECT_EQ(cmap_content_wmode("/WMode1 def"), std::nullopt);
    // An integer too large to hold gives nothing.
    EXPECT_EQ(cmap_content_wmode("/WMode 99999999999999999999 def"), std::nullopt);

    // The result is the name just before the first usecmap that has a name token in front of it.
    // The first usecmap has nothing before it and the second follows x, so the third gives
    // 90ms-RKSJ-H.
    EXPECT_EQ(cmap_usecmap_name("usecmap x usecmap /90ms-RKSJ-H usecmap /Foo usecmap"), "90ms-RKSJ-H");
    // Comments are removed here, unlike in cmap_maximal_cid, so a usecmap inside one is not seen.
    EXPECT_EQ(cmap_usecmap_name("% /Foo usecmap\n"), std::nullopt);
    // A lone slash is a name with empty text.
    EXPECT_EQ(cmap_usecmap_name("/ usecmap"), "");

    EXPECT_EQ(cmap_bytes_system_info(
                  "/CIDSystemInfo 3 dict dup begin /Registry (Adobe) def /Ordering (Korea1) def /Supplement 1 def"),
              (CidSystemInfo{"Adobe", "Korea1", 1}));
    // Each key takes the first value of the right form.
    EXPECT_EQ(cmap_bytes_system_info("/Registry x /Registry (A) /Ordering () /Supplement -1 /Supplement 3"),
              (CidSystemInfo{"A", "", 3}));
    // Above, Supplement -1 was not of the right form, so 3 was taken, and an empty Ordering was
    // still a value. Here Supplement is missing and the whole result is absent.
    EXPECT_EQ(cmap_bytes_system_info("/Registry (Adobe) /Ordering (Japan1)"), std::nullopt);
    // (Adobe Corp) is not taken as a Registry value, and with no other Registry the result is
    // absent.
    EXPECT_EQ(cmap_bytes_system_info("/Registry (Adobe Corp) /Ordering (Japan1) /Supplement 1"), std::nullopt);
}

// ---------------------------------------------------------------- documents

const std::string kCmapDict = "/Type /CMap /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >>";

TEST(CmapDocuments, ResolveDecoder) {
    // parsed is a full CMap mapping every byte from CID 10. identity_only's text is nothing but a
    // usecmap, empty holds only a comment, and number is a plain integer object.
    PdfFile file;
    const int parsed = file.stream(program("1 begincodespacerange <00> <FF> endcodespacerange "
                                           "1 begincidrange <00> <FF> 10 endcidrange"),
                                   "/CMapName /Test-H " + kCmapDict);
    const int identity_only = file.stream("/Identity-H usecmap", "/CMapName /Id");
    const int identity_with_entries = file.stream("/Identity-V usecmap 1 begincidchar <0041> 3", "/CMapName /Id2");
    const int empty = file.stream("% nothing", "/CMapName /Empty");
    const int number = file.add("42");
    LoadedPdf pdf = load_pdf(file.build());
    const SafetyLimits limits;
    auto kind = [&](const PdfValue& encoding) {
        // The third argument caps the decoded size of a CMap stream. Every call here is expected
        // to succeed, even when the result is unavailable.
        auto decoder = resolve_cmap_decoder(pdf.store, encoding, limits.max_decoded_stream_size, limits);
        EXPECT_TRUE(decoder.ok());
        return decoder.ok() ? decoder->kind() : CmapDecoder::Kind::Unavailable;
    };
    using K = CmapDecoder::Kind;
    EXPECT_EQ(kind(name("Identity-H")), K::IdentityBytes);
    EXPECT_EQ(kind(name("Identity-V")), K::IdentityBytes);
    EXPECT_EQ(kind(name("UniJIS-UTF16-H")), K::Parsed);
    EXPECT_EQ(kind(name("Adobe-GB1-6")), K::Parsed);
    // The written Identity CMap of supplement 6 ends at CID 30570.
    auto gb1 = resolve_cmap_decoder(pdf.store, name("Adobe-GB1-6"), limits.max_decoded_stream_size, limits);
    ASSERT_TRUE(gb1.ok());
    // 0x0001 gives 1 and 0x776A gives 30570 through the written identity mapping.
    EXPECT_EQ(gb1->decode(std::string("\x00\x01\x77\x6a", 4)), (std::vector<std::uint16_t>{1, 30570}));
    auto info = cmap_bytes_system_info(*predefined_cmaps::get("Adobe-GB1-6"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->supplement, 6);
    // An unknown name resolves without error to an unavailable decoder.
    EXPECT_EQ(kind(name("Foo-H")), K::Unavailable);
    EXPECT_EQ(kind(ref(static_cast<std::uint32_t>(parsed))), K::Parsed);
    EXPECT_EQ(kind(ref(static_cast<std::uint32_t>(identity_only))), K::IdentityBytes);
    EXPECT_EQ(kind(ref(static_cast<std::uint32_t>(identity_with_entries))), K::Parsed);
    EXPECT_EQ(kind(ref(static_cast<std::uint32_t>(empty))), K::Unavailable);
    EXPECT_EQ(kind(ref(static_cast<std::uint32_t>(number))), K::Unavailable);
    // A reference to an absent object also gives Unavailable, not an error.
    EXPECT_EQ(kind(ref(999)), K::Unavailable);

    auto decoder = resolve_cmap_decoder(pdf.store, ref(static_cast<std::uint32_t>(parsed)), 1 << 20, limits);
    ASSERT_TRUE(decoder.ok());
    // <01> and <02> are 10 + 1 and 10 + 2.
    EXPECT_EQ(decoder->decode("\x01\x02"), cids({11, 12}));
    // A stream past the decode limit is an error.
    auto limited = resolve_cmap_decoder(pdf.store, ref(static_cast<std::uint32_t>(parsed)), 10, limits);
    ASSERT_FALSE(limited.ok());
    EXPECT_EQ(limited.error().kind, PdfError::Kind::FontDecodeLimit);
    // The error carries the limit that was exceeded.
    EXPECT_EQ(limited.error().limit, 10u);
}

TEST(CmapDocuments, DecoderCache) {
    PdfFile file;
    // The stream lacks the end keywords, which parsing does not need.
    const int stream = file.stream("1 begincodespacerange <00> <FF> 1 begincidrange <00> <FF> 10", "/CMapName /T");
    LoadedPdf pdf = load_pdf(file.build());
    const SafetyLimits limits;
    CmapDecoderCache cache;
    const PdfValue by_reference = ref(static_cast<std::uint32_t>(stream));
    auto first = cache.get(pdf.store, by_reference, 1 << 20, limits);
    auto again = cache.get(pdf.store, by_reference, 1 << 20, limits);
    ASSERT_TRUE(first.ok() && again.ok());
    // Both calls hand back the same parsed CMap pointer, so the second reused the first parse.
    EXPECT_EQ(first->parsed_cmap(), again->parsed_cmap());  // one parse, shared
    auto named = cache.get(pdf.store, name("UniJIS-UCS2-H"), 1 << 20, limits);
    auto named_again = cache.get(pdf.store, name("UniJIS-UCS2-H"), 1 << 20, limits);
    ASSERT_TRUE(named.ok() && named_again.ok());
    EXPECT_EQ(named->parsed_cmap(), named_again->parsed_cmap());
    // One entry is kept for the reference and one for the name.
    EXPECT_EQ(cache.size(), 2u);
    // Errors are not kept: a later call within the limit succeeds.
    CmapDecoderCache fresh;
    // A decode limit of 4 is below the stream's size, so the get fails and nothing is stored.
    EXPECT_FALSE(fresh.get(pdf.store, by_reference, 4, limits).ok());
    EXPECT_EQ(fresh.size(), 0u);
    EXPECT_TRUE(fresh.get(pdf.store, by_reference, 1 << 20, limits).ok());
}

TEST(CmapDocuments, WholeFileScan) {
    PdfFile file;
    // Only streams with a /CMapName key are scanned, and Small's CID 65535 is within range.
    file.stream("1 begincidchar <01> 65535 endcidchar", "/CMapName /Small");
    const int large = file.stream(program("1 begincidchar <01> 70000 endcidchar"), "/CMapName /Large");
    file.stream("1 begincidchar <01> 70000 endcidchar", "/Type /CMap");  // no /CMapName: not looked at
    // <0000>-<FFFF> from 10 ends at 10 + 65535 = 65545, past 65535.
    const int null_name = file.stream("1 begincidrange <0000> <FFFF> 10", "/CMapName null /Foo 1");
    LoadedPdf pdf = load_pdf(file.build());

    // The argument caps each stream's decoded size. Failures are compared in object order, each
    // naming its stream and object id.
    auto failures = inspect_all_embedded_cmap_cids(pdf.store, 1 << 20);
    ASSERT_TRUE(failures.ok());
    const std::uint32_t large_number = static_cast<std::uint32_t>(large);
    std::vector<RuleFailure> expected = {
        {"embedded CMap stream " + std::to_string(large) + " 0 contains a CID greater than 65,535", oid(large_number)}};
    // The reader may drop an entry whose value is null.
    if (pdf.store.lookup(oid(static_cast<std::uint32_t>(null_name)))->as_stream()->dict.contains("CMapName"))
        expected.push_back(
            {"embedded CMap stream " + std::to_string(null_name) + " 0 contains a CID greater than 65,535",
             oid(static_cast<std::uint32_t>(null_name))});
    ASSERT_EQ(failures->size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ((*failures)[i].description, expected[i].description);
        EXPECT_EQ((*failures)[i].object_id, expected[i].object_id);
    }
    // At least one scanned stream is longer than 20 bytes, so the whole scan ends in an error
    // instead of a list.
    auto limited = inspect_all_embedded_cmap_cids(pdf.store, 20);
    ASSERT_FALSE(limited.ok());
    EXPECT_EQ(limited.error().kind, PdfError::Kind::FontDecodeLimit);
}

TEST(CmapDocuments, ReferenceName) {
    PdfFile file;
    const int base = file.stream("", "/CMapName /Base-H");
    const int with_stream = file.stream("", "/UseCMap " + std::to_string(base) + " 0 R");
    const int with_name = file.stream("", "/UseCMap /UniJIS-UCS2-H");
    const int with_number = file.stream("", "/UseCMap 3");
    LoadedPdf pdf = load_pdf(file.build());
    // name_of reads a stream's dictionary and returns the name that its /UseCMap entry leads to.
    auto name_of = [&](int number) {
        auto dict = pdf.store.lookup(oid(static_cast<std::uint32_t>(number)))->as_stream()->dict;
        auto r = resolved_cmap_reference_name(pdf.store, dict, SafetyLimits{});
        EXPECT_TRUE(r.ok());
        return r.ok() ? *r : std::nullopt;
    };
    // A /UseCMap reference resolves to the referenced stream's /CMapName.
    EXPECT_EQ(name_of(with_stream), "Base-H");
    EXPECT_EQ(name_of(with_name), "UniJIS-UCS2-H");
    // A number is neither a name nor a stream, so it gives no name; base has no /UseCMap at all.
    EXPECT_EQ(name_of(with_number), std::nullopt);
    EXPECT_EQ(name_of(base), std::nullopt);
}

// ---------------------------------------------------------------- the Type0 encoding checks

struct EncodingOutcome {
    // The failure lists the inspection fills, one list per rule.
    CmapFailureLists lists;
    // One pair per callback: the descendant font's CIDSystemInfo and the CMap's.
    std::vector<std::pair<std::optional<CidSystemInfo>, std::optional<CidSystemInfo>>> recorded;
    // The error returned by inspect_type0_encoding, if there was one.
    std::optional<PdfError> error;
};

// Runs the checks on font object 3 of a file whose object 4 is the
// descendant CIDFont and whose further objects are `extra` (numbered from 5).
EncodingOutcome check_encoding(const std::string& encoding, const std::vector<std::string>& extra = {},
                               std::uint64_t decode_limit = 1 << 20) {
    PdfFile file;
    // The encoding text is placed verbatim, so an empty string leaves /Encoding out of the Type0
    // font.
    file.add("<< /Type /Font /Subtype /Type0 /BaseFont /F " + encoding + " /DescendantFonts [4 0 R] >>");
    // The descendant's system info is Adobe-Japan1 supplement 4, which is what the callback
    // receives as the font side.
    file.add("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /F /CIDSystemInfo << /Registry (Adobe) "
             "/Ordering (Japan1) /Supplement 4 >> >>");
    for (const auto& body : extra) file.add(body);
    LoadedPdf pdf = load_pdf(file.build());
    EncodingOutcome out;
    const PdfDict* type0 = pdf.store.lookup(oid(3))->as_dict();
    const PdfDict* descendant = pdf.store.lookup(oid(4))->as_dict();
    SafetyLimits limits;
    limits.max_decoded_stream_size = decode_limit;
    // The label's text begins every failure description, and its object id is attached to each
    // failure.
    out.error = inspect_type0_encoding(pdf.store, *type0, descendant, CmapFontLabel{"font object 3 0", oid(3)}, limits,
                                       out.lists, [&](const auto& font_info, const auto& cmap_info) {
                                           out.recorded.emplace_back(font_info, cmap_info);
                                       });
    return out;
}

// Besides collecting the texts, this checks that each failure points at font object 3.
std::vector<std::string> descriptions(const std::vector<RuleFailure>& failures) {
    std::vector<std::string> out;
    for (const auto& f : failures) {
        out.push_back(f.description);
        EXPECT_EQ(f.object_id, oid(3));
    }
    return out;
}

const std::string kNotEmbedded = "font object 3 0 uses a non-Identity CMap that is not embedded";

TEST(CmapEncodingChecks, NamedAndMissingCmaps) {
    struct Case {
        std::string encoding;
        std::vector<std::string> unembedded, unembedded_predefined;
        std::size_t recorded;
    };
    // Identity names need no embedding and record nothing. 90ms-RKSJ-H is in the Table 118 set, so
    // only the predefined list gets the failure and its system info is recorded. An unknown name,
    // a missing reference and a plain number all count as unembedded and record nothing.
    const std::vector<Case> cases = {
        {"", {}, {}, 0},
        {"/Encoding /Identity-H", {}, {}, 0},
        {"/Encoding /Identity-V", {}, {}, 0},
        {"/Encoding /90ms-RKSJ-H", {}, {kNotEmbedded}, 1},
        // Predefined but outside Table 118: the PDF/A-2/3 list.
        {"/Encoding /UniGB-UTF32-H", {kNotEmbedded}, {}, 1},
        {"/Encoding /Foo-H", {kNotEmbedded}, {}, 0},
        {"/Encoding 99 0 R", {kNotEmbedded}, {}, 0},
        {"/Encoding 5", {kNotEmbedded}, {}, 0},
    };
    for (const auto& c : cases) {
        EncodingOutcome out = check_encoding(c.encoding);
        EXPECT_FALSE(out.error) << c.encoding;
        EXPECT_EQ(descriptions(out.lists.unembedded_cmaps), c.unembedded) << c.encoding;
        EXPECT_EQ(descriptions(out.lists.unembedded_predefined_cmaps), c.unembedded_predefined) << c.encoding;
        EXPECT_EQ(out.recorded.size(), c.recorded) << c.encoding;
    }
    EncodingOutcome named = check_encoding("/Encoding /90ms-RKSJ-H");
    ASSERT_EQ(named.recorded.size(), 1u);
    // The font says Japan1 supplement 4 and the named CMap's text says 2; the callback receives
    // both as they are.
    EXPECT_EQ(named.recorded[0].first, (CidSystemInfo{"Adobe", "Japan1", 4}));
    EXPECT_EQ(named.recorded[0].second, (CidSystemInfo{"Adobe", "Japan1", 2}));
}

TEST(CmapEncodingChecks, EmbeddedCmaps) {
    struct Case {
        std::string dict;
        std::string text;
        std::vector<std::string> wmodes, cids, references;
    };
    // The stated modes come from the embedded text and the stream dictionary, in that order.
    const std::string wmode_0_vs_1 = "font object 3 0 has embedded CMap WMode 0 but dictionary /WMode 1";
    const std::string reference = "font object 3 0 references a CMap outside the ISO 32000-1:2008 Table 118 "
                                  "predefined CMap set";
    const std::string cid = "font object 3 0 uses an embedded CMap with a CID greater than 65,535";
    // Fields are the stream dictionary's entries, the stream text and the expected wmode, CID and
    // reference failures. An empty text counts as WMode 0. A non-integer /WMode in the dictionary
    // counts as 0 against the text's 2. A base in the Table 118 set passes. A dictionary /UseCMap
    // is checked as well as a usecmap in the text, and the two together give one failure. A stream
    // without /CMapName is still examined: 1 + 65535 = 65536.
    const std::vector<Case> cases = {
        {"/CMapName /Custom", "1 begincidchar <20> 1", {}, {}, {}},
        {"/CMapName /Custom /WMode 1", "/WMode 0 def", {wmode_0_vs_1}, {}, {}},
        {"/CMapName /Custom /WMode 1", "", {wmode_0_vs_1}, {}, {}},
        {"/CMapName /Custom /WMode 1", "/WMode 1 def", {}, {}, {}},
        {"/CMapName /Custom /WMode /One", "/WMode 2 def",
         {"font object 3 0 has embedded CMap WMode 2 but dictionary /WMode 0"}, {}, {}},
        {"/CMapName /Custom", "/Foo-H usecmap", {}, {}, {reference}},
        {"/CMapName /Custom", "/UniJIS-UTF16-H usecmap", {}, {}, {}},
        {"/CMapName /Custom /UseCMap /UniGB-UTF8-H", "", {}, {}, {reference}},
        {"/CMapName /Custom /UseCMap /GB-EUC-H", "/Foo usecmap", {}, {}, {reference}},
        {"/CMapName /Custom", "1 begincidchar <01> 70000 endcidchar", {}, {cid}, {}},
        {"", "1 begincidrange <0000> <FFFF> 1 endcidrange", {}, {cid}, {}},
        // An embedded Identity CMap is not examined.
        {"/CMapName /Identity-H /WMode 1", "/Foo usecmap 1 begincidchar <01> 70000", {}, {}, {}},
    };
    for (const auto& c : cases) {
        // kCmapDict.substr(11) keeps only the CIDSystemInfo part, because /Type /CMap is written
        // before c.dict.
        EncodingOutcome out =
            check_encoding("/Encoding 5 0 R", {"<< /Type /CMap " + c.dict + " " + kCmapDict.substr(11) + " /Length " +
                                               std::to_string(c.text.size()) + " >>\nstream\n" + c.text +
                                               "\nendstream"});
        const std::string label = c.dict + " | " + c.text;
        EXPECT_FALSE(out.error) << label;
        EXPECT_EQ(descriptions(out.lists.invalid_cmap_wmodes), c.wmodes) << label;
        EXPECT_EQ(descriptions(out.lists.invalid_cmap_cids), c.cids) << label;
        EXPECT_EQ(descriptions(out.lists.invalid_cmap_references), c.references) << label;
        EXPECT_TRUE(out.lists.unembedded_cmaps.empty() && out.lists.unembedded_predefined_cmaps.empty()) << label;
        const bool identity = c.dict.find("Identity-H") != std::string::npos;
        // Each non-Identity embedded CMap records exactly one pair.
        ASSERT_EQ(out.recorded.size(), identity ? 0u : 1u) << label;
        if (!identity) {
            // The CMap side comes from the stream dictionary's CIDSystemInfo, Japan1 supplement 2,
            // since the texts hold none.
            EXPECT_EQ(out.recorded[0].second, (CidSystemInfo{"Adobe", "Japan1", 2})) << label;
        }
    }
}

TEST(CmapEncodingChecks, Errors) {
    const std::string cmap = "<< /CMapName /Custom /Length 12 >>\nstream\n/WMode 0 def\nendstream";
    // With a decode limit of 4 and a 12-byte stream, the limit comes back as the returned error
    // and is not added to any failure list.
    EncodingOutcome limited = check_encoding("/Encoding 5 0 R", {cmap}, 4);
    ASSERT_TRUE(limited.error);
    EXPECT_EQ(limited.error->kind, PdfError::Kind::FontDecodeLimit);
    // A reference cycle is a resolution error.
    const ObjectStore store = StoreBuilder()
                                  .add(3, dict({{"Encoding", ref(5)}}))
                                  .add(5, ref(6))
                                  .add(6, ref(5))
                                  .build();
    // Object 5 refers to 6 and 6 back to 5, so /Encoding never reaches a value. The call also
    // accepts a null descendant.
    CmapFailureLists lists;
    auto error = inspect_type0_encoding(store, *store.lookup(oid(3))->as_dict(), nullptr, CmapFontLabel{"font", oid(3)},
                                        SafetyLimits{}, lists, [](const auto&, const auto&) {});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, PdfError::Kind::ReferenceCycle);
    // resolve_cmap_decoder reports the same cycle as an error, not as an unavailable decoder.
    auto decoder = resolve_cmap_decoder(store, ref(5), 1 << 20, SafetyLimits{});
    ASSERT_FALSE(decoder.ok());
    EXPECT_EQ(decoder.error().kind, PdfError::Kind::ReferenceCycle);
}

}  // namespace
}  // namespace orlune
