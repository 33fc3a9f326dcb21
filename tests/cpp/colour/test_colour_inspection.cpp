/*
 * Tests for colour::inspect, which runs over a file whose content has already been executed and
 * gathers device-space contexts, ICCBased profile findings, DeviceN component counts and colorant
 * checks, and Separation consistency. execute_file produces the executed run, and its store and
 * content summary are passed to the inspection together with a DecodedStreamCache and
 * SafetyLimits. The helpers build a 20-byte ICC header prefix, give each inspection a fresh cache,
 * and flatten findings to description strings so that both order and wording can be compared. Some
 * tests bound CPU time to catch work that grows with repeated or shared objects. Others check that
 * decode limits end the inspection with a specific error kind.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orlune/colour/colour_inspection.h"
#include "support/executed_pdf.h"
#include "support/time_bounds.h"

namespace orlune {
namespace {

using namespace orlune::testing;

// A 20-byte ICC header prefix: version bytes, class and colour space.
std::string icc(const std::string& device_class, const std::string& space, char major = 2, char minor = 0x10) {
    // Only the prefix is built. Bytes 8 and 9 are the version, 12 to 15 the device class, and 16
    // to 19 the colour space. The minor byte's high nibble is what the findings print, so
    // icc("scnr", "RGB ", 4, 0x20) reads as version 4.2 and the defaults read as 2.1.
    std::string h(20, '\0');
    h[8] = major;
    h[9] = minor;
    // replace writes four characters in place only when the argument is four characters long,
    // which is why the colour-space names carry a trailing space, as in "RGB ".
    h.replace(12, 4, device_class);
    h.replace(16, 4, space);
    return h;
}

// The colour inspection after content execution, with a decoded-stream
// cache of its own.
Result<IccBasedSummary, PdfError> inspect_run(const ExecutedPdf& run, const SafetyLimits& limits = {}) {
    // A cache per call keeps the decode counts and the decoded-size totals of one inspection
    // separate from any other run.
    DecodedStreamCache cache;
    return colour::inspect(run.pdf.store, run.content, limits, cache);
}

// The same limits govern both content execution and the inspection, so a file too large for either
// one fails here.
Result<IccBasedSummary, PdfError> inspect_file(const PdfFile& f, const SafetyLimits& limits = {}) {
    ExecutedPdf run = execute_file(f, limits);
    return inspect_run(run, limits);
}

IccBasedSummary inspected(const PdfFile& f) {
    auto r = inspect_file(f);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message());
    // On failure the EXPECT above has already recorded the message, and the empty summary lets the
    // caller's own expectations fail visibly instead of crashing.
    return r.ok() ? std::move(r).value() : IccBasedSummary{};
}

std::vector<std::string> texts(const std::vector<RuleFailure>& failures) {
    std::vector<std::string> out;
    for (const auto& f : failures) out.push_back(f.description);
    return out;
}

// Works for any fact type with a finding member, such as input profiles and large DeviceN spaces,
// so the texts helper can be applied to them.
template <class Fact>
std::vector<RuleFailure> findings(const std::vector<Fact>& facts) {
    std::vector<RuleFailure> out;
    for (const auto& f : facts) out.push_back(f.finding);
    return out;
}

TEST(ColourDevice, FirstContextOfEachDeviceSpace) {
    PdfFile f;
    // Page 1 fills before setting a colour, reaching default DeviceGray, then selects RGB with rg.
    // Page 2 reaches CMYK only as the base of an Indexed space.
    f.page(ref_to(f.stream("0 0 1 1 re f 0 0 1 rg 0 0 1 1 re f")));
    f.page(ref_to(f.stream("/CS0 cs 0 0 0 1 sc 0 0 1 1 re f 1 0 0 RG")), "<< /ColorSpace << /CS0 [/Indexed /DeviceCMYK 0 <00000000>] >> >>");
    auto s = inspected(f);
    EXPECT_EQ(s.device_gray_context, "content default DeviceGray");
    ASSERT_TRUE(s.device_rgb_context);
    ASSERT_TRUE(s.device_cmyk_context);
    // The CMYK context names the alternate-or-base route because DeviceCMYK was reached through
    // the Indexed space, not selected directly.
    EXPECT_NE(s.device_cmyk_context->find("/alternate or base"), std::string::npos) << *s.device_cmyk_context;
}

TEST(ColourIcc, ProfilesJudgedOncePerObjectByHeaderAndN) {
    PdfFile f;
    int v4_scanner = f.stream(icc("scnr", "RGB ", 4, 0x20), "/N 3");
    int cmyk_n3 = f.stream(icc("prtr", "CMYK"), "/N 3");
    // Nineteen bytes, one short of the header prefix, so no header can be read from this profile.
    int short_profile = f.stream(std::string(19, 'x'), "/N 1");
    std::string resources = "<< /ColorSpace << /A [/ICCBased " + ref_to(v4_scanner) + "] /B [/ICCBased " +
                            ref_to(cmyk_n3) + "] /C [/ICCBased " + ref_to(short_profile) + "] >> >>";
    // Three pages share the same resources, so each profile is met three times, yet exactly three
    // findings are expected: one per profile object, not one per use.
    for (int i = 0; i < 3; ++i) f.page(ref_to(f.stream("/A cs /B CS /C cs")), resources);
    auto s = inspected(f);

    // Every profile once, with its header when one could be read; which
    // headers a standard accepts is the rule's to judge.
    EXPECT_EQ(texts(findings(s.input_profiles)),
              (std::vector<std::string>{
                  "ICCBased profile has class \"scnr\", colour space \"RGB \", and version 4.2",
                  "ICCBased profile has class \"prtr\", colour space \"CMYK\", and version 2.1",
                  "ICCBased profile is shorter than the 20-byte header prefix required by this check"}));
    EXPECT_EQ(s.input_profiles[0].finding.object_id, object(v4_scanner));
    ASSERT_TRUE(s.input_profiles[0].header);
    EXPECT_EQ(s.input_profiles[0].header->version_major, 4);
    EXPECT_EQ(s.input_profiles[1].finding.object_id, object(cmyk_n3));
    EXPECT_FALSE(s.input_profiles[2].header);
    // Only the CMYK profile declared with /N 3 and the short profile fail the component check. The
    // version 4 RGB profile with /N 3 passes.
    EXPECT_EQ(texts(s.component_failures),
              (std::vector<std::string>{"ICCBased profile has /N Some(3) and data colour space \"CMYK\"",
                                        "ICCBased profile is too short to determine its data colour space"}));
}

TEST(ColourIcc, DirectProfilesAreKeyedByContext) {
    PdfFile f;
    // A single profile used from a single page gives exactly one entry, and its header's device
    // class is read back as written.
    f.page(ref_to(f.stream("/A cs")), "<< /ColorSpace << /A [/ICCBased " + ref_to(f.stream(icc("abst", "RGB "), "/N 3")) + "] >> >>");
    auto s = inspected(f);
    ASSERT_EQ(s.input_profiles.size(), 1u);
    ASSERT_TRUE(s.input_profiles[0].header);
    EXPECT_EQ(s.input_profiles[0].header->device_class, "abst");
}

TEST(ColourIcc, ProfileBeyondTheDecodeLimitStopsTheInspection) {
    PdfFile f;
    // The 4096-byte profile is well past the 1000-byte decode limit set below.
    int profile = f.stream(std::string(4096, 'a'), "/N 3");
    f.page(ref_to(f.stream("/A cs")), "<< /ColorSpace << /A [/ICCBased " + ref_to(profile) + "] >> >>");
    SafetyLimits limits;
    limits.max_decoded_stream_size = 1000;
    // Content execution runs without the limit, so only the inspection's own decode of the profile
    // can trip it.
    ExecutedPdf run = execute_file(f);
    auto r = inspect_run(run, limits);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, PdfError::Kind::IccDecodeLimit);
    // The error message names the ICCBased profile as the object being decoded.
    EXPECT_NE(r.error().message().find("ICCBased profile: "), std::string::npos) << r.error().message();
}

// For example, colorants(2) gives "[ /Spot0 /Spot1]".
std::string colorants(int n) {
    std::string out = "[";
    for (int i = 0; i < n; ++i) out += " /Spot" + std::to_string(i);
    return out + "]";
}

TEST(ColourDeviceN, ComponentCountsAndColorants) {
    PdfFile f;
    int fn = f.add("<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>");
    // Nine spot colorants, each with its own /Colorants entry, so this space counts as large but
    // has no colorant failure.
    std::string nine = "[/DeviceN " + colorants(9) + " /DeviceGray " + ref_to(fn) + " << /Colorants << " +
                       [] {
                           std::string c;
                           for (int i = 0; i < 9; ++i) c += "/Spot" + std::to_string(i) + " null ";
                           return c;
                       }() +
                       ">> >>]";
    // /Spot has no /Colorants dictionary at all. This two-component space is not counted as large.
    std::string spot = "[/DeviceN [/Cyan /Spot] /DeviceCMYK " + ref_to(fn) + "]";
    // The array is referenced by no page, so only the whole-file walk reaches it.
    int unused = f.add("[/DeviceN " + colorants(33) + " /DeviceGray " + ref_to(fn) + "]");
    f.page(ref_to(f.stream("/N9 cs /Sp CS")), "<< /ColorSpace << /N9 " + nine + " /Sp " + spot + " >> >>");
    auto s = inspected(f);

    // Failures without an object id come first, then by object.
    const std::vector<RuleFailure> large = findings(s.large_devicen_spaces);
    ASSERT_EQ(large.size(), 3u) << ::testing::PrintToString(texts(large));
    EXPECT_FALSE(large[0].object_id);
    EXPECT_NE(large[0].description.find("uses a DeviceN colour space with 9 components"),
              std::string::npos);
    // The whole-file walk: the unused array on its own, and the one written
    // in the page's resources, credited to the page.
    EXPECT_EQ(large[1].object_id, object(unused));
    EXPECT_EQ(large[1].description, "an object uses a DeviceN colour space with 33 components");
    EXPECT_EQ(large[2].description, "an object uses a DeviceN colour space with 9 components");
    // The components field carries the same counts that appear in the descriptions, in the same
    // order.
    EXPECT_EQ(s.large_devicen_spaces[0].components, 9u);
    EXPECT_EQ(s.large_devicen_spaces[1].components, 33u);
    EXPECT_EQ(s.large_devicen_spaces[2].components, 9u);

    std::vector<std::string> spot_failures = texts(s.invalid_devicen_colorants);
    // The selected /Sp space, then the unused array and the page's /Sp; the
    // nine declared spot colorants pass.
    ASSERT_EQ(spot_failures.size(), 3u);
    EXPECT_NE(spot_failures[0].find("uses a spot colour without a matching DeviceN /Colorants entry"),
              std::string::npos);
    // This second failure is the 33-colorant array, which also lacks /Colorants.
    EXPECT_EQ(spot_failures[1], "a DeviceN colour space has a spot colour without a matching /Colorants entry");
    EXPECT_EQ(s.invalid_devicen_colorants[1].object_id, object(unused));
}

// The space is shared by 20 pages and has 100,000 names, so counting must not repeat per page or
// grow faster than the name count.
TEST(ColourDeviceN, HundredThousandColorantsAreCountedQuickly) {
    PdfFile f;
    int names = f.add(colorants(100000));
    int fn = f.add("<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>");
    int space = f.add("[/DeviceN " + ref_to(names) + " /DeviceGray " + ref_to(fn) + "]");
    for (int i = 0; i < 20; ++i) f.page(ref_to(f.stream("/D cs")), "<< /ColorSpace << /D " + ref_to(space) + " >> >>");
    ExecutedPdf run = execute_file(f);
    ThreadCpuTimer timer;
    auto r = inspect_run(run);
    ASSERT_TRUE(r.ok());
    EXPECT_LT(timer.elapsed().count(), 2.0);
    // The last entry is the whole-file record of the shared array, carrying the full count.
    EXPECT_EQ(r->large_devicen_spaces.back().components, 100000u);
    EXPECT_EQ(r->large_devicen_spaces.back().finding.description,
              "an object uses a DeviceN colour space with 100000 components");
}

TEST(ColourSeparation, SameNameWithADifferentDefinition) {
    PdfFile f;
    const std::string function = "/FunctionType 4 /Domain [0 1] /Range [0 1 0 1]";
    int fn_a = f.stream("{ dup }", function);
    // The same function compressed: "{ dup }" under /FlateDecode.
    int fn_b = f.stream(std::string("\x78\x9c\xab\x56\x48\x29\x2d\x50\xa8\x05\x00\x09\xf9\x02\x82", 15),
                        function + " /Filter /FlateDecode");
    // This function differs from fn_a in both its dictionary, by the /Extra key, and its program.
    int fn_c = f.stream("{ }", function + " /Extra 1");
    int fn_d = f.stream("{ pop 1 }", function);  // only the program differs
    // All five spaces are named /Spot1. /B repeats /A's function only under another encoding and
    // is not reported, so definitions are compared by decoded content. /C, /D and /E each differ
    // from /A and give the three failures.
    f.page(ref_to(f.stream("/A cs /B cs /C cs /D cs /E cs")),
           "<< /ColorSpace << /A [/Separation /Spot1 /DeviceRGB " + ref_to(fn_a) +
               "] /B [/Separation /Spot1 /DeviceRGB " + ref_to(fn_b) +  // only the encoding differs
               "] /C [/Separation /Spot1 /DeviceCMYK " + ref_to(fn_a) + "] /D [/Separation /Spot1 /DeviceRGB " +
               ref_to(fn_c) + "] /E [/Separation /Spot1 /DeviceRGB " + ref_to(fn_d) + "] >> >>");
    auto s = inspected(f);
    EXPECT_EQ(texts(s.inconsistent_separations),
              (std::vector<std::string>(3, "Separation /Spot1 has inconsistent alternate space or tint transform")));
}

TEST(ColourSeparation, TintTransformsAreDecodedOnceThroughTheCache) {
    PdfFile f;
    const std::string function = "/FunctionType 4 /Domain [0 1] /Range [0 1 0 1]";
    // Three separate streams holding the same function: the first is
    // compared with each of the others, and decoded once.
    const int functions[] = {f.stream("{ dup }", function), f.stream("{ dup }", function),
                             f.stream("{ dup }", function)};
    std::string spaces, content;
    for (int i = 0; i < 3; ++i) {
        const int fn = functions[i];
        spaces += "/S" + std::to_string(i) + " [/Separation /Spot1 /DeviceGray " + ref_to(fn) + "] ";
        content += "/S" + std::to_string(i) + " cs ";
    }
    f.page(ref_to(f.stream(content)), "<< /ColorSpace << " + spaces + ">> >>");
    ExecutedPdf run = execute_file(f);
    DecodedStreamCache cache;
    auto r = colour::inspect(run.pdf.store, run.content, {}, cache);
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_TRUE(r->inconsistent_separations.empty());
    // Three streams decoded once each: the first is decoded once and reused for every comparison.
    EXPECT_EQ(cache.decode_count(), 3u);

    // The streams compared count against the total of decoded content.
    SafetyLimits limits;
    // Only 10 bytes are left above the content already decoded, and the three seven-byte programs
    // add 21, so the inspection fails.
    limits.max_total_decoded_content_size = run.content.decoded_content_bytes + 10;
    DecodedStreamCache small;
    auto over = colour::inspect(run.pdf.store, run.content, limits, small);
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error().kind, PdfError::Kind::TotalContentDecodeLimit);
}

TEST(ColourSeparation, SharedSubObjectsAreComparedOnce) {
    // Two tint transforms built from the same chain of doubly referenced
    // arrays: compared naively, the work doubles with every level.
    PdfFile f;
    int a = f.add("[0 1]"), b = f.add("[0 1]");
    // Each of the 60 levels refers to the previous array twice, so a walk that does not remember
    // compared pairs would visit about 2^60 leaves.
    for (int i = 0; i < 60; ++i) {
        a = f.add("[" + ref_to(a) + " " + ref_to(a) + "]");
        b = f.add("[" + ref_to(b) + " " + ref_to(b) + "]");
    }
    int fn_a = f.add("<< /FunctionType 2 /Domain [0 1] /N 1 /Chain " + ref_to(a) + " >>");
    int fn_b = f.add("<< /FunctionType 2 /Domain [0 1] /N 1 /Chain " + ref_to(b) + " >>");
    f.page(ref_to(f.stream("/A cs /B cs")), "<< /ColorSpace << /A [/Separation /S /DeviceGray " + ref_to(fn_a) +
                                                "] /B [/Separation /S /DeviceGray " + ref_to(fn_b) + "] >> >>");
    ExecutedPdf run = execute_file(f);
    ThreadCpuTimer timer;
    auto r = inspect_run(run);
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_LT(timer.elapsed().count(), 2.0);
    // Equal structure on both sides means no inconsistency is reported.
    EXPECT_TRUE(r->inconsistent_separations.empty());
}

}  // namespace
}  // namespace orlune
