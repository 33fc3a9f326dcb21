/*
 * Tests the validation-profile vocabulary: each profile's short code, display name, PDF/A part and
 * conformance level, and the predicates derived from them. It also covers parsing profile names
 * from loose spellings and the parse error's message. The last tests check SafetyLimits' defaults
 * and unlimited() values, and saturating_add. A single profile_table drives the per-profile tests;
 * its size is asserted against kProfileCount, so adding a profile without a row fails at once.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "orlune/vocabulary/limits.h"

namespace orlune {
namespace {

using P = ValidationProfile;

// Expected attributes of one profile. part and level stay empty for PDF/UA-1, which has no PDF/A
// part or conformance letter.
struct ProfileRow {
    P profile;
    const char* code;
    const char* display;
    std::optional<int> part;
    std::optional<char> level;
    bool pdfa_2_or_3;
    bool level_a;
};

// Function-local static, built once on first call and returned by reference, so every test shares
// one table.
const std::vector<ProfileRow>& profile_table() {
    static const std::vector<ProfileRow> rows = {
        {P::PdfA1b, "1b", "PDF/A-1b", 1, 'b', false, false}, {P::PdfA1a, "1a", "PDF/A-1a", 1, 'a', false, true},
        {P::PdfA2b, "2b", "PDF/A-2b", 2, 'b', true, false},  {P::PdfA2a, "2a", "PDF/A-2a", 2, 'a', true, true},
        {P::PdfA2u, "2u", "PDF/A-2u", 2, 'u', true, false},  {P::PdfA3b, "3b", "PDF/A-3b", 3, 'b', true, false},
        {P::PdfA3a, "3a", "PDF/A-3a", 3, 'a', true, true},   {P::PdfA3u, "3u", "PDF/A-3u", 3, 'u', true, false},
        {P::PdfUa1, "ua1", "PDF/UA-1", std::nullopt, std::nullopt, false, false},
    };
    return rows;
}

std::string upper(std::string s) {
    // The cast to unsigned char is needed because passing a negative char value to std::toupper is
    // undefined behaviour.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

TEST(ProfileTest, NamesCodesAndPredicates) {
    // ASSERT rather than EXPECT, so a table that has fallen out of step with the enum stops the
    // test before the rows are checked.
    ASSERT_EQ(profile_table().size(), static_cast<std::size_t>(kProfileCount));
    for (const auto& row : profile_table()) {
        SCOPED_TRACE(row.display);
        EXPECT_EQ(short_code(row.profile), row.code);
        EXPECT_EQ(display_name(row.profile), row.display);
        EXPECT_EQ(pdfa_part(row.profile), row.part);
        EXPECT_EQ(pdfa_conformance(row.profile), row.level);
        EXPECT_EQ(is_pdfa_2_or_3(row.profile), row.pdfa_2_or_3);
        EXPECT_EQ(is_level_a(row.profile), row.level_a);
        // is_pdfa and is_pdfa_1 have no table columns of their own. They are derived from the row:
        // every profile except PdfUa1 is PDF/A, and only rows with part 1 are PDF/A-1.
        EXPECT_EQ(is_pdfa(row.profile), row.profile != P::PdfUa1);
        EXPECT_EQ(is_pdfa_1(row.profile), row.part == 1);
    }
}

// Display names and short codes must parse back to their profile both as written and fully
// upper-cased.
TEST(ProfileParseTest, DisplayNamesAndShortCodesRoundTrip) {
    for (const auto& row : profile_table()) {
        SCOPED_TRACE(row.display);
        EXPECT_EQ(parse_validation_profile(row.display), row.profile);
        EXPECT_EQ(parse_validation_profile(upper(row.display)), row.profile);
        EXPECT_EQ(parse_validation_profile(row.code), row.profile);
        EXPECT_EQ(parse_validation_profile(upper(row.code)), row.profile);
    }
}

// The accepted spellings show parsing ignores case and '-', '_' and '/' wherever they occur. It
// trims surrounding ASCII and Unicode white space, and the "pdfa"/"pdf/a" prefix is optional.
// PDF/UA-1 also accepts "ua1" with or without "pdf".
TEST(ProfileParseTest, AcceptedSpellings) {
    const std::vector<std::pair<std::string, P>> cases = {
        {"pdfa-1b", P::PdfA1b},
        {"PDFA_1B", P::PdfA1b},
        {" 1b ", P::PdfA1b},
        {"\t3U\n", P::PdfA3u},
        {"P-D-F/A-2-A", P::PdfA2a},
        {"pdf_a/2u", P::PdfA2u},
        {"PDF/UA-1", P::PdfUa1},
        {"pdfua1", P::PdfUa1},
        {"UA-1", P::PdfUa1},
        {"ua-1", P::PdfUa1},
        {"u-a-1", P::PdfUa1},
        // Unicode white space around the name is trimmed too (NBSP, EM SPACE, IDEOGRAPHIC SPACE).
        {"\xC2\xA0pdfa-2b\xE2\x80\x83", P::PdfA2b},
        {"\xE3\x80\x80ua1\xE3\x80\x80", P::PdfUa1},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parse_validation_profile(text), expected) << '"' << text << '"';
    }
}

// Rejected spellings include blank input, unknown parts or levels, and a lone prefix or part.
// Inner spaces of any kind are kept rather than removed, and non-ASCII letters are not
// case-folded.
TEST(ProfileParseTest, RejectedSpellings) {
    const std::vector<std::string> cases = {
        "",
        "   ",
        "PDF/A-4",
        "PDF A-1b",  // inner space is kept
        "pdfa",      // prefix alone leaves nothing
        "pdfua",     // becomes "ua"
        "ua",
        "1c",
        "1",
        "xua1",      // four bytes or more without the pdfa prefix
        "pdfx-1a",
        "1b1b",
        "PDF/A-1\xEF\xBD\x82",  // full-width b is not lowered
        "pdfa1b.",
        "pdfa-\xC2\xA0" "1b",   // non-breaking space inside the name
    };
    for (const auto& text : cases) {
        EXPECT_EQ(parse_validation_profile(text), std::nullopt) << '"' << text << '"';
    }
}

TEST(ProfileParseTest, ErrorReportsTheInputAsWritten) {
    // The message echoes the input exactly, untrimmed, which is why two spaces follow the colon.
    EXPECT_EQ(ParseValidationProfileError{" PDF/A-4 "}.message(), "unknown validation profile:  PDF/A-4 ");
}

// Default limits. Each field is compared against a literal so that any change to a default shows
// up here.
TEST(SafetyLimitsTest, DefaultsAndUnlimited) {
    const SafetyLimits d;
    EXPECT_EQ(d.max_input_size, 268435456u);
    EXPECT_EQ(d.max_decoded_stream_size, 33554432u);
    EXPECT_EQ(d.max_total_decoded_content_size, 268435456u);
    EXPECT_EQ(d.max_form_invocations, 10000u);
    EXPECT_EQ(d.max_object_count, 1000000u);
    EXPECT_EQ(d.max_reference_depth, 256u);
    EXPECT_EQ(d.max_xref_revisions, 1024u);
    EXPECT_EQ(d.max_table_span, 1024u);
    EXPECT_EQ(d.max_table_grid_rows, 1024u);
    EXPECT_EQ(d.max_table_grid_columns, 1024u);
    EXPECT_EQ(d.max_table_grid_cells, 1000000u);
    EXPECT_EQ(d.max_unicode_cmap_mappings, 1000000u);

    // unlimited() sets every field listed below to the largest std::uint64_t, which is also the
    // value of SafetyLimits::UNLIMITED used in the next test.
    const SafetyLimits u = SafetyLimits::unlimited();
    const std::uint64_t max = 18446744073709551615ULL;
    for (std::uint64_t v : {u.max_input_size, u.max_decoded_stream_size, u.max_total_decoded_content_size,
                            u.max_form_invocations, u.max_object_count, u.max_reference_depth, u.max_xref_revisions,
                            u.max_table_span, u.max_table_grid_rows, u.max_table_grid_columns,
                            u.max_table_grid_cells, u.max_unicode_cmap_mappings}) {
        EXPECT_EQ(v, max);
    }
}

// saturating_add clamps at the maximum instead of wrapping around. For example, (max - 1) + 5
// would wrap to 3, but it must yield max.
TEST(SafetyLimitsTest, SaturatingAddition) {
    const std::uint64_t max = SafetyLimits::UNLIMITED;
    EXPECT_EQ(saturating_add(2, 3), 5u);
    EXPECT_EQ(saturating_add(max, 1), max);
    EXPECT_EQ(saturating_add(max - 1, 1), max);
    EXPECT_EQ(saturating_add(max - 1, 5), max);
}

}  // namespace
}  // namespace orlune
