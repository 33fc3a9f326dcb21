#include "orlune/rules/font_rules.h"

#include <algorithm>

#include "orlune/rules/rule_table.h"

namespace orlune {

namespace {

bool by_object_then_description(const RuleFailure& a, const RuleFailure& b) {
    if (a.object_id != b.object_id) return a.object_id < b.object_id;
    return a.description < b.description;
}

}  // namespace

void validate_font_dictionaries(ValidationProfile profile, const FontEmbeddingSummary& s, ValidationFailures& out) {
    const bool pdfa1 = is_pdfa_1(profile);
    const auto joined = [&out](const auto& list, std::string_view rule) { aggregate_failures(list, rule, out); };
    joined(s.invalid_types, "PDFA1B-FONT-TYPE-001");
    joined(s.invalid_subtypes, "PDFA1B-FONT-SUBTYPE-001");
    joined(s.invalid_base_fonts, "PDFA1B-FONT-BASEFONT-001");
    joined(s.invalid_first_chars, "PDFA1B-FONT-FIRSTCHAR-001");
    joined(s.invalid_last_chars, "PDFA1B-FONT-LASTCHAR-001");
    joined(s.invalid_widths, "PDFA1B-FONT-WIDTHS-001");
    joined(pdfa1 ? s.invalid_font_file_subtypes : s.invalid_font_file_subtypes_pdfa2, "PDFA1B-FONT-FILE-SUBTYPE-001");
    joined(pdfa1 ? s.incompatible_type0_system_info : s.incompatible_type0_system_info_pdfa2,
           "PDFA1B-TYPE0-CID-SYSTEM-INFO-001");
    joined(pdfa1 ? s.invalid_cid_to_gid_maps : s.invalid_cid_to_gid_maps_pdfa2, "PDFA1B-CIDTOGIDMAP-001");
    joined(s.unembedded_cmaps, "PDFA1B-CMAP-EMBEDDING-001");
    joined(s.invalid_cmap_wmodes, "PDFA1B-CMAP-WMODE-001");
    joined(s.invalid_cmap_cids, "PDFA1B-CMAP-CID-RANGE-001");
    if (!pdfa1) joined(s.invalid_cmap_references, "PDFA1B-CMAP-REFERENCE-001");
    joined(s.oversized_cmap_cids, "PDFA1B-CMAP-MAX-CID-001");
    if (pdfa1) {
        // Only PDF/A-1 requires a Type 1 subset to have a /CharSet; a /CharSet
        // that is there must list every rendered glyph under every part.
        std::vector<RuleFailure> charsets = s.missing_type1_subset_charsets;
        charsets.insert(charsets.end(), s.invalid_type1_subset_charsets.begin(), s.invalid_type1_subset_charsets.end());
        joined(charsets, "PDFA1B-TYPE1-SUBSET-CHARSET-001");
    } else {
        joined(s.invalid_type1_subset_charsets, "PDFA1B-TYPE1-SUBSET-CHARSET-001");
    }
    joined(s.invalid_cid_subset_cidsets, "PDFA1B-CID-SUBSET-CIDSET-001");
    joined(pdfa1 ? s.invalid_nonsymbolic_truetype_encodings : s.invalid_nonsymbolic_truetype_encodings_pdfa2,
           "PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001");
    joined(s.invalid_symbolic_truetype_encodings, "PDFA1B-TRUETYPE-SYMBOLIC-ENCODING-001");
    joined(pdfa1 ? s.invalid_symbolic_truetype_cmaps : s.invalid_symbolic_truetype_cmaps_pdfa2,
           "PDFA1B-TRUETYPE-SYMBOLIC-CMAP-001");
    joined(s.missing_truetype_glyphs, "PDFA1B-TRUETYPE-GLYPH-PRESENCE-001");
    joined(s.missing_type1_glyphs, "PDFA1B-TYPE1-GLYPH-PRESENCE-001");
    joined(s.inconsistent_truetype_widths, "PDFA1B-TRUETYPE-GLYPH-WIDTH-001");
    joined(s.excessive_graphics_state_nesting, "PDFA1B-GRAPHICS-STATE-NESTING-001");
    if (pdfa1) {
        // PDF/A-1 reports these as second failures of the rules above.
        joined(s.missing_cid_subset_cidsets, "PDFA1B-CID-SUBSET-CIDSET-001");
        joined(s.invalid_nonsymbolic_truetype_cmaps, "PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001");
        joined(s.unembedded_predefined_cmaps, "PDFA1B-CMAP-EMBEDDING-001");
    } else {
        joined(s.invalid_nonsymbolic_truetype_cmaps, "PDFA1B-TRUETYPE-NONSYMBOLIC-CMAP-001");
    }
}

void validate_font_embedding(const FontEmbeddingSummary& s, ValidationFailures& out) {
    if (s.failures.empty()) return;
    auto [object_id, text] = joined_failure(s.failures);
    out.push(failure("PDFA1B-FONT-EMBEDDING-001", "font program is not embedded for " + text, object_id,
                     FailureCategory::Conformance));
}

void validate_fonts_pdfua1(const FontEmbeddingSummary& s, ValidationFailures& out) {
    const auto located = [&out](const auto& list, std::string_view rule) {
        aggregate_failures_with_location(list, rule, std::nullopt, out);
    };
    located(s.incompatible_type0_system_info_pdfua1, "PDFUA1-TYPE0-CID-SYSTEM-INFO-001");
    located(s.failures, "PDFUA1-FONT-EMBEDDING-001");
    located(s.invalid_type1_charsets_pdfua1, "PDFUA1-FONT-TYPE1-CHARSET-001");
    located(s.invalid_cid_subset_cidsets_pdfua1, "PDFUA1-CID-SUBSET-CIDSET-001");
    std::vector<RuleFailure> glyphs = s.missing_truetype_glyphs;
    glyphs.insert(glyphs.end(), s.missing_type1_glyphs.begin(), s.missing_type1_glyphs.end());
    std::sort(glyphs.begin(), glyphs.end(), by_object_then_description);
    located(glyphs, "PDFUA1-FONT-GLYPH-PRESENCE-001");
    located(s.inconsistent_truetype_widths, "PDFUA1-FONT-GLYPH-WIDTH-001");
    located(s.invalid_nonsymbolic_truetype_cmaps, "PDFUA1-TRUETYPE-NONSYMBOLIC-CMAP-001");
    located(s.invalid_nonsymbolic_truetype_encodings_pdfua1, "PDFUA1-TRUETYPE-NONSYMBOLIC-ENCODING-001");
    located(s.invalid_symbolic_truetype_encodings, "PDFUA1-TRUETYPE-SYMBOLIC-ENCODING-001");
    located(s.invalid_symbolic_truetype_cmaps_pdfa2, "PDFUA1-TRUETYPE-SYMBOLIC-CMAP-001");
    located(s.invalid_unicode_mappings, "PDFUA1-FONT-UNICODE-MAPPING-001");
    located(s.invalid_unicode_values_pdfua1, "PDFUA1-FONT-UNICODE-VALUE-001");
    located(s.notdef_glyphs_pdfua1, "PDFUA1-NOTDEF-GLYPH-001");
    located(s.invalid_cid_to_gid_maps_pdfa2, "PDFUA1-CIDTOGIDMAP-001");
    located(s.unembedded_cmaps, "PDFUA1-CMAP-EMBEDDING-001");
    located(s.invalid_cmap_wmodes, "PDFUA1-CMAP-WMODE-001");
    located(s.invalid_cmap_references, "PDFUA1-CMAP-REFERENCE-001");
}

void register_font_rules(RuleTable& table) {
    using namespace profiles;
    using P = ValidationProfile;
    static constexpr ProfileSet kUnicodeMapping = {P::PdfA1a, P::PdfA2a, P::PdfA2u, P::PdfA3a, P::PdfA3u};
    static constexpr ProfileSet kUnicodeValue = {P::PdfA2a, P::PdfA2u, P::PdfA3a, P::PdfA3u};
    static constexpr ProfileSet kPuaActualText = {P::PdfA2a, P::PdfA3a};
    table.add({
        .name = "font dictionaries and Unicode mapping",
        .ids = {{"PDFA1B-FONT-TYPE-001", pdfa_clauses("6.3.2", "6.2.11.2"),
                 "Font dictionaries have a Type entry of Font."},
                {"PDFA1B-FONT-SUBTYPE-001", pdfa_clauses("6.3.2", "6.2.11.2"),
                 "Font dictionaries have a Subtype naming a standard font type."},
                {"PDFA1B-FONT-BASEFONT-001", pdfa_clauses("6.3.2", "6.2.11.2"),
                 "Fonts other than Type 3 have a BaseFont entry."},
                {"PDFA1B-FONT-FIRSTCHAR-001", pdfa_clauses("6.3.2", "6.2.11.2"),
                 "Simple fonts, except standard 14 Type 1 fonts, have a FirstChar entry."},
                {"PDFA1B-FONT-LASTCHAR-001", pdfa_clauses("6.3.2", "6.2.11.2"),
                 "Simple fonts, except standard 14 Type 1 fonts, have a LastChar entry."},
                {"PDFA1B-FONT-WIDTHS-001", pdfa_clauses("6.3.2", "6.2.11.2"),
                 "Simple fonts, except standard 14 Type 1 fonts, have Widths with LastChar - FirstChar + 1 entries."},
                {"PDFA1B-FONT-FILE-SUBTYPE-001", pdfa_clauses("6.3.4", "6.2.11.4.1"),
                 "A FontFile3 Subtype is Type1C or CIDFontType0C, with OpenType also allowed from part 2 on."},
                {"PDFA1B-TYPE0-CID-SYSTEM-INFO-001", pdfa_clauses("6.3.3.1", "6.2.11.3.1"),
                 "A Type 0 font's CMap and descendant CIDFont have compatible CIDSystemInfo entries."},
                {"PDFA1B-CIDTOGIDMAP-001", pdfa_clauses("6.3.3.2", "6.2.11.3.2"),
                 "A Type 2 CIDFont has a CIDToGIDMap entry that is Identity or a stream."},
                {"PDFA1B-CMAP-EMBEDDING-001", pdfa_clauses("6.3.3.3", "6.2.11.3.3"),
                 "CMaps that are not predefined are embedded in the file."},
                {"PDFA1B-CMAP-WMODE-001", pdfa_clauses("6.3.3.3", "6.2.11.3.3"),
                 "The WMode of an embedded CMap dictionary matches the WMode in its CMap stream."},
                {"PDFA1B-CMAP-CID-RANGE-001", pdfa_clauses("6.1.12", "6.1.13"),
                 "Embedded CMaps used by fonts map no code to a CID above 65,535."},
                {"PDFA1B-CMAP-REFERENCE-001", pdfa_clauses("", "6.2.11.3.3"),
                 "CMaps reference through UseCMap only predefined CMaps of ISO 32000-1 Table 118.", kPdfA23},
                {"PDFA1B-CMAP-MAX-CID-001", pdfa_clauses("6.1.12", "6.1.13"),
                 "No embedded CMap stream in the file holds a CID above 65,535."},
                {"PDFA1B-TYPE1-SUBSET-CHARSET-001", pdfa_clauses("6.3.5", "6.2.11.4.2"),
                 "A Type 1 subset has a CharSet (part 1) that lists every glyph the text uses."},
                {"PDFA1B-CID-SUBSET-CIDSET-001", pdfa_clauses("6.3.5", "6.2.11.4.2"),
                 "A CIDFont subset has a CIDSet (part 1) that identifies every CID the text uses."},
                {"PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001", pdfa_clauses("6.3.7", "6.2.11.6"),
                 "Non-symbolic TrueType fonts use MacRoman or WinAnsi encoding, with only standard glyph names."},
                {"PDFA1B-TRUETYPE-SYMBOLIC-ENCODING-001", pdfa_clauses("6.3.7", "6.2.11.6"),
                 "Symbolic TrueType fonts have no Encoding entry in their font dictionary."},
                {"PDFA1B-TRUETYPE-SYMBOLIC-CMAP-001", pdfa_clauses("6.3.7", "6.2.11.6"),
                 "A symbolic TrueType program has exactly one cmap subtable, or from part 2 on a (3,0) one."},
                {"PDFA1B-TRUETYPE-GLYPH-PRESENCE-001", pdfa_clauses("6.3.4", "6.2.11.4.1"),
                 "Embedded TrueType programs contain every glyph that the text uses."},
                {"PDFA1B-TYPE1-GLYPH-PRESENCE-001", pdfa_clauses("6.3.4", "6.2.11.4.1"),
                 "Embedded Type 1 and CFF programs contain every glyph that the text uses."},
                {"PDFA1B-TRUETYPE-GLYPH-WIDTH-001", pdfa_clauses("6.3.6", "6.2.11.5"),
                 "Glyph widths given in the font dictionary agree with those in the embedded font program."},
                {"PDFA1B-GRAPHICS-STATE-NESTING-001", pdfa_clauses("6.1.12", "6.1.13"),
                 "Graphics state saves (q) nest no deeper than 28 levels."},
                {"PDFA1B-TRUETYPE-NONSYMBOLIC-CMAP-001", pdfa_clauses("", "6.2.11.6"),
                 "A non-symbolic TrueType program has a cmap subtable other than a lone (3,0) symbol one.", kPdfA23},
                {"PDFA1A-UNICODE-MAPPING-001", pdfa_clauses("6.3.8", "6.2.11.7.2"),
                 "Every character code used in text can be mapped to Unicode.", kUnicodeMapping},
                {"PDFA1B-UNICODE-VALUE-001", pdfa_clauses("", "6.2.11.7.2"),
                 "Unicode values mapped from text are not 0, U+FEFF or U+FFFE.", kUnicodeValue}},
        .profiles = kPdfA,
        .category = FailureCategory::Conformance,
        .reads = {Fact::Fonts},
        .pdfa = step(24),
        .pdfua = kNotInSequence,
        .check =
            [](RuleContext& c) {
                const FontEmbeddingSummary& s = c.font_embedding();
                validate_font_dictionaries(c.profile(), s, c.out());
                const P profile = c.profile();
                if (profile == P::PdfA1a) {
                    aggregate_failures(s.invalid_unicode_mappings, "PDFA1A-UNICODE-MAPPING-001", c.out());
                } else if (kUnicodeMapping.contains(profile)) {
                    // PDF/A-2 and PDF/A-3 exempt some Type 3 fonts.
                    std::vector<RuleFailure> kept;
                    for (const RuleFailure& f : s.invalid_unicode_mappings) {
                        const auto& ex = s.unicode_mapping_type3_exemptions;
                        bool exempt = std::any_of(ex.begin(), ex.end(), [&](const RuleFailure& e) {
                            return e.description == f.description && e.object_id == f.object_id;
                        });
                        if (!exempt) kept.push_back(f);
                    }
                    aggregate_failures(kept, "PDFA1A-UNICODE-MAPPING-001", c.out());
                }
                if (kUnicodeValue.contains(profile)) {
                    aggregate_failures(s.invalid_unicode_values, "PDFA1B-UNICODE-VALUE-001", c.out());
                }
            },
    });
    table.add({
        .name = "Private Use text, .notdef glyphs and font embedding",
        .ids = {{"PDFA1A-UNICODE-PUA-ACTUALTEXT-001", pdfa_clauses("", "6.2.11.7.3"),
                 "Text mapped to Private Use Area code points has an ActualText replacement.", kPuaActualText},
                {"PDFA1B-NOTDEF-GLYPH-001", pdfa_clauses("", "6.2.11.8"),
                 "Text does not show the .notdef glyph.", kPdfA23},
                {"PDFA1B-FONT-EMBEDDING-001", pdfa_clauses("6.3.4", "6.2.11.4.1"),
                 "Every font used for rendering has its font program embedded."}},
        .profiles = kPdfA,
        .category = FailureCategory::Conformance,
        .reads = {Fact::Fonts},
        .pdfa = step(25),
        .pdfua = kNotInSequence,
        .check =
            [](RuleContext& c) {
                const FontEmbeddingSummary& s = c.font_embedding();
                if (kPuaActualText.contains(c.profile())) {
                    aggregate_failures(s.unicode_pua_without_actual_text, "PDFA1A-UNICODE-PUA-ACTUALTEXT-001",
                                       c.out());
                }
                if (!is_pdfa_1(c.profile())) aggregate_failures(s.notdef_glyphs, "PDFA1B-NOTDEF-GLYPH-001", c.out());
                validate_font_embedding(s, c.out());
            },
    });
    table.add({
        .name = "PDF/UA-1 fonts",
        .ids = {{"PDFUA1-TYPE0-CID-SYSTEM-INFO-001", pdfua1_clause("7.21.3.1"),
                 "A Type 0 font's CMap and descendant CIDFont have compatible CIDSystemInfo entries."},
                {"PDFUA1-FONT-EMBEDDING-001", pdfua1_clause("7.21.4.1"),
                 "Every font used for rendering has its font program embedded."},
                {"PDFUA1-FONT-TYPE1-CHARSET-001", pdfua1_clause("7.21.4.2"),
                 "A CharSet of a Type 1 subset font lists every glyph the text uses."},
                {"PDFUA1-CID-SUBSET-CIDSET-001", pdfua1_clause("7.21.4.2"),
                 "A CIDSet of a CIDFont subset identifies every CID the text uses."},
                {"PDFUA1-FONT-GLYPH-PRESENCE-001", pdfua1_clause("7.21.4.1"),
                 "Embedded font programs contain every glyph that the text uses."},
                {"PDFUA1-FONT-GLYPH-WIDTH-001", pdfua1_clause("7.21.5"),
                 "Glyph widths given in the font dictionary agree with those in the embedded font program."},
                {"PDFUA1-TRUETYPE-NONSYMBOLIC-CMAP-001", pdfua1_clause("7.21.6"),
                 "A non-symbolic TrueType program has a cmap subtable other than a lone (3,0) symbol one."},
                {"PDFUA1-TRUETYPE-NONSYMBOLIC-ENCODING-001", pdfua1_clause("7.21.6"),
                 "Non-symbolic TrueType fonts use MacRoman or WinAnsi encoding and embed a (3,1) cmap."},
                {"PDFUA1-TRUETYPE-SYMBOLIC-ENCODING-001", pdfua1_clause("7.21.6"),
                 "Symbolic TrueType fonts have no Encoding entry in their font dictionary."},
                {"PDFUA1-TRUETYPE-SYMBOLIC-CMAP-001", pdfua1_clause("7.21.6"),
                 "A symbolic TrueType program has exactly one cmap subtable, or a (3,0) one."},
                {"PDFUA1-FONT-UNICODE-MAPPING-001", pdfua1_clause("7.21.7"),
                 "Every character code used in text can be mapped to Unicode."},
                {"PDFUA1-FONT-UNICODE-VALUE-001", pdfua1_clause("7.21.7"),
                 "Unicode values mapped from text are not 0, U+FEFF or U+FFFE."},
                {"PDFUA1-NOTDEF-GLYPH-001", pdfua1_clause("7.21.8"), "Text does not show the .notdef glyph."},
                {"PDFUA1-CIDTOGIDMAP-001", pdfua1_clause("7.21.3.2"),
                 "A Type 2 CIDFont has a CIDToGIDMap entry that is Identity or a stream."},
                {"PDFUA1-CMAP-EMBEDDING-001", pdfua1_clause("7.21.3.3"),
                 "CMaps that are not predefined are embedded in the file."},
                {"PDFUA1-CMAP-WMODE-001", pdfua1_clause("7.21.3.3"),
                 "The WMode of an embedded CMap dictionary matches the WMode in its CMap stream."},
                {"PDFUA1-CMAP-REFERENCE-001", pdfua1_clause("7.21.3.3"),
                 "CMaps reference through UseCMap only predefined CMaps of ISO 32000-1 Table 118."}},
        .profiles = kPdfUa1,
        .category = FailureCategory::Conformance,
        .reads = {Fact::Fonts},
        .pdfa = kNotInSequence,
        .pdfua = step(15),
        .check = [](RuleContext& c) { validate_fonts_pdfua1(c.font_embedding(), c.out()); },
    });
}

}  // namespace orlune
