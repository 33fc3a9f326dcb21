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
        .ids = {{"PDFA1B-EXTGSTATE-TR-001", pdfa_clauses("6.2.8", "6.2.5"),
                 "Graphics state parameter dictionaries have no TR entry."},
                {"PDFA1B-EXTGSTATE-TR2-001", pdfa_clauses("6.2.8", "6.2.5"),
                 "A TR2 entry in a graphics state parameter dictionary, if present, is Default."},
                {"PDFA1B-RENDERING-INTENT-001", pdfa_clauses("6.2.9", "6.2.6"),
                 "Rendering intents are one of the four standard ISO 32000-1 intents."},
                {"PDFA1B-EXTGSTATE-SMASK-001", pdfa_clauses("6.4", ""),
                 "An SMask entry in a graphics state parameter dictionary is None.", kPdfA1},
                {"PDFA1B-XOBJECT-SMASK-001", pdfa_clauses("6.4", ""), "Image XObjects have no SMask entry.", kPdfA1},
                {"PDFA1B-TRANSPARENCY-GROUP-001", pdfa_clauses("6.4", ""),
                 "Form XObjects and pages have no transparency group (Group with S Transparency).", kPdfA1},
                {"PDFA1B-EXTGSTATE-BLEND-MODE-001", pdfa_clauses("6.4", "6.2.10"),
                 "Blend modes are Normal or Compatible in part 1, standard ISO 32000-1 modes from part 2 on."},
                {"PDFA1B-EXTGSTATE-STROKE-ALPHA-001", pdfa_clauses("6.4", ""),
                 "The stroking alpha CA of a graphics state parameter dictionary is 1.0.", kPdfA1},
                {"PDFA1B-EXTGSTATE-FILL-ALPHA-001", pdfa_clauses("6.4", ""),
                 "The non-stroking alpha ca of a graphics state parameter dictionary is 1.0.", kPdfA1},
                {"PDFA1B-TRANSPARENCY-GROUP-CS-001", pdfa_clauses("", "6.2.10"),
                 "Without an output intent, a page using transparency has a group with a blending colour space.", kPdfA23},
                {"PDFA1B-EXTGSTATE-HTP-001", pdfa_clauses("", "6.2.5"),
                 "Graphics state parameter dictionaries have no HTP entry.", kPdfA23},
                {"PDFA1B-HALFTONE-TYPE-001", pdfa_clauses("", "6.2.5"),
                 "Halftones have a HalftoneType of 1 or 5.", kPdfA23},
                {"PDFA1B-HALFTONE-NAME-001", pdfa_clauses("", "6.2.5"),
                 "Halftone dictionaries have no HalftoneName entry.", kPdfA23},
                {"PDFA1B-ICCBased-CMYK-OVERPRINT-001", pdfa_clauses("", "6.2.4.2"),
                 "With overprinting on an ICCBased CMYK colour space, the overprint mode is not 1.", kPdfA23},
                {"PDFA1B-CONTENT-RESOURCES-001", pdfa_clauses("", "6.2.2"),
                 "Content streams that use resources have an explicitly associated Resources dictionary.", kPdfA23},
                {"PDFA1B-HALFTONE-TRANSFER-FUNCTION-001", pdfa_clauses("", "6.2.5"),
                 "A halftone has a TransferFunction exactly for the non-process colorants of a type 5 halftone.", kPdfA23},
                {"PDFA1B-CONTENT-OPERATOR-001", pdfa_clauses("6.2.10", "6.2.2"),
                 "Content streams use only operators defined by the PDF specification, even inside BX/EX."},
                {"PDFA1B-INLINE-IMAGE-LZW-001", pdfa_clauses("6.1.10", "6.1.10"),
                 "Inline images do not use the LZWDecode filter."},
                {"PDFA1B-IMAGE-INTERPOLATE-001", pdfa_clauses("6.2.4", "6.2.8"),
                 "Image XObjects and inline images do not ask for interpolation.", SharedId::Yes}},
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
