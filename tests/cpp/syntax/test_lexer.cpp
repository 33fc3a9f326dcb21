// The lexer: byte classes, end-of-line markers, string escapes and the raw
// value parser's token readers, on byte strings built in the tests.
#include <gtest/gtest.h>

#include "support/time_bounds.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orlune/syntax/lexer.h"
#include "orlune/vocabulary/limits.h"

namespace orlune {
namespace {

using namespace std::string_literals;
using K = RawValue::Kind;

// Views the string's characters as bytes without copying, so the returned span is only valid while
// the viewed text is alive.
std::span<const std::uint8_t> bytes_of(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Result of one parse_value call: whether it succeeded, the value it built, and the parser's
// position afterwards, which is read even when the parse fails.
struct Parsed {
    bool ok = false;
    RawValue value;
    std::size_t position = 0;
};

// Builds a fresh parser over the text and parses one value from level 0 into r.value. Every
// SyntaxRawParser test goes through here unless it needs a null output. The defaults of 256 levels
// and 1024 nodes are loose enough for the small cases; the limit tests pass tighter ones.
Parsed parse(std::string_view text, std::uint64_t depth = 256, std::uint64_t nodes = 1024) {
    RawParser p(bytes_of(text), 0, depth, nodes);
    Parsed r;
    r.ok = p.parse_value(0, &r.value);
    r.position = p.position;
    return r;
}

// Produces decimal text for a 128-bit integer by prepending one digit per division by ten, so -12
// gives '2', then '1', then "-12". The value is negated as unsigned so that a negative value's
// magnitude is computed in unsigned arithmetic.
std::string int128_text(__int128 v) {
    if (v == 0) return "0";
    bool negative = v < 0;
    unsigned __int128 u = negative ? -static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
    std::string out;
    while (u) {
        out.insert(out.begin(), static_cast<char>('0' + static_cast<int>(u % 10)));
        u /= 10;
    }
    return negative ? "-" + out : out;
}

// Checks all 256 byte values against the three predicates. The six white-space bytes and ten
// delimiters are listed once, and every byte that is in neither set must be regular.
TEST(Lexer, ByteClasses) {
    // The explicit length keeps the leading NUL, which a plain C-string constructor would treat as
    // the end of the text.
    const std::string white("\0\t\n\f\r ", 6);
    const std::string delimiters = "()<>[]{}/%";
    for (int b = 0; b < 256; ++b) {
        const auto c = static_cast<std::uint8_t>(b);
        const bool is_white = white.find(static_cast<char>(c)) != std::string::npos;
        const bool is_delimiter = delimiters.find(static_cast<char>(c)) != std::string::npos;
        SCOPED_TRACE(b);
        EXPECT_EQ(is_pdf_whitespace(c), is_white);
        EXPECT_EQ(is_pdf_delimiter(c), is_delimiter);
        EXPECT_EQ(is_pdf_regular(c), !is_white && !is_delimiter);
    }
    // VT and the bytes above 127 are regular.
    EXPECT_TRUE(is_pdf_regular(11));
    EXPECT_TRUE(is_pdf_regular(0xFF));
}

// eol_length_at gives 2 for CR LF, 1 for a lone CR or LF, and 0 for anything else. That includes
// other white space such as space or form feed, and a position at the very end of the input, as in
// "a" at 1.
TEST(Lexer, EndOfLineMarkers) {
    struct Case {
        std::string text;
        std::size_t at;
        std::size_t length;
    };
    const std::vector<Case> cases = {
        {"a\r\nb", 1, 2}, {"a\rb", 1, 1},   {"a\nb", 1, 1},  {"a\n\rb", 1, 1},  // LF CR is two markers
        {"a\r", 1, 1},     {"a\r\n", 1, 2}, {"ab", 1, 0},   {"a", 1, 0},        // at the end
        {"a \n", 1, 0},    {"\f\n", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(eol_length_at(bytes_of(c.text), c.at), c.length);
    }
}

// decode_string_escape returns the byte an escape stands for, or nothing for a backslash before a
// line end, and next is the offset just past what it consumed. Octal takes at most three digits
// modulo 256. So "400" is 256, giving 0. "0053" reads only "005", giving 5 with next 3, and "7x"
// stops at the x.
TEST(Lexer, StringEscapes) {
    struct Case {
        std::string text;  // the bytes after the backslash
        std::optional<std::uint8_t> byte;
        std::size_t next;
    };
    const std::vector<Case> cases = {
        {"n", '\n', 1},       {"r", '\r', 1},      {"t", '\t', 1},  {"b", '\b', 1},   {"f", '\f', 1},
        {"(", '(', 1},         {")", ')', 1},        {"\\", '\\', 1}, {"q", 'q', 1},
        {"\n", std::nullopt, 1}, {"\r", std::nullopt, 1}, {"\r\nx", std::nullopt, 2}, {"\n\r", std::nullopt, 1},
        {"101", 'A', 3},       {"0053", 5, 3},       {"7x", 7, 1},     {"400", 0, 3},     {"12", 10, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const StringEscape e = decode_string_escape(bytes_of(c.text), 0);
        EXPECT_EQ(e.byte, c.byte);
        EXPECT_EQ(e.next, c.next);
    }
}

// The expected positions show that skipping stops at the first byte that is neither white space
// nor part of a comment. For "%a\r\nx" the comment ends before the CR, and the CR LF is then
// skipped as white space, giving 4.
TEST(Lexer, SpaceCommentsAndUnsignedNumbers) {
    // Comments end before their end-of-line marker, which is white space.
    struct Skip {
        std::string text;
        std::size_t position;
    };
    // The s suffix makes a std::string that keeps the embedded NUL. The NUL is skipped like any
    // other white space, so the parser stops at x, at 6.
    for (const Skip& c : std::vector<Skip>{{" \t\r\n\f\0x"s, 6},
                                          {"%a\rx", 3},
                                          {"%a\r\nx", 4},
                                          {"%a\nx", 3},
                                          {"%a%b\n %c\n\nx", 10},
                                          {"%at the end", 11},
                                          {"\x0Bx", 0},  // VT is not white space
                                          {"x", 0}}) {
        SCOPED_TRACE(c.text);
        // These token readers are called directly on a fresh parser that starts at position 0.
        RawParser p(bytes_of(c.text), 0, 1, 1);
        p.skip_space_and_comments();
        EXPECT_EQ(p.position, c.position);
    }

    struct Unsigned {
        std::string text;
        std::optional<std::uint64_t> value;
    };
    // read_unsigned accepts only digits: no sign, and nothing for empty input, while leading zeros
    // are fine. The 20-digit value is rejected even though it fits in 64 bits, so the bound is
    // tighter than the type.
    for (const Unsigned& c : std::vector<Unsigned>{{"0", 0},
                                                  {"0042 ", 42},
                                                  {"9999999999999999999", 9999999999999999999ull},  // 19 digits
                                                  {"10000000000000000000", std::nullopt},          // 20
                                                  {"+1", std::nullopt},
                                                  {"", std::nullopt}}) {
        SCOPED_TRACE(c.text);
        RawParser p(bytes_of(c.text), 0, 1, 1);
        EXPECT_EQ(p.read_unsigned(), c.value);
    }
}

// An object header is an object number up to 4294967295 and a generation up to 65535, then "obj"
// as a separate keyword. Comments and line ends may sit between the parts. A following delimiter
// such as "<<" still counts as a boundary, but "objx" does not.
TEST(Lexer, ObjectHeaders) {
    struct Case {
        std::string text;
        std::optional<PdfObjectId> id;
    };
    const std::vector<Case> cases = {
        {"12 0 obj", PdfObjectId{12, 0}},
        {"12 %c\r 3\nobj<<", PdfObjectId{12, 3}},
        {"4294967295 65535 obj", PdfObjectId{4294967295u, 65535}},
        {"4294967296 0 obj", std::nullopt},
        {"1 65536 obj", std::nullopt},
        {"1 0 objx", std::nullopt},
        {"1 obj", std::nullopt},
        {"-1 0 obj", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RawParser p(bytes_of(c.text), 0, 1, 1);
        EXPECT_EQ(p.read_object_header(), c.id);
        if (c.id) {
            // On success the parser must stand just past the first "obj", leaving anything after
            // it unread.
            EXPECT_EQ(p.position, c.text.find("obj") + 3);
        }
    }
}

// After an integer the parser looks ahead for a generation and R. When the look-ahead does not
// complete a reference, only the first number is consumed, so "1 0 obj" stops at 1. A sign or
// point with no digits is Other. A keyword run with extra letters such as "nullx" is consumed
// whole as Other.
TEST(SyntaxRawParser, NumbersReferencesAndKeywords) {
    struct Case {
        std::string text;
        K kind;
        std::size_t position;  // where the parser stops
    };
    const std::vector<Case> cases = {
        {"1 0 R", K::Reference, 5},
        {"1 0 R/", K::Reference, 5},
        {"12 %a\n 0 %b\r R", K::Reference, 14},
        {"1 0 obj", K::Integer, 1},
        {"1 0 Rx", K::Integer, 1},   // R must be a keyword of its own
        {"1 0.5 R", K::Integer, 1},  // the generation is a run of digits
        {"1 R", K::Integer, 1},
        {"7", K::Integer, 1},
        {"+7", K::Integer, 2},
        {"-", K::Other, 1},
        {"+", K::Other, 1},
        {"3.25", K::Real, 4},
        {".5", K::Real, 2},
        {"-.5", K::Real, 3},
        {"5.", K::Real, 2},
        {".", K::Other, 1},
        {"true", K::Boolean, 4},
        {"false ", K::Boolean, 5},
        {"null", K::Null, 4},
        {"nullx", K::Other, 5},
        {"truely", K::Other, 6},
        {"endobj", K::Other, 6},
        {"   % comment\n  null", K::Null, 19},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Parsed r = parse(c.text);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.value.kind, c.kind);
        EXPECT_EQ(r.position, c.position);
    }
    EXPECT_EQ(parse("+7").value.integer, 7);
    EXPECT_EQ(parse("-42").value.integer, -42);
    EXPECT_DOUBLE_EQ(parse("-.5").value.real, -0.5);
    EXPECT_DOUBLE_EQ(parse("3.25").value.real, 3.25);
    // Nothing at all to parse.
    EXPECT_FALSE(parse("").ok);
    EXPECT_FALSE(parse("  % only a comment").ok);
}

TEST(SyntaxRawParser, ReferenceNeedsBothNumbersInARow) {
    // 1 0 2 0 R: the first two integers stand alone, then one reference.
    Parsed r = parse("[1 0 2 0 R 3]");
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.value.items.size(), 4u);
    EXPECT_EQ(r.value.items[0].kind, K::Integer);
    EXPECT_EQ(r.value.items[0].integer, 1);
    EXPECT_EQ(r.value.items[1].kind, K::Integer);
    EXPECT_EQ(r.value.items[1].integer, 0);
    EXPECT_EQ(r.value.items[2].kind, K::Reference);
    EXPECT_EQ(r.value.items[3].kind, K::Integer);
    EXPECT_EQ(r.value.items[3].integer, 3);
}

TEST(SyntaxRawParser, SignedNumberFollowedByGenerationAndRIsAReference) {
    // The sign is read like any number's; the look-ahead for "G R" applies to
    // every number without a decimal point.
    for (std::string text : {"-1 0 R", "+1 0 R"}) {
        SCOPED_TRACE(text);
        Parsed r = parse(text);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.value.kind, K::Reference);
        // The whole text, sign included, must be consumed by the one reference.
        EXPECT_EQ(r.position, text.size());
    }
}

TEST(SyntaxRawParser, IntegersAreSigned128BitAndOverflowIsOther) {
    // Shifting an all-ones unsigned value right by one clears the top bit, which gives the largest
    // signed 128-bit value, 2^127 - 1.
    const __int128 max = static_cast<__int128>(~static_cast<unsigned __int128>(0) >> 1);
    const std::string max_text = int128_text(max);
    ASSERT_EQ(max_text, "170141183460469231731687303715884105727");

    Parsed r = parse(max_text);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.value.kind, K::Integer);
    EXPECT_TRUE(r.value.integer == max);

    r = parse("-" + max_text);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.value.kind, K::Integer);
    EXPECT_TRUE(r.value.integer == -max);

