// The content parser against the reader library's own parse of the same
// bytes (tests/cpp/reader/qpdf_content_reference.h): the operations, the
// operand values and the rejections must agree, since the reports were made
// from the library's parse.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "orlune/content/content_parser.h"
#include "reader/qpdf_content_reference.h"

namespace orlune {
namespace {

using test::escaped;

std::string ours(std::string_view bytes) {
    ContentOperations operations;
    if (!parse_content_operations(bytes, operations)) return "rejected";
    return test::describe_operations(operations);
}

void expect_same(std::string_view bytes) {
    EXPECT_EQ(ours(bytes), test::describe_reference_parse(bytes)) << "input: " << escaped(bytes);
}

using namespace std::string_literals;

TEST(ContentParser, AgreesWithTheReaderOnWellFormedContent) {
    const std::vector<std::string> cases = {
        "",
        "q 1 0 0 1 72 720 cm 0 0 m 100.5 -.25 l +3 -0 5. S Q",
        "BT /F1 12 Tf (Hello) Tj [(A) -120 (B) 3.5] TJ ET",
        "/P <</MCID 0 /Lang (en) /Nested << /A [1 /B (c)] >> >> BDC EMC",
        "/Span << /Z 1 /A 2 /M 3 >> BDC",                         // entries come ordered by key
        "/OC /oc1 BDC [true false null] 0 d EMC",
        "0.000001 3.4028235e38 1e5 340282356779733661637539395458142568448.0 x",  // the last one rounds to inf
        "-9223372036854775808 9223372036854775807 007 m",
        "% comment\n1 2 m % another\r3 4 l",
        "1\x0b" "2\x00" "m"s,                                   // VT and NUL separate tokens
        "(a\\101\\7b\\12x\\400\\1234) (\\q\\(\\)\\\\) (\\n\\r\\t\\b\\f) Tj",
        "(a\\\r\nb\rc\r\nd\\\ne\\\rf(g)h) Tj",                  // line ends and continuations, nesting
        "<41 42 4> <> < \x0b > <4142> Tj"s,                      // odd digits, empty, whitespace
        "/A#42 /A#4 /A#G1 /A#+1 /#41#42 /A##41 / /\x80\xff x",  // stray # kept as NUL + the rest
        "[1 2 foo true] x",                                      // words in arrays are names
        "\x80\xff x 'y \"z T*",
        "1 2 3",                                                 // operands without an operator
        "BI",
    };
    for (const std::string& bytes : cases) expect_same(bytes);
}

TEST(ContentParser, AgreesWithTheReaderOnDamagedContent) {
    const std::vector<std::string> cases = {
        "] x", ">> x", ") x", "{ } x", "> x", "(abc", "<41", "<4G1> x", "(a\\", "q <",
        "1 0 m %c", "/A#00 x", "/A#0 x", "<< /A#00 1 >> x",
        "<< /A 1 /B >> x",                          // a key without a value
        "<< 1 /A 2 >> x", "<< /A 1 2 >> x",         // values where keys should be
        "<< /QPDFFake1 1 2 >> x", "<< /A /QPDFFake1 3 >> x", "<< ) 1 >> x", "<< 1 2 3 >> x",
        "<< /A null /B 1 /A 3 >> x",                // the later duplicate wins
        "<< /A >> x", "<< /A ] >> x", "[ >> ] x", "[ } { ) > >> ] x",
        "[[[ ] x", "q [ (abc ] x", "[ 1 %c", "<< /A [1 2 >> x",
        // six errors close together abandon the object; four good tokens forgive
        "[ ) ) ) ) ) ] x", "[ ) ) ) ) ) ) ] x", "[ ) ) ) ) ) ) ) 1 ] x",
        "[ ) ) ) 1 1 1 ) ) ) ] x", "[ ) ) ) 1 1 1 1 ) ) ) ) ) ) 1 ] x",
        "[ [ [ [ ) ) ) ) ) ) ] ] ] ] x", "[ ) ) ) [ [ [ [ ) ) ) ) ) ) ] ] ] ] ] x",
        "<< /A ) /B ) ) ) ) ) >> x", "[ ) ) ) ) ) %c",
        // numbers out of range reject the whole stream
        "q 99999999999999999999 0 m Q", "9223372036854775808 m", "-9223372036854775809 m",
        "[ 1 99999999999999999999 ] x",
        "+-1 --1 5.5.5 1.e5 . -. + 1e5 x",
    };
    for (const std::string& bytes : cases) expect_same(bytes);

    // Nesting past 500 levels abandons the object; 500 levels are kept.
    for (int levels : {500, 501, 600}) {
        expect_same(std::string(static_cast<std::size_t>(levels), '[') + "1" +
                    std::string(static_cast<std::size_t>(levels), ']') + " x");
    }
}

TEST(ContentParser, AgreesWithTheReaderOnInlineImageData) {
    // The executor's byte scans cut out inline images after BI, so data
    // reaches the parser only after an ID without its BI.
    const std::vector<std::string> cases = {
        "ID abc EI q", "1 2 ID a EI", "ID abcEI x", "ID xEI EI Q", "ID abc EI", "ID EI q", "ID  EI q", "ID",
        "ID abc", "IDx", "ID\nabc\nEI\nQ", "ID a EI \x01 b EI Q", "ID a EI (x EI Q", "ID a EI ab1 EI Q",
        "ID a EI 1 2 3 4 5 6 7 8 9 10 EI 1", "ID a EI ab1", "ID a EI) EI Q", "q ID a EI] EI Q", "ID aEI",
        "ID a EI%", "ID a EIEI EI", "ID a\x0b" "EI x", "ID\x0b" "ab EI x", "ID a EI 1e5 EI x", "ID a EI \x80 EI x",
        "ID a EI d0 EI x", "ID a EI T* EI x", "ID EI a EI q", "ID/abc EI x", "[ ID a EI ] x",
        "BI /W 1 ID \x00\xff\x7f EI Q"s,
    };
    for (const std::string& bytes : cases) expect_same(bytes);
}

// Random streams from fragments that exercise the recoveries, compared
// with the reference; the generator is seeded, so a failure repeats.
TEST(ContentParser, AgreesWithTheReaderOnGeneratedContent) {
    const std::vector<std::string> fragments = {
        " ", "\n", "\r", "\x0b", "%c\n", "[", "]", "<<", ">>", "<", ">", "(", ")", "{", "}", "/", "/N", "/A#4",
        "#", "#00", "1", "-2", "+.5", "3.", ".", "x", "q", "Q", "Tj", "ID", "EI", "BI", "true", "null", "\\",
        "(s)", "<4A>", "/QPDFFake1", "99999999999999999999", "e", "\x80", "\x01",
    };
    std::mt19937 random(20240613);
    for (int round = 0; round < 4000; ++round) {
        std::string bytes;
        const int length = static_cast<int>(random() % 24);
        for (int i = 0; i < length; ++i) {
            bytes += fragments[random() % fragments.size()];
            if (random() % 3 == 0) bytes += ' ';
        }
        expect_same(bytes);
        if (::testing::Test::HasFailure()) break;
    }
}

TEST(ContentParser, OperandsShareOneArrayAndReuseItsCapacity) {
    ContentOperations operations;
    ASSERT_TRUE(parse_content_operations("1 2 m 3 4 l h /F1 12 Tf", operations));
    ASSERT_EQ(operations.size(), 4u);
    EXPECT_EQ(operations[0].operands.data() + 2, operations[1].operands.data());
    EXPECT_TRUE(operations[2].operands.empty());
    EXPECT_EQ(*operations[3].operands[0].as_name(), "F1");
    const PdfValue* first = operations[0].operands.data();
    // A move keeps the operands in place; a second parse into the same
    // operations reuses their storage.
    ContentOperations moved = std::move(operations);
    EXPECT_EQ(moved[0].operands.data(), first);
    ASSERT_TRUE(parse_content_operations("5 6 m", moved));
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].operands.data(), first);
    EXPECT_EQ(*moved[0].operands[1].as_integer(), 6);
    // A rejected parse leaves nothing behind.
    EXPECT_FALSE(parse_content_operations("1 2 m 99999999999999999999 l", moved));
    EXPECT_TRUE(moved.empty());
}

}  // namespace
}  // namespace orlune
