/*
 * Tests the graphics inspector by building small PDFs with PdfFile, executing their content and
 * passing the result to graphics::inspect under default SafetyLimits. Each test then compares the
 * failure lists in the GraphicsSummary: ExtGState entries, halftones, transparency groups and
 * XObject features. Blend-mode messages are not read from the summary. blend_mode_failures runs
 * validate_graphics under a profile and keeps only that rule's messages, so the same summary can
 * be judged under PDF/A-1 and PDF/A-2.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orlune/graphics/graphics_inspection.h"
#include "orlune/rules/graphics_rules.h"
#include "support/executed_pdf.h"

namespace orlune {
namespace {

using namespace orlune::testing;

GraphicsSummary inspected(const PdfFile& f) {
    // Content is executed first because graphics::inspect reads run.content alongside the store
    // and page list.
    ExecutedPdf run = execute_file(f);
    auto r = graphics::inspect(run.pdf.store, run.content, run.pdf.pages, SafetyLimits{});
    // On an inspection error this records the error message as a test failure and returns an empty
    // summary, so the later expectations fail instead of touching an error result.
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message());
    return r.ok() ? std::move(r).value() : GraphicsSummary{};
}

std::vector<std::string> texts(const std::vector<RuleFailure>& failures) {
    std::vector<std::string> out;
    // Descriptions are kept in list order, so comparisons with these vectors check order and
    // duplicates as well as text.
    for (const auto& f : failures) out.push_back(f.description);
    return out;
}

// The blend-mode failures the rules make of the summary under the profile.
std::vector<std::string> blend_mode_failures(const GraphicsSummary& g, ValidationProfile profile) {
    ValidationFailures out;
    validate_graphics(profile, g, ContentExecutionSummary{}, std::nullopt, out);
    std::vector<std::string> messages;
    for (const auto& e : out.entries) {
        // Only this rule id is kept, so failures from other graphics rules in the same call do not
        // affect the comparison.
        if (e.rule_id == "PDFA1B-EXTGSTATE-BLEND-MODE-001") messages.push_back(e.message);
    }
    return messages;
}

// One page applying one graphics state with the given entries.
GraphicsSummary with_extgstate(const std::string& entries) {
    PdfFile f;
    int gs = f.add("<< /Type /ExtGState " + entries + " >>");
    // The state becomes a used one only because the content "/G gs" names it through the page's
    // /ExtGState resources.
    f.page(ref_to(f.stream("/G gs")), "<< /ExtGState << /G " + ref_to(gs) + " >> >>");
    return inspected(f);
}

TEST(GraphicsExtGState, BlendModesAlphaAndTransferFunctions) {
    struct Case {
        std::string entries;
        // Expected messages for each profile and summary list; an empty vector means no failure.
        // For example, /Multiply fails only under PDF/A-1, /Foo fails under both, and the array
        // form [/Multiply] fails under neither.
        std::vector<std::string> blend_pdfa1, blend_pdfa2, stroke, fill, tr, tr2;
    };
    const std::vector<Case> cases = {
        {"/BM /Multiply", {"used ExtGState dictionary has /BM /Multiply outside PDF/A-1's allowed set"}, {}, {}, {}, {}, {}},
        {"/BM /Foo",
         {"used ExtGState dictionary has /BM /Foo outside PDF/A-1's allowed set"},
         {"used ExtGState dictionary has unsupported blend mode /Foo"}, {}, {}, {}, {}},
        {"/BM [/Multiply]", {}, {}, {}, {}, {}, {}},
        {"/BM /Compatible", {}, {}, {}, {}, {}, {}},
        {"/CA 0.5 /ca 2", {}, {}, {"used ExtGState dictionary has stroke alpha 0.5 instead of 1"},
         {"used ExtGState dictionary has fill alpha 2 instead of 1"}, {}, {}},
        {"/CA 0.9999995 /ca (1)", {}, {}, {}, {}, {}, {}},
        {"/ca 0", {}, {}, {}, {"used ExtGState dictionary has fill alpha 0 instead of 1"}, {}, {}},
        {"/TR /Identity /TR2 /Default", {}, {}, {}, {}, {"used ExtGState dictionary contains /TR"}, {}},
        {"/TR null /TR2 /Identity", {}, {}, {}, {}, {}, {"used ExtGState dictionary has /TR2 other than /Default"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        GraphicsSummary g = with_extgstate(c.entries);
        EXPECT_EQ(blend_mode_failures(g, ValidationProfile::PdfA1b), c.blend_pdfa1);
        EXPECT_EQ(blend_mode_failures(g, ValidationProfile::PdfA2b), c.blend_pdfa2);
        EXPECT_EQ(texts(g.stroke_alpha), c.stroke);
        EXPECT_EQ(texts(g.fill_alpha), c.fill);
        EXPECT_EQ(texts(g.transfer_functions), c.tr);
        EXPECT_EQ(texts(g.transfer_functions_2), c.tr2);
    }
}

TEST(GraphicsExtGState, SharedStateIsExaminedOnceAndCarriesItsId) {
    PdfFile f;
    int gs = f.add("<< /SMask << /S /Luminosity >> /HTP [1] >>");
    // Three pages apply the same state object, yet the soft mask is expected to be recorded once.
    for (int i = 0; i < 3; ++i) f.page(ref_to(f.stream("/G gs")), "<< /ExtGState << /G " + ref_to(gs) + " >> >>");
    GraphicsSummary g = inspected(f);
    ASSERT_EQ(g.extgstate_soft_masks.size(), 1u);
    EXPECT_EQ(g.extgstate_soft_masks[0].object_id, object(gs));
    // Once as a used graphics state, once by the whole-file sweep.
    EXPECT_EQ(texts(g.extgstate_htp), (std::vector<std::string>{"a used ExtGState dictionary contains /HTP",
                                                                "an ExtGState dictionary contains /HTP"}));
}

TEST(GraphicsHalftones, TypeFiveComponentsAndTheWholeFileSweep) {
    PdfFile f;
    // with_tf is used both as /Cyan and as /Default. Only /Cyan and /Spot1 (without_tf) are
    // expected to be reported, so /Default is not judged the same way.
    int with_tf = f.add("<< /HalftoneType 1 /Frequency 60 /Angle 0 /SpotFunction /Round /TransferFunction /Identity >>");
    int without_tf = f.add("<< /HalftoneType 1 /Frequency 60 /Angle 0 /SpotFunction /Round >>");
    int type5 = f.add("<< /Type /Halftone /HalftoneType 5 /Cyan " + ref_to(with_tf) + " /Spot1 " +
                      ref_to(without_tf) + " /Default " + ref_to(with_tf) + " >>");
    // Nothing references this type 6 halftone, so only a whole-file sweep can find it.
    int unused = f.add("<< /HalftoneType 6 /HalftoneName (x) /Width 1 /Height 1 >>");
    int gs = f.add("<< /HT " + ref_to(type5) + " >>");
    f.page(ref_to(f.stream("/G gs")), "<< /ExtGState << /G " + ref_to(gs) + " >> >>");
    GraphicsSummary g = inspected(f);
    EXPECT_EQ(texts(g.halftone_transfer_functions),
              (std::vector<std::string>{"a /Cyan halftone has an invalid /TransferFunction entry",
                                        "a /Spot1 halftone has an invalid /TransferFunction entry"}));
    // A halftone reached through a graphics state reports the state's id, not the halftone's. The
    // swept halftone below reports its own.
    EXPECT_EQ(g.halftone_transfer_functions[0].object_id, object(gs));
    ASSERT_EQ(g.halftone_types.size(), 1u);
    EXPECT_EQ(g.halftone_types[0].description, "a halftone dictionary has /HalftoneType 6 instead of 1 or 5");
    EXPECT_EQ(g.halftone_types[0].object_id, object(unused));
    ASSERT_EQ(g.halftone_names.size(), 1u);
    EXPECT_EQ(g.halftone_names[0].object_id, object(unused));
}

TEST(GraphicsGroups, TransparencyGroupsAndBlendingSpaces) {
    PdfFile f;
    int gs = f.add("<< /ca 0.5 >>");
    std::string resources = "<< /ExtGState << /G " + ref_to(gs) + " >> >>";
    // Both transparency pages apply /ca 0.5 and carry a group; only this one lacks /CS, so it
    // alone is expected in pages_with_transparency_missing_cs.
    int no_cs = f.page(ref_to(f.stream("/G gs 0 0 1 1 re f")), resources, "/Group << /S /Transparency >>");
    f.page(ref_to(f.stream("/G gs 0 0 1 1 re f")), resources, "/Group << /S /Transparency /CS /DeviceRGB >>");
    f.page(ref_to(f.stream("0 0 1 1 re f")), "<< >>");  // no transparency, no group: passes
    GraphicsSummary g = inspected(f);
    EXPECT_EQ(texts(g.transparency_groups),
              (std::vector<std::string>(2, "page contains a transparency group")));
    ASSERT_EQ(g.pages_with_transparency_missing_cs.size(), 1u);
    EXPECT_EQ(g.pages_with_transparency_missing_cs[0].object_id, object(no_cs));
}

TEST(GraphicsXObjects, SoftMasksGroupsAndImageIntents) {
    PdfFile f;
    const std::string gray = "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                             "/BitsPerComponent 8 ";
    // One byte, "\xff", is the whole sample data of a 1x1 image with 8 bits per component in
    // DeviceGray.
    int mask = f.stream("\xff", gray + "/Intent /Foo");
    int smask = f.stream("\xff", gray);
    // /RI and /Intent disagree here on purpose, so the expected message shows which key is read.
    int image = f.stream("\xff", gray + "/RI /Bar /Intent /Perceptual /Mask " + ref_to(mask) + " /SMask " +
                                     ref_to(smask));
    int form = f.stream("", "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Group << /S /Transparency >>");
    // Content order is image, form, then the ri operator, yet the operator's /Baz is expected
    // first in rendering_intents.
    f.page(ref_to(f.stream("/Im Do /Fm Do /Baz ri")),
           "<< /XObject << /Im " + ref_to(image) + " /Fm " + ref_to(form) + " >> >>");
    GraphicsSummary g = inspected(f);
    EXPECT_EQ(texts(g.xobject_soft_masks), (std::vector<std::string>{"invoked XObject dictionary contains /SMask"}));
    EXPECT_EQ(g.xobject_soft_masks[0].object_id, object(image));
    EXPECT_EQ(texts(g.transparency_groups), (std::vector<std::string>{"invoked Form contains a transparency group"}));
    // The image is judged by /RI, not /Intent; an image reached only as an
    // explicit mask is not judged at all.
    ASSERT_EQ(g.rendering_intents.size(), 2u);
    // Only a substring is matched, because the text before " uses rendering intent" is not fixed
    // by this test.
    EXPECT_NE(g.rendering_intents[0].description.find(" uses rendering intent /Baz"), std::string::npos);
    EXPECT_EQ(g.rendering_intents[1].description, "invoked image uses rendering intent /Bar");
}

}  // namespace
}  // namespace orlune