    // A value just past the 32-bit signed range is still an ordinary Integer.
    r = parse("2147483648");
    EXPECT_EQ(r.value.kind, K::Integer);
    EXPECT_TRUE(r.value.integer == 2147483648LL);

    // These are 2^127, -(2^127 + 1) and a 50-digit number, all beyond the range. Each is still
    // read to its end as one token.
    for (std::string text : {"170141183460469231731687303715884105728", "-170141183460469231731687303715884105729",
                             "99999999999999999999999999999999999999999999999999"}) {
        SCOPED_TRACE(text);
        r = parse(text);
        ASSERT_TRUE(r.ok);  // a value, not a failure
        EXPECT_EQ(r.value.kind, K::Other);
        EXPECT_EQ(r.position, text.size());
    }
    // Inside an array an overflowing integer is one Other element.
    r = parse("[1 99999999999999999999999999999999999999999 2]");
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.value.items.size(), 3u);
    EXPECT_EQ(r.value.items[1].kind, K::Other);
}

// "#" followed by two hex digits of either case decodes to one byte. With fewer than two hex
// digits, the "#" and what follows stay literal, as in "/A#4g". Any delimiter, including "%", "("
// and "/", ends the name, and a bare "/" is an empty name.
TEST(SyntaxRawParser, NamesDecodeHexEscapes) {
    struct Case {
        std::string text;
        std::string bytes;
        std::size_t position;
    };
    const std::vector<Case> cases = {
        {"/A#42", "AB", 5},
        {"/A#4", "A#4", 4},
        {"/A#2", "A#2", 4},
        {"/A#", "A#", 3},
        {"/A#20B", "A B", 6},
        {"/a#6a#6A", "ajj", 8},  // either case
        {"/A#4g", "A#4g", 5},
        {"/A#4/B", "A#4", 4},  // a delimiter ends the name
        {"/#00x", "\0x"s, 5},
        {"/", "", 1},
        {"/A/B", "A", 2},
        {"/Name(x)", "Name", 5},
        {"/A%c", "A", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Parsed r = parse(c.text);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.value.kind, K::Name);
        EXPECT_EQ(r.value.bytes, c.bytes);
        EXPECT_EQ(r.position, c.position);
    }
}

