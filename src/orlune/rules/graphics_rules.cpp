/*
 * Defines the PDF/A graphics-state, transparency, halftone and content-operator rules and checks
 * them against the graphics and content-execution summaries. `validate_graphics` uses the
 * profile's part to choose which collected lists to report. It sends each list to
 * `aggregate_failures_with_location` under its rule id. The undefined-operator, LZW and
 * interpolation findings become one failure each. `register_graphics_rules` puts every id into one
 * rule-table entry at PDF/A step 18. That entry's check takes the output colour space from the
 * document's output intents on each run.
 */
#include "orlune/rules/graphics_rules.h"

#include "orlune/base/text_format.h"
#include "orlune/document/icc_based.h"
#include "orlune/rules/rule_table.h"
#include "orlune/rules/shared_rule_ids.h"

namespace orlune {

namespace {

using namespace profiles;

// Each id pairs a PDF/A-1 clause with a PDF/A-2/3 clause. An empty clause string appears exactly
// where a trailing profile set (`kPdfA1` or `kPdfA23`) limits the rule to one side.
constexpr RuleId kTransferFunction{"PDFA1B-EXTGSTATE-TR-001", pdfa_clauses("6.2.8", "6.2.5"),
                                   "Graphics state parameter dictionaries have no TR entry."};
constexpr RuleId kTransferFunction2{"PDFA1B-EXTGSTATE-TR2-001", pdfa_clauses("6.2.8", "6.2.5"),
                                    "A TR2 entry in a graphics state parameter dictionary, if present, is Default."};
constexpr RuleId kRenderingIntent{"PDFA1B-RENDERING-INTENT-001", pdfa_clauses("6.2.9", "6.2.6"),
                                  "Rendering intents are one of the four standard ISO 32000-1 intents."};
constexpr RuleId kExtGStateSoftMask{"PDFA1B-EXTGSTATE-SMASK-001", pdfa_clauses("6.4", ""),
                                    "An SMask entry in a graphics state parameter dictionary is None.", kPdfA1};
constexpr RuleId kXObjectSoftMask{"PDFA1B-XOBJECT-SMASK-001", pdfa_clauses("6.4", ""),
                                  "Image XObjects have no SMask entry.", kPdfA1};
constexpr RuleId kTransparencyGroup{"PDFA1B-TRANSPARENCY-GROUP-001", pdfa_clauses("6.4", ""),
                                    "Form XObjects and pages have no transparency group (Group with S Transparency).",
                                    kPdfA1};
constexpr RuleId kBlendMode{"PDFA1B-EXTGSTATE-BLEND-MODE-001", pdfa_clauses("6.4", "6.2.10"),
                            "Blend modes are Normal or Compatible in part 1, standard ISO 32000-1 modes from part 2 on."};
constexpr RuleId kStrokeAlpha{"PDFA1B-EXTGSTATE-STROKE-ALPHA-001", pdfa_clauses("6.4", ""),
                              "The stroking alpha CA of a graphics state parameter dictionary is 1.0.", kPdfA1};
constexpr RuleId kFillAlpha{"PDFA1B-EXTGSTATE-FILL-ALPHA-001", pdfa_clauses("6.4", ""),
                            "The non-stroking alpha ca of a graphics state parameter dictionary is 1.0.", kPdfA1};
constexpr RuleId kTransparencyGroupColourSpace{
    "PDFA1B-TRANSPARENCY-GROUP-CS-001", pdfa_clauses("", "6.2.10"),
    "Without an output intent, a page using transparency has a group with a blending colour space.", kPdfA23};
constexpr RuleId kHalftonePhase{"PDFA1B-EXTGSTATE-HTP-001", pdfa_clauses("", "6.2.5"),
                                "Graphics state parameter dictionaries have no HTP entry.", kPdfA23};
constexpr RuleId kHalftoneType{"PDFA1B-HALFTONE-TYPE-001", pdfa_clauses("", "6.2.5"),
                               "Halftones have a HalftoneType of 1 or 5.", kPdfA23};
constexpr RuleId kHalftoneName{"PDFA1B-HALFTONE-NAME-001", pdfa_clauses("", "6.2.5"),
                               "Halftone dictionaries have no HalftoneName entry.", kPdfA23};
constexpr RuleId kIccCmykOverprint{"PDFA1B-ICCBased-CMYK-OVERPRINT-001", pdfa_clauses("", "6.2.4.2"),
                                   "With overprinting on an ICCBased CMYK colour space, the overprint mode is not 1.",
                                   kPdfA23};
constexpr RuleId kContentResources{
    "PDFA1B-CONTENT-RESOURCES-001", pdfa_clauses("", "6.2.2"),
    "Content streams that use resources have an explicitly associated Resources dictionary.", kPdfA23};
constexpr RuleId kHalftoneTransferFunction{
    "PDFA1B-HALFTONE-TRANSFER-FUNCTION-001", pdfa_clauses("", "6.2.5"),
    "A halftone has a TransferFunction exactly for the non-process colorants of a type 5 halftone.", kPdfA23};
constexpr RuleId kContentOperator{"PDFA1B-CONTENT-OPERATOR-001", pdfa_clauses("6.2.10", "6.2.2"),
                                  "Content streams use only operators defined by the PDF specification, even inside BX/EX."};
constexpr RuleId kInlineImageLzw{"PDFA1B-INLINE-IMAGE-LZW-001", pdfa_clauses("6.1.10", "6.1.10"),
                                 "Inline images do not use the LZWDecode filter."};

// PDF/A-1 allows only Normal and Compatible; PDF/A-2/3 every blend mode of
// ISO 32000-1.
std::vector<RuleFailure> rejected_blend_modes(bool pdfa1, const std::vector<BlendModeUse>& uses) {
    // Under PDF/A-1 every entry in `uses` becomes a failure, and its name is never checked here.
    // Under PDF/A-2/3 only names that `is_standard_blend_mode` rejects are reported. For example,
    // /Multiply is reported for part 1 but passes for part 2.
    std::vector<RuleFailure> out;
    for (const BlendModeUse& use : uses) {
        if (pdfa1) {
            // `utf8_lossy` turns the raw name bytes into printable text, so any name can go into
            // the message.
            out.push_back({format_text("used ExtGState dictionary has /BM /{} outside PDF/A-1's allowed set",
                                       utf8_lossy(use.name)),
                           use.object_id});
        } else if (!graphics::is_standard_blend_mode(use.name)) {
            out.push_back(
                {format_text("used ExtGState dictionary has unsupported blend mode /{}", utf8_lossy(use.name)),
                 use.object_id});
        }
    }
    return out;
}

}  // namespace

// The profile's part decides which lists are reported. Every finding is appended to `out` and
// nothing is returned.
void validate_graphics(ValidationProfile profile, const GraphicsSummary& g, const ContentExecutionSummary& content,
                       const std::optional<std::string>& output_color_space, ValidationFailures& out) {
    const bool pdfa1 = is_pdfa_1(profile);
    // Reports one collection under one rule id, passing `std::nullopt` for the location argument.
    const auto list = [&out](const auto& failures, const RuleId& rule) {
        aggregate_failures_with_location(failures, rule.id, std::nullopt, out);
    };
    list(g.transfer_functions, kTransferFunction);
    list(g.transfer_functions_2, kTransferFunction2);
    list(g.rendering_intents, kRenderingIntent);
    // These transparency lists are reported only for PDF/A-1. For PDF/A-2/3 they are not read at
    // all.
    if (pdfa1) {
        list(g.extgstate_soft_masks, kExtGStateSoftMask);
        list(g.xobject_soft_masks, kXObjectSoftMask);
        list(g.transparency_groups, kTransparencyGroup);
    }
    // Blend modes are checked for every part. Only the allowed set changes with `pdfa1`.
    list(rejected_blend_modes(pdfa1, g.blend_modes), kBlendMode);
    if (pdfa1) {
        list(g.stroke_alpha, kStrokeAlpha);
        list(g.fill_alpha, kFillAlpha);
    } else {
        // A blending colour space is needed only where no output intent
        // supplies one.
        if (!output_color_space) list(g.pages_with_transparency_missing_cs, kTransparencyGroupColourSpace);
        // These halftone, overprint and resource lists are reported only for PDF/A-2/3.
        list(g.extgstate_htp, kHalftonePhase);
        list(g.halftone_types, kHalftoneType);
        list(g.halftone_names, kHalftoneName);
        list(content.icc_cmyk_overprint, kIccCmykOverprint);
        list(content.inherited_resources, kContentResources);
        list(g.halftone_transfer_functions, kHalftoneTransferFunction);
    }

    // Builds one Conformance failure with no location. It is for findings that yield a single
    // message rather than a list.
    const auto single = [&out](const RuleId& rule, std::string message) {
        out.push(failure(std::string(rule.id), std::move(message), std::nullopt, FailureCategory::Conformance));
    };
    // All undefined operators are joined into one failure message. For example, two entries give
    // "ctxA: opA; ctxB: opB", with "; " placed only between entries.
    if (!content.undefined_operators.empty()) {
        std::string entries;
        for (const auto& [op, context] : content.undefined_operators) {
            if (!entries.empty()) entries.append("; ");
            entries.append(format_text("{}: {}", context, op));
        }
        single(kContentOperator, "content uses operators not defined by PDF 1.4: " + entries);
    }
    // This is one optional context, so it produces at most one failure no matter how many inline
    // images use LZW.
    if (content.inline_image_lzw_context) {
        single(kInlineImageLzw,
               format_text("{} declares the forbidden LZW inline-image filter", *content.inline_image_lzw_context));
    }
    // Uses the id shared with other rule files, and is reported for every PDF/A part.
    if (content.inline_image_interpolate_context) {
        single(shared_rules::kImageInterpolate,
               format_text("{} sets the forbidden true inline-image interpolation flag",
                           *content.inline_image_interpolate_context));
    }
}

// One entry holds every id, including the part-specific ones, under `kPdfA123`.
// `validate_graphics` then narrows by part. `kNotInSequence` keeps the entry out of the PDF/UA
// order.
void register_graphics_rules(RuleTable& table) {
    table.add({
        .name = "graphics state and transparency",
        .ids = {kTransferFunction, kTransferFunction2, kRenderingIntent, kExtGStateSoftMask, kXObjectSoftMask,
                kTransparencyGroup, kBlendMode, kStrokeAlpha, kFillAlpha, kTransparencyGroupColourSpace,
                kHalftonePhase, kHalftoneType, kHalftoneName, kIccCmykOverprint, kContentResources,
                kHalftoneTransferFunction, kContentOperator, kInlineImageLzw, shared_rules::kImageInterpolate},
        .profiles = kPdfA123,
        .category = FailureCategory::Conformance,
        .reads = {Fact::Document, Fact::Graphics, Fact::Content},
        .pdfa = step(18),
        .pdfua = kNotInSequence,
        .check =
            [](RuleContext& c) {
                // The output colour space comes from the document's output-intent entries on each
                // check. An absent value enables the transparency-group colour-space rule.
                validate_graphics(c.profile(), c.graphics(), c.content(),
                                  pdfa_output_color_space(c.document().output_intents_summary.entries), c.out());
            },
    });
}

}  // namespace orlune
