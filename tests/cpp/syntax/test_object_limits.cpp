// Value-limit findings over raw and reader values, and the limit rules built
// from them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "orlune/content/content_support.h"
#include "orlune/rules/failures.h"
#include "orlune/rules/syntax_rules.h"
#include "orlune/syntax/object_limits.h"
#include "orlune/syntax/syntax.h"
#include "support/pdf_builders.h"

namespace orlune {
namespace {

using namespace orlune::testing;
using P = ValidationProfile;

// Every finding the walkers record is expected to carry this id. lists_of fails the test on any
// other id, so a finding filed under the wrong object is caught.
constexpr PdfObjectId kId{9, 2};

// Parses one value from the start of the text with both limit arguments set to UNLIMITED, so the
// large strings, arrays and dictionaries in the cases are not cut short by the parser. A parse
// failure is reported with the first 60 characters of the text, and whatever v then holds is
// returned so the case still runs.
RawValue raw(const std::string& text) {
    RawParser p({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, 0, SafetyLimits::UNLIMITED,
                SafetyLimits::UNLIMITED);
    RawValue v;
    EXPECT_TRUE(p.parse_value(0, &v)) << text.substr(0, 60);
    return v;
}

// Which lists hold the id, as one letter per list.
std::string lists_of(const ObjectLimitsSummary& s) {
    // Emits one letter per recorded id, in the fixed order of the mark calls. So "rR" means one
    // entry in out_of_range_reals and one in reals_beyond_32_bit_float, and "iir" means two
    // integer entries followed by one real entry.
    std::string out;
    auto mark = [&](const std::vector<PdfObjectId>& list, char c) {
        for (const auto& id : list) {
            // A list holding the id twice gives the letter twice, so the expected strings also pin
            // how many values were recorded.
            EXPECT_EQ(id, kId);
            out.push_back(c);
        }
    };
    // The bounds behind the letters, taken from the case tables: i is outside the 32-bit signed
    // range and r is outside ±32767. R is above 3.403e38 and u is a nonzero real closer to zero
    // than the float minimum. s is a string over 65,535 bytes and S one over 32,767 bytes. n is a
    // name over 127 bytes, a an array over 8,191 elements and d a dictionary over 4,095 entries.
    mark(s.out_of_range_integers, 'i');
    mark(s.out_of_range_reals, 'r');
    mark(s.reals_beyond_32_bit_float, 'R');
    mark(s.reals_below_32_bit_float_minimum, 'u');
    mark(s.overlong_strings, 's');
    mark(s.strings_beyond_32767_bytes, 'S');
    mark(s.overlong_names, 'n');
    mark(s.oversized_arrays, 'a');
    mark(s.oversized_dictionaries, 'd');
    return out;
}

// Builds "[0 0 ... ]" with n integer elements, so array_of(8192) is one element past the array
// limit.
std::string array_of(std::size_t n) {
    std::string s = "[";
    for (std::size_t i = 0; i < n; ++i) s += "0 ";
    return s + "]";
}

// A dictionary with `n` distinct keys /K0.. holding 1, then `extra`.
std::string dict_of(std::size_t n, const std::string& extra = "") {
    // The keys are distinct, so dict_of(n) has exactly n entries before extra is added ahead of
    // the closing ">>". Extra can add a null value or repeat a key to test how entries are
    // counted.
    std::string s = "<<";
    for (std::size_t i = 0; i < n; ++i) s += " /K" + std::to_string(i) + " 1";
    return s + extra + " >>";
}

// Concatenates n copies of unit to write a name or string whose written length differs from its
// decoded length. For example, 128 copies of "#41" are 384 characters but decode to 128 bytes.
std::string repeat(const std::string& unit, std::size_t n) {
    std::string s;
    s.reserve(unit.size() * n);
    for (std::size_t i = 0; i < n; ++i) s += unit;
    return s;
}

TEST(ObjectLimitsRawWalk, FindingsPerValue) {
    struct Case {
        std::string what;
        std::string text;
        std::string lists;
    };
    // Each boundary is tested from both sides. 32767.0 passes but -32768.0 fails, so the PDF/A-1
    // real range is symmetric. 3.403e38 gets only r, while 3.404e38 also gets R. Underflow flags a
    // magnitude of 1e-38 but not 1.2e-38, and never zero or negative zero. Names and strings are
    // measured after decoding: "#41" escapes count one byte each, 20,000 "\101" escapes make a
    // 20,000-byte string, and 65,536 or 65,535 hex digits both give 32,768 bytes.
    const std::vector<Case> cases = {
        {"largest integer", "2147483647", ""},
        {"integer above", "2147483648", "i"},
        {"smallest integer", "-2147483648", ""},
        {"integer below", "-2147483649", "i"},
        {"huge integer", "-99999999999999999999999999999", "i"},
        {"PDF/A-1 real limit", "32767.0", ""},
        {"real above the PDF/A-1 limit", "32767.5", "r"},
        {"negative real", "-32768.0", "r"},
        {"PDF/A-2 real limit", "340300000000000000000000000000000000000.0", "r"},
        {"real above the PDF/A-2 limit", "340400000000000000000000000000000000000.0", "rR"},
        {"real underflow", "0.00000000000000000000000000000000000001", "u"},
        {"negative underflow", "-0.00000000000000000000000000000000000001", "u"},
        {"just above the minimum", "0.000000000000000000000000000000000000012", ""},
        {"zero", "0.0", ""},
        {"negative zero", "-0.0", ""},
        {"127-byte name", "/" + std::string(127, 'N'), ""},
        {"128-byte name", "/" + std::string(128, 'N'), "n"},
        {"name decoded to 127 bytes", "/" + repeat("#41", 127), ""},
        {"name decoded to 128 bytes", "/" + repeat("#41", 128), "n"},
        {"32,767-byte string", "(" + std::string(32767, 'x') + ")", ""},
        {"32,768-byte string", "(" + std::string(32768, 'x') + ")", "S"},
        {"65,535-byte string", "(" + std::string(65535, 'x') + ")", "S"},
        {"65,536-byte string", "(" + std::string(65536, 'x') + ")", "sS"},
        {"escapes count decoded bytes", "(" + repeat("\\101", 20000) + ")", ""},
        {"hex string of 32,768 bytes", "<" + std::string(65536, 'A') + ">", "S"},
        {"odd hex string of 32,768 bytes", "<" + std::string(65535, 'A') + ">", "S"},
        {"8,191 elements", array_of(8191), ""},
        {"8,192 elements", array_of(8192), "a"},
        {"4,095 entries", dict_of(4095), ""},
        {"4,096 entries", dict_of(4096), "d"},
        {"4,096 entries, one null", dict_of(4095, " /Z null"), ""},
        {"4,096 entries, one key twice", dict_of(4095, " /K7 2"), ""},
        {"a repeated key whose last value is null", dict_of(4096, " /K7 null"), ""},
        {"a repeated key whose first value is null", dict_of(4095, " /Z null /Z 1"), "d"},
        {"the last value of a repeated key is walked", "<< /A 2147483648 /A 1 >>", ""},
        {"... and only that one", "<< /A 1 /A 2147483648 >>", "i"},
        {"every offending value counts", "[<< /A [2147483648 -2147483649] >> 99999.0]", "iir"},
        {"references record nothing", "[1 0 R 2147483648 0 R]", ""},
        {"other tokens record nothing", "[true null /N (s) <41> endobj]", ""},
    };
    // Dictionary entries are counted as the last value of each key leaves them. A null value drops
    // its key, and a repeated key counts once with only its last value walked. So 4,096 keys plus
    // "/K7 null" leave 4,095 entries, while "/Z null /Z 1" keeps Z and reaches 4,096. References
    // record nothing, even when the object number is above the integer limit.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SyntaxSummary s;
        // A fresh SyntaxSummary per case means any finding left in it comes from this case alone.
        collect_value_findings(raw(c.text), kId, s);
        EXPECT_EQ(lists_of(s.object_limits), c.lists);
        // None of these texts holds a non-hex character, so the flag must stay false. The hex
        // flags themselves are tested next.
        EXPECT_FALSE(s.has_non_hex_character);
    }
}

TEST(ObjectLimitsRawWalk, HexadecimalStringFlags) {
    struct Case {
        std::string text;
        bool odd;
        bool non_hex;
    };
    // Oddness counts every non-whitespace character, including non-hex ones. "<AB C>" has three
    // and is odd, "<4 1>" has two and is even, "<G>" is both odd and non-hex, and "<G0>" is only
    // non-hex. Literal strings set neither flag, and hex strings nested in arrays and dictionaries
    // are reached by the walk.
    for (const Case& c : std::vector<Case>{{"<ABC>", true, false},
                                           {"<AB C>", true, false},
                                           {"<4 1>", false, false},
                                           {"<G0>", false, true},
                                           {"<G>", true, true},
                                           {"(ABC)", false, false},
                                           {"[<41> << /K <A> >>]", true, false},
                                           {"<< /K [<ZZ>] >>", false, true}}) {
        SCOPED_TRACE(c.text);
        SyntaxSummary s;
        collect_value_findings(raw(c.text), kId, s);
        EXPECT_EQ(s.has_odd_hex_string, c.odd);
        EXPECT_EQ(s.has_non_hex_character, c.non_hex);
        // The hex flags are kept apart from the limit lists, and none of these values produces a
        // limit finding.
        EXPECT_EQ(lists_of(s.object_limits), "");
    }
}

TEST(ObjectLimitsReaderWalk, FindingsPerValue) {
    // Builds n distinct integer entries, optionally followed by Z with a null value, to match the
    // raw dictionary cases on the reader side.
    auto dict_value = [](std::size_t n, bool with_null) {
        std::vector<PdfDict::Entry> entries;
        for (std::size_t i = 0; i < n; ++i) entries.emplace_back("K" + std::to_string(i), integer(1));
        if (with_null) entries.emplace_back("Z", PdfValue::null());
        return dict(std::move(entries));
    };
    struct Case {
        std::string what;
        PdfValue value;
        std::string lists;
    };
    // NaN and both infinities fall outside every range, so each is expected in both the PDF/A-1
    // list and the float list.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The two-argument real holds a float and the number as written. When the float is infinite,
    // the written value decides R: 3.4029e38 gets only r, and -3.5e38 gets both. The nonzero float
    // 1e-39f gets u. Strings of 40,000 and 70,000 bytes sit on either side of 65,535. A stream's
    // dictionary is walked like any dictionary, and a reference with object number 2147483647
    // records nothing.
    const std::vector<Case> cases = {
        {"integer above", integer(2147483648LL), "i"},
        {"smallest integer", integer(-2147483648LL), ""},
        {"integer below", integer(-2147483649LL), "i"},
        {"real at the limit", PdfValue::real(32767.0f), ""},
        {"real above", PdfValue::real(32767.5f), "r"},
        {"not a number", PdfValue::real(nan), "rR"},
        {"infinite", PdfValue::real(-inf), "rR"},
        // Beyond a float the number as written decides the PDF/A-2/3 range.
        {"beyond a float, within 3.403e38", PdfValue::real(inf, 3.4029e38), "r"},
        {"beyond 3.403e38", PdfValue::real(inf, -3.5e38), "rR"},
        {"3.4e38", PdfValue::real(3.4e38f, 3.4e38), "r"},
        {"float underflow", PdfValue::real(1e-39f), "u"},
        {"zero", PdfValue::real(0.0f), ""},
        {"128-byte name", name(std::string(128, 'N')), "n"},
        {"127-byte name", name(std::string(127, 'N')), ""},
        {"40,000-byte string", str(std::string(40000, 'x')), "S"},
        {"70,000-byte string", str(std::string(70000, 'x')), "sS"},
        {"8,192 elements", array(std::vector<PdfValue>(8192, integer(0))), "a"},
        {"8,191 elements", array(std::vector<PdfValue>(8191, integer(0))), ""},
        {"4,096 entries", dict_value(4096, false), "d"},
        {"4,095 entries and a null", dict_value(4095, true), ""},
        {"a stream's dictionary", stream({{"Length", integer(2147483648LL)}}), "i"},
        {"nested", array({dict({{"A", array({integer(3000000000LL), PdfValue::real(40000.0f)})}})}), "ir"},
        {"references record nothing", array({ref(2147483647u), PdfValue::boolean(true), PdfValue::null()}), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SyntaxSummary s;
        // The reader walk takes a PdfValue instead of a RawValue, and its expectations use the
        // same letters for the same limits.
        collect_reader_value_findings(c.value, kId, s);
        EXPECT_EQ(lists_of(s.object_limits), c.lists);
    }
}

// ---------------------------------------------------------------------------
// Rules

using Row = std::tuple<std::string, std::string, std::optional<PdfObjectId>>;

// Flattens failures into rule id, message and object id in emission order, and checks that each
// failure is in the Conformance category.
std::vector<Row> rows(const ValidationFailures& out) {
    std::vector<Row> r;
    for (const auto& f : out.entries) {
        EXPECT_EQ(f.category, FailureCategory::Conformance);
        r.emplace_back(f.rule_id, f.message, f.object_id);
    }
    return r;
}

// Gives object ids generation 0, so each fixture entry is told apart by its number alone.
PdfObjectId n(std::uint32_t number) { return PdfObjectId{number, 0}; }

const char* const kInteger = "an integer is outside the inclusive PDF/A-1 range";
const char* const kReal = "a real number is outside the inclusive PDF/A range";
const char* const kString = "a string exceeds the PDF/A string-length limit";
const char* const kName = "a name exceeds the 127-byte PDF/A-1 limit";

// Lists with one id are expected to put that id on the row, and lists with two or more entries are
// expected to leave it empty. oversized_dictionaries repeats 13 to show that two entries for one
// object still count as two. Content entries pair the text used in the message with an optional
// object.
struct Fixture {
    ObjectLimitsSummary limits;
    ContentExecutionSummary content;
    Fixture() {
        limits.out_of_range_integers = {n(1)};
        limits.out_of_range_reals = {n(2), n(3)};
        limits.reals_beyond_32_bit_float = {n(4)};
        limits.reals_below_32_bit_float_minimum = {n(5), n(6)};
        limits.overlong_strings = {n(7)};
        limits.strings_beyond_32767_bytes = {n(8), n(9), n(10)};
        limits.overlong_names = {n(11)};
        limits.oversized_arrays = {n(12)};
        limits.oversized_dictionaries = {n(13), n(13)};
        limits.too_many_indirect_objects = true;
        content.out_of_range_integers = {{"content integer", n(20)}};
        content.out_of_range_reals = {{"content real a", n(21)}, {"content real b", n(22)}};
        content.reals_beyond_32_bit_float = {{"content real 2", n(25)}};
        content.reals_below_32_bit_float_minimum = {{"content underflow", std::nullopt}};
        content.overlong_names = {{"content name", n(23)}};
        content.overlong_strings = {{"content string", n(24)}};
        content.strings_beyond_32767_bytes = {{"content string 2", std::nullopt}};
    }
};

TEST(ObjectLimitsRules, PdfA1EmissionOrderIdsAndChecks) {
    Fixture f;
    for (P p : {P::PdfA1b, P::PdfA1a}) {
        ValidationFailures out;
        // Under PDF/A-1 the reals row comes from out_of_range_reals, which has two ids and so no
        // object id. The strings row comes from overlong_strings, giving n(7), and arrays and
        // dictionaries are reported. The float-range, float-minimum and 32,767-byte lists are
        // ignored on both the object side and the content side. Content rows follow in the same
        // order and use the first entry's text. The indirect-object count comes last.
        validate_object_limits(p, f.limits, f.content, out);
        const std::vector<Row> expected = {
            {"PDFA1B-INTEGER-RANGE-001", kInteger, n(1)},
            {"PDFA1B-REAL-RANGE-001", kReal, std::nullopt},
            {"PDFA1B-STRING-LENGTH-001", kString, n(7)},
            {"PDFA1B-NAME-LENGTH-001", kName, n(11)},
            {"PDFA1B-ARRAY-LENGTH-001", "an array exceeds the 8,191-entry PDF/A-1 limit", n(12)},
            {"PDFA1B-DICTIONARY-LENGTH-001", "a dictionary exceeds the 4,095-entry PDF/A-1 limit", std::nullopt},
            {"PDFA1B-INTEGER-RANGE-001", "content integer outside the PDF/A range", n(20)},
            {"PDFA1B-REAL-RANGE-001", "content real a outside the PDF/A-1 range", std::nullopt},
            {"PDFA1B-STRING-LENGTH-001", "content string", n(24)},
            {"PDFA1B-NAME-LENGTH-001", "content name", n(23)},
            {"PDFA1B-INDIRECT-OBJECT-COUNT-001", "the document exceeds the 8,388,607 indirect-object PDF/A-1 limit",
             std::nullopt},
        };
        EXPECT_EQ(rows(out), expected);
        // failed_checks counts entries, not rows. The object side gives 1+2+1+1+1+2, the content
        // side 1+2+1+1, and the count flag 1, which makes 14.
        EXPECT_EQ(out.failed_checks, 14u);
    }
}

TEST(ObjectLimitsRules, PdfA23EmissionOrderIdsAndChecks) {
    Fixture f;
    for (P p : {P::PdfA2b, P::PdfA2u, P::PdfA3a}) {
        ValidationFailures out;
        // Under PDF/A-2 and PDF/A-3 the reals row reads reals_beyond_32_bit_float, giving n(4).
        // The strings row reads strings_beyond_32767_bytes, whose three ids leave no object id.
        // Arrays and dictionaries are not reported. The real-minimum rule is added after the
        // content rows, and every rule id keeps the PDFA1B prefix.
        validate_object_limits(p, f.limits, f.content, out);
        const std::vector<Row> expected = {
            {"PDFA1B-INTEGER-RANGE-001", kInteger, n(1)},
            {"PDFA1B-REAL-RANGE-001", kReal, n(4)},
            {"PDFA1B-STRING-LENGTH-001", kString, std::nullopt},
            {"PDFA1B-NAME-LENGTH-001", kName, n(11)},
            {"PDFA1B-INTEGER-RANGE-001", "content integer outside the PDF/A range", n(20)},
            {"PDFA1B-REAL-RANGE-001", "content real 2 outside the PDF/A-2/3 range", n(25)},
            {"PDFA1B-STRING-LENGTH-001", "content string 2", std::nullopt},
            {"PDFA1B-NAME-LENGTH-001", "content name", n(23)},
            {"PDFA1B-REAL-MINIMUM-001", "a real number is nonzero but closer to zero than the PDF/A-2/3 minimum",
             n(5)},
            {"PDFA1B-INDIRECT-OBJECT-COUNT-001", "the document exceeds the 8,388,607 indirect-object PDF/A-1 limit",
             std::nullopt},
        };
        EXPECT_EQ(rows(out), expected);
        // The object side gives 1+1+3+1, the content side 1+1+1+1, the real-minimum lists 3 (two
        // object entries and one content entry) and the count flag 1, which makes 14.
        EXPECT_EQ(out.failed_checks, 14u);
    }
}

TEST(ObjectLimitsRules, RealMinimumTakesItsObjectFromEitherList) {
    const char* message = "a real number is nonzero but closer to zero than the PDF/A-2/3 minimum";
    ObjectLimitsSummary limits;
    ContentExecutionSummary content;
    content.reals_below_32_bit_float_minimum = {{"first", n(30)}, {"second", n(31)}, {"third", std::nullopt}};
    ValidationFailures out;
    // The real-minimum row takes its object from the first entry across the object list and then
    // the content list, here n(30). Unlike the other rules it does not need a single entry, and
    // each of the three entries is still a failed check.
    validate_object_limits(P::PdfA2b, limits, content, out);
    EXPECT_EQ(rows(out), (std::vector<Row>{{"PDFA1B-REAL-MINIMUM-001", message, n(30)}}));
    EXPECT_EQ(out.failed_checks, 3u);

    // When that first entry has no object, the row has none, even though a later entry does.
    content.reals_below_32_bit_float_minimum = {{"first", std::nullopt}, {"second", n(31)}};
    ValidationFailures no_id;
    validate_object_limits(P::PdfA3u, limits, content, no_id);
    EXPECT_EQ(rows(no_id), (std::vector<Row>{{"PDFA1B-REAL-MINIMUM-001", message, std::nullopt}}));
    EXPECT_EQ(no_id.failed_checks, 2u);

    // Never under PDF/A-1.
    limits.reals_below_32_bit_float_minimum = {n(1)};
    ValidationFailures pdfa1;
    validate_object_limits(P::PdfA1b, limits, content, pdfa1);
    // PDF/A-1 has no minimum rule, and the only remaining entries are minimum ones, so nothing is
    // emitted.
    EXPECT_TRUE(pdfa1.empty());
}

TEST(ObjectLimitsRules, NothingToReport) {
    // Casts each integer from 0 to 7 to the profile. With empty summaries, none of them emits a
    // row or counts a check.
    for (int p = 0; p < 8; ++p) {
        ValidationFailures out;
        validate_object_limits(static_cast<P>(p), ObjectLimitsSummary{}, ContentExecutionSummary{}, out);
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(out.failed_checks, 0u);
    }
}

TEST(ObjectLimitsRules, SameObjectTwiceHasNoObjectId) {
    ObjectLimitsSummary limits;
    // Two entries naming the same object still leave the row without an object id, and both count
    // as checks.
    limits.out_of_range_integers = {n(4), n(4)};
    ValidationFailures out;
    validate_object_limits(P::PdfA1b, limits, ContentExecutionSummary{}, out);
    EXPECT_EQ(rows(out), (std::vector<Row>{{"PDFA1B-INTEGER-RANGE-001", kInteger, std::nullopt}}));
    EXPECT_EQ(out.failed_checks, 2u);
}

}  // namespace
}  // namespace orlune