// Balanced parentheses nest without escapes. Each CR LF, lone CR or lone LF becomes one LF, and a
// backslash before a line end drops that line end. In "(\\\r\n\r\n)" the first CR LF is dropped
// and the second becomes the only byte. A "%" inside a string is ordinary text.
TEST(SyntaxRawParser, LiteralStringsEscapesNestingAndLineEnds) {
    struct Case {
        std::string text;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"()", ""},
        {"(a(b)c)", "a(b)c"},
        {"(a((b))c)", "a((b))c"},
        {"(a\\)b)", "a)b"},
        {"(a\\(b)", "a(b"},
        {"(\\n\\r\\t\\b\\f\\(\\)\\\\)", "\n\r\t\b\f()\\"},
        {"(\\101\\102)", "AB"},
        {"(\\0053)", "\x05" "3"},  // at most three octal digits
        {"(\\7x)", "\x07x"},
        {"(\\400)", "\0"s},     // modulo 256
        {"(\\777)", "\xFF"},
        {"(\\8\\q)", "8q"},     // any other byte stands for itself
        {"(a\r\nb\rc\nd)", "a\nb\nc\nd"},
        {"(a\n\rb)", "a\n\nb"},  // LF then CR are two line ends
        {"(a\\\r\nb\\\rc\\\nd)", "abcd"},
        {"(\\\r\n\r\n)", "\n"},
        {"(%not a comment)", "%not a comment"},
        {"(\xFF\x00)"s, "\xFF\x00"s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Parsed r = parse(c.text);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.value.kind, K::String);
        EXPECT_FALSE(r.value.is_hex);
        EXPECT_EQ(r.value.bytes, c.bytes);
        EXPECT_EQ(r.value.decoded_length, c.bytes.size());
        EXPECT_EQ(r.position, c.text.size());
    }
    // Each of these is unterminated. Escaped parentheses do not count toward closing, so "(a\\)"
    // never ends.
    for (std::string text : {"(abc", "(a(b)", "(a\\", "(a\\)", "((())"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse(text).ok);
    }
}

