// The fonts that page content used, turned into failure lists: font
// dictionaries, embedding, TrueType encodings and cmaps, composite fonts and
// their CMaps.
#pragma once

#include <vector>

#include "orlune/api/error.h"
#include "orlune/api/limits.h"
#include "orlune/base/inspection_need.h"
#include "orlune/base/result.h"
#include "orlune/base/rule_failure.h"
#include "orlune/content/content_support.h"
#include "orlune/cos/model.h"

namespace orlune {

struct FontEmbeddingSummary {
    std::vector<RuleFailure> failures;  // used, visible fonts that are not embedded
    std::vector<RuleFailure> invalid_types;
    std::vector<RuleFailure> invalid_subtypes;  // fonts of an unlisted /Subtype are not recorded, so never filled
    std::vector<RuleFailure> invalid_base_fonts;
    std::vector<RuleFailure> invalid_first_chars;
    std::vector<RuleFailure> invalid_last_chars;
    std::vector<RuleFailure> invalid_widths;
    std::vector<RuleFailure> invalid_font_file_subtypes;
    std::vector<RuleFailure> invalid_font_file_subtypes_pdfa2;
    std::vector<RuleFailure> incompatible_type0_system_info;
    std::vector<RuleFailure> incompatible_type0_system_info_pdfa2;
    std::vector<RuleFailure> incompatible_type0_system_info_pdfua1;
    std::vector<RuleFailure> invalid_cid_to_gid_maps;
    std::vector<RuleFailure> invalid_cid_to_gid_maps_pdfa2;
    std::vector<RuleFailure> unembedded_cmaps;
    std::vector<RuleFailure> unembedded_predefined_cmaps;
    std::vector<RuleFailure> invalid_cmap_wmodes;
    std::vector<RuleFailure> invalid_cmap_cids;
    std::vector<RuleFailure> invalid_cmap_references;
    std::vector<RuleFailure> oversized_cmap_cids;
    std::vector<RuleFailure> invalid_type1_subset_charsets;
    std::vector<RuleFailure> invalid_type1_charsets_pdfua1;
    std::vector<RuleFailure> missing_type1_subset_charsets;  // Type 1 subsets without a /CharSet string
    std::vector<RuleFailure> invalid_cid_subset_cidsets;
    std::vector<RuleFailure> invalid_cid_subset_cidsets_pdfua1;
    std::vector<RuleFailure> missing_cid_subset_cidsets;
    std::vector<RuleFailure> invalid_nonsymbolic_truetype_encodings;
    std::vector<RuleFailure> invalid_nonsymbolic_truetype_encodings_pdfa2;
    std::vector<RuleFailure> invalid_nonsymbolic_truetype_encodings_pdfua1;
    std::vector<RuleFailure> invalid_nonsymbolic_truetype_cmaps;
    std::vector<RuleFailure> invalid_symbolic_truetype_encodings;
    std::vector<RuleFailure> invalid_symbolic_truetype_cmaps;
    std::vector<RuleFailure> invalid_symbolic_truetype_cmaps_pdfa2;
    std::vector<RuleFailure> invalid_unicode_mappings;
    std::vector<RuleFailure> unicode_mapping_type3_exemptions;
    std::vector<RuleFailure> invalid_unicode_values;
    std::vector<RuleFailure> invalid_unicode_values_pdfua1;
    std::vector<RuleFailure> unicode_pua_without_actual_text;
    std::vector<RuleFailure> notdef_glyphs;
    std::vector<RuleFailure> notdef_glyphs_pdfua1;
    std::vector<RuleFailure> missing_truetype_glyphs;
    std::vector<RuleFailure> missing_type1_glyphs;
    std::vector<RuleFailure> inconsistent_truetype_widths;
    RuleFailureList excessive_graphics_state_nesting;  // the content's own list
};

namespace fonts {

// Every font the content selected with Tf. With the need NotApplicable only
// the whole-file CMap scan runs. Resolution errors and the decode limits end
// the inspection.
Result<FontEmbeddingSummary, PdfError> inspect(const ObjectStore& document, const SafetyLimits& limits,
                                               const ContentExecutionSummary& content, InspectionNeed font_details);

// A font descriptor with a /FontFile, /FontFile2 or /FontFile3 stream that
// holds a usable program.
Result<bool, PdfError> font_is_embedded(const ObjectStore& document, const PdfDict& font, const SafetyLimits& limits);

// Decodes, without inspecting, the program, CMap and ToUnicode streams of the
// fonts given (resource values as content met them) and of their descendant
// fonts, so that a lazy run that stops before the font inspection still
// meets the font decoding limit. Each stream object is decoded once.
std::optional<PdfError> check_font_stream_limits(const ObjectStore& document, const std::vector<PdfValue>& fonts,
                                                 const SafetyLimits& limits);

}  // namespace fonts

}  // namespace orlune
