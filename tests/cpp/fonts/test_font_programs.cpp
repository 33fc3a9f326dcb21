// Embedded font programs: the validity test by descriptor key and the
// per-validation caches of decoded streams and parsed programs.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <limits>
#include <sstream>

#include "orlune/fonts/font_programs.h"
#include "orlune/fonts/freetype_adapter.h"
#include "fonts/font_program_files.h"
#include "support/content_fixtures.h"
#include "support/font_builders.h"
#include "support/pdf_builders.h"
#include "support/time_bounds.h"

namespace orlune {
namespace {

using namespace orlune::testing;
using orlune::testing::ref;

// ---------------------------------------------------------------------------
// Validity

TEST(FontProgramsValidity, ByDescriptorKey) {
    // A minimal CFF program with one charstring, accepted where a bare CFF is expected (Type1C,
    // CIDFontType0C) and rejected under /FontFile2 or an /OpenType subtype.
    const std::string cff = [] {
        CffBuilder b;
        b.charstrings = {t2_int(250) + "\x0E"};
        return b.build();
    }();
    // A TrueType program with an empty cmap, valid under /FontFile2 and under /FontFile3 only when
    // the subtype is OpenType.
    const std::string tt = truetype_font(2, {500}, cmap_table({}));
    struct Case {
        const char* label;
        std::string key;
        std::optional<std::string> subtype;
        std::string bytes;
        bool valid;
    };
    // Per these expectations a Type 1 /FontFile needs the binary segment form or a text header
    // followed by eexec, so a header alone or a single byte fails; a /FontFile3 program must match
    // its /Subtype, CFF for Type1C and CIDFontType0C and an sfnt for OpenType; FontFile4 fails
    // even over a valid program.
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
    // Added only when the file is readable: an OpenType file with CFF outlines is not a bare CFF,
    // so it fails as Type1C and passes as OpenType.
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
    // Holds the store that the three stream pointers point into, so it must live as long as they
    // are used.
    LoadedPdf pdf;
    const PdfStreamObject* first = nullptr;   // object 3: 40 bytes, flate-encoded
    const PdfStreamObject* second = nullptr;  // object 4: 30 bytes
    const PdfStreamObject* broken = nullptr;  // object 5: bad flate data

    FontStreamPdf() {
        PdfFile f;
        // "x\x9c" + stored deflate block of 40 'A's + adler32.
        std::string stored = std::string("x\x01\x01\x28\x00\xd7\xff", 7) + std::string(40, 'A');
        // Adler-32 of the forty 'A's, the checksum zlib expects after the deflate data: both sums
        // run modulo 65521 and start at 1 and 0.
        std::uint32_t a = 1, b = 0;
        for (int i = 0; i < 40; ++i) {
            a = (a + 'A') % 65521;
            b = (b + a) % 65521;
        }
        // Appended big-endian, high sum first, so the flate filter decodes object 3 to exactly 40
        // bytes.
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
    // Starts at 100 so each counted decode shows as an increase: 100 + 40 = 140 after object 3.
    std::uint64_t total = 100;
    auto a = cached_font_stream(cache, total, ref(3), *f.first, 1000, 1000);
    ASSERT_TRUE(a.ok());
    EXPECT_EQ(**a, std::string(40, 'A'));
    // The second ask for the same reference hits the cache: the same shared string and no further
    // count.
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
    // Asked as a font program first, the failed filter gives an empty string, not the raw bytes.
    EXPECT_EQ(**program, "");
    // As a plain stream the same object still gives its undecoded bytes, and the program view
    // stays empty afterwards, so the two views of object 5 do not overwrite each other.
    auto raw = cached_font_stream(cache, total, ref(5), *f.broken, 1000, 1000);
    ASSERT_TRUE(raw.ok());
    EXPECT_EQ(**raw, "garbage");
    program = cached_font_program_stream(cache, total, ref(5), *f.broken, 1000, 1000);
    EXPECT_EQ(**program, "");
    // A stream that decodes is one cached string whether asked as a program or as a plain stream,
    // and object 3 adds nothing more to the total.
    auto decoded = cached_font_program_stream(cache, total, ref(3), *f.first, 1000, 1000);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded->get(), a->get());
    EXPECT_EQ(total, 147u);  // the raw bytes counted once
    FontProgramCaches caches;
    // A fresh FontProgramCaches keeps the same rule: the Type 1 record over the undecodable stream
    // holds empty bytes.
    auto type1 = cached_type1_program(caches, ref(5), *f.broken, 1000, 1000);
    ASSERT_TRUE(type1.ok());
    EXPECT_EQ(*(*type1)->bytes(), "");
}

TEST(FontProgramsCaches, DecodeLimits) {
    FontStreamPdf f;
    ASSERT_TRUE(f.first && f.second);
    DecodedFontStreams cache;
    std::uint64_t total = 0;
    // The fifth argument caps one decoded stream: 40 bytes against 39 fails with FontDecodeLimit,
    // and the error carries the cap.
    auto over = cached_font_stream(cache, total, ref(3), *f.first, 39, 1000);
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error().kind, PdfError::Kind::FontDecodeLimit);
    EXPECT_EQ(over.error().limit, 39u);