// With depth 2, two inner levels of parentheses pass and a third fails. Depth 3 allows the third.
TEST(SyntaxRawParser, LiteralStringNestingIsBoundedByTheDepth) {
    // The outer parentheses open the string; the inner ones nest.
    EXPECT_TRUE(parse("(((x)))", 2).ok);
    EXPECT_FALSE(parse("((((x))))", 2).ok);
    EXPECT_TRUE(parse("((((x))))", 3).ok);
    // Counted, not recursive: deep nesting needs no stack.
    const std::string deep = std::string(100000, '(') + std::string(100000, ')');
    Parsed r = parse(deep, SafetyLimits::UNLIMITED, SafetyLimits::UNLIMITED);
    ASSERT_TRUE(r.ok);
    // Only the outermost pair delimits the string, so 99999 inner pairs remain as bytes: 2 *
    // 100000 - 2.
    EXPECT_EQ(r.value.decoded_length, 2 * 100000u - 2);
    EXPECT_FALSE(parse(deep, 256, SafetyLimits::UNLIMITED).ok);
}

// A byte that is neither white space nor a hex digit still counts toward hex_count as the digit
// zero and clears contains_only_hex. An odd count pads a final zero. So "<4(1>" reads 4, (, 1 as
// 0x40, 0x10, and decoded_length is (3 + 1) / 2 = 2.
TEST(SyntaxRawParser, HexadecimalStrings) {
    struct Case {
        std::string text;
        std::size_t hex_count;
        bool only_hex;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"<4 1>", 2, true, "A"},
        {"<41 42>", 4, true, "AB"},
        {"<ABC>", 3, true, "\xAB\xC0"},
        {"<abc>", 3, true, "\xAB\xC0"},
        {"<G0>", 2, false, "\0"s},
        {"<41G>", 3, false, "A\0"s},
        {"<>", 0, true, ""},
        {"< \r\n\t\f>", 0, true, ""},
        {"<4\x00" "1>"s, 2, true, "A"},  // NUL is white space
        {"<4(1>", 3, false, "\x40\x10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Parsed r = parse(c.text);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.value.kind, K::String);
        EXPECT_TRUE(r.value.is_hex);
        EXPECT_EQ(r.value.hex_count, c.hex_count);
        EXPECT_EQ(r.value.contains_only_hex, c.only_hex);
        EXPECT_EQ(r.value.decoded_length, (c.hex_count + 1) / 2);
        EXPECT_EQ(r.value.bytes, c.bytes);
        EXPECT_EQ(r.position, c.text.size());
    }
    // Without the closing ">" a hex string fails.
    EXPECT_FALSE(parse("<41").ok);
    EXPECT_FALSE(parse("<").ok);
}

