// The graphics and XObject rules: each id reported alone over facts that
// fail only it, and what each standard accepts of blend modes and bit depths.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "rules/entry_runs.h"

namespace orlune {
namespace {

using namespace orlune::testing;
using P = ValidationProfile;

// Runs the graphics-state and XObject rule entries through run_entry and the Reported type from
// rules/entry_runs.h, and checks each id alone and then how the standards differ. A Case names an
// entry, a fill that writes into an empty InspectionSummary, a profile and the single report
// expected. expect_each_alone runs a list of them, and graphics_list, xobject_list and
// jpeg2000_list build the common rows that put kFinding into one list. The last two tests compare
// PDF/A-1 with PDF/A-2/3 on blend modes and image bit depths, and show that only rejected records
// are folded into a report. kObject is the id that kFinding and most expected reports carry.
const PdfObjectId kObject{7, 0};
const RuleFailure kFinding{"finding", kObject};

// One fill and profile with exactly one expected report. The report's last field is 1 wherever a
// single finding is reported.
struct Case {
    const char* entry;
    std::function<void(InspectionSummary&)> fill;
    P profile;
    Reported expected;
};

// Each case gets a new summary, and the result is compared with a one-element vector, so an extra
// report from another list fails just as a missing one does.
void expect_each_alone(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // expected.id is a std::string, so the trace is built by concatenation.
        SCOPED_TRACE(c.expected.id + " under " + std::string(display_name(c.profile)));
        InspectionSummary s;
        c.fill(s);
        EXPECT_EQ(run_entry(c.entry, s, c.profile), std::vector<Reported>{c.expected});
    }
}

// One graphics list holding the finding.
Case graphics_list(std::vector<RuleFailure> GraphicsSummary::*list, P profile, const char* id) {
    // Every row built here runs the 'graphics state and transparency' entry and expects the
    // finding's text and object unchanged.
    return {"graphics state and transparency", [list](InspectionSummary& s) { s.graphics.*list = {kFinding}; },
            profile, {id, "finding", kObject, 1}};
}

TEST(GraphicsRuleIds, EachIdAloneWithItsMessage) {
    using G = GraphicsSummary;
    const char* entry = "graphics state and transparency";
    // The rows after the graphics_list calls expect the rule's own text. A blend mode name is
    // written after /, and two undefined operators give "page 1: BX; page 2: xx", each location
    // followed by its operator and joined with "; ". The inline-image rows report no object id
    // because their facts are plain strings, not RuleFailures.
    expect_each_alone({
        graphics_list(&G::transfer_functions, P::PdfA1b, "PDFA1B-EXTGSTATE-TR-001"),
        graphics_list(&G::transfer_functions_2, P::PdfA2b, "PDFA1B-EXTGSTATE-TR2-001"),
        graphics_list(&G::rendering_intents, P::PdfA3b, "PDFA1B-RENDERING-INTENT-001"),
        graphics_list(&G::extgstate_soft_masks, P::PdfA1b, "PDFA1B-EXTGSTATE-SMASK-001"),
        graphics_list(&G::xobject_soft_masks, P::PdfA1a, "PDFA1B-XOBJECT-SMASK-001"),
        graphics_list(&G::transparency_groups, P::PdfA1b, "PDFA1B-TRANSPARENCY-GROUP-001"),
        graphics_list(&G::stroke_alpha, P::PdfA1b, "PDFA1B-EXTGSTATE-STROKE-ALPHA-001"),
        graphics_list(&G::fill_alpha, P::PdfA1b, "PDFA1B-EXTGSTATE-FILL-ALPHA-001"),
        graphics_list(&G::pages_with_transparency_missing_cs, P::PdfA2b, "PDFA1B-TRANSPARENCY-GROUP-CS-001"),
        graphics_list(&G::extgstate_htp, P::PdfA2u, "PDFA1B-EXTGSTATE-HTP-001"),
        graphics_list(&G::halftone_types, P::PdfA2b, "PDFA1B-HALFTONE-TYPE-001"),
        graphics_list(&G::halftone_names, P::PdfA3a, "PDFA1B-HALFTONE-NAME-001"),
        graphics_list(&G::halftone_transfer_functions, P::PdfA2b, "PDFA1B-HALFTONE-TRANSFER-FUNCTION-001"),
        {entry, [](InspectionSummary& s) { s.graphics.blend_modes = {{"Foo", kObject}}; }, P::PdfA2b,
         {"PDFA1B-EXTGSTATE-BLEND-MODE-001", "used ExtGState dictionary has unsupported blend mode /Foo", kObject, 1}},
        {entry, [](InspectionSummary& s) { s.content.icc_cmyk_overprint.push_back(kFinding); }, P::PdfA2b,
         {"PDFA1B-ICCBased-CMYK-OVERPRINT-001", "finding", kObject, 1}},
        {entry, [](InspectionSummary& s) { s.content.inherited_resources.push_back(kFinding); }, P::PdfA3u,
         {"PDFA1B-CONTENT-RESOURCES-001", "finding", kObject, 1}},
        {entry, [](InspectionSummary& s) { s.content.undefined_operators = {{"BX", "page 1"}, {"xx", "page 2"}}; },
         P::PdfA1b,
         {"PDFA1B-CONTENT-OPERATOR-001", "content uses operators not defined by PDF 1.4: page 1: BX; page 2: xx",
          std::nullopt, 1}},
        {entry, [](InspectionSummary& s) { s.content.inline_image_lzw_context = "inline image on page 1"; }, P::PdfA2b,
         {"PDFA1B-INLINE-IMAGE-LZW-001", "inline image on page 1 declares the forbidden LZW inline-image filter",
          std::nullopt, 1}},
        {entry, [](InspectionSummary& s) { s.content.inline_image_interpolate_context = "inline image on page 2"; },
         P::PdfA1b,
         {"PDFA1B-IMAGE-INTERPOLATE-001",
          "inline image on page 2 sets the forbidden true inline-image interpolation flag", std::nullopt, 1}},
    });
}

// One XObject list holding the finding.
Case xobject_list(std::vector<RuleFailure> XObjectSummary::*list, P profile, const char* id,
                  const char* entry = "XObjects") {
    // Runs the XObjects entry unless another entry is named; only the PDF/UA form-reference row
    // names one.
    return {entry, [list](InspectionSummary& s) { s.xobjects.*list = {kFinding}; }, profile, {id, "finding", kObject, 1}};
}

// jpeg2000_failures holds one list per check, indexed by the enum's numeric value. Every such row
// runs under PDF/A-2b.
Case jpeg2000_list(Jpeg2000Check check, const char* id) {
    return {"XObjects",
            [check](InspectionSummary& s) { s.xobjects.jpeg2000_failures[static_cast<std::size_t>(check)] = {kFinding}; },
            P::PdfA2b,
            {id, "finding", kObject, 1}};
}

TEST(XObjectRuleIds, EachIdAloneWithItsMessage) {
    using X = XObjectSummary;
    using J = Jpeg2000Check;
    // A bit-depth record pairs a finding with its depth. At depth 3 the report is the finding's
    // own text under PDF/A-1b, and under PDF/A-2/3 as well, as the regime test shows.
    expect_each_alone({
        xobject_list(&X::form_opi, P::PdfA1b, "PDFA1B-XOBJECT-OPI-001"),
        xobject_list(&X::image_opi, P::PdfA2b, "PDFA1B-XOBJECT-OPI-001"),
        // PDF/A-2/3 judge OPI in a form as a PostScript feature.
        xobject_list(&X::form_opi, P::PdfA2b, "PDFA1B-FORM-POSTSCRIPT-001"),
        xobject_list(&X::form_postscript, P::PdfA1b, "PDFA1B-FORM-POSTSCRIPT-001"),
        xobject_list(&X::image_alternates, P::PdfA3b, "PDFA1B-IMAGE-ALTERNATES-001"),
        xobject_list(&X::image_interpolate, P::PdfA1a, "PDFA1B-IMAGE-INTERPOLATE-001"),
        xobject_list(&X::mask_bits_per_component, P::PdfA2b, "PDFA1B-IMAGE-MASK-BPC-001"),
        xobject_list(&X::form_reference, P::PdfA1b, "PDFA1B-FORM-REFERENCE-001"),
        xobject_list(&X::postscript_xobject, P::PdfA2u, "PDFA1B-XOBJECT-POSTSCRIPT-001"),
        xobject_list(&X::form_reference, P::PdfUa1, "PDFUA1-FORM-REFERENCE-001", "reference XObjects"),
        {"XObjects", [](InspectionSummary& s) { s.xobjects.unusual_image_bit_depths = {{kFinding, 3}}; }, P::PdfA1b,
         {"PDFA1B-IMAGE-BPC-001", "finding", kObject, 1}},
        jpeg2000_list(J::Channels, "PDFA1B-JPEG2000-CHANNELS-001"),
        jpeg2000_list(J::ColourSpecCount, "PDFA1B-JPEG2000-COLOR-SPECS-001"),
        jpeg2000_list(J::ColourMethod, "PDFA1B-JPEG2000-COLOR-METHOD-001"),
        jpeg2000_list(J::EnumeratedColourSpace, "PDFA1B-JPEG2000-COLOR-SPACE-001"),
        jpeg2000_list(J::BitDepth, "PDFA1B-JPEG2000-BIT-DEPTH-001"),
    });
}

// What one regime accepts and the other rejects, and the message each writes.
TEST(GraphicsRuleIds, BlendModesAndBitDepthsOfEachStandard) {
    // pdfa1 is the expected message under PDF/A-1b and PDF/A-1a, and pdfa23 under PDF/A-2b and
    // PDF/A-3a. nullopt means that profile reports nothing.
    struct Regime {
        const char* what;
        const char* entry;
        std::function<void(InspectionSummary&)> fill;
        std::optional<std::string> pdfa1;  // the message, when reported
        std::optional<std::string> pdfa23;
    };
    // A standard blend mode fails only PDF/A-1, and an unknown one fails both with different
    // wording. Depth 16 fails only PDF/A-1, while 3 and 32 fail both, with the finding's own text.
    // The \xff byte of the unknown name appears as the escaped sequence shown, in both messages.
    const std::vector<Regime> cases = {
        {"a standard blend mode", "graphics state and transparency",
         [](InspectionSummary& s) { s.graphics.blend_modes = {{"Multiply", kObject}}; },
         "used ExtGState dictionary has /BM /Multiply outside PDF/A-1's allowed set", std::nullopt},
        {"an unknown blend mode", "graphics state and transparency",
         [](InspectionSummary& s) { s.graphics.blend_modes = {{"Foo\xff", kObject}}; },
         "used ExtGState dictionary has /BM /Foo\xef\xbf\xbd outside PDF/A-1's allowed set",
         "used ExtGState dictionary has unsupported blend mode /Foo\xef\xbf\xbd"},
        {"16 bits", "XObjects",
         [](InspectionSummary& s) { s.xobjects.unusual_image_bit_depths = {{{"sixteen", kObject}, 16}}; }, "sixteen",
         std::nullopt},
        {"3 bits", "XObjects",
         [](InspectionSummary& s) { s.xobjects.unusual_image_bit_depths = {{{"three", kObject}, 3}}; }, "three",
         "three"},
        {"32 bits", "XObjects",
         [](InspectionSummary& s) { s.xobjects.unusual_image_bit_depths = {{{"thirty-two", kObject}, 32}}; },
         "thirty-two", "thirty-two"},
    };
    // The summary is filled once per case and then run under each of the four profiles.
    for (const Regime& c : cases) {
        SCOPED_TRACE(c.what);
        InspectionSummary s;
        c.fill(s);
        for (P p : {P::PdfA1b, P::PdfA1a, P::PdfA2b, P::PdfA3a}) {
            const auto& expected = p == P::PdfA1b || p == P::PdfA1a ? c.pdfa1 : c.pdfa23;
            const std::vector<Reported> reported = run_entry(c.entry, s, p);
            // ASSERT ends the case before reported[0] is read when the size is wrong.
            ASSERT_EQ(reported.size(), expected ? 1u : 0u) << display_name(p);
            if (expected) {
                EXPECT_EQ(reported[0].message, *expected) << display_name(p);
            }
        }
    }
}

// Only the rejected entries count, in their order.
TEST(GraphicsRuleIds, RejectedEntriesAloneAreAggregated) {
    // Under PDF/A-2b Screen is accepted, so the report takes Foo, the first rejected mode. It
    // counts Foo and Bar as 2 and names no object because their ids differ.
    InspectionSummary s;
    s.graphics.blend_modes = {{"Screen", PdfObjectId{1, 0}}, {"Foo", PdfObjectId{2, 0}}, {"Bar", PdfObjectId{3, 0}}};
    EXPECT_EQ(run_entry("graphics state and transparency", s, P::PdfA2b),
              (std::vector<Reported>{{"PDFA1B-EXTGSTATE-BLEND-MODE-001",
                                      "used ExtGState dictionary has unsupported blend mode /Foo", std::nullopt, 2}}));
    // The summary keeps its blend modes, but only the bit-depth records matter to the XObjects
    // entry here. The 16-bit record is accepted under PDF/A-3b, and the two 3-bit records share
    // kObject, so the report names it and counts 2.
    s.xobjects.unusual_image_bit_depths = {{{"sixteen", kObject}, 16}, {{"three", kObject}, 3}, {{"three", kObject}, 3}};
    EXPECT_EQ(run_entry("XObjects", s, P::PdfA3b),
              (std::vector<Reported>{{"PDFA1B-IMAGE-BPC-001", "three", kObject, 2}}));
}

}  // namespace
}  // namespace orlune
