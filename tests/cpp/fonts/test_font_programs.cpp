// Font program readers: Type 1, CFF and TrueType views of embedded programs,
// their validity test and the per-validation caches.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <limits>
#include <sstream>

#include "orlune/fonts/font_programs.h"
#include "orlune/fonts/freetype_adapter.h"
#include "support/content_fixtures.h"
#include "support/font_builders.h"
#include "support/pdf_builders.h"
#include "support/time_bounds.h"

namespace orlune {
namespace {

using namespace orlune::testing;
using orlune::testing::ref;

FontBytes shared(std::string bytes) { return std::make_shared<const std::string>(std::move(bytes)); }

const std::string kUrwType1 = "/usr/share/fonts/type1/urw-base35/";
const std::string kUrwPfb = "/usr/share/fonts/X11/Type1/";
const std::string kUrwOtf = "/usr/share/fonts/opentype/urw-base35/";
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Glyph name -> advance width from an AFM file.
std::map<std::string, double> afm_widths(const std::string& text) {
    std::map<std::string, double> widths;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.starts_with("C ")) continue;
        auto wx = line.find("WX ");
        auto n = line.find(" N ");
        if (wx == std::string::npos || n == std::string::npos) continue;
        std::string name = line.substr(n + 3, line.find(' ', n + 3) - (n + 3));
        widths[name] = std::stod(line.substr(wx + 3));
    }
    return widths;
}

// ---------------------------------------------------------------------------
// Type 1

std::string hsbw(int sbx, int wx) { return t1_num(sbx) + t1_num(wx) + "\x0D"; }

Type1Builder sample_type1() {
    Type1Builder b;
    b.glyphs = {
        {".notdef", hsbw(0, 250) + "\x0E"},
        {"A", hsbw(10, 667) + "\x0E"},
        {"wide", hsbw(0, 2400) + "\x0E"},                                           // 32-bit form
        {"sbw", t1_num(5) + t1_num(0) + t1_num(1500) + t1_num(0) + "\x0C\x07\x0E"},  // sbx sby wx wy sbw
        {"f_f", hsbw(0, 600) + "\x0E"},
        {"dash", hsbw(0, 333) + "\x0E", "-|"},
        {"nowidth", t1_num(1) + "\x0E"},
    };
    return b;
}

TEST(FontProgramsType1, NamesAndWidthsFromTheEncryptedPart) {
    const Type1Builder b = sample_type1();
    CachedType1Program program(shared(b.build()));
    EXPECT_EQ(program.char_names(),
              (std::set<std::string>{".notdef", "A", "wide", "sbw", "f_f", "nowidth"}));
    // "f_f" stops at "_" in the width scan; "-|" entries and charstrings
    // without hsbw/sbw carry no width.
    EXPECT_EQ(program.charstring_widths(),
              (std::map<std::string, double>{{".notdef", 250}, {"A", 667}, {"wide", 2400}, {"sbw", 1500}}));
    // Computed once: the same object on every request.
    EXPECT_EQ(&program.char_names(), &program.char_names());
    EXPECT_EQ(&program.charstring_widths(), &program.charstring_widths());
}

TEST(FontProgramsType1, HexPfbAndLenIvFormsReadAlike) {
    Type1Builder plain = sample_type1();
    Type1Builder hex = plain;
    hex.hex = true;
    Type1Builder len_iv_zero = plain;
    len_iv_zero.len_iv = 0;
    const std::string binary = plain.build();
    const std::string wrapped =
        pfb({{1, plain.clear_text()}, {2, plain.encrypted()}, {1, "cleartomark\n"}});
    for (const std::string& bytes : {hex.build(), len_iv_zero.build(), wrapped}) {
        EXPECT_EQ(type1_char_names(bytes), type1_char_names(binary));
        EXPECT_EQ(type1_charstring_widths(bytes), type1_charstring_widths(binary));
    }
    // A negative lenIV counts as 4 (the builder then writes 4 leading bytes).
    Type1Builder negative = plain;
    negative.len_iv = -1;
    EXPECT_EQ(type1_charstring_widths(negative.build()), type1_charstring_widths(binary));
}

TEST(FontProgramsType1, EexecCiphertextForms) {
    EXPECT_EQ(type1_eexec_ciphertext("\r\n0a1B 2c\n3d4"), std::string("\x0a\x1b\x2c\x3d", 4));  // odd digit dropped
    EXPECT_EQ(type1_eexec_ciphertext(" 0a1b2c3dZ99"), std::string("\x0a\x1b\x2c\x3d", 4));   // stops at Z
    EXPECT_EQ(type1_eexec_ciphertext("\n0a1\xff rest"), "0a1\xff rest");                     // binary
    EXPECT_EQ(type1_eexec_ciphertext(""), "");
    const std::string plain = "some private text";
    EXPECT_EQ(type1_decrypt(type1_encrypt(plain, kType1EexecKey, "1234"), kType1EexecKey, 4), plain);
    EXPECT_EQ(type1_decrypt(type1_encrypt(plain, kType1CharstringKey, ""), kType1CharstringKey, 0), plain);
}