TEST(SyntaxRawParser, ArraysAndDictionaries) {
    // Duplicate keys are all kept in entries, and get returns the last match or nullptr when the
    // key is absent.
    Parsed r = parse("<< /A 1 /B [2 /C (x)] /A 3 /D << /E null >> >>");
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.value.kind, K::Dictionary);
    ASSERT_EQ(r.value.entries.size(), 4u);  // the repeated key is kept, in file order
    EXPECT_EQ(r.value.entries[0].first, "A");
    EXPECT_EQ(r.value.entries[1].first, "B");
    EXPECT_EQ(r.value.entries[2].first, "A");
    EXPECT_EQ(r.value.entries[3].first, "D");
    EXPECT_EQ(r.value.entries[0].second.integer, 1);
    EXPECT_EQ(r.value.entries[2].second.integer, 3);
    ASSERT_NE(r.value.get("A"), nullptr);
    EXPECT_EQ(r.value.get("A")->integer, 3);  // the last one
    EXPECT_EQ(r.value.get("Z"), nullptr);
    ASSERT_EQ(r.value.entries[1].second.items.size(), 3u);
    EXPECT_EQ(r.value.entries[1].second.items[1].kind, K::Name);
    EXPECT_EQ(r.value.entries[3].second.get("E")->kind, K::Null);

    // Comments and no spaces at all.
    r = parse("[1%c ]\n2]");
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.value.items.size(), 2u);
    r = parse("<</A<</B[1 2]>>/C/D>>");
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.value.entries.size(), 2u);
    EXPECT_EQ(r.value.entries[1].second.bytes, "D");
    r = parse("[]");
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.value.items.empty());

    // Keys must be names, ">>" must be two adjacent bytes, and an unterminated string inside an
    // array fails the array. In the last case "<41 >" closes at the first ">" as a hex string,
    // leaving a lone ">" where ">>" is needed.
    for (std::string text : {"[1 2", "<< /A 1", "<< 1 2 >>", "<< (k) 2 >>", "<< /A 1 > >", "[(abc]", "<< /A <41 >>"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse(text).ok);
    }
}

