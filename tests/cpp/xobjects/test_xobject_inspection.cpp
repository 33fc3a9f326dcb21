/*
 * Tests XObject inspection: a JPEG 2000 box walker, and the checks on image and form XObject
 * dictionaries reached from a page's content. Small helpers assemble JP2 data in memory
 * (big-endian integers, boxes, extended-length boxes, a full file around a header box), and
 * facts_of runs the box parser straight on those bytes. jpx_page wraps such data in an image
 * stream that a page paints with Do. inspect_file executes a built PDF and hands its object store
 * and content to xobjects::inspect, and inspected then unwraps the result. The expectations
 * compare the failure descriptions on each list of the returned summary, along with the object ids
 * they point to.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "orlune/xobjects/xobject_inspection.h"
#include "support/executed_pdf.h"

namespace orlune {
namespace {

using namespace orlune::testing;

// Reduces failures to their descriptions, in order, so whole lists can be compared as strings.
std::vector<std::string> texts(const std::vector<RuleFailure>& failures) {
    std::vector<std::string> out;
    for (const auto& f : failures) out.push_back(f.description);
    return out;
}

Result<XObjectSummary, PdfError> inspect_file(const PdfFile& f, const SafetyLimits& limits = {},
                                              InspectionNeed need = InspectionNeed::Required) {
    // The file is executed first because inspection reads both the object store and the executed
    // content; limits and need are passed through unchanged, so callers can test the limit error
    // and the NotApplicable path.
    ExecutedPdf run = execute_file(f);
    return xobjects::inspect(run.pdf.store, run.content, limits, need);
}

XObjectSummary inspected(const PdfFile& f) {
    auto r = inspect_file(f);
    // On an error the test is marked failed and an empty summary is returned, so the expectations
    // that follow fail by comparison instead of calling value() on an error.
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message());
    return r.ok() ? std::move(r).value() : XObjectSummary{};
}

// ---------------------------------------------------------------------------
// JPEG 2000 data

std::string be32(std::uint32_t v) {
    // Writes the most significant byte first; for example, be32(22) gives the bytes 00 00 00 16.
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string be16(std::uint16_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }
// The length field counts its own 8 header bytes, so an ihdr box with its 14-byte body is 22 bytes
// long.
std::string box(const std::string& type, const std::string& body) { return be32(8 + body.size()) + type + body; }
std::string ihdr(std::uint16_t channels, unsigned char depth) {
    // The depth byte is stored as given; the tests expect a stored 7 to be reported as an 8-bit
    // depth.
    return box("ihdr", be32(1) + be32(1) + be16(channels) + std::string(1, static_cast<char>(depth)) + "\x07\x00\x00");
}
std::string colr(unsigned char method, unsigned char approx, std::uint32_t enumerated = 16) {
    return box("colr", std::string(1, static_cast<char>(method)) + '\0' + std::string(1, static_cast<char>(approx)) +
                           be32(enumerated));
}
// A box rewritten with an extended length: LBox 1 and the length in XLBox.
std::string extended(const std::string& box) {
    // The length grows by the 8 bytes of XLBox; the 22-byte ihdr box becomes 30 bytes: LBox 1, the
    // type, a high word of 0, a low word of 30 and the unchanged 14-byte body.
    const std::uint64_t length = box.size() + 8;
    return be32(1) + box.substr(4, 4) + be32(static_cast<std::uint32_t>(length >> 32)) +
           be32(static_cast<std::uint32_t>(length)) + box.substr(8);
}
std::string jp2_around(const std::string& header_box) {
    // Wraps a header box with a signature box, a file type box and a short contiguous codestream
    // box, so the header is found where it sits in a complete file.
    return box("jP  ", "\r\n\x87\n") + box("ftyp", "jp2 " + be32(0) + "jp2 ") + header_box +
           box("jp2c", "\xff\x4f\xff\x51");
}
std::string jp2(const std::string& header_boxes) { return jp2_around(box("jp2h", header_boxes)); }

Jpeg2000Facts facts_of(const std::string& data) {
    Jpeg2000Facts facts;
    // The parser fills the facts it is given and reports nothing else, so tests judge a parse only
    // by which facts were set.
    xobjects::parse_jp2_boxes({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()}, facts);
    return facts;
}

TEST(Jpeg2000Boxes, ReadsTheEncodersFile) {
    std::ifstream in(ORLUNE_SOURCE_DIR "/tests/python/fixtures/images/rgb16.jp2", std::ios::binary);
    // The test is skipped when the image file is missing from the source tree rather than failing.
    if (!in) GTEST_SKIP() << "image fixture not found";
    std::string data((std::istreambuf_iterator<char>(in)), {});
    Jpeg2000Facts facts = facts_of(data);
    EXPECT_EQ(facts.channels, 3);
    EXPECT_EQ(facts.bit_depths, (std::vector<unsigned>{8}));  // a 16 x 16 image of 8-bit samples
    EXPECT_EQ(facts.colour_methods, (std::vector<std::uint8_t>{1}));
    EXPECT_EQ(facts.enumerated_colour_space, 16u);
}

TEST(Jpeg2000Boxes, LyingLengthsAndTruncationStopQuietly) {
    const std::string good = jp2(ihdr(3, 7) + colr(1, 0));
    // Each input is cut off, claims a length it cannot hold, or is empty; the walk must stop
    // without reading past the data, and at most one depth may be recorded.
    const std::vector<std::string> hostile = {
        good.substr(0, good.size() / 2),
        be32(0xFFFFFFFF) + "jp2h" + ihdr(3, 7),  // longer than the data
        be32(1) + "jp2h" + std::string(16, '\0'),  // extended length 0
        std::string(7, '\0'),
        "",
    };
    for (const std::string& data : hostile) {
        Jpeg2000Facts facts = facts_of(data);
        EXPECT_LE(facts.bit_depths.size(), 1u);
    }
    // Superboxes nested far deeper than any real file.
    std::string nested = ihdr(2, 7);
    // Each pass wraps the previous data in one more jp2h box, leaving ihdr 2000 levels down; no
    // channels are expected, so the walk stops before it reaches that depth.
    for (int i = 0; i < 2000; ++i) nested = box("jp2h", nested);
    Jpeg2000Facts deep = facts_of(nested);
    EXPECT_FALSE(deep.channels);
}

TEST(Jpeg2000Boxes, ExtendedAndToTheEndLengths) {
    // The header box, and the boxes inside it, with their length in XLBox.
    Jpeg2000Facts facts = facts_of(jp2_around(extended(box("jp2h", extended(ihdr(5, 7)) + extended(colr(1, 0, 19))))));
    EXPECT_EQ(facts.channels, 5);
    EXPECT_EQ(facts.bit_depths, (std::vector<unsigned>{8}));
    EXPECT_EQ(facts.colour_methods, (std::vector<std::uint8_t>{1}));
    EXPECT_EQ(facts.enumerated_colour_space, 19u);

    // LBox 0: the last box runs to the end of the data, at any level.
    const std::string open_ended = box("jP  ", "\r\n\x87\n") + be32(0) + "jp2h" + ihdr(5, 7) + be32(0) + "colr" +
                                   std::string("\x01\x00\x00", 3) + be32(19);
    facts = facts_of(open_ended);
    EXPECT_EQ(facts.channels, 5);
    EXPECT_EQ(facts.enumerated_colour_space, 19u);
    // A box after an open-ended one is inside it.
    facts = facts_of(be32(0) + "free" + ihdr(5, 7));
    EXPECT_FALSE(facts.channels);

    // Lengths shorter than their own header or longer than the data end the walk.
    const std::vector<std::string> out_of_bounds = {
        be32(1) + "jp2h" + be32(0) + be32(15) + ihdr(5, 7),  // XLBox below the 16-byte header
        be32(1) + "jp2h" + be32(1) + be32(0) + ihdr(5, 7),   // XLBox past the data
        be32(1) + "jp2h" + be32(0xFFFFFFFF) + be32(0xFFFFFFFF) + ihdr(5, 7),
        be32(1) + "jp2h" + be32(0),                           // XLBox cut off
        be32(5) + "jp2h" + ihdr(5, 7),                        // LBox 2 to 7
        // An inner XLBox longer than its superbox, though not than the data.
        box("jp2h", extended(ihdr(5, 7)).substr(0, 20)) + std::string(16, '\0'),
    };
    for (const std::string& data : out_of_bounds) {
        SCOPED_TRACE(data.size());
        EXPECT_FALSE(facts_of(data).channels);
    }
}

PdfFile jpx_page(const std::string& data, const std::string& filter = "/JPXDecode") {
    PdfFile f;
    // One stream holds the data and another paints it with Do, so the image is reached through the
    // page's /XObject resources as in a real document.
    int image = f.stream(data, "/Type /XObject /Subtype /Image /Width 1 /Height 1 /Filter " + filter);
    f.page(ref_to(f.stream("/Im Do")), "<< /XObject << /Im " + ref_to(image) + " >> >>");
    return f;
}

TEST(Jpeg2000Checks, EachFactGivesItsFailure) {
    struct Case {
        std::string data;
        std::vector<std::string> expected;  // over the five lists in order
    };
    const std::vector<Case> cases = {
        {jp2(ihdr(3, 7) + colr(1, 0)), {}},
        {jp2(ihdr(2, 7) + colr(1, 0)), {"has 2 colour channels"}},
        {jp2(ihdr(3, 7) + colr(1, 0) + colr(2, 0)), {"has an invalid number of APPROX=1 colour specifications"}},
        {jp2(ihdr(3, 7) + colr(1, 1) + colr(2, 0)), {}},
        {jp2(ihdr(3, 7) + colr(4, 0)), {"has an invalid JPEG2000 colour method"}},
        {jp2(ihdr(3, 7) + colr(1, 0, 19)), {"uses enumerated colour space 19 (CIEJab)"}},
        {jp2(ihdr(3, 0xFF) + colr(1, 0)), {"has an invalid or inconsistent bit depth"}},
        // A header box with an extended length is read like any other.
        {jp2_around(extended(box("jp2h", ihdr(5, 7) + colr(1, 0)))), {"has 5 colour channels"}},
        {jp2_around(extended(box("jp2h", ihdr(3, 7) + colr(1, 0) + colr(2, 0)))),
         {"has an invalid number of APPROX=1 colour specifications"}},
        {jp2_around(extended(box("jp2h", ihdr(3, 7) + colr(1, 0)))), {}},
        // A raw codestream: SIZ with three 8-bit components.
        {std::string("\xff\x4f\xff\x51") + be16(47) + std::string(34, '\0') + be16(3) + "\x07\x01\x01\x07\x01\x01\x07\x01\x01",
         {}},
        {std::string("\xff\x4f\xff\x51") + be16(47) + std::string(34, '\0') + be16(3) + "\x07\x01\x01\x0f\x01\x01\x07\x01\x01",
         {"has an invalid or inconsistent bit depth"}},
        {std::string("\xff\x4f\xff\x51") + be16(44) + std::string(34, '\0') + be16(2) + "\x07\x01\x01\x07\x01\x01",
         {"has 2 colour channels"}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        XObjectSummary s = inspected(jpx_page(cases[i].data));
        std::vector<std::string> got;
        // The failures from all five lists are flattened in list order, so each expectation fixes
        // both which check fired and where it stands.
        for (const auto& list : s.jpeg2000_failures) {
            for (const auto& f : list) got.push_back(f.description);
        }
        EXPECT_EQ(got, cases[i].expected);
    }
}

TEST(Jpeg2000Checks, DataBeforeJpxDecodeIsDecodedFirst) {
    const std::string data = jp2(ihdr(2, 7) + colr(1, 0));
    // The filter given as a one-element array must behave like the plain name.
    XObjectSummary s = inspected(jpx_page(data, "[/JPXDecode]"));
    EXPECT_EQ(texts(s.jpeg2000(Jpeg2000Check::Channels)), (std::vector<std::string>{"has 2 colour channels"}));

    std::string hex;
    // Each byte becomes two uppercase hex digits, high nibble first; for example, 0x87 becomes
    // "87".
    for (unsigned char c : data) {
        static const char digits[] = "0123456789ABCDEF";
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    // The trailing '>' ends the ASCIIHex data; the channel failure is found only if the hex is
    // decoded before the JPEG 2000 data is read.
    s = inspected(jpx_page(hex + ">", "[/ASCIIHexDecode /JPXDecode]"));
    EXPECT_EQ(texts(s.jpeg2000(Jpeg2000Check::Channels)), (std::vector<std::string>{"has 2 colour channels"}));
}

TEST(Jpeg2000Checks, DataBeyondTheLimitStopsTheInspection) {
    SafetyLimits limits;
    limits.max_decoded_stream_size = 64;
    // The stream alone is well over 64 bytes, so inspection ends with an error rather than a
    // summary, and that error carries both the kind and the limit that was crossed.
    auto r = inspect_file(jpx_page(jp2(ihdr(3, 7) + colr(1, 0)) + std::string(100, '\0')), limits);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, PdfError::Kind::ContentDecodeLimit);
    EXPECT_EQ(r.error().limit, 64u);
}

// ---------------------------------------------------------------------------
// Image and form dictionaries

TEST(XObjectImages, BitDepthsInterpolationAndMasks) {
    PdfFile f;
    const std::string image = "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray ";
    // The /Interpolate value here is a string, not a boolean.
    int bpc16 = f.stream("\0\0", image + "/BitsPerComponent 16 /Interpolate (true)");
    int bpc3 = f.stream("\0", image + "/BitsPerComponent 3 /Interpolate true /OPI << >> /Alternates []");
    int stencil = f.stream("\0", "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ImageMask true /BitsPerComponent 3");
    int mask = f.stream("\0", image + "/BitsPerComponent 8 /Interpolate false");
    int masked = f.stream("\0", image + "/BitsPerComponent 8 /Mask " + ref_to(mask));
    f.page(ref_to(f.stream("/A Do /B Do /C Do /D Do")),
           "<< /XObject << /A " + ref_to(bpc16) + " /B " + ref_to(bpc3) + " /C " + ref_to(stencil) + " /D " +
               ref_to(masked) + " >> >>");
    XObjectSummary s = inspected(f);
    std::vector<RuleFailure> depths;
    // The findings follow the Do order: A is reported before B, while C (an image mask) and D (8
    // bits) add nothing.
    for (const ImageBitDepth& d : s.unusual_image_bit_depths) depths.push_back(d.finding);
    EXPECT_EQ(texts(depths), (std::vector<std::string>{"image dictionary has /BitsPerComponent 16",
                                                       "image dictionary has /BitsPerComponent 3"}));
    ASSERT_EQ(s.unusual_image_bit_depths.size(), 2u);
    EXPECT_EQ(s.unusual_image_bit_depths[0].bits, 16);
    EXPECT_EQ(s.unusual_image_bit_depths[1].bits, 3);
    // A finding carries the id of the image it came from, so a report can point to that object.
    EXPECT_EQ(s.unusual_image_bit_depths[1].finding.object_id, object(bpc3));
    EXPECT_EQ(texts(s.image_interpolate), (std::vector<std::string>{"image dictionary /Interpolate is not false"}));
    EXPECT_EQ(texts(s.image_opi), (std::vector<std::string>{"image dictionary contains /OPI"}));
    EXPECT_EQ(texts(s.image_alternates), (std::vector<std::string>{"image dictionary contains /Alternates"}));
    EXPECT_EQ(texts(s.mask_bits_per_component),
              (std::vector<std::string>{"image mask dictionary has /BitsPerComponent 8"}));
    // The 8-bit image reached only through /Mask is reported as a mask with its own id, but it is
    // not listed among the unusual image depths.
    EXPECT_EQ(s.mask_bits_per_component[0].object_id, object(mask));
}

TEST(XObjectForms, OpiPostScriptAndReferences) {
    PdfFile f;
    const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 1 1] ";
    int ps = f.stream("", "");
    int a = f.stream("", form + "/OPI << >>");
    int b = f.stream("", form + "/PS " + ref_to(ps));
    // The /Subtype2 /PS and the /Ref both sit on a single form, and each one is reported on its
    // own list.
    int c = f.stream("", form + "/Subtype2 /PS /Ref << /F (x.pdf) /Page 0 >>");
    int d = f.stream("", "/Type /XObject /Subtype /PS");
    f.page(ref_to(f.stream("/A Do /B Do /C Do /D Do")), "<< /XObject << /A " + ref_to(a) + " /B " + ref_to(b) +
                                                            " /C " + ref_to(c) + " /D " + ref_to(d) + " >> >>");
    XObjectSummary s = inspected(f);
    EXPECT_EQ(texts(s.form_opi), (std::vector<std::string>{"Form dictionary contains /OPI"}));
    // Both /PS and /Subtype2 /PS give the same description, so forms B and C each add one entry.
    EXPECT_EQ(texts(s.form_postscript), (std::vector<std::string>(2, "Form dictionary contains /PS or /Subtype2 /PS")));
    EXPECT_EQ(texts(s.form_reference), (std::vector<std::string>{"Form dictionary contains /Ref"}));
    EXPECT_EQ(texts(s.postscript_xobject), (std::vector<std::string>{"XObject has /Subtype /PS"}));
    EXPECT_EQ(s.postscript_xobject[0].object_id, object(d));

    // With the need set to NotApplicable, the form failure lists come back empty even though the
    // same file fails when inspection is required.
    auto skipped = inspect_file(f, {}, InspectionNeed::NotApplicable);
    ASSERT_TRUE(skipped.ok());
    EXPECT_TRUE(skipped->form_opi.empty());
}

}  // namespace
}  // namespace orlune