TEST(FontProgramsType1, PfbPayload) {
    struct Case {
        const char* label;
        std::string data;
        std::string expected;
    };
    const std::string truncated_length = std::string("\x80\x01\x05\x00\x00\x00", 6) + "abc";
    const std::vector<Case> cases = {
        {"segments up to type 3", pfb({{1, "clear"}, {2, "BIN"}, {1, "tail"}}) + "junk", "clearBINtail"},
        {"stops at a segment without 0x80", pfb({{1, "one"}}, false) + "X" + pfb({{2, "two"}}), "one"},
        {"payload past the end not copied", pfb({{1, "one"}}, false) + truncated_length, "one"},
        {"header past the end", pfb({{1, "one"}}, false) + "\x80\x02\x01", "one"},
        {"not PFB", "%!PS-AdobeFont-1.0", "%!PS-AdobeFont-1.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(type1_pfb_payload(c.data), c.expected) << c.label;
}

TEST(FontProgramsType1, BuiltInEncoding) {
    Type1Builder b;
    EXPECT_TRUE(type1_builtin_encoding(b.build()).standard_base);
    b.encoding_text =
        "256 array\n0 1 255 {1 index exch /.notdef put} for\ndup 65 /A put % dup 66 /B put\n"
        "dup 300 /big put dup 67 /C put dup 68/D put dup x /E put\nreadonly def\ndup 69 /F put";
    const Type1ProgramEncoding enc = type1_builtin_encoding(b.build());
    EXPECT_FALSE(enc.standard_base);
    EXPECT_EQ(enc.names, (std::map<std::uint8_t, std::string>{{65, "A"}, {67, "C"}}));
    EXPECT_TRUE(type1_builtin_encoding("no encoding here").names.empty());
}

TEST(FontProgramsType1, MalformedProgramsGiveEmptyResults) {
    const std::string full = sample_type1().build();
    EXPECT_TRUE(type1_char_names("%!PS-AdobeFont-1.0 /CharStrings").empty());  // no eexec
    EXPECT_TRUE(type1_charstring_widths("").empty());
    // Every truncation reads without fault; declared lengths past the end
    // are not followed.
    for (std::size_t n = 0; n < full.size(); n += 7) {
        const std::string part = full.substr(0, n);
        (void)type1_char_names(part);
        (void)type1_charstring_widths(part);
        (void)type1_builtin_encoding(part);
    }
    EXPECT_FALSE(type1_charstring_width("").has_value());
    EXPECT_FALSE(type1_charstring_width("\xFF\x00").has_value());  // truncated 32-bit number
    EXPECT_FALSE(type1_charstring_width(t1_num(5) + "\x0D").has_value());  // hsbw with one number
}

TEST(FontProgramsType1, WidthsComputedBeforeHsbw) {
    const std::string hsbw_op = "\x0D", sbw = "\x0C\x07", div = "\x0C\x0C", other = "\x0C\x10",
                      pop = "\x0C\x11", callsubr = "\x0A";
    struct Case {
        const char* label;
        std::string charstring;
        std::optional<double> width;
    };
    const std::vector<Case> cases = {
        {"the advance as a quotient", t1_num(84) + t1_num(625) + t1_num(2) + div + hsbw_op, 312.5},
        {"the side bearing as a quotient", t1_num(11592) + t1_num(100) + div + t1_num(826) + hsbw_op, 826},
        {"sbw with a quotient", t1_num(0) + t1_num(0) + t1_num(1001) + t1_num(2) + div + t1_num(0) + sbw, 500.5},
        {"one number through callothersubr and pop",
         t1_num(0) + t1_num(600) + t1_num(1) + t1_num(3) + other + pop + hsbw_op, 600},
        {"two numbers come back in their order",
         t1_num(0) + t1_num(250) + t1_num(2) + t1_num(2) + t1_num(12) + other + pop + pop + div + hsbw_op, 125},
        {"division by zero", t1_num(0) + t1_num(600) + t1_num(0) + div + hsbw_op, std::nullopt},
        {"pop with nothing handed over", t1_num(0) + pop + hsbw_op, std::nullopt},
        {"callothersubr with more arguments than numbers", t1_num(0) + t1_num(5) + t1_num(3) + other + hsbw_op,
         std::nullopt},
        {"a subroutine before hsbw", t1_num(0) + callsubr + t1_num(0) + t1_num(500) + hsbw_op, std::nullopt},
        {"div with one number", t1_num(600) + div + t1_num(0) + t1_num(500) + hsbw_op, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(type1_charstring_width(c.charstring), c.width) << c.label;
    // Through the program: the computed width is kept, a glyph without one
    // has no entry.
    Type1Builder b;
    b.glyphs = {{"half", cases[0].charstring + "\x0E"}, {"subr", cases[8].charstring + "\x0E"}};
    EXPECT_EQ(type1_charstring_widths(b.build()), (std::map<std::string, double>{{"half", 312.5}}));
}

TEST(FontProgramsType1, SystemFontMatchesItsMetrics) {
    auto t1 = read_file_bytes(kUrwType1 + "NimbusSans-Regular.t1");
    auto afm = read_file_bytes(kUrwType1 + "NimbusSans-Regular.afm");
    if (!t1 || !afm) GTEST_SKIP() << "fonts-urw-base35 not installed";
    const auto expected = afm_widths(*afm);
    ASSERT_GT(expected.size(), 300u);
    CachedType1Program program(shared(*t1));
    const auto& names = program.char_names();
    const auto& widths = program.charstring_widths();
    for (const auto& [name, width] : expected) {
        EXPECT_TRUE(names.count(name)) << name;
        if (name.find('_') != std::string::npos) continue;
        auto it = widths.find(name);
        ASSERT_NE(it, widths.end()) << name;
        EXPECT_EQ(it->second, width) << name;
    }
    EXPECT_TRUE(program.encoding().standard_base);
    if (auto pfb_bytes = read_file_bytes(kUrwPfb + "NimbusSans-Regular.pfb")) {
        EXPECT_EQ(type1_char_names(*pfb_bytes), names);
        EXPECT_TRUE(valid_font_program_bytes("FontFile", std::nullopt, *pfb_bytes));
    }
    EXPECT_TRUE(valid_font_program_bytes("FontFile", std::nullopt, *t1));
}

// ---------------------------------------------------------------------------
// Validity

TEST(FontProgramsValidity, ByDescriptorKey) {
    const std::string cff = [] {
        CffBuilder b;
        b.charstrings = {t2_int(250) + "\x0E"};
        return b.build();
    }();
    const std::string tt = truetype_font(2, {500}, cmap_table({}));
    struct Case {
        const char* label;
        std::string key;
        std::optional<std::string> subtype;
        std::string bytes;
        bool valid;
    };
    std::vector<Case> cases = {
        {"13-byte PFB", "FontFile", {}, std::string("\x80\x01\x02\x00\x00\x00" "ab" "\x80\x02\x00\x00\x00", 13), true},
        {"Adobe header without eexec", "FontFile", {}, "%!PS-AdobeFont-1.0: X 1\n/CharStrings", false},
        {"Adobe header with eexec", "FontFile", {}, "%!PS-AdobeFont-1.0 eexec", true},
        {"FontType1 header with eexec", "FontFile", {}, "%!FontType1-1.0: X eexec\n", true},
        {"FontType1 header without eexec", "FontFile", {}, "%!FontType1-1.0: X 1\n/CharStrings", false},
        {"one byte", "FontFile", {}, "\x80", false},
        {"TrueType", "FontFile2", {}, tt, true},
        {"garbage as TrueType", "FontFile2", {}, "not a font at all", false},
        {"CFF as TrueType", "FontFile2", {}, cff, false},
        {"Type1C", "FontFile3", "Type1C", cff, true},
        {"CIDFontType0C with CFF", "FontFile3", "CIDFontType0C", cff, true},
        {"OpenType subtype with bare CFF", "FontFile3", "OpenType", cff, false},
        {"OpenType subtype with TrueType", "FontFile3", "OpenType", tt, true},
        {"Type1C with TrueType", "FontFile3", "Type1C", tt, false},
        {"unknown key", "FontFile4", {}, tt, false},
    };
    if (auto otf = read_file_bytes(kUrwOtf + "NimbusSans-Regular.otf")) {
        cases.push_back({"Type1C with OpenType CFF", "FontFile3", "Type1C", *otf, false});
        cases.push_back({"OpenType CFF", "FontFile3", "OpenType", *otf, true});
    }
    if (auto ttf = read_file_bytes(kDejaVu)) cases.push_back({"DejaVu", "FontFile2", {}, *ttf, true});
    for (const auto& c : cases) {
        std::optional<std::string_view> subtype;
        if (c.subtype) subtype = *c.subtype;
        EXPECT_EQ(valid_font_program_bytes(c.key, subtype, c.bytes), c.valid) << c.label;
    }
}

// ---------------------------------------------------------------------------
// Streams and caches

struct FontStreamPdf {
    LoadedPdf pdf;
    const PdfStreamObject* first = nullptr;   // object 3: 40 bytes, flate-encoded
    const PdfStreamObject* second = nullptr;  // object 4: 30 bytes
    const PdfStreamObject* broken = nullptr;  // object 5: bad flate data

    FontStreamPdf() {
        PdfFile f;
        // "x\x9c" + stored deflate block of 40 'A's + adler32.
        std::string stored = std::string("x\x01\x01\x28\x00\xd7\xff", 7) + std::string(40, 'A');
        std::uint32_t a = 1, b = 0;
        for (int i = 0; i < 40; ++i) {
            a = (a + 'A') % 65521;
            b = (b + a) % 65521;
        }
        stored += be32((b << 16) | a);
        f.stream(stored, "/Filter /FlateDecode /Subtype /Type1C");
        f.stream(std::string(30, 'B'));
        f.stream("garbage", "/Filter /FlateDecode");
        pdf = load_pdf(f.build());
        first = stream_of(3);
        second = stream_of(4);
        broken = stream_of(5);
    }
    const PdfStreamObject* stream_of(std::uint32_t n) const {
        const PdfValue* v = pdf.store.lookup(oid(n));
        return v ? v->as_stream() : nullptr;
    }
};

TEST(FontProgramsCaches, DecodedStreamsAreCachedAndCountedByObject) {
    FontStreamPdf f;
    ASSERT_TRUE(f.first && f.second && f.broken);
    DecodedFontStreams cache;
    std::uint64_t total = 100;
    auto a = cached_font_stream(cache, total, ref(3), *f.first, 1000, 1000);
    ASSERT_TRUE(a.ok());
    EXPECT_EQ(**a, std::string(40, 'A'));
    auto again = cached_font_stream(cache, total, ref(3), *f.first, 1000, 1000);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(a->get(), again->get());
    EXPECT_EQ(total, 140u);
    // A direct stream is neither cached nor counted.
    const PdfValue direct = *f.pdf.store.lookup(oid(4));
    auto d = cached_font_stream(cache, total, direct, *f.second, 1000, 1000);
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(total, 140u);
    EXPECT_EQ(cache.size(), 1u);
    // A stream whose filter fails is read as its raw bytes, except as a
    // font program, which is then empty whichever is asked first.
    auto program = cached_font_program_stream(cache, total, ref(5), *f.broken, 1000, 1000);
    ASSERT_TRUE(program.ok());
    EXPECT_EQ(**program, "");
    auto raw = cached_font_stream(cache, total, ref(5), *f.broken, 1000, 1000);
    ASSERT_TRUE(raw.ok());
    EXPECT_EQ(**raw, "garbage");
    program = cached_font_program_stream(cache, total, ref(5), *f.broken, 1000, 1000);
    EXPECT_EQ(**program, "");
    auto decoded = cached_font_program_stream(cache, total, ref(3), *f.first, 1000, 1000);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded->get(), a->get());
    EXPECT_EQ(total, 147u);  // the raw bytes counted once
    FontProgramCaches caches;
    auto type1 = cached_type1_program(caches, ref(5), *f.broken, 1000, 1000);
    ASSERT_TRUE(type1.ok());
    EXPECT_EQ(*(*type1)->bytes(), "");
}

TEST(FontProgramsCaches, DecodeLimits) {
    FontStreamPdf f;
    ASSERT_TRUE(f.first && f.second);
    DecodedFontStreams cache;
    std::uint64_t total = 0;
    auto over = cached_font_stream(cache, total, ref(3), *f.first, 39, 1000);
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error().kind, PdfError::Kind::FontDecodeLimit);
    EXPECT_EQ(over.error().limit, 39u);

    total = 50;
    ASSERT_TRUE(cached_font_stream(cache, total, ref(3), *f.first, 1000, 100).ok());  // 90
    auto sum = cached_font_stream(cache, total, ref(4), *f.second, 1000, 100);       // 120
    ASSERT_FALSE(sum.ok());
    EXPECT_EQ(sum.error().kind, PdfError::Kind::TotalDecodedStreamLimit);
    EXPECT_EQ(sum.error().limit, 100u);

    DecodedFontStreams other;
    std::uint64_t nearly_full = std::numeric_limits<std::uint64_t>::max() - 5;
    auto wrapped = cached_font_stream(other, nearly_full, ref(3), *f.first, 1000, SafetyLimits::UNLIMITED);
    ASSERT_FALSE(wrapped.ok());
    EXPECT_EQ(wrapped.error().kind, PdfError::Kind::TotalDecodedStreamLimit);

    auto valid = valid_font_program("FontFile3", *f.first, 39);
    ASSERT_FALSE(valid.ok());
    EXPECT_EQ(valid.error().kind, PdfError::Kind::FontDecodeLimit);
    auto broken = valid_font_program("FontFile", *f.broken, 1000);
    ASSERT_TRUE(broken.ok());
    EXPECT_FALSE(*broken);
}

TEST(FontProgramsCaches, ProgramsSharedByObjectId) {
    FontStreamPdf f;
    ASSERT_TRUE(f.first && f.second);
    FontProgramCaches caches;
    auto t1 = cached_type1_program(caches, ref(4), *f.second, 1000, 1000);
    auto t1_again = cached_type1_program(caches, ref(4), *f.second, 1000, 1000);
    ASSERT_TRUE(t1.ok() && t1_again.ok());
    EXPECT_EQ(t1->get(), t1_again->get());
    auto cff = cached_cff_program(caches, ref(4), *f.second, 1000, 1000);
    ASSERT_TRUE(cff.ok());
    // The decoded bytes are shared between the program records.
    EXPECT_EQ((*t1)->bytes().get(), (*cff)->bytes().get());
    EXPECT_EQ(caches.total_decoded_stream_bytes, 30u);
    EXPECT_FALSE((*cff)->parsed().has_value());  // 30 'B's are no CFF
    const PdfValue direct = *f.pdf.store.lookup(oid(4));
    auto fresh = cached_type1_program(caches, direct, *f.second, 1000, 1000);
    auto fresh_again = cached_type1_program(caches, direct, *f.second, 1000, 1000);
    ASSERT_TRUE(fresh.ok() && fresh_again.ok());
    EXPECT_NE(fresh->get(), fresh_again->get());
    auto limited = cached_cff_program(caches, ref(3), *f.first, 10, 1000);
    ASSERT_FALSE(limited.ok());
    EXPECT_EQ(limited.error().kind, PdfError::Kind::FontDecodeLimit);
}

// ---------------------------------------------------------------------------
// CFF structures

TEST(FontProgramsCff, Numbers) {
    using K = CffNumber::Kind;
    using S = CffNumberSyntax;
    struct Case {
        std::string bytes;
        CffNumberSyntax syntax;
        CffNumber::Kind kind;
        double value;
        std::size_t length;
    };
    const std::vector<Case> cases = {
        {"\x20", S::Dict, K::Number, -107, 1},
        {"\xF6", S::Type2Charstring, K::Number, 107, 1},
        {std::string("\xF7\x00", 2), S::Dict, K::Number, 108, 2},
        {"\xFA\xFF", S::Dict, K::Number, 1131, 2},
        {std::string("\xFB\x00", 2), S::Type1Charstring, K::Number, -108, 2},
        {"\xFE\xFF", S::Type1Charstring, K::Number, -1131, 2},
        {"\xF7", S::Dict, K::Truncated, 0, 0},
        {std::string("\x1C\xFF\x38", 3), S::Type2Charstring, K::Number, -200, 3},
        {std::string("\x1C\x00", 2), S::Dict, K::Truncated, 0, 0},
        {std::string("\x1C\x00\x05", 3), S::Type1Charstring, K::Operator, 0, 0},
        {std::string("\x1D\x00\x01\x00\x00", 5), S::Dict, K::Number, 65536, 5},
        {std::string("\x1D\x00\x01\x00\x00", 5), S::Type2Charstring, K::Operator, 0, 0},  // callgsubr
        {std::string("\xFF\x00\x01\x80\x00", 5), S::Type2Charstring, K::Number, 1.5, 5},
        {std::string("\xFF\x00\x00\x09\x60", 5), S::Type1Charstring, K::Number, 2400, 5},
        {std::string("\xFF\x00\x00\x09", 4), S::Type1Charstring, K::Truncated, 0, 0},
        {std::string("\xFF\x00\x00\x09\x60", 5), S::Dict, K::Operator, 0, 0},
        {"\x1E\xE2\xA2\x5F", S::Dict, K::Number, -2.25, 4},
        {"\x1E\x1C\x3F", S::Dict, K::Number, 1e-3, 3},
        {"\x1E\x12", S::Dict, K::Truncated, 0, 0},
        {"\x0D", S::Type1Charstring, K::Operator, 0, 0},
        {"", S::Dict, K::Operator, 0, 0},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const CffNumber n = cff_number(cases[i].bytes, 0, cases[i].syntax);
        EXPECT_EQ(n.kind, cases[i].kind) << "case " << i;
        if (n.kind != K::Number) continue;
        EXPECT_DOUBLE_EQ(n.value, cases[i].value) << "case " << i;
        EXPECT_EQ(n.length, cases[i].length) << "case " << i;
    }
}

TEST(FontProgramsCff, IndexesAndDicts) {
    const std::string index = "xx" + cff_index_bytes({"ab", "", "cde"});
    auto parsed = cff_index(index, 2);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->count, 3u);
    EXPECT_EQ(parsed->end, index.size());
    EXPECT_EQ(parsed->item(0), "ab");
    EXPECT_EQ(parsed->item(1), "");
    EXPECT_EQ(parsed->item(2), "cde");
    EXPECT_FALSE(parsed->item(3));
    EXPECT_EQ(cff_index(std::string("\x00\x00", 2), 0)->end, 2u);

    // count, offSize, offsets...
    struct Bad {
        const char* label;
        std::string bytes;
    };
    const std::vector<Bad> bad = {
        {"offSize 0", std::string("\x00\x01\x00\x01\x02", 5) + "a"},
        {"offSize 5", std::string("\x00\x01\x05", 3) + std::string(10, '\x01')},
        {"offsets past the end", std::string("\xFF\xFF\x04\x00\x00\x00\x01", 7)},
        {"data past the end", std::string("\x00\x01\x01\x01\x09", 5) + "abc"},
        {"last offset 0", std::string("\x00\x01\x01\x01\x00", 5)},
        {"one byte", std::string("\x00", 1)},
        {"offset past the data", ""},
    };
    for (const auto& b : bad) EXPECT_FALSE(cff_index(b.bytes, b.label == std::string("offset past the data") ? 7 : 0)) << b.label;
    // Offsets out of order: the INDEX parses, the object does not.
    const std::string disordered_bytes = std::string("\x00\x02\x01\x03\x01\x03", 6) + "ab";
    auto disordered = cff_index(disordered_bytes, 0);
    ASSERT_TRUE(disordered);
    EXPECT_FALSE(disordered->item(0));
    EXPECT_EQ(disordered->item(1), "ab");

    auto dict = cff_dict(t2_int(5) + t2_int(6) + "\x12" + dict_int(9) + "\x0C\x25" + "\x1E\x1A\x5F\x14");
    ASSERT_TRUE(dict);
    ASSERT_EQ(dict->size(), 3u);
    EXPECT_EQ(*cff_dict_operands(*dict, 18), (std::vector<double>{5, 6}));
    EXPECT_EQ(cff_dict_offset(*dict, 18), 6u);
    EXPECT_EQ(cff_dict_offset(*dict, 1237), 9u);
    EXPECT_EQ(cff_dict_operands(*dict, 20)->at(0), 1.5);
    EXPECT_FALSE(cff_dict_offset(*dict, 20));  // not an integer
    EXPECT_FALSE(cff_dict_offset(*cff_dict(t2_int(-4) + "\x11"), 17));
    EXPECT_FALSE(cff_dict(std::string("\x1C\x00", 2)));   // truncated number
    EXPECT_FALSE(cff_dict(std::string("\x8B\x0C", 2)));   // truncated operator
    EXPECT_FALSE(cff_dict(std::string(49, '\x8B') + "\x11"));  // too many operands
}

TEST(FontProgramsCff, CharstringWidths) {
    struct Case {
        const char* label;
        std::string charstring;
        std::optional<double> width;  // default 500, nominal 100
    };
    const std::vector<Case> cases = {
        {"hstem with width", t2_int(40) + t2_int(0) + t2_int(50) + "\x01", 140},
        {"hstem without width", t2_int(0) + t2_int(50) + "\x01", 500},
        {"rmoveto with width", t2_int(-20) + t2_int(1) + t2_int(2) + "\x15", 80},
        {"rmoveto without width", t2_int(1) + t2_int(2) + "\x15", 500},
        {"hmoveto with width", t2_int(7) + t2_int(3) + "\x16", 107},
        {"hmoveto without width", t2_int(3) + "\x16", 500},
        {"vmoveto with width", t2_int(7) + t2_int(3) + "\x04", 107},
        {"endchar with width", t2_int(1) + "\x0E", 101},
        {"endchar alone", "\x0E", 500},
        {"endchar with accent and width", t2_int(2) + t2_int(0) + t2_int(0) + t2_int(65) + t2_int(97) + "\x0E", 102},
        {"endchar with accent", t2_int(0) + t2_int(0) + t2_int(65) + t2_int(97) + "\x0E", 500},
        {"hintmask with width", t2_int(9) + "\x13\xFF", 109},
        {"numbers only, odd", t2_int(3), 103},
        {"fixed width", std::string("\xFF\x00\x02\x80\x00\x0E", 6), 102.5},
        {"empty", "", std::nullopt},
        {"truncated number", std::string("\x1C\x01", 2), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(cff_charstring_width(c.charstring, 500, 100), c.width) << c.label;
}

TEST(FontProgramsCff, FdSelectFormats) {
    // Format 3: glyphs 0-2 -> 1, 3-5 -> 0, sentinel 6.
    const std::string f3 = "x" + std::string("\x03", 1) + be16(2) + be16(0) + "\x01" + be16(3) + std::string(1, '\0') +
                           be16(6);
    EXPECT_EQ(cff_fd_select(f3, 1, 0, 6), 1u);
    EXPECT_EQ(cff_fd_select(f3, 1, 2, 6), 1u);
    EXPECT_EQ(cff_fd_select(f3, 1, 3, 6), 0u);
    EXPECT_EQ(cff_fd_select(f3, 1, 5, 6), 0u);
    EXPECT_FALSE(cff_fd_select(f3, 1, 6, 7));   // at the sentinel
    EXPECT_FALSE(cff_fd_select(f3, 1, 5, 5));   // past the glyph count
    const std::string f0 = std::string("\x00\x02\x01\x00", 4);
    EXPECT_EQ(cff_fd_select(f0, 0, 0, 3), 2u);
    EXPECT_EQ(cff_fd_select(f0, 0, 1, 3), 1u);
    EXPECT_FALSE(cff_fd_select(f0, 0, 3, 10));  // past the data
    const std::string unsorted = std::string("\x03", 1) + be16(2) + be16(0) + "\x01" + be16(0) + "\x00" + be16(6);
    EXPECT_FALSE(cff_fd_select(unsorted, 0, 1, 6));
    const std::string truncated = std::string("\x03", 1) + be16(200) + be16(0) + "\x01";
    EXPECT_FALSE(cff_fd_select(truncated, 0, 0, 6));
    EXPECT_FALSE(cff_fd_select(std::string("\x04\x00", 2), 0, 0, 6));
    EXPECT_FALSE(cff_fd_select(f0, 9, 0, 6));
}

// A name-keyed CFF: .notdef, A (standard string 34), "foo" and "A" again.
CffBuilder name_keyed_cff() {
    CffBuilder b;
    b.strings = {"foo"};
    b.charset = {34, 391, 34};
    b.fonts = {CffFontDict{500, 100, {}}};
    b.charstrings = {
        "\x0E",                                  // default width 500
        t2_int(567) + "\x0E",                    // 667
        t2_int(0) + t2_int(10) + "\x01\x0E",     // hstem without width: 500
        t2_int(-100) + t2_int(3) + "\x16\x0E",   // hmoveto with width: 0
    };
    return b;
}

TEST(FontProgramsCff, NameKeyedView) {
    CachedCffProgram program(shared(name_keyed_cff().build()));
    const auto& parsed = program.parsed();
    ASSERT_TRUE(parsed.has_value());
    EXPECT_FALSE(parsed->cid_keyed);
    ASSERT_EQ(parsed->glyph_names.size(), 4u);
    EXPECT_EQ(parsed->glyph_names[0], ".notdef");
    EXPECT_EQ(parsed->glyph_names[1], "A");
    EXPECT_EQ(parsed->glyph_names[2], "foo");
    EXPECT_EQ(parsed->glyph_by_name.at("A"), 3);  // the later glyph of a name wins
    EXPECT_EQ(parsed->glyph_by_name.at("foo"), 2);
    EXPECT_TRUE(parsed->glyph_by_cid.empty());
    // Standard encoding through the charset: code 65 is A.
    EXPECT_TRUE(parsed->glyph_by_byte[65].has_value());
    EXPECT_FALSE(parsed->glyph_by_byte[66].has_value());
    EXPECT_EQ(&program.parsed(), &program.parsed());

    EXPECT_EQ(program.type1_glyph_width(0), 500);
    EXPECT_EQ(program.type1_glyph_width(1), 667);
    EXPECT_EQ(program.type1_glyph_width(2), 500);
    EXPECT_EQ(program.type1_glyph_width(3), 0);
    EXPECT_FALSE(program.type1_glyph_width(4));

    CffBuilder custom = name_keyed_cff();
    custom.custom_encoding = std::vector<std::uint8_t>{200, 201, 202};
    CachedCffProgram with_encoding(shared(custom.build()));
    ASSERT_TRUE(with_encoding.parsed().has_value());
    EXPECT_EQ(with_encoding.parsed()->glyph_by_byte[200], 1);
    EXPECT_EQ(with_encoding.parsed()->glyph_by_byte[202], 3);
    EXPECT_FALSE(with_encoding.parsed()->glyph_by_byte[65]);
}

TEST(FontProgramsCff, NegativeOrHugeWidthsAreUnusable) {
    CffBuilder b = name_keyed_cff();
    b.charstrings = {t2_int(-200) + "\x0E", t2_int(30000) + "\x0E", t2_int(0) + "\x0E", "\x0E"};
    b.fonts = {CffFontDict{500, 30000, {}}};
    CachedCffProgram program(shared(b.build()));
    EXPECT_EQ(program.type1_glyph_width(0), 29800);
    EXPECT_EQ(program.type1_glyph_width(3), 500);
    b.fonts = {CffFontDict{-5, -300, {}}};
    CachedCffProgram negative(shared(b.build()));
    EXPECT_FALSE(negative.type1_glyph_width(0));
    EXPECT_FALSE(negative.type1_glyph_width(3));
}

// A CID-keyed CFF: glyph g has CID cids[g]; two font dictionaries.
CffBuilder cid_keyed_cff() {
    CffBuilder b;
    b.cid_keyed = true;
    b.charset = {10, 20, 10};  // glyphs 1..3; glyph 3 repeats CID 10
    b.fonts = {CffFontDict{1000, 0, {}}, CffFontDict{500, 200, {}}};
    b.charstrings = {"\x0E", t2_int(300) + "\x0E", "\x0E", t2_int(1) + t2_int(2) + "\x16\x0E"};
    // Format 3: glyphs 0-1 font 0, glyphs 2-3 font 1.
    b.fd_select = std::string("\x03", 1) + be16(2) + be16(0) + std::string(1, '\0') + be16(2) + "\x01" + be16(4);
    return b;
}

TEST(FontProgramsCff, CidKeyedViewAndWidths) {
    const std::string bytes = cid_keyed_cff().build();
    CachedCffProgram program(shared(bytes));
    const auto& parsed = program.parsed();
    ASSERT_TRUE(parsed.has_value());
    EXPECT_TRUE(parsed->cid_keyed);
    EXPECT_EQ(parsed->glyph_names.size(), 4u);
    EXPECT_TRUE(parsed->glyph_by_name.empty());
    EXPECT_EQ(parsed->glyph_by_cid, (std::unordered_map<std::uint16_t, std::uint16_t>{{0, 0}, {10, 1}, {20, 2}}));
    for (const auto& g : parsed->glyph_by_byte) EXPECT_FALSE(g);

    EXPECT_EQ(cff_cid_glyph_width(bytes, 0), 1000);  // font 0 default
    EXPECT_EQ(cff_cid_glyph_width(bytes, 1), 300);   // font 0: nominal 0 + 300
    EXPECT_EQ(cff_cid_glyph_width(bytes, 2), 500);   // font 1 default
    EXPECT_EQ(cff_cid_glyph_width(bytes, 3), 201);   // font 1: nominal 200 + 1
    EXPECT_FALSE(cff_cid_glyph_width(bytes, 4));
    for (std::uint32_t g = 0; g < 5; ++g) EXPECT_EQ(program.cid_glyph_width(g), cff_cid_glyph_width(bytes, g));
    // The evaluator agrees on glyphs whose CID selects them.
    EXPECT_EQ(program.type1_glyph_width(1), 300);
    EXPECT_EQ(program.type1_glyph_width(2), 500);

    CffBuilder format4 = cid_keyed_cff();
    format4.fd_select = std::string("\x04", 1) + be32(1) + be32(0) + be16(0) + be32(4);
    const std::string f4 = format4.build();
    for (std::uint32_t g = 0; g < 4; ++g) EXPECT_FALSE(cff_cid_glyph_width(f4, g)) << g;
}

TEST(FontProgramsCff, HostileProgramsGiveNothing) {
    const std::string name_keyed = name_keyed_cff().build();
    const std::string cid_keyed = cid_keyed_cff().build();
    for (const std::string* full : {&name_keyed, &cid_keyed}) {
        for (std::size_t n = 0; n < full->size(); ++n) {
            const std::string part = full->substr(0, n);
            CachedCffProgram program(shared(part));
            (void)program.parsed();
            for (std::uint32_t g = 0; g < 5; ++g) {
                (void)program.type1_glyph_width(g);
                (void)program.cid_glyph_width(g);
            }
        }
        // Each byte flipped in turn.
        for (std::size_t i = 0; i < full->size(); ++i) {
            std::string mutated = *full;
            mutated[i] = static_cast<char>(mutated[i] ^ 0xFF);
            CachedCffProgram program(shared(mutated));
            (void)program.parsed();
            for (std::uint32_t g = 0; g < 5; ++g) {
                (void)program.type1_glyph_width(g);
                (void)program.cid_glyph_width(g);
            }
        }
    }
    CachedCffProgram empty(shared(""));
    EXPECT_FALSE(empty.parsed());
    EXPECT_FALSE(empty.type1_glyph_width(0));
    EXPECT_FALSE(empty.cid_glyph_width(0));
}

TEST(FontProgramsCff, NestedSubroutinesEndQuickly) {
    // Each local subr calls the next one many times; the nesting ends at
    // the evaluator's depth limit, but the calls multiply.
    CffBuilder b = name_keyed_cff();
    std::vector<std::string> subrs;
    const int levels = 12;
    for (int level = 0; level < levels; ++level) {
        std::string body;
        if (level + 1 < levels) {
            // Subr indexes are biased by -107 when there are fewer than 1240.
            const std::string call = t2_int(static_cast<std::int16_t>(level + 1 - 107)) + "\x0A";
            for (int i = 0; i < 2000; ++i) body += call;
        }
        body += "\x0B";  // return
        subrs.push_back(body);
    }
    b.fonts = {CffFontDict{500, 100, subrs}};
    b.charstrings = {t2_int(5) + t2_int(-107) + "\x0A\x0E", "\x0E", "\x0E", "\x0E"};
    CachedCffProgram program(shared(b.build()));
    const auto start = std::chrono::steady_clock::now();
    (void)program.type1_glyph_width(0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, time_bound(5.0));
}

TEST(FontProgramsCff, WidthsThroughSubroutinesAndTheirLimits) {
    CffBuilder b = name_keyed_cff();
    // Local subr 0 gives the width, global subr 0 calls it; biases are 107.
    b.fonts = {CffFontDict{500, 100, {t2_int(250) + t2_int(10) + "\x16\x0B"}}};
    b.global_subrs = {t2_int(-107) + "\x0A\x0B"};
    b.charstrings = {
        t2_int(-107) + "\x0A\x0E",                        // callsubr: 100 + 250
        t2_int(-107) + "\x1D\x0E",                        // callgsubr, then callsubr
        t2_int(-108) + t2_int(1) + "\x0C\x0A\x0A\x0E",  // a computed subr number: no width
        t2_int(-106) + "\x0A\x0E",                        // no such subr
    };
    CachedCffProgram program(shared(b.build()));
    EXPECT_EQ(program.type1_glyph_width(0), 350);
    EXPECT_EQ(program.type1_glyph_width(1), 350);
    EXPECT_FALSE(program.type1_glyph_width(2));
    EXPECT_FALSE(program.type1_glyph_width(3));

    // Two calls of the next at each of ten levels, before any width: the
    // glyph's work budget ends it, and the program's budget is spent
    // in proportion to its size, not to the calls' product.
    CffBuilder tree = name_keyed_cff();
    for (int level = 0; level < 10; ++level) {
        const std::string call = t2_int(static_cast<std::int16_t>(level + 1 - 107)) + "\x1D";
        tree.global_subrs.push_back(call + call + "\x0B");
    }
    std::string leaf;
    for (int i = 0; i < 100000; ++i) leaf += t2_int(0) + std::string(1, '\0');
    tree.global_subrs.push_back(leaf + "\x0B");
    const std::string chain = t2_int(-107) + "\x1D\x0E";
    tree.charstrings = {chain, chain, chain, t2_int(7) + "\x0E"};
    const std::string bytes = tree.build();
    auto widths = CffType2Widths::read(bytes);
    ASSERT_TRUE(widths);
    const std::uint64_t allowance = widths->work_left();
    EXPECT_EQ(allowance, CffType2Widths::kProgramWork + CffType2Widths::kProgramWorkPerByte * bytes.size());
    EXPECT_FALSE(widths->width(0));
    EXPECT_EQ(widths->work_left(), allowance - CffType2Widths::kGlyphWork);
    EXPECT_EQ(widths->width(3), 107);
    while (widths->work_left() > 0) (void)widths->width(0);
    EXPECT_FALSE(widths->width(3));  // the program's budget is spent
}

TEST(FontProgramsCff, SystemOpenTypeCffMatchesItsMetrics) {
    auto otf = read_file_bytes(kUrwOtf + "NimbusSans-Regular.otf");
    auto afm = read_file_bytes(kUrwType1 + "NimbusSans-Regular.afm");
    if (!otf || !afm) GTEST_SKIP() << "fonts-urw-base35 not installed";
    auto cff = sfnt_table(*otf, "CFF ");
    ASSERT_TRUE(cff);
    EXPECT_TRUE(valid_font_program_bytes("FontFile3", "Type1C", *cff));
    CachedCffProgram program(shared(*cff));
    ASSERT_TRUE(program.parsed());
    const auto expected = afm_widths(*afm);
    std::size_t compared = 0;
    for (const auto& [name, width] : expected) {
        auto it = program.parsed()->glyph_by_name.find(name);
        ASSERT_NE(it, program.parsed()->glyph_by_name.end()) << name;
        EXPECT_EQ(program.type1_glyph_width(it->second), width) << name;
        ++compared;
    }
    EXPECT_GT(compared, 300u);
    // Standard encoding: code 65 is A, 32 space.
    const auto& by_byte = program.parsed()->glyph_by_byte;
    ASSERT_TRUE(by_byte[65] && by_byte[32]);
    EXPECT_EQ(program.parsed()->glyph_names[*by_byte[65]], "A");
    EXPECT_EQ(program.parsed()->glyph_names[*by_byte[32]], "space");
}

// ---------------------------------------------------------------------------
// TrueType

std::string format0(std::map<int, int> map) {
    std::string glyphs(256, '\0');
    for (auto [c, g] : map) glyphs[static_cast<std::size_t>(c)] = static_cast<char>(g);
    return be16(0) + be16(262) + be16(0) + glyphs;
}

// Format 4 with segments (start, end, delta, range offset) and a glyph array.
std::string format4(const std::vector<std::array<int, 4>>& segments, const std::vector<int>& glyph_array) {
    std::string ends, starts, deltas, ranges, array;
    for (const auto& s : segments) {
        starts += be16(static_cast<std::uint32_t>(s[0]));
        ends += be16(static_cast<std::uint32_t>(s[1]));
        deltas += be16(static_cast<std::uint32_t>(s[2]) & 0xFFFF);
        ranges += be16(static_cast<std::uint32_t>(s[3]));
    }
    for (int g : glyph_array) array += be16(static_cast<std::uint32_t>(g));
    const auto seg_x2 = static_cast<std::uint32_t>(segments.size() * 2);
    std::string body = be16(0) + be16(seg_x2) + be16(0) + be16(0) + be16(0) + ends + be16(0) + starts + deltas + ranges + array;
    return be16(4) + be16(static_cast<std::uint32_t>(body.size() + 4)) + body;
}

std::string groups_format(int format, const std::vector<std::array<std::uint32_t, 3>>& groups,
                          std::optional<std::uint32_t> declared = std::nullopt) {
    std::string out = be16(static_cast<std::uint32_t>(format)) + be16(0) +
                      be32(static_cast<std::uint32_t>(16 + 12 * groups.size())) + be32(0) +
                      be32(declared ? *declared : static_cast<std::uint32_t>(groups.size()));
    for (const auto& g : groups) out += be32(g[0]) + be32(g[1]) + be32(g[2]);
    return out;
}

TEST(FontProgramsTrueType, CmapSubtableFormats) {
    // Format 2: byte 0x41 -> glyph 5 through subheader 0; lead byte 0x81
    // with second bytes 0x40.. through subheader 1.
    std::string keys(512, '\0');
    keys[0x81 * 2 + 1] = 8;
    std::string sub0 = be16(0x41) + be16(2) + be16(0) + be16(2 + 8);  // 2 glyphs from glyph array start
    std::string sub1 = be16(0x40) + be16(2) + be16(100) + be16(2 + 4);
    std::string array = be16(5) + be16(6) + be16(7) + be16(0);
    std::string format2 = be16(2) + be16(0) + be16(0) + keys + sub0 + sub1 + array;

    const std::string f4 = format4({{0x20, 0x22, 10, 0}, {0x100, 0x101, 0, 4}, {0xFFFF, 0xFFFF, 1, 0}}, {40, 0});
    const std::string f6 = be16(6) + be16(0) + be16(0) + be16(0x30) + be16(3) + be16(7) + be16(0) + be16(9);
    const std::string f10 = be16(10) + be16(0) + be32(0) + be32(0) + be32(0x10000) + be32(2) + be16(11) + be16(12);
    const std::string f12 = groups_format(12, {{0x20, 0x2F, 3}, {0x1F600, 0x1F601, 0xFFFF}});
    const std::string f13 = groups_format(13, {{0x4E00, 0x4EFF, 77}});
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
    for (std::size_t i = 0; i < hostile.size(); ++i) {
        for (std::uint32_t code : {0u, 0x20u, 0x25u, 0xFFu, 0xFFFFu, 0x10000u, 0xFFFFFFFFu}) {
            (void)cmap_glyph_index(hostile[i], code);
        }
    }
    // A group count past the table keeps the groups present.
    EXPECT_EQ(cmap_glyph_index(hostile[3], 0x25), 6);
}

TEST(FontProgramsTrueType, ParseAndLookups) {
    const std::string cmap = cmap_table({{3, 0, format0({{65, 1}})}, {1, 0, format0({{66, 2}})},
                                         {3, 1, format4({{0x41, 0x43, -0x40, 0}}, {})}});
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

    auto symbol_only = RawTrueType::parse(shared(truetype_font(3, {500}, cmap_table({{3, 0, format0({{65, 1}})}}))));
    ASSERT_TRUE(symbol_only);
    EXPECT_FALSE(symbol_only->glyph_index(65));
    EXPECT_EQ(cmap_glyph_index(symbol_only->cmap->substr(12), 65), 1);
}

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
        EXPECT_FALSE(short_hhea->number_of_h_metrics);
        EXPECT_FALSE(short_hhea->glyph_hor_advance(0));
    }
    auto far = RawTrueType::parse(
        shared(truetype_font(3, {500}, be16(0) + be16(1) + be16(3) + be16(1) + be32(0x7FFFFFF0))));
    ASSERT_TRUE(far);
    EXPECT_FALSE(far->glyph_index(65));

    const std::string good = truetype_font(3, {500}, cmap_table({{3, 1, format4({{0x41, 0x43, 1, 0}}, {})}}));
    EXPECT_FALSE(RawTrueType::parse(shared(good.substr(0, 11))));
    std::string wrong_version = good;
    wrong_version[0] = 'X';
    EXPECT_FALSE(RawTrueType::parse(shared(wrong_version)));
    EXPECT_FALSE(RawTrueType::parse(nullptr));
    for (std::size_t n = 0; n < good.size(); n += 3) {
        if (auto part = RawTrueType::parse(shared(good.substr(0, n)))) {
            (void)part->glyph_index(0x41);
            (void)part->glyph_hor_advance(1);
        }
    }
}

TEST(FontProgramsTrueType, SystemFont) {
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
    EXPECT_FALSE(font->glyph_index(0x10FFFF));
}

}  // namespace
}  // namespace orlune