TEST(SyntaxRawParser, DepthAndNodeLimitsFailTheWholeParse) {
    // Arrays and dictionaries hold their values one level deeper.
    EXPECT_TRUE(parse("[[[1]]]", 3).ok);
    EXPECT_FALSE(parse("[[[[1]]]]", 3).ok);
    EXPECT_TRUE(parse("<</A<</B<</C 1>>>>>>", 3).ok);
    EXPECT_FALSE(parse("<</A<</B<</C<</D 1>>>>>>>>", 3).ok);
    EXPECT_FALSE(parse("[1]", 0).ok);

    // Every value is a node, containers included.
    EXPECT_TRUE(parse("[1 2]", 256, 3).ok);
    EXPECT_FALSE(parse("[1 2 3]", 256, 3).ok);
    EXPECT_TRUE(parse("<< /A 1 /B 2 >>", 256, 3).ok);
    EXPECT_FALSE(parse("<< /A 1 /B 2 /C 3 >>", 256, 3).ok);
    EXPECT_FALSE(parse("1", 256, 0).ok);
}

TEST(SyntaxRawParser, HundredThousandDeepNestingFailsQuicklyWithoutLimits) {
    // Three 100000-deep texts: nested empty arrays, nested dictionaries with one integer at the
    // bottom, and alternating "[" and "<</K" openers that never close.
    const std::size_t n = 100000;
    std::string arrays = std::string(n, '[') + std::string(n, ']');
    std::string dicts;
    for (std::size_t i = 0; i < n; ++i) dicts += "<</A";
    dicts += " 1";
    for (std::size_t i = 0; i < n; ++i) dicts += ">>";
    std::string mixed;
    for (std::size_t i = 0; i < n; ++i) mixed += (i % 2) ? "<</K" : "[";

    const ThreadCpuTimer timer;
    for (const std::string* text : {&arrays, &dicts, &mixed}) {
        // Each text is parsed twice, once keeping the value and once with a null output. All six
        // parses are expected to fail, and their combined thread CPU time must stay under the
        // bound.
        for (bool keep : {true, false}) {
            RawParser p(bytes_of(*text), 0, SafetyLimits::UNLIMITED, SafetyLimits::UNLIMITED);
            RawValue v;
            EXPECT_FALSE(p.parse_value(0, keep ? &v : nullptr));
        }
    }
    EXPECT_LT(timer.elapsed(), time_bound(2));
}

// consume_keyword matches only at the current position, without skipping leading space. It then
// needs the end of the input, white space or a delimiter right after the keyword. On a mismatch
// the position is left at 0.
TEST(SyntaxRawParser, ConsumeKeywordNeedsABoundary) {
    struct Case {
        std::string text;
        bool matches;
    };
    for (const Case& c : std::vector<Case>{{"stream", true},
                                           {"stream\r\n", true},
                                           {"stream<<", true},
                                           {"streamx", false},
                                           {"stream1", false},
                                           {"strea", false},
                                           {" stream", false}}) {
        SCOPED_TRACE(c.text);
        RawParser p(bytes_of(c.text), 0, 1, 1);
        EXPECT_EQ(p.consume_keyword("stream"), c.matches);
        EXPECT_EQ(p.position, c.matches ? 6u : 0u);
    }
}

}  // namespace
}  // namespace orlune
