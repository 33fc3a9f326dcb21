// The sfnt program reader: the table directory, cmap encoding records and
// subtable formats, and the TrueType view the glyph checks use.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "orlune/fonts/font_programs.h"
#include "orlune/fonts/sfnt_program.h"
#include "fonts/font_program_files.h"
#include "support/font_builders.h"
#include "support/pdf_builders.h"
#include "support/time_bounds.h"

namespace orlune {
namespace {

using namespace orlune::testing;
using orlune::testing::ref;

// Builds a font whose version is the 'OTTO' tag and checks lookups by tag. Then it reads hand-made
// directories whose records point outside the data. Each of those still reads as a directory, and
// only the lookup of the bad table comes back empty.
TEST(FontProgramsSfnt, TableDirectory) {
    const std::string font = sfnt({{"cmap", "CMAP"}, {"head", std::string(54, 'h')}}, 0x4F54544F);
    auto directory = SfntTableDirectory::read(font);
    ASSERT_TRUE(directory);
    EXPECT_EQ(directory->version(), kSfntVersionOtto);
    EXPECT_EQ(directory->table("cmap"), "CMAP");
    EXPECT_EQ(directory->table("head"), std::string(54, 'h'));
    EXPECT_EQ(directory->table("glyf"), std::nullopt);
    // Tags match whole: the three-character "cma" finds nothing even though "cmap" is present.
    EXPECT_EQ(directory->table("cma"), std::nullopt);

    // A record: tag, checksum, offset, length.
    auto record = [](std::string tag, std::uint32_t offset, std::uint32_t length) {
        // Each record is 16 bytes. The checksum is written as zero and the lookups below still
        // succeed.
        return tag + be32(0) + be32(offset) + be32(length);
    };
    // The header is 12 bytes: version 0x00010000, numTables, then three search fields written as
    // zero. Records start at offset 12, so table data begins at 12 + 2 * 16 = 44 after two records
    // and at 28 after one. Those are the offsets the cases point to.
    auto header = [](std::uint32_t count) { return be32(0x00010000) + be16(count) + be16(0) + be16(0) + be16(0); };
    struct Case {
        const char* name;
        std::string data;
        std::optional<std::string_view> cmap;
    };
    const std::string body = "0123456789";
    // In "out of bounds" the first cmap record asks for 99 bytes at 44 where only 2 exist, so the
    // valid second record is never consulted. In "empty table at the end" offset 28 plus length 0
    // equals the 28-byte data size exactly, which gives an empty table rather than none.
    const std::vector<Case> cases{
        // The first record with the tag decides, even when it points outside
        // the data and a later one would not.
        {"first record wins", header(2) + record("cmap", 44, 2) + record("cmap", 46, 2) + "ab" + "cd", "ab"},
        {"out of bounds", header(2) + record("cmap", 44, 99) + record("cmap", 44, 2) + "ab", std::nullopt},
        {"offset past the end", header(1) + record("cmap", 0xFFFFFFF0u, 4) + body, std::nullopt},
        // numTables larger than the records present: the reading stops at
        // the first record cut short.
        {"count past the records", header(9) + record("head", 28, 2) + "hh" + "cmap", std::nullopt},
        {"empty table at the end", header(1) + record("cmap", 28, 0), ""},
    };
    // ASSERT_TRUE holds for every case: a bad record never stops the directory from reading, it
    // only empties the lookup of that table.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = SfntTableDirectory::read(c.data);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->table("cmap"), c.cmap);
    }
    // Five bytes cannot hold the 12-byte header, so no directory is read. A header declaring zero
    // tables is accepted with nothing after it.
    EXPECT_FALSE(SfntTableDirectory::read(std::string("\0\1\0\0\0", 5)));
    EXPECT_TRUE(SfntTableDirectory::read(header(0)));
    // opentype_cff_table gives the 'CFF ' table only under the 'OTTO' version. The same table
    // under the builder's default version gives nothing.
    EXPECT_EQ(opentype_cff_table(sfnt({{"CFF ", "cff!"}}, 0x4F54544F)), "cff!");
    EXPECT_EQ(opentype_cff_table(sfnt({{"CFF ", "cff!"}})), std::nullopt);  // not 'OTTO'
}

// Builds a format 0 subtable: format, length 262 (6 header bytes plus 256 glyph bytes), language,
// then one glyph byte per code 0..255. Codes missing from the map stay glyph 0, and the char cast
// keeps only the low byte of a glyph id.
std::string format0(std::map<int, int> map) {
    std::string glyphs(256, '\0');
    for (auto [c, g] : map) glyphs[static_cast<std::size_t>(c)] = static_cast<char>(g);
    return be16(0) + be16(262) + be16(0) + glyphs;
}

// Format 4 with segments (start, end, delta, range offset) and a glyph array.
std::string format4(const std::vector<std::array<int, 4>>& segments, const std::vector<int>& glyph_array) {
    // The four arrays get one 16-bit entry per segment and are laid out in format 4 order, with
    // endCode before the reserved pad and startCode. Deltas are masked to 16 bits, so -0x40 is
    // stored as 0xFFC0.
    std::string ends, starts, deltas, ranges, array;
    for (const auto& s : segments) {
        starts += be16(static_cast<std::uint32_t>(s[0]));
        ends += be16(static_cast<std::uint32_t>(s[1]));
        deltas += be16(static_cast<std::uint32_t>(s[2]) & 0xFFFF);
        ranges += be16(static_cast<std::uint32_t>(s[3]));
    }
    for (int g : glyph_array) array += be16(static_cast<std::uint32_t>(g));
    const auto seg_x2 = static_cast<std::uint32_t>(segments.size() * 2);
    // Language, segCountX2 and three search fields written as zero follow the format and length.
    // The 4 added to the length covers the format and length fields themselves.
    std::string body = be16(0) + be16(seg_x2) + be16(0) + be16(0) + be16(0) + ends + be16(0) + starts + deltas + ranges + array;
    return be16(4) + be16(static_cast<std::uint32_t>(body.size() + 4)) + body;
}

// Builds a format 12 or 13 subtable: format, a zero reserved field, a 32-bit length of 16 header
// bytes plus 12 per group, language, then numGroups. Passing declared writes a group count that
// differs from the groups present, as the hostile cases need.
std::string groups_format(int format, const std::vector<std::array<std::uint32_t, 3>>& groups,
                          std::optional<std::uint32_t> declared = std::nullopt) {
    std::string out = be16(static_cast<std::uint32_t>(format)) + be16(0) +
                      be32(static_cast<std::uint32_t>(16 + 12 * groups.size())) + be32(0) +
                      be32(declared ? *declared : static_cast<std::uint32_t>(groups.size()));
    for (const auto& g : groups) out += be32(g[0]) + be32(g[1]) + be32(g[2]);
    return out;
}

// The cmap header is 4 bytes (version, numTables) and each encoding record is 8 (platform,
// encoding, 32-bit offset). The offset counts from the start of the table, so substr(offset) lands
// on the subtable.
TEST(FontProgramsSfnt, CmapEncodingRecords) {
    const std::string table = cmap_table({{3, 1, format0({{65, 3}})}, {1, 0, format0({})}});
    ASSERT_EQ(cmap_record_count(table), 2);
    auto first = cmap_encoding_record(table, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->platform, 3);
    EXPECT_EQ(first->encoding, 1);
    EXPECT_EQ(cmap_glyph_index(std::string_view(table).substr(first->offset), 65), 3);
    auto second = cmap_encoding_record(table, 1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->platform, 1);
    // Only whole records are read.
    const std::string cut = table.substr(0, 4 + 8 + 7);
    // The 19-byte cut holds the header, the whole first record and 7 of the second record's 8
    // bytes.
    EXPECT_TRUE(cmap_encoding_record(cut, 0));
    EXPECT_EQ(cmap_encoding_record(cut, 1), std::nullopt);
    // Three bytes cannot hold the 4-byte header, so there is no record count.
    EXPECT_EQ(cmap_record_count(std::string_view("\0\0\0", 3)), std::nullopt);
}

// Each case feeds one hand-built subtable straight to cmap_glyph_index, and glyph 0 comes back as
// no glyph in every format. The format 2, 6 and 10 headers carry a zero length, and their lookups
// still succeed.
TEST(FontProgramsTrueType, CmapSubtableFormats) {
    // Format 2: byte 0x41 -> glyph 5 through subheader 0; lead byte 0x81
    // with second bytes 0x40.. through subheader 1.
    std::string keys(512, '\0');
    // subHeaderKeys holds 256 16-bit values, each a subheader index times 8. Setting byte 0x81's
    // key to 8 makes it a lead byte for subheader 1. Every other byte keeps key 0, the single-byte
    // subheader.
    keys[0x81 * 2 + 1] = 8;
    // A subheader is firstCode, entryCount, idDelta and idRangeOffset, with the offset counted
    // from the idRangeOffset field itself. From sub0's field, 2 bytes finish sub0 and 8 skip sub1,
    // landing on array[0], so 0x41 gives 5 and 0x42 gives 6.
    std::string sub0 = be16(0x41) + be16(2) + be16(0) + be16(2 + 8);  // 2 glyphs from glyph array start
    // From sub1's field, 2 bytes finish sub1 and 4 skip array[0..1]. Second byte 0x40 therefore
    // reads array[2] = 7 and the delta makes 107. 0x41 reads array[3] = 0, which stays unmapped
    // even with the delta.
    std::string sub1 = be16(0x40) + be16(2) + be16(100) + be16(2 + 4);
    std::string array = be16(5) + be16(6) + be16(7) + be16(0);
    std::string format2 = be16(2) + be16(0) + be16(0) + keys + sub0 + sub1 + array;

    // Segment 0 maps by delta: 0x21 + 10 = 0x2B. Segment 1's idRangeOffset of 4 counts from its
    // own entry: two bytes reach entry 2 and two more reach the glyph array. So 0x100 gives 40 and
    // 0x101 gives 0. The last segment adds 1 to 0xFFFF, which wraps to glyph 0.
    const std::string f4 = format4({{0x20, 0x22, 10, 0}, {0x100, 0x101, 0, 4}, {0xFFFF, 0xFFFF, 1, 0}}, {40, 0});
    // Format 6 with firstCode 0x30 and glyphs 7, 0 and 9 covers codes 0x30..0x32 but not 0x33.
    const std::string f6 = be16(6) + be16(0) + be16(0) + be16(0x30) + be16(3) + be16(7) + be16(0) + be16(9);
    // Format 10 with startCharCode 0x10000 and two glyphs maps 0x10001 to the second glyph, 12.
    const std::string f10 = be16(10) + be16(0) + be32(0) + be32(0) + be32(0x10000) + be32(2) + be16(11) + be16(12);
    // 0x2F is 0xF past start 0x20, so it gives 3 + 15 = 18. In the second group 0x1F601 would give
    // 0x10000, which is beyond a 16-bit glyph id and so comes back as none.
    const std::string f12 = groups_format(12, {{0x20, 0x2F, 3}, {0x1F600, 0x1F601, 0xFFFF}});
    // Format 13 gives every code in a group the same glyph, so 0x4E80 maps to 77.
    const std::string f13 = groups_format(13, {{0x4E00, 0x4EFF, 77}});
    // A format 14 header with no variation selector records maps no plain code.
    const std::string f14 = be16(14) + be32(10) + be32(0);
    struct Case {
        const char* label;
        const std::string* subtable;
        std::uint32_t code;
        std::optional<std::uint16_t> glyph;
    };
    const std::string f0 = format0({{65, 3}, {66, 0}});
    const std::vector<Case> cases = {
        {"f0 mapped", &f0, 65, 3},         {"f0 glyph 0", &f0, 66, std::nullopt},
        {"f0 past 255", &f0, 321, std::nullopt},
        {"f2 single byte", &format2, 0x41, 5}, {"f2 single byte 2", &format2, 0x42, 6},
        {"f2 lead byte alone", &format2, 0x81, std::nullopt},
        {"f2 two bytes", &format2, 0x8140, 107}, {"f2 two bytes zero glyph", &format2, 0x8141, std::nullopt},
        {"f2 outside range", &format2, 0x8142, std::nullopt}, {"f2 not a lead byte", &format2, 0x4141, std::nullopt},
        {"f4 delta", &f4, 0x21, 0x2B},      {"f4 array", &f4, 0x100, 40},
        {"f4 array zero", &f4, 0x101, std::nullopt}, {"f4 gap", &f4, 0x30, std::nullopt},
        {"f4 wraps to 0", &f4, 0xFFFF, std::nullopt}, {"f4 past 0xFFFF", &f4, 0x10020, std::nullopt},
        {"f6", &f6, 0x30, 7},               {"f6 zero", &f6, 0x31, std::nullopt},
        {"f6 outside", &f6, 0x33, std::nullopt},
        {"f10", &f10, 0x10001, 12},         {"f10 below", &f10, 0xFFFF, std::nullopt},
        {"f12", &f12, 0x2F, 18},            {"f12 past 0xFFFF", &f12, 0x1F601, std::nullopt},
        {"f12 gap", &f12, 0x30, std::nullopt}, {"f12 below", &f12, 0x10, std::nullopt},
        {"f13", &f13, 0x4E80, 77},          {"f14", &f14, 0x41, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(cmap_glyph_index(*c.subtable, c.code), c.glyph) << c.label;
}

// Each subtable declares offsets or counts that reach past its bytes. They include a format 4
// range offset far beyond the data or into an empty glyph array, and a cut format 4 header. Others
// have group, character and entry counts at their 32-bit or 16-bit maximum, or format 2 and format
// 0 bodies shorter than their fixed arrays.
TEST(FontProgramsTrueType, HostileCmapSubtables) {
    // Offsets and counts that point past the table.
    const std::vector<std::string> hostile = {
        format4({{0x20, 0x30, 0, 0x7FF0}}, {}),
        format4({{0x20, 0x30, 0, 2}}, {}),
        be16(4) + be16(0) + be16(0xFFFE),
        groups_format(12, {{0x20, 0x30, 1}}, 0xFFFFFFFF),
        groups_format(13, {}, 0xFFFFFFFF),
        be16(10) + be16(0) + be32(0) + be32(0) + be32(0) + be32(0xFFFFFFFF),
        be16(6) + be16(0) + be16(0) + be16(0) + be16(0xFFFF),
        be16(2) + std::string(100, '\0'),
        be16(0) + be16(0) + be16(0) + "\x01\x02",
        std::string("\x00", 1),
    };
    // Results are discarded here: every code from 0 to 0xFFFFFFFF need only return from every
    // malformed subtable.
    for (std::size_t i = 0; i < hostile.size(); ++i) {
        for (std::uint32_t code : {0u, 0x20u, 0x25u, 0xFFu, 0xFFFFu, 0x10000u, 0xFFFFFFFFu}) {
            (void)cmap_glyph_index(hostile[i], code);
        }
    }
    // A group count past the table keeps the groups present.
    EXPECT_EQ(cmap_glyph_index(hostile[3], 0x25), 6);
}

TEST(FontProgramsTrueType, ParseAndLookups) {
    // The (3,1) format 4 delta of -0x40 is stored as 0xFFC0, so 0x43 + 0xFFC0 wraps to glyph 3,
    // while 0x44 lies past the segment.
    const std::string cmap = cmap_table({{3, 0, format0({{65, 1}})}, {1, 0, format0({{66, 2}})},
                                         {3, 1, format4({{0x41, 0x43, -0x40, 0}}, {})}});
    // Glyph count 5 and three advances, which become numberOfHMetrics 3. The expected 2048 units
    // per em comes from the builder.
    auto font = RawTrueType::parse(shared(truetype_font(5, {500, 600, 700}, cmap)));
    ASSERT_TRUE(font);
    EXPECT_EQ(font->units_per_em, 2048);
    EXPECT_EQ(font->number_of_h_metrics, 3u);
    EXPECT_EQ(font->glyph_count, 5u);
    ASSERT_TRUE(font->cmap && font->hmtx);
    // (3,0) is skipped; (1,0) answers for B, (3,1) for A and C.
    EXPECT_EQ(font->glyph_index(65), 1);
    EXPECT_EQ(font->glyph_index(66), 2);
    EXPECT_EQ(font->glyph_index(67), 3);
    EXPECT_FALSE(font->glyph_index(68));
    EXPECT_EQ(font->glyph_hor_advance(0), 500);
    EXPECT_EQ(font->glyph_hor_advance(2), 700);
    EXPECT_EQ(font->glyph_hor_advance(4), 700);  // past numberOfHMetrics: the last entry
    EXPECT_FALSE(font->glyph_hor_advance(5));    // past the glyph count

    // With only a (3,0) subtable glyph_index finds nothing, yet the cmap view still holds the
    // table. Skipping its 4-byte header and one 8-byte record reaches the format 0 subtable, which
    // does map 65.
    auto symbol_only = RawTrueType::parse(shared(truetype_font(3, {500}, cmap_table({{3, 0, format0({{65, 1}})}}))));
    ASSERT_TRUE(symbol_only);
    EXPECT_FALSE(symbol_only->glyph_index(65));
    EXPECT_EQ(cmap_glyph_index(symbol_only->cmap->substr(12), 65), 1);
}

// Each bad table is dropped on its own and the font still opens. number_of_h_metrics still comes
// from hhea as 1, with no hmtx to use it.
TEST(FontProgramsTrueType, MissingAndMalformedTables) {
    // hmtx of odd length and a cmap whose records run past it.
    auto font = RawTrueType::parse(
        shared(truetype_font(3, {500}, be16(0) + be16(40) + std::string(8, '\0'), {{"hmtx", std::string(7, '\0')}})));
    ASSERT_TRUE(font);
    EXPECT_FALSE(font->hmtx);
    EXPECT_FALSE(font->cmap);
    EXPECT_EQ(font->number_of_h_metrics, 1u);
    EXPECT_FALSE(font->glyph_hor_advance(0));
    EXPECT_FALSE(font->glyph_index(65));
    // An hhea too short for numberOfHMetrics, if the reader opens the font.
    if (auto short_hhea = RawTrueType::parse(shared(truetype_font(
            3, {500}, cmap_table({}), {{"hhea", be32(0x00010000) + std::string(20, '\0')}})))) {
        // This hhea of 24 bytes ends before the numberOfHMetrics field, so a font that opens
        // reports neither a count nor an advance.
        EXPECT_FALSE(short_hhea->number_of_h_metrics);
        EXPECT_FALSE(short_hhea->glyph_hor_advance(0));
    }
    // One (3,1) record whose subtable offset 0x7FFFFFF0 lies far past the cmap table: the font
    // opens but maps nothing.
    auto far = RawTrueType::parse(
        shared(truetype_font(3, {500}, be16(0) + be16(1) + be16(3) + be16(1) + be32(0x7FFFFFF0))));
    ASSERT_TRUE(far);
    EXPECT_FALSE(far->glyph_index(65));

    const std::string good = truetype_font(3, {500}, cmap_table({{3, 1, format4({{0x41, 0x43, 1, 0}}, {})}}));
    // Eleven bytes are shorter than the 12-byte sfnt header.
    EXPECT_FALSE(RawTrueType::parse(shared(good.substr(0, 11))));
    std::string wrong_version = good;
    // Changing the first version byte makes the font unreadable.
    wrong_version[0] = 'X';
    EXPECT_FALSE(RawTrueType::parse(shared(wrong_version)));
    EXPECT_FALSE(RawTrueType::parse(nullptr));
    // Every third prefix of a valid font is tried. Parsing may succeed or fail, and lookups on
    // whatever opens must return.
    for (std::size_t n = 0; n < good.size(); n += 3) {
        if (auto part = RawTrueType::parse(shared(good.substr(0, n)))) {
            (void)part->glyph_index(0x41);
            (void)part->glyph_hor_advance(1);
        }
    }
}

TEST(FontProgramsTrueType, SystemFont) {
    // Reads an installed DejaVu TrueType file and skips the test when it is absent. 2048 units per
    // em and an advance of 1401 for 'A' are that font's own values.
    auto ttf = read_file_bytes(kDejaVu);
    if (!ttf) GTEST_SKIP() << "fonts-dejavu-core not installed";
    auto font = RawTrueType::parse(shared(*ttf));
    ASSERT_TRUE(font);
    EXPECT_EQ(font->units_per_em, 2048);
    ASSERT_TRUE(font->glyph_count);
    EXPECT_GT(*font->glyph_count, 1000u);
    auto a = font->glyph_index('A');
    ASSERT_TRUE(a);
    EXPECT_EQ(font->glyph_hor_advance(*a), 1401);
    EXPECT_TRUE(font->glyph_index(0x20AC));  // euro sign
    // U+10FFFF, the last code point, has no glyph.
    EXPECT_FALSE(font->glyph_index(0x10FFFF));
}
}  // namespace
}  // namespace orlune
