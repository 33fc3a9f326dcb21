/*
 * Exercises the content-stream lexer and the passes built on it. These passes cut inline-image
 * data out, rewrite d0 and d1, split streams into pieces, check delimiter balance and collect
 * limit findings into a ContentExecutionSummary. The two helpers drive next_content_token from
 * byte 0, each call resuming at the previous token's end, and render every token as its kind, its
 * decoded bytes and its half-open byte span. That lets a whole token sequence be compared as one
 * string. The limit tests pass a place label and an optional object id, and the findings carry
 * both back in their descriptions and ids.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orlune/content/content_tokens.h"
#include "support/pdf_builders.h"

namespace orlune {
namespace {

using K = ContentToken::Kind;
using namespace orlune::testing;

// The loop ends when next_content_token returns nothing. It relies on each returned end lying past
// pos, or it would not terminate.
std::vector<ContentToken> tokens(std::string_view bytes) {
    std::vector<ContentToken> out;
    std::size_t pos = 0;
    while (auto t = next_content_token(bytes, pos)) {
        pos = t->end;
        out.push_back(std::move(*t));
    }
    return out;
}

std::string describe(const std::vector<ContentToken>& ts) {
    std::string out;
    for (const auto& t : ts) {
        // The strings are indexed by the Kind's integer value, so this array must follow the order
        // of ContentToken::Kind's enumerators.
        static const char* kinds[] = {"Name", "Bare", "[", "]", "Other"};
        out += kinds[static_cast<int>(t.kind)];
        // Tokens with no bytes, such as delimiters and strings, print only their kind and span.
        if (!t.bytes.empty()) out += ":" + t.bytes;
        out += "@" + std::to_string(t.start) + "-" + std::to_string(t.end) + " ";
    }
    return out;
}

TEST(ContentTokenizer, PropertyListTokens) {
    // Name bytes exclude the slash while the span includes it (/Span is 0-5). "<<" and ">>" are
    // Other tokens with no bytes.
    EXPECT_EQ(describe(tokens("/Span << /MCID 0 >> BDC")),
              "Name:Span@0-5 Other@6-8 Name:MCID@9-14 Bare:0@15-16 Other@17-18 Other@18-19 Bare:BDC@20-23 ");
}

TEST(ContentTokenizer, StringsCommentsAndDelimiters) {
    // The literal string "(a(b)\)c)" is 9 bytes, 0-9, because nested and escaped parentheses stay
    // inside it. The comment from byte 13 to the newline at 22 yields no token, so the hex string
    // starts at 23.
    EXPECT_EQ(describe(tokens("(a(b)\\)c) Tj % comment\n<41 42>[1]{}")),
              "Other@0-9 Bare:Tj@10-12 Other@23-30 [@30-31 Bare:1@31-32 ]@32-33 Other@33-34 Other@34-35 ");
    // Unterminated strings run to the end; a lone "<" at the end is one byte.
    EXPECT_EQ(describe(tokens("(abc")), "Other@0-4 ");
    // An unterminated hex string, like a literal one, runs to the end of the bytes.
    EXPECT_EQ(describe(tokens("<4142")), "Other@0-5 ");
    // A final "<" is one Other token of one byte, 2-3.
    EXPECT_EQ(describe(tokens("q <")), "Bare:q@0-1 Other@2-3 ");
    // A comment that runs to the end gives no token.
    EXPECT_TRUE(tokens("  % only a comment").empty());
    // Only the first 40 characters of the rendering are compared, enough to check that the leading
    // operands are split at spaces.
    EXPECT_EQ(describe(tokens("1 0 0 1 0 0 cm/F1 12 Tf")).substr(0, 40), "Bare:1@0-1 Bare:0@2-3 Bare:0@4-5 Bare:1@");
}

TEST(ContentTokenizer, NameDecoding) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"A#42", "AB"}, {"A#4", "A#4"},   {"#+A", "\n"},   {"A#zz", "A#zz"}, {"#4142", "A42"},
        {"#", "#"},     {"a#2F#2f", "a//"}, {"#-1", "#-1"}, {"#+", "#+"},    {"#+G1", "#+G1"},
    };
    for (const auto& [body, decoded] : cases) EXPECT_EQ(decode_pdf_name(body), decoded) << body;
    auto t = tokens("/Caf#C3#A9");
    ASSERT_EQ(t.size(), 1u);
    // Token bytes hold the decoded name, so #C3#A9 becomes the two bytes of é.
    EXPECT_EQ(t[0].bytes, "Caf\xC3\xA9");
}

TEST(InlineImages, DataIsCutOutAndOneBiIsLeft) {
    // The dictionary, ID, data and EI vanish and only the BI stays. The rewritten bytes are owned
    // because they no longer match the input.
    const std::string content = "q BI /W 1 /H 1 /CS /G /BPC 8 ID \xFF EI Q";
    auto r = tokenize_inline_images(content);
    ASSERT_EQ(r.images.size(), 1u);
    EXPECT_EQ(r.images[0].color_space, "G");
    EXPECT_EQ(r.ordinary_content.view(), "q BI  Q");
    EXPECT_TRUE(r.ordinary_content.is_owned());
}

TEST(InlineImages, EndMarkerNeedsDelimitersOnBothSides) {
    // "xEI " and " EIx" inside the data do not end it; the image data may
    // hold any bytes.
    const std::string content = std::string("BI /W 2 ID \x01xEI EIx \0\xFF", 21) + " EI\n0 g";
    auto r = tokenize_inline_images(content);
    ASSERT_EQ(r.images.size(), 1u);
    EXPECT_EQ(r.ordinary_content.view(), " BI \n0 g");
    // EI at the very end of the stream.
    EXPECT_EQ(tokenize_inline_images("q BI ID ab EI").ordinary_content.view(), "q BI ");
}

TEST(InlineImages, WhatIsNotAnImage) {
    const std::string in_array = "[ BI ] TJ";
    auto r = tokenize_inline_images(in_array);
    EXPECT_TRUE(r.images.empty());
    // With nothing to cut, the result is a view of the input itself, the same data pointer, not a
    // copy. A BI inside an array is not an image operator.
    EXPECT_FALSE(r.ordinary_content.is_owned());
    EXPECT_EQ(r.ordinary_content.view().data(), in_array.data());

    // No ID: nothing recorded, the bytes stay.
    const std::string no_id = "q BI /W 1 Q";
    r = tokenize_inline_images(no_id);
    EXPECT_TRUE(r.images.empty());
    EXPECT_EQ(r.ordinary_content.view(), no_id);

    // No EI: the image runs to the end.
    r = tokenize_inline_images("q BI /W 1 ID abc Q");
    ASSERT_EQ(r.images.size(), 1u);
    EXPECT_EQ(r.ordinary_content.view(), "q BI ");

    // Two images, and text between them kept.
    r = tokenize_inline_images("BI ID a EI (x) Tj BI ID b EI");
    EXPECT_EQ(r.images.size(), 2u);
    // Each image leaves its own BI, and the text-showing operator between them survives.
    EXPECT_EQ(r.ordinary_content.view(), " BI  (x) Tj BI ");
}

TEST(InlineImages, DictionaryFacts) {
    struct Case {
        std::string dict;
        bool lzw, invalid, interpolate;
        std::optional<std::string> color_space, intent;
    };
    // The cases show several rules. Filters are seen in abbreviated and full names and inside
    // nested arrays, and JPX and Crypt are invalid without being LZW. "/I /true" is a name, not
    // the boolean. A later /ColorSpace replaces /CS. An array colour space records nothing.
    const std::vector<Case> cases = {
        {"/F [/AHx /LZW]", true, true, false, {}, {}},
        {"/F /Fl", false, false, false, {}, {}},
        {"/Filter [/FlateDecode [/LZWDecode]]", true, true, false, {}, {}},
        {"/Filter /JPXDecode", false, true, false, {}, {}},
        {"/F /Crypt /I true", false, true, true, {}, {}},
        {"/Interpolate false", false, false, false, {}, {}},
        {"/I /true", false, false, false, {}, {}},
        {"/CS /RGB /ColorSpace /CS0 /Intent /Perceptual", false, false, false, "CS0", "Perceptual"},
        {"/ColorSpace [/Indexed /DeviceRGB 1 <000000FFFFFF>]", false, false, false, {}, {}},
        // A value that is not a name clears what was awaited.
        {"/CS 5 /G", false, false, false, {}, {}},
        {"/W 1 /F (x) /Fl", false, false, false, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dict);
        // Each dictionary is wrapped as a whole image so one image is always expected.
        auto r = tokenize_inline_images("BI " + c.dict + " ID x EI");
        ASSERT_EQ(r.images.size(), 1u);
        const InlineImage& image = r.images[0];
        EXPECT_EQ(image.has_lzw, c.lzw);
        EXPECT_EQ(image.has_invalid_pdfa2_filter, c.invalid);
        EXPECT_EQ(image.has_interpolate, c.interpolate);
        EXPECT_EQ(image.color_space, c.color_space);
        EXPECT_EQ(image.rendering_intent, c.intent);
    }
    // Full and abbreviated filter names are both accepted. The refused list shows the match is
    // case-sensitive and the empty name is rejected.
    for (const char* allowed : {"FlateDecode", "Fl", "RunLengthDecode", "RL", "DCTDecode", "DCT", "CCITTFaxDecode",
                                "CCF", "ASCII85Decode", "A85", "ASCIIHexDecode", "AHx"})
        EXPECT_TRUE(is_pdfa2_inline_filter(allowed)) << allowed;
    for (const char* refused : {"LZWDecode", "LZW", "JBIG2Decode", "JPXDecode", "Crypt", "flatedecode", ""})
        EXPECT_FALSE(is_pdfa2_inline_filter(refused)) << refused;
}

TEST(DigitSuffixedOperators, OnlyD0AndD1TokensBecomeN) {
    // Only a standalone d0 or d1 operator becomes "n". The operands and the following bytes are
    // kept as they were.
    EXPECT_EQ(normalize_digit_suffixed_operators("0 0 d0").view(), "0 0 n");
    EXPECT_EQ(normalize_digit_suffixed_operators("1000 0 0 0 750 750 d1\n0 0 m").view(), "1000 0 0 0 750 750 n\n0 0 m");
    // Longer words, a name, a literal string and a hex string all contain d0 or d1 yet are left
    // alone. The result then stays a view, not an owned copy.
    const std::string untouched = "d2 dd d01 /d0 (d1) <d0> d";
    auto r = normalize_digit_suffixed_operators(untouched);
    EXPECT_FALSE(r.is_owned());
    EXPECT_EQ(r.view(), untouched);
}

// Pieces end only after an operator outside arrays and dictionaries (never
// after the inline-image operators), once they hold enough tokens.
TEST(ContentPieces, EndAfterOperatorsAtTheTopLevel) {
    // piece_tokens is the fewest tokens a piece must hold before an operator may end it. ends are
    // the byte offsets where pieces end, and tokens is the total token count.
    struct Case {
        const char* bytes;
        std::size_t piece_tokens;
        std::vector<std::size_t> ends;
        std::size_t tokens;
    };
    // Tracing "0 0 m 1 1 l S" with 4 as the minimum: after m only 3 tokens are held, so the first
    // piece ends after l at 11. The final piece always ends at the stream's end, so S closes at
    // 13, and a trailing comment pushes that end to 33. An empty stream still gives one piece
    // ending at 0.
    const std::vector<Case> cases = {
        {"", 1, {0}, 0},
        {"0 0 m 1 1 l S", 1, {5, 11, 13}, 7},
        {"0 0 m 1 1 l S", 4, {11, 13}, 7},
        {"0 0 m 1 1 l S  % trailing comment", 3, {5, 11, 33}, 7},
        {"[(a) -20 (b)] TJ [1 foo] TJ", 1, {16, 27}, 11},
        {"<< /A << /B x >> >> BDC EMC", 1, {23, 27}, 9},  // ">>" is one token
        {"q BI Q", 1, {1, 4, 6}, 3},  // BI: the placeholder of an image cut out
        {"q ID EI Q", 1, {1, 9}, 4},  // inline-image data stays with its ID
        {"1.2.3 m true n", 1, {7, 14}, 4},
        {"(a) ' (b) \" c", 1, {5, 11, 13}, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        // The third argument caps the tokens of one operation. Every case stays far below 1000.
        auto pieces = split_content_operations(c.bytes, c.piece_tokens, 1000);
        ASSERT_TRUE(pieces.has_value());
        EXPECT_EQ(pieces->ends, c.ends);
        EXPECT_EQ(pieces->tokens, c.tokens);
    }
}

TEST(ContentPieces, AnOversizedOperationRefusesTheStream) {
    std::string array = "BT [";
    for (int k = 0; k < 1000; ++k) array += "0 ";
    array += "] TJ ET";
    // The TJ operation holds "[", 1000 zeros, "]" and "TJ", which is 1003 tokens. A cap of 1000
    // refuses the whole stream and a cap of 1003 accepts it.
    EXPECT_FALSE(split_content_operations(array, 16, 1000).has_value());
    EXPECT_TRUE(split_content_operations(array, 16, 1003).has_value());
    // Many small operations are fine however many there are.
    std::string paths;
    for (int k = 0; k < 1000; ++k) paths += "0 0 m ";
    // Each "0 0 m" is 3 tokens, within the cap of 3. With a minimum of 16, pieces close after six
    // operations (18 tokens), so 3000 tokens give 166 full pieces plus a final one.
    auto pieces = split_content_operations(paths, 16, 3);
    ASSERT_TRUE(pieces.has_value());
    EXPECT_EQ(pieces->ends.size(), 3000u / 18 + 1);
}

TEST(ContentBalance, Cases) {
    // Parentheses, brackets and double angle brackets are counted separately, so "<< [ >> ]"
    // balances. Comments hide delimiters, an escaped ")" does not close a string, and a lone ">"
    // is not counted as unmatched.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", true},
        {"<< /A 1 >>", true},
        {"<< /A 1 >", false},
        {"(a(b)c)", true},
        {"(a\\)", false},
        {"]", false},
        {"[ [ ] ]", true},
        {"[", false},
        {">>", false},
        {"> (x)", true},
        {"<0A", false},
        {"(", false},
        {"<", false},
        {"% (unclosed in a comment\n(x) Tj", true},
        {"[ % ]\n]", true},
        {"<< [ >> ]", true},  // counted apart, not nested
        {"(a) Tj % ends in a comment [", true},
    };
    for (const auto& [bytes, balanced] : cases) EXPECT_EQ(content_syntax_is_balanced(bytes), balanced) << bytes;
}

TEST(ContentSyntaxLimits, LiteralStringLengths) {
    struct Case {
        std::size_t length;
        std::size_t over_65535, over_32767;
    };
    // Strings are flagged past 32767 and past 65535 bytes, so each bound itself passes and the
    // next length is flagged.
    for (const Case& c : {Case{32767, 0, 0}, Case{32768, 0, 1}, Case{65535, 0, 1}, Case{65536, 1, 1}}) {
        ContentExecutionSummary s;
        inspect_content_syntax_limits("(" + std::string(c.length, 'a') + ") Tj", "page 1", oid(7), s);
        EXPECT_EQ(s.overlong_strings.size(), c.over_65535) << c.length;
        ASSERT_EQ(s.strings_beyond_32767_bytes.size(), c.over_32767) << c.length;
        if (c.over_32767) {
            EXPECT_EQ(s.strings_beyond_32767_bytes[0].description,
                      "page 1 contains a literal string longer than 32767 bytes");
            EXPECT_EQ(s.strings_beyond_32767_bytes[0].object_id, oid(7));
        }
    }
    // Escapes count as their two raw bytes; nested parentheses count.
    ContentExecutionSummary s;
    std::string body;
    // 16384 two-byte escapes decode to 16384 bytes, but counting raw bytes gives 32768, which is
    // past 32767.
    for (int i = 0; i < 16384; ++i) body += "\\n";
    inspect_content_syntax_limits("(" + body + ")", "c", std::nullopt, s);
    EXPECT_EQ(s.strings_beyond_32767_bytes.size(), 1u);
    // An unterminated string is not reported.
    ContentExecutionSummary open;
    // 70000 bytes with no closing parenthesis produce no overlong-string finding.
    inspect_content_syntax_limits("(" + std::string(70000, 'a'), "c", std::nullopt, open);
    EXPECT_TRUE(open.overlong_strings.empty());
}

TEST(ContentSyntaxLimits, HexStringsRealsAndNames) {
    struct Case {
        std::string bytes;
        bool odd, non_hex;
        std::size_t underflows, long_names;
    };
    const std::string name128(128, 'n');
    // Whitespace inside hex strings, including tab, CR, LF and form feed, is skipped before
    // judging odd length. Zeros are not underflows, and 1e-400, which a 64-bit double cannot hold
    // as nonzero, is not counted. 1.2e-38 lies above the float minimum.
    const std::vector<Case> cases = {
        {"<0A1> Tj", true, false, 0, 0},
        {"<0G> Tj", false, true, 0, 0},
        {"<0 A> Tj", false, false, 0, 0},
        {"<0A\t\r\n\f 1B> Tj", false, false, 0, 0},
        {"<< /A <0A1> >> BDC", true, false, 0, 0},
        {"1e-39 0 Td", false, false, 1, 0},
        {"-2.5e-40 +1e-39 0.0 0 1e-400 1.2e-38 Td", false, false, 2, 0},
        {"/Span << /" + name128 + " 0 >> BDC /" + std::string(127, 'x') + " Do", false, false, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        ContentExecutionSummary s;
        inspect_content_syntax_limits(c.bytes, "page 2", std::nullopt, s);
        EXPECT_EQ(s.has_odd_hex_string, c.odd);
        EXPECT_EQ(s.has_non_hex_character, c.non_hex);
        EXPECT_EQ(s.reals_below_32_bit_float_minimum.size(), c.underflows);
        EXPECT_EQ(s.overlong_names.size(), c.long_names);
    }
    ContentExecutionSummary s;
    inspect_content_syntax_limits("1e-39 0 Td /" + name128 + " Do", "page 2", std::nullopt, s);
    ASSERT_EQ(s.reals_below_32_bit_float_minimum.size(), 1u);
    EXPECT_EQ(s.reals_below_32_bit_float_minimum[0].description,
              "page 2 contains nonzero real value 0.000000000000000000000000000000000000001");
    ASSERT_EQ(s.overlong_names.size(), 1u);
    EXPECT_EQ(s.overlong_names[0].description, "page 2 contains a name of 128 bytes, exceeding the 127-byte limit");
}

TEST(ContentSyntaxLimits, RealRangeOfPdfA2ReadAs64BitNumbers) {
    const std::string e38 = std::string(38, '0');  // 10^38 is 1 and 38 zeros
    struct Case {
        std::string bytes;
        std::size_t findings;
    };
    // The accepted range is up to 3.403e38 inclusive, wider than a float's maximum. So 3.4029e38
    // passes while 3.5e38, 1e39 and a value too large for a double are flagged. A 39-digit integer
    // is not judged here because it has no decimal point.
    const std::vector<Case> cases = {
        {"34" + e38.substr(1) + ".0 w", 0},   // 3.4e38, a finite float
        {"3403" + e38.substr(3) + ".0 w", 0},  // the limit itself
        {"35" + e38.substr(1) + ".0 w", 1},   // 3.5e38, an infinite float
        {"-35" + e38.substr(1) + ".0 w", 1},
        {"[1 0 0 1 0 34029" + e38.substr(4) + ".5] 0 d", 0},  // beyond a float, within the range
        {"1" + std::string(400, '0') + ".0 w", 1},              // beyond a double
        {"1e39 w", 1},                                          // exponents are read as for the minimum
        {"35" + e38 + " w", 0},                                 // an integer: judged by its own range
        {"/N << /A 35" + e38.substr(1) + ".0 >> BDC", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        ContentExecutionSummary s;
        inspect_content_syntax_limits(c.bytes, "page 2", oid(6), s);
        EXPECT_EQ(s.reals_beyond_32_bit_float.size(), c.findings);
        EXPECT_TRUE(s.reals_below_32_bit_float_minimum.empty());
    }
    ContentExecutionSummary s;
    inspect_content_syntax_limits("-35" + e38.substr(1) + ".0 1" + std::string(400, '0') + ". 0 Td", "page 2",
                                  oid(6), s);
    ASSERT_EQ(s.reals_beyond_32_bit_float.size(), 2u);
    // The value is printed as the exact digits of the nearest double. The 401-digit number ending
    // in '.' overflows a double and prints as "inf".
    EXPECT_EQ(s.reals_beyond_32_bit_float[0].description,
              "page 2 contains real value -350000000000000001565567347835409530880");
    EXPECT_EQ(s.reals_beyond_32_bit_float[0].object_id, oid(6));
    EXPECT_EQ(s.reals_beyond_32_bit_float[1].description, "page 2 contains real value inf");
}

TEST(ContentOperandLimits, RangesAndLengthsRecursively) {
    ContentExecutionSummary s;
    // Integers are judged against the signed 32-bit range: 2147483648 is flagged, 2147483647 and
    // -2147483648 are not.
    collect_operand_limit_findings(integer(2147483648LL), "page 3", "Tj", oid(4), s);
    collect_operand_limit_findings(integer(2147483647LL), "page 3", "Tj", oid(4), s);
    collect_operand_limit_findings(integer(-2147483648LL), "page 3", "Tj", oid(4), s);
    ASSERT_EQ(s.out_of_range_integers.size(), 1u);
    EXPECT_EQ(s.out_of_range_integers[0].description,
              "page 3/Tj contains integer value 2147483648");
    EXPECT_EQ(s.out_of_range_integers[0].object_id, oid(4));

    // Reals are flagged when their magnitude exceeds 32767: 32767.5 and -1e10 are reported,
    // 32767.0 is not.
    collect_operand_limit_findings(PdfValue::real(32767.5f), "page 3", "cm", std::nullopt, s);
    collect_operand_limit_findings(PdfValue::real(32767.0f), "page 3", "cm", std::nullopt, s);
    collect_operand_limit_findings(PdfValue::real(-1e10f), "page 3", "cm", std::nullopt, s);
    ASSERT_EQ(s.out_of_range_reals.size(), 2u);
    EXPECT_EQ(s.out_of_range_reals[0].description, "page 3/cm contains real value 32767.5");
    EXPECT_EQ(s.out_of_range_reals[1].description,
              "page 3/cm contains real value -10000000000");

    // Inside arrays and dictionary values; keys and names never count.
    PdfValue nested = array({str(std::string(32768, 'a')),
                             dict({{std::string(70000, 'k'), str(std::string(65536, 'b'))}}),
                             name(std::string(300, 'n'))});
    collect_content_object_limit_findings(nested, "page 1/TJ", std::nullopt, s);
    ASSERT_EQ(s.strings_beyond_32767_bytes.size(), 2u);
    ASSERT_EQ(s.overlong_strings.size(), 1u);
    EXPECT_EQ(s.overlong_strings[0].description, "page 1/TJ contains a string of 65536 bytes");
    EXPECT_EQ(s.strings_beyond_32767_bytes[0].description, "page 1/TJ contains a string of 32768 bytes");
    EXPECT_TRUE(s.overlong_names.empty());
}

}  // namespace
}  // namespace orlune