    total = 50;
    // The sixth argument caps the running total: 50 + 40 = 90 fits under 100, then 90 + 30 = 120
    // does not, so object 4 fails with TotalDecodedStreamLimit.
    ASSERT_TRUE(cached_font_stream(cache, total, ref(3), *f.first, 1000, 100).ok());  // 90
    auto sum = cached_font_stream(cache, total, ref(4), *f.second, 1000, 100);       // 120
    ASSERT_FALSE(sum.ok());
    EXPECT_EQ(sum.error().kind, PdfError::Kind::TotalDecodedStreamLimit);
    EXPECT_EQ(sum.error().limit, 100u);

    DecodedFontStreams other;
    // Adding 40 to a total 5 below the maximum would wrap; it is reported as the total limit even
    // with UNLIMITED instead of wrapping to a small sum.
    std::uint64_t nearly_full = std::numeric_limits<std::uint64_t>::max() - 5;
    auto wrapped = cached_font_stream(other, nearly_full, ref(3), *f.first, 1000, SafetyLimits::UNLIMITED);
    ASSERT_FALSE(wrapped.ok());
    EXPECT_EQ(wrapped.error().kind, PdfError::Kind::TotalDecodedStreamLimit);

    // valid_font_program passes the decode limit error through instead of answering false, while
    // an undecodable stream is just an invalid program.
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
    // A CFF record for the same object is a separate record over the same decoded bytes.
    auto cff = cached_cff_program(caches, ref(4), *f.second, 1000, 1000);
    ASSERT_TRUE(cff.ok());
    // The decoded bytes are shared between the program records.
    EXPECT_EQ((*t1)->bytes().get(), (*cff)->bytes().get());
    // The 30 bytes of object 4 are counted once, though three records were asked for.
    EXPECT_EQ(caches.total_decoded_stream_bytes, 30u);
    EXPECT_FALSE((*cff)->parsed().has_value());  // 30 'B's are no CFF
    const PdfValue direct = *f.pdf.store.lookup(oid(4));
    // A direct stream has no object number to key by: each call builds a new record, as the
    // differing pointers show.
    auto fresh = cached_type1_program(caches, direct, *f.second, 1000, 1000);
    auto fresh_again = cached_type1_program(caches, direct, *f.second, 1000, 1000);
    ASSERT_TRUE(fresh.ok() && fresh_again.ok());
    EXPECT_NE(fresh->get(), fresh_again->get());
    auto limited = cached_cff_program(caches, ref(3), *f.first, 10, 1000);
    ASSERT_FALSE(limited.ok());
    EXPECT_EQ(limited.error().kind, PdfError::Kind::FontDecodeLimit);
}
}  // namespace
}  // namespace orlune
