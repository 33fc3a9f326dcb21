// What the fonts that page content used are found to be: font dictionaries,
// embedding, TrueType encodings and cmaps, composite fonts and their CMaps.
// The rules judge these findings for each profile.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "orlune/vocabulary/error.h"
#include "orlune/vocabulary/limits.h"
#include "orlune/base/inspection_need.h"
#include "orlune/base/result.h"
#include "orlune/base/rule_failure.h"
#include "orlune/content/content_support.h"
#include "orlune/cos/model.h"

namespace orlune {

// A used font as the failure texts name it ("font object 12 0", ...), with
// its object id.
struct FontRef {
    std::string description;
    std::optional<PdfObjectId> object_id;
};

// A /FontFile, /FontFile2 or /FontFile3 stream whose /Subtype is a name other
// than Type1C and CIDFontType0C (the first such stream of a descriptor).
struct FontFileSubtype {
    FontRef font;
    std::string subtype;  // as the name is written, not yet made valid UTF-8
};

// A Type 0 font whose CMap and descendant CIDFont do not describe one
// character collection with a CMap Supplement at least the CIDFont's: a
// Registry or Ordering differs or is missing, or a Supplement is missing or
// lower in the CMap.
struct Type0SystemInfoMismatch {
    FontRef font;
    bool registry_or_ordering_differ = false;
};

// A Type 0 font whose descendant is an embedded Type 2 CIDFont without a
// /CIDToGIDMap that is Identity or a stream.
struct MissingCidToGidMap {
    FontRef font;
    bool invisible = false;  // the font's first use showed text in rendering mode 3
};

// A non-symbolic TrueType font whose /Encoding is not a bare MacRomanEncoding
// or WinAnsiEncoding, or whose embedded program has no (3,1) cmap subtable.
struct NonsymbolicTrueTypeEncoding {
    FontRef font;
    bool standard_base_encoding = false;  // the base encoding is MacRoman or WinAnsi
    bool differences = false;             // the encoding dictionary has /Differences
    // The /Differences name only known glyphs and the program has a (3,1) cmap to look them up in.
    bool differences_unicode_compliant = false;
    bool embedded_without_unicode_cmap = false;  // embedded, and the program has no (3,1) cmap
};

// A symbolic TrueType font whose embedded program has other than one cmap
// subtable.
struct SymbolicTrueTypeCmaps {
    FontRef font;
    std::size_t subtables = 0;
    bool microsoft_symbol = false;  // one of them is (3,0)
};

// A used font whose ToUnicode CMap maps a code to U+0000, U+FEFF or U+FFFE.
struct ReservedUnicodeValues {
    FontRef font;
    bool shows_visible_text = false;  // found by the check of the font's visible shown text
};

struct FontEmbeddingSummary {
    std::vector<RuleFailure> failures;  // used, visible fonts that are not embedded
    std::vector<RuleFailure> invalid_types;
    std::vector<RuleFailure> invalid_subtypes;  // fonts of an unlisted /Subtype are not recorded, so never filled
    std::vector<RuleFailure> invalid_base_fonts;
    std::vector<RuleFailure> invalid_first_chars;
    std::vector<RuleFailure> invalid_last_chars;
    std::vector<RuleFailure> invalid_widths;
    std::vector<FontFileSubtype> font_file_subtypes;
    std::vector<Type0SystemInfoMismatch> type0_system_info_mismatches;
    std::vector<MissingCidToGidMap> missing_cid_to_gid_maps;
    std::vector<RuleFailure> unembedded_cmaps;
    std::vector<RuleFailure> unembedded_predefined_cmaps;
    std::vector<RuleFailure> invalid_cmap_wmodes;
    std::vector<RuleFailure> invalid_cmap_cids;
    std::vector<RuleFailure> invalid_cmap_references;
    std::vector<RuleFailure> oversized_cmap_cids;
    std::vector<RuleFailure> invalid_type1_subset_charsets;
    std::vector<RuleFailure> type1_charsets_omitting_program_glyphs;  // against the whole embedded program
    std::vector<RuleFailure> missing_type1_subset_charsets;  // Type 1 subsets without a /CharSet string
    std::vector<RuleFailure> invalid_cid_subset_cidsets;
    std::vector<RuleFailure> cid_sets_omitting_program_cids;  // against the whole embedded program
    std::vector<RuleFailure> missing_cid_subset_cidsets;
    std::vector<NonsymbolicTrueTypeEncoding> nonsymbolic_truetype_encodings;
    std::vector<RuleFailure> invalid_nonsymbolic_truetype_cmaps;
    std::vector<RuleFailure> invalid_symbolic_truetype_encodings;
    std::vector<SymbolicTrueTypeCmaps> symbolic_truetype_cmaps;
    std::vector<RuleFailure> invalid_unicode_mappings;
    std::vector<RuleFailure> unicode_mapping_type3_exemptions;
    std::vector<ReservedUnicodeValues> reserved_unicode_values;
    std::vector<RuleFailure> unicode_pua_without_actual_text;
    std::vector<RuleFailure> notdef_glyphs;  // selected by the bytes shown in visible text
    std::vector<RuleFailure> notdef_glyphs_in_text_runs;  // selected in any text run, whatever its rendering mode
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
