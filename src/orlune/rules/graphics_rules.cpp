#include "orlune/rules/graphics_rules.h"

#include "orlune/base/text_format.h"
#include "orlune/document/icc_based.h"
#include "orlune/rules/rule_table.h"

namespace orlune {

void validate_graphics(ValidationProfile profile, const GraphicsSummary& g, const ContentExecutionSummary& content,
                       const std::optional<std::string>& output_color_space, ValidationFailures& out) {
    const bool pdfa1 = is_pdfa_1(profile);
    const auto list = [&out](const auto& failures, std::string_view rule) {
        aggregate_failures_with_location(failures, rule, std::nullopt, out);
    };
    list(g.transfer_functions, "PDFA1B-EXTGSTATE-TR-001");
    list(g.transfer_functions_2, "PDFA1B-EXTGSTATE-TR2-001");
    list(g.rendering_intents, "PDFA1B-RENDERING-INTENT-001");
    if (pdfa1) {
        list(g.extgstate_soft_masks, "PDFA1B-EXTGSTATE-SMASK-001");
        list(g.xobject_soft_masks, "PDFA1B-XOBJECT-SMASK-001");
        list(g.transparency_groups, "PDFA1B-TRANSPARENCY-GROUP-001");
    }
    list(pdfa1 ? g.blend_modes : g.blend_modes_pdfa2, "PDFA1B-EXTGSTATE-BLEND-MODE-001");
    if (pdfa1) {
        list(g.stroke_alpha, "PDFA1B-EXTGSTATE-STROKE-ALPHA-001");
        list(g.fill_alpha, "PDFA1B-EXTGSTATE-FILL-ALPHA-001");
    } else {
        // A blending colour space is needed only where no output intent
        // supplies one.
        if (!output_color_space) list(g.pages_with_transparency_missing_cs, "PDFA1B-TRANSPARENCY-GROUP-CS-001");
        list(g.extgstate_htp, "PDFA1B-EXTGSTATE-HTP-001");
        list(g.halftone_types, "PDFA1B-HALFTONE-TYPE-001");
        list(g.halftone_names, "PDFA1B-HALFTONE-NAME-001");
        list(content.icc_cmyk_overprint, "PDFA1B-ICCBased-CMYK-OVERPRINT-001");
        list(content.inherited_resources, "PDFA1B-CONTENT-RESOURCES-001");
        list(g.halftone_transfer_functions, "PDFA1B-HALFTONE-TRANSFER-FUNCTION-001");
    }

    const auto single = [&out](const char* rule, std::string message) {
        out.push(failure(rule, std::move(message), std::nullopt, FailureCategory::Conformance));
    };
    if (!content.undefined_operators.empty()) {
        std::string entries;
        for (const auto& [op, context] : content.undefined_operators) {
            if (!entries.empty()) entries.append("; ");
            entries.append(format_text("{}: {}", context, op));
        }
        single("PDFA1B-CONTENT-OPERATOR-001", "content uses operators not defined by PDF 1.4: " + entries);
    }
    if (content.inline_image_lzw_context) {
        single("PDFA1B-INLINE-IMAGE-LZW-001",
               format_text("{} declares the forbidden LZW inline-image filter", *content.inline_image_lzw_context));
    }
    if (content.inline_image_interpolate_context) {
        single("PDFA1B-IMAGE-INTERPOLATE-001",
               format_text("{} sets the forbidden true inline-image interpolation flag",
                           *content.inline_image_interpolate_context));
    }
}

void register_graphics_rules(RuleTable& table) {
    using namespace profiles;
    table.add({
        .name = "graphics state and transparency",
        .ids = {{"PDFA1B-EXTGSTATE-TR-001"},
                {"PDFA1B-EXTGSTATE-TR2-001"},
                {"PDFA1B-RENDERING-INTENT-001"},
                {"PDFA1B-EXTGSTATE-SMASK-001", kPdfA1},
                {"PDFA1B-XOBJECT-SMASK-001", kPdfA1},
                {"PDFA1B-TRANSPARENCY-GROUP-001", kPdfA1},
                {"PDFA1B-EXTGSTATE-BLEND-MODE-001"},
                {"PDFA1B-EXTGSTATE-STROKE-ALPHA-001", kPdfA1},
                {"PDFA1B-EXTGSTATE-FILL-ALPHA-001", kPdfA1},
                {"PDFA1B-TRANSPARENCY-GROUP-CS-001", kPdfA23},
                {"PDFA1B-EXTGSTATE-HTP-001", kPdfA23},
                {"PDFA1B-HALFTONE-TYPE-001", kPdfA23},
                {"PDFA1B-HALFTONE-NAME-001", kPdfA23},
                {"PDFA1B-ICCBased-CMYK-OVERPRINT-001", kPdfA23},
                {"PDFA1B-CONTENT-RESOURCES-001", kPdfA23},
                {"PDFA1B-HALFTONE-TRANSFER-FUNCTION-001", kPdfA23},
                {"PDFA1B-CONTENT-OPERATOR-001"},
                {"PDFA1B-INLINE-IMAGE-LZW-001"},
                {"PDFA1B-IMAGE-INTERPOLATE-001", SharedId::Yes}},
        .profiles = kPdfA,
        .category = FailureCategory::Conformance,
        .reads = {Fact::Document, Fact::Graphics, Fact::Content},
        .pdfa = step(18),
        .pdfua = kNotInSequence,
        .check =
            [](RuleContext& c) {
                validate_graphics(c.profile(), c.graphics(), c.content(),
                                  pdfa_output_color_space(c.document().output_intents_summary.entries), c.out());
            },
    });
}

}  // namespace orlune
