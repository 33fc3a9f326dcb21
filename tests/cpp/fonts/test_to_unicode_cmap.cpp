// The ToUnicode CMap reader: bfchar and bfrange entries, reserved values,
// the mapping limit, and UTF-16 well-formedness.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "fonts/to_unicode_programs.h"
#include "orlune/vocabulary/limits.h"
#include "orlune/fonts/unicode_checks.h"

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

}  // namespace
}  // namespace orlune
