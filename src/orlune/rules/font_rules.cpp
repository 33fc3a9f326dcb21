/*
 * Declares the font rules as three constexpr tables of FontRule: dictionary and Unicode rules for
 * PDF/A, text and embedding rules for PDF/A, and PDF/UA-1 font rules. Each table runs over one
 * FontEmbeddingSummary. A table entry either names a summary list, which is joined into one
 * failure, or names a check function that filters or combines findings by profile, often keeping a
 * different set of findings for PDF/A-1 than for later parts. run_font_rules skips entries whose
 * profile set excludes the current profile, so one table serves every part. register_font_rules
 * places the tables at PDF/A steps 24 and 25 and at PDF/UA step 15. Two of the tables can also be
 * run directly.
 */
#include "orlune/rules/font_rules.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>

#include "orlune/base/text_format.h"
#include "orlune/rules/rule_table.h"

namespace orlune {

namespace {

using P = ValidationProfile;

// Unicode mapping is a requirement of the accessible (a) and Unicode (u) levels.
constexpr ProfileSet kUnicodeMapping = profiles::where([](const ProfileDescriptor& d) {
    // The set is built from the profile descriptors: PDF/A profiles at level a or u.
    return d.family == StandardFamily::PdfA && (d.level == 'a' || d.level == 'u');
});
// Unicode value rules are limited further to parts 2 and 3, because the rule has no part 1 clause.
constexpr ProfileSet kUnicodeValue = kUnicodeMapping & profiles::kPdfA23;
// The Private Use ActualText rule applies only to level a of parts 2 and 3.
constexpr ProfileSet kPuaActualText = profiles::kLevelA & profiles::kPdfA23;

// A check of its own for one rule: reports `rule_id` when the summary's
// findings fail under the profile.
using FindingCheck = void (*)(std::string_view rule_id, ValidationProfile profile, const FontEmbeddingSummary& s,
                              ValidationFailures& out);

// A rule of a font entry: one aggregation of a summary list, or its own check.
// A rule runs only for the profiles its declaration names.
struct FontRule {
    // In each table, an entry sets either `list` or `check`. When `list` is set, `check` is never
    // consulted.
    RuleId rule;
    std::vector<RuleFailure> FontEmbeddingSummary::*list = nullptr;
    FindingCheck check = nullptr;
    std::string_view wording = {};  // after the first finding's text, for a list
};

// Failures are pushed in table order, and a check function may push more than one failure under
// its rule id.
void run_font_rules(std::span<const FontRule> rules, ValidationProfile profile, const FontEmbeddingSummary& s,
                    ValidationFailures& out) {
    for (const FontRule& r : rules) {
        if (!r.rule.profiles.contains(profile)) continue;
        if (r.list) {
            // With an empty wording, the joined failure is just the first finding's text.
            aggregate_failures(s.*r.list, r.rule.id, r.wording, out);
        } else {
            r.check(r.rule.id, profile, s, out);
        }
    }
}

// One failure for the findings `keep` selects, worded by `text` as
// "{font} {message}": the first kept finding's text; its object id only when
// every kept finding has that text and that id; one check per kept finding.
template <class Finding, class Keep, class Text>
void aggregate_findings(const std::vector<Finding>& findings, Keep keep, Text text, std::string_view rule_id,
                        ValidationFailures& out) {
    // Findings are filtered by `keep`, and `text` is called only for the first kept finding and
    // while the kept findings are still alike. A finding whose font has no object id clears the
    // joined id.
    JoinedFindings join;
    for (const Finding& f : findings) {
        if (keep(f)) join.add(f.font.object_id, [&] { return text(f); });
    }
    join.report(rule_id, out);
}

// "{font} {message}" for findings of one fixed message.
auto worded(std::string_view message) {
    // The lambda captures the view, not a copy, so the message must outlive it. The callers here
    // pass literals or kNonsymbolicEncoding.
    return [message](const auto& f) { return format_text("{} {}", f.font.description, message); };
}

constexpr auto kAll = [](const auto&) { return true; };

bool by_object_then_description(const RuleFailure& a, const RuleFailure& b) {
    // Object ids are ordered first and descriptions break ties. A finding with no object sorts
    // before any finding that has one, as optional's ordering places an empty value first.
    if (a.object_id != b.object_id) return a.object_id < b.object_id;
    return a.description < b.description;
}

// ---------------------------------------------------------------- checks

// PDF/A-1 allows only Type1C and CIDFontType0C programs in /FontFile3; later
// parts also OpenType.
void check_font_file_subtypes(std::string_view id, ValidationProfile profile, const FontEmbeddingSummary& s,
                              ValidationFailures& out) {
    // PDF/A-1 keeps every listed subtype, OpenType included. Later parts drop OpenType findings,
    // so an OpenType FontFile3 fails only under part 1.
    const bool pdfa1 = is_pdfa_1(profile);
    aggregate_findings(
        s.font_file_subtypes, [pdfa1](const FontFileSubtype& f) { return pdfa1 || f.subtype != "OpenType"; },
        [](const FontFileSubtype& f) {
            return format_text("{} uses unsupported embedded font subtype /{}", f.font.description,
                               utf8_lossy(f.subtype));
        },
        id, out);
}

// PDF/A-1 compares the Registry and Ordering; later parts and PDF/UA-1 also
// need a CMap Supplement at least the CIDFont's.
void check_type0_system_info(std::string_view id, ValidationProfile profile, const FontEmbeddingSummary& s,
                             ValidationFailures& out) {
    // PDF/A-1 reports only Registry or Ordering differences, so a font that differs only in
    // Supplement passes part 1. Later parts and PDF/UA-1 report every mismatch.
    if (is_pdfa_1(profile)) {
        aggregate_findings(
            s.type0_system_info_mismatches,
            [](const Type0SystemInfoMismatch& f) { return f.registry_or_ordering_differ; },
            worded("has incompatible CIDSystemInfo Registry or Ordering values in its CIDFont and CMap"), id, out);
    } else {
        aggregate_findings(s.type0_system_info_mismatches, kAll,
                           worded("has incompatible CIDSystemInfo Registry, Ordering, or Supplement values in its "
                                  "CIDFont and CMap"),
                           id, out);
    }
}

// PDF/A-1 judges only fonts whose text is not invisible (rendering mode 3).
void check_cid_to_gid_maps(std::string_view id, ValidationProfile profile, const FontEmbeddingSummary& s,
                           ValidationFailures& out) {
    // Under PDF/A-1, fonts used only for invisible text are dropped. Other profiles keep every
    // finding.
    const bool pdfa1 = is_pdfa_1(profile);
    aggregate_findings(
        s.missing_cid_to_gid_maps, [pdfa1](const MissingCidToGidMap& f) { return !pdfa1 || !f.invisible; },
        worded("has a used Type 2 CIDFont descendant without a valid /CIDToGIDMap"), id, out);
}

// PDF/A-1 also reports predefined CMaps that are embedded nonetheless, after
// the CMaps that are not embedded.
void check_cmap_embedding(std::string_view id, ValidationProfile profile, const FontEmbeddingSummary& s,
                          ValidationFailures& out) {
    // Unembedded CMaps come first. Under PDF/A-1, embedded predefined CMaps follow as a second
    // failure with the same rule id, so this rule can push two entries.
    aggregate_failures(s.unembedded_cmaps, id, out);
    if (is_pdfa_1(profile)) aggregate_failures(s.unembedded_predefined_cmaps, id, out);
}

// Only PDF/A-1 requires a Type 1 subset to have a /CharSet; a /CharSet that
// is there must list every rendered glyph under every part.
void check_type1_subset_charsets(std::string_view id, ValidationProfile profile, const FontEmbeddingSummary& s,
                                 ValidationFailures& out) {
    if (is_pdfa_1(profile)) {
        // Under PDF/A-1, missing and invalid CharSets are copied into one list, missing first, and
        // reported as a single failure. Later parts report only the invalid ones.
        std::vector<RuleFailure> charsets = s.missing_type1_subset_charsets;
        charsets.insert(charsets.end(), s.invalid_type1_subset_charsets.begin(), s.invalid_type1_subset_charsets.end());
        aggregate_failures(charsets, id, out);
    } else {
        aggregate_failures(s.invalid_type1_subset_charsets, id, out);
    }
}

// PDF/A-1 requires a CIDFont subset to have a /CIDSet, reported as a second
// failure after the rendered CIDs a /CIDSet omits.
void check_cid_subset_cidsets(std::string_view id, ValidationProfile profile, const FontEmbeddingSummary& s,
                              ValidationFailures& out) {
    // Invalid CIDSets come first, then, under PDF/A-1 only, missing CIDSets as a separate failure.
    aggregate_failures(s.invalid_cid_subset_cidsets, id, out);
    if (is_pdfa_1(profile)) aggregate_failures(s.missing_cid_subset_cidsets, id, out);
}

constexpr std::string_view kNonsymbolicEncoding =
    "is non-symbolic but lacks an unmodified MacRomanEncoding or WinAnsiEncoding";

// PDF/A-1 allows no /Differences at all and reports a non-symbolic program's
// unusable cmap here, as a second failure; later parts allow /Differences
// whose names the program's Unicode cmap maps.
void check_nonsymbolic_encodings_pdfa(std::string_view id, ValidationProfile profile, const FontEmbeddingSummary& s,
                                      ValidationFailures& out) {
    // PDF/A-1 fails any font without a standard base encoding and any font with Differences. Later
    // parts fail Differences only when their names are not Unicode compliant. A WinAnsi font with
    // compliant Differences therefore fails part 1 but passes part 2.
    if (is_pdfa_1(profile)) {
        aggregate_findings(
            s.nonsymbolic_truetype_encodings,
            [](const NonsymbolicTrueTypeEncoding& f) { return !f.standard_base_encoding || f.differences; },
            worded(kNonsymbolicEncoding), id, out);
        // Unusable non-symbolic cmaps are pushed as a second failure under this rule only for
        // PDF/A-1. Later parts give them their own rule.
        aggregate_failures(s.invalid_nonsymbolic_truetype_cmaps, id, out);
    } else {
        aggregate_findings(
            s.nonsymbolic_truetype_encodings,
            [](const NonsymbolicTrueTypeEncoding& f) {
                return !f.standard_base_encoding || (f.differences && !f.differences_unicode_compliant);
            },
            worded(kNonsymbolicEncoding), id, out);
    }
}

// PDF/UA-1 also needs an embedded program to have a (3,1) cmap subtable.
void check_nonsymbolic_encodings_pdfua1(std::string_view id, ValidationProfile, const FontEmbeddingSummary& s,
                                        ValidationFailures& out) {
    // The encoding test matches the part 2 and 3 test, plus any embedded program that lacks a
    // Unicode cmap subtable.
    aggregate_findings(
        s.nonsymbolic_truetype_encodings,
        [](const NonsymbolicTrueTypeEncoding& f) {
            return !f.standard_base_encoding || (f.differences && !f.differences_unicode_compliant) ||
                   f.embedded_without_unicode_cmap;
        },
        worded("is non-symbolic but does not define a correct MacRomanEncoding or WinAnsiEncoding mapping to the "
               "Adobe Glyph List and Microsoft Unicode cmap"),
        id, out);
}

// PDF/A-1 needs exactly one cmap subtable; later parts and PDF/UA-1 accept
// any number that includes a (3,0) one.
void check_symbolic_cmaps(std::string_view id, ValidationProfile profile, const FontEmbeddingSummary& s,
                          ValidationFailures& out) {
    // PDF/A-1 reports every listed symbolic font. Other profiles report only those without a
    // Microsoft symbol subtable. The message gives the subtable count, for example "contains 2
    // cmap subtables".
    const bool pdfa1 = is_pdfa_1(profile);
    aggregate_findings(
        s.symbolic_truetype_cmaps, [pdfa1](const SymbolicTrueTypeCmaps& f) { return pdfa1 || !f.microsoft_symbol; },
        [](const SymbolicTrueTypeCmaps& f) {
            return format_text("{} is symbolic but its embedded TrueType program contains {} cmap subtables",
                               f.font.description, f.subtables);
        },
        id, out);
}

void check_graphics_state_nesting(std::string_view id, ValidationProfile, const FontEmbeddingSummary& s,
                                  ValidationFailures& out) {
    aggregate_failures(s.excessive_graphics_state_nesting, id, out);
}

// PDF/A-2 and PDF/A-3 exempt some Type 3 fonts; PDF/A-1 does not.
void check_unicode_mappings(std::string_view id, ValidationProfile profile, const FontEmbeddingSummary& s,
                            ValidationFailures& out) {
    // For PDF/A-1a every invalid mapping counts. For any other profile, invalid mappings that also
    // appear in the Type 3 exemption list are removed first.
    if (profile == P::PdfA1a) {
        aggregate_failures(s.invalid_unicode_mappings, id, out);
        return;
    }
    std::vector<RuleFailure> kept;
    // A mapping is exempt only when an exemption has the same description and the same object id.
    // A match on one field alone does not exempt it.
    for (const RuleFailure& f : s.invalid_unicode_mappings) {
        const auto& ex = s.unicode_mapping_type3_exemptions;
        bool exempt = std::any_of(ex.begin(), ex.end(), [&](const RuleFailure& e) {
            return e.description == f.description && e.object_id == f.object_id;
        });
        if (!exempt) kept.push_back(f);
    }
    aggregate_failures(kept, id, out);
}

constexpr std::string_view kReservedUnicodeValues = "has a ToUnicode CMap value of U+0000, U+FEFF, or U+FFFE";

// PDF/A judges the fonts of visible shown text.
void check_unicode_values_pdfa(std::string_view id, ValidationProfile, const FontEmbeddingSummary& s,
                               ValidationFailures& out) {
    // Only findings from fonts that show visible text are kept.
    aggregate_findings(
        s.reserved_unicode_values, [](const ReservedUnicodeValues& f) { return f.shows_visible_text; },
        worded(kReservedUnicodeValues), id, out);
}

// PDF/UA-1 judges every used font.
void check_unicode_values_pdfua1(std::string_view id, ValidationProfile, const FontEmbeddingSummary& s,
                                 ValidationFailures& out) {
    aggregate_findings(s.reserved_unicode_values, kAll, worded(kReservedUnicodeValues), id, out);
}

void check_font_embedding(std::string_view id, ValidationProfile, const FontEmbeddingSummary& s,
                          ValidationFailures& out) {
    // Unlike list aggregation, this pushes one failure that counts as a single check, however many
    // fonts are listed. The joined text is prefixed, for example "font program is not embedded for
    // F1".
    if (s.failures.empty()) return;
    auto [object_id, text] = joined_failure(s.failures);
    out.push(failure(std::string(id), "font program is not embedded for " + text, object_id,
                     FailureCategory::Conformance));
}

// Missing TrueType and Type 1 glyphs as one list, by object and text.
void check_glyph_presence_pdfua1(std::string_view id, ValidationProfile, const FontEmbeddingSummary& s,
                                 ValidationFailures& out) {
    // The two lists are merged and sorted, so the reported text comes from the lowest object id
    // whatever list it came from.
    std::vector<RuleFailure> glyphs = s.missing_truetype_glyphs;
    glyphs.insert(glyphs.end(), s.missing_type1_glyphs.begin(), s.missing_type1_glyphs.end());
    std::sort(glyphs.begin(), glyphs.end(), by_object_then_description);
    aggregate_failures(glyphs, id, out);
}

// ---------------------------------------------------------------- rules

using S = FontEmbeddingSummary;

// Entries without a fourth RuleId argument take their profile set from RuleId's default. The
// entries with a kPdfA23 argument have an empty part 1 clause to match.
constexpr FontRule kDictionaryRules[] = {
    {{"PDFA1B-FONT-TYPE-001", pdfa_clauses("6.3.2", "6.2.11.2"), "Font dictionaries have a Type entry of Font."},
     &S::invalid_types},
    {{"PDFA1B-FONT-SUBTYPE-001", pdfa_clauses("6.3.2", "6.2.11.2"),
      "Font dictionaries have a Subtype naming a standard font type."},
     &S::invalid_subtypes},
    {{"PDFA1B-FONT-BASEFONT-001", pdfa_clauses("6.3.2", "6.2.11.2"), "Fonts other than Type 3 have a BaseFont entry."},
     &S::invalid_base_fonts},
    {{"PDFA1B-FONT-FIRSTCHAR-001", pdfa_clauses("6.3.2", "6.2.11.2"),
      "Simple fonts, except standard 14 Type 1 fonts, have a FirstChar entry."},
     &S::invalid_first_chars},
    {{"PDFA1B-FONT-LASTCHAR-001", pdfa_clauses("6.3.2", "6.2.11.2"),
      "Simple fonts, except standard 14 Type 1 fonts, have a LastChar entry."},
     &S::invalid_last_chars},
    {{"PDFA1B-FONT-WIDTHS-001", pdfa_clauses("6.3.2", "6.2.11.2"),
      "Simple fonts, except standard 14 Type 1 fonts, have Widths with LastChar - FirstChar + 1 entries."},
     &S::invalid_widths},
    {{"PDFA1B-FONT-FILE-SUBTYPE-001", pdfa_clauses("6.3.4", "6.2.11.4.1"),
      "A FontFile3 Subtype is Type1C or CIDFontType0C, with OpenType also allowed from part 2 on."},
     nullptr, check_font_file_subtypes},
    {{"PDFA1B-TYPE0-CID-SYSTEM-INFO-001", pdfa_clauses("6.3.3.1", "6.2.11.3.1"),
      "A Type 0 font's CMap and descendant CIDFont have compatible CIDSystemInfo entries."},
     nullptr, check_type0_system_info},
    {{"PDFA1B-CIDTOGIDMAP-001", pdfa_clauses("6.3.3.2", "6.2.11.3.2"),
      "A Type 2 CIDFont has a CIDToGIDMap entry that is Identity or a stream."},
     nullptr, check_cid_to_gid_maps},
    {{"PDFA1B-CMAP-EMBEDDING-001", pdfa_clauses("6.3.3.3", "6.2.11.3.3"),
      "CMaps that are not predefined are embedded in the file."},
     nullptr, check_cmap_embedding},
    {{"PDFA1B-CMAP-WMODE-001", pdfa_clauses("6.3.3.3", "6.2.11.3.3"),
      "The WMode of an embedded CMap dictionary matches the WMode in its CMap stream."},
     &S::invalid_cmap_wmodes},
    {{"PDFA1B-CMAP-CID-RANGE-001", pdfa_clauses("6.1.12", "6.1.13"),
      "Embedded CMaps used by fonts map no code to a CID above 65,535."},
     &S::invalid_cmap_cids},
    {{"PDFA1B-CMAP-REFERENCE-001", pdfa_clauses("", "6.2.11.3.3"),
      "CMaps reference through UseCMap only predefined CMaps of ISO 32000-1 Table 118.", profiles::kPdfA23},
     &S::invalid_cmap_references},
    {{"PDFA1B-CMAP-MAX-CID-001", pdfa_clauses("6.1.12", "6.1.13"),
      "No embedded CMap stream in the file holds a CID above 65,535."},
     &S::oversized_cmap_cids},
    {{"PDFA1B-TYPE1-SUBSET-CHARSET-001", pdfa_clauses("6.3.5", "6.2.11.4.2"),
      "A Type 1 subset has a CharSet (part 1) that lists every glyph the text uses."},
     nullptr, check_type1_subset_charsets},
    {{"PDFA1B-CID-SUBSET-CIDSET-001", pdfa_clauses("6.3.5", "6.2.11.4.2"),
      "A CIDFont subset has a CIDSet (part 1) that identifies every CID the text uses."},
     nullptr, check_cid_subset_cidsets},
    {{"PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001", pdfa_clauses("6.3.7", "6.2.11.6"),
      "Non-symbolic TrueType fonts use MacRoman or WinAnsi encoding, with only standard glyph names."},
     nullptr, check_nonsymbolic_encodings_pdfa},
    {{"PDFA1B-TRUETYPE-SYMBOLIC-ENCODING-001", pdfa_clauses("6.3.7", "6.2.11.6"),
      "Symbolic TrueType fonts have no Encoding entry in their font dictionary."},
     &S::invalid_symbolic_truetype_encodings},
    {{"PDFA1B-TRUETYPE-SYMBOLIC-CMAP-001", pdfa_clauses("6.3.7", "6.2.11.6"),
      "A symbolic TrueType program has exactly one cmap subtable, or from part 2 on a (3,0) one."},
     nullptr, check_symbolic_cmaps},
    {{"PDFA1B-TRUETYPE-GLYPH-PRESENCE-001", pdfa_clauses("6.3.4", "6.2.11.4.1"),
      "Embedded TrueType programs contain every glyph that the text uses."},
     &S::missing_truetype_glyphs},
    {{"PDFA1B-TYPE1-GLYPH-PRESENCE-001", pdfa_clauses("6.3.4", "6.2.11.4.1"),
      "Embedded Type 1 and CFF programs contain every glyph that the text uses."},
     &S::missing_type1_glyphs},
    {{"PDFA1B-TRUETYPE-GLYPH-WIDTH-001", pdfa_clauses("6.3.6", "6.2.11.5"),
      "Glyph widths given in the font dictionary agree with those in the embedded font program."},
     &S::inconsistent_truetype_widths},
    {{"PDFA1B-GRAPHICS-STATE-NESTING-001", pdfa_clauses("6.1.12", "6.1.13"),
      "Graphics state saves (q) nest no deeper than 28 levels."},
     nullptr, check_graphics_state_nesting},
    {{"PDFA1B-TRUETYPE-NONSYMBOLIC-CMAP-001", pdfa_clauses("", "6.2.11.6"),
      "A non-symbolic TrueType program has a cmap subtable other than a lone (3,0) symbol one.", profiles::kPdfA23},
     &S::invalid_nonsymbolic_truetype_cmaps},
    {{"PDFA1A-UNICODE-MAPPING-001", pdfa_clauses("6.3.8", "6.2.11.7.2"),
      "Every character code used in text can be mapped to Unicode.", kUnicodeMapping},
     nullptr, check_unicode_mappings},
    {{"PDFA1B-UNICODE-VALUE-001", pdfa_clauses("", "6.2.11.7.2"),
      "Unicode values mapped from text are not 0, U+FEFF or U+FFFE.", kUnicodeValue},
     nullptr, check_unicode_values_pdfa},
};

// PDF/A font embedding goes through check_font_embedding and counts as one check, while the
// PDF/UA-1 embedding rule aggregates the same list with one check per finding.
constexpr FontRule kTextRules[] = {
    {{"PDFA1A-UNICODE-PUA-ACTUALTEXT-001", pdfa_clauses("", "6.2.11.7.3"),
      "Text mapped to Private Use Area code points has an ActualText replacement.", kPuaActualText},
     &S::unicode_pua_without_actual_text},
    {{"PDFA1B-NOTDEF-GLYPH-001", pdfa_clauses("", "6.2.11.8"), "Text does not show the .notdef glyph.",
      profiles::kPdfA23},
     &S::notdef_glyphs},
    {{"PDFA1B-FONT-EMBEDDING-001", pdfa_clauses("6.3.4", "6.2.11.4.1"),
      "Every font used for rendering has its font program embedded."},
     nullptr, check_font_embedding},
};

// Only the PDF/UA-1 .notdef entry carries a wording, which is appended after its first finding's
// text.
constexpr FontRule kPdfUa1Rules[] = {
    {{"PDFUA1-TYPE0-CID-SYSTEM-INFO-001", pdfua1_clause("7.21.3.1"),
      "A Type 0 font's CMap and descendant CIDFont have compatible CIDSystemInfo entries."},
     nullptr, check_type0_system_info},
    {{"PDFUA1-FONT-EMBEDDING-001", pdfua1_clause("7.21.4.1"),
      "Every font used for rendering has its font program embedded."},
     &S::failures},
    {{"PDFUA1-FONT-TYPE1-CHARSET-001", pdfua1_clause("7.21.4.2"),
      "A CharSet of a Type 1 subset font lists every glyph the text uses."},
     &S::type1_charsets_omitting_program_glyphs},
    {{"PDFUA1-CID-SUBSET-CIDSET-001", pdfua1_clause("7.21.4.2"),
      "A CIDSet of a CIDFont subset identifies every CID the text uses."},
     &S::cid_sets_omitting_program_cids},
    {{"PDFUA1-FONT-GLYPH-PRESENCE-001", pdfua1_clause("7.21.4.1"),
      "Embedded font programs contain every glyph that the text uses."},
     nullptr, check_glyph_presence_pdfua1},
    {{"PDFUA1-FONT-GLYPH-WIDTH-001", pdfua1_clause("7.21.5"),
      "Glyph widths given in the font dictionary agree with those in the embedded font program."},
     &S::inconsistent_truetype_widths},
    {{"PDFUA1-TRUETYPE-NONSYMBOLIC-CMAP-001", pdfua1_clause("7.21.6"),
      "A non-symbolic TrueType program has a cmap subtable other than a lone (3,0) symbol one."},
     &S::invalid_nonsymbolic_truetype_cmaps},
    {{"PDFUA1-TRUETYPE-NONSYMBOLIC-ENCODING-001", pdfua1_clause("7.21.6"),
      "Non-symbolic TrueType fonts use MacRoman or WinAnsi encoding and embed a (3,1) cmap."},
     nullptr, check_nonsymbolic_encodings_pdfua1},
    {{"PDFUA1-TRUETYPE-SYMBOLIC-ENCODING-001", pdfua1_clause("7.21.6"),
      "Symbolic TrueType fonts have no Encoding entry in their font dictionary."},
     &S::invalid_symbolic_truetype_encodings},
    {{"PDFUA1-TRUETYPE-SYMBOLIC-CMAP-001", pdfua1_clause("7.21.6"),
      "A symbolic TrueType program has exactly one cmap subtable, or a (3,0) one."},
     nullptr, check_symbolic_cmaps},
    {{"PDFUA1-FONT-UNICODE-MAPPING-001", pdfua1_clause("7.21.7"),
      "Every character code used in text can be mapped to Unicode."},
     &S::invalid_unicode_mappings},
    {{"PDFUA1-FONT-UNICODE-VALUE-001", pdfua1_clause("7.21.7"),
      "Unicode values mapped from text are not 0, U+FEFF or U+FFFE."},
     nullptr, check_unicode_values_pdfua1},
    {{"PDFUA1-NOTDEF-GLYPH-001", pdfua1_clause("7.21.8"), "Text does not show the .notdef glyph."},
     &S::notdef_glyphs_in_text_runs, nullptr, "from a PDF/UA-1 text showing operator"},
    {{"PDFUA1-CIDTOGIDMAP-001", pdfua1_clause("7.21.3.2"),
      "A Type 2 CIDFont has a CIDToGIDMap entry that is Identity or a stream."},
     nullptr, check_cid_to_gid_maps},
    {{"PDFUA1-CMAP-EMBEDDING-001", pdfua1_clause("7.21.3.3"),
      "CMaps that are not predefined are embedded in the file."},
     nullptr, check_cmap_embedding},
    {{"PDFUA1-CMAP-WMODE-001", pdfua1_clause("7.21.3.3"),
      "The WMode of an embedded CMap dictionary matches the WMode in its CMap stream."},
     &S::invalid_cmap_wmodes},
    {{"PDFUA1-CMAP-REFERENCE-001", pdfua1_clause("7.21.3.3"),
      "CMaps reference through UseCMap only predefined CMaps of ISO 32000-1 Table 118."},
     &S::invalid_cmap_references},
};

}  // namespace

void validate_font_dictionaries(ValidationProfile profile, const FontEmbeddingSummary& s, ValidationFailures& out) {
    // This runs only the dictionary table. The text and embedding table is run only through its
    // registered entry.
    run_font_rules(kDictionaryRules, profile, s, out);
}

void validate_fonts_pdfua1(const FontEmbeddingSummary& s, ValidationFailures& out) {
    // The profile is fixed to PdfUa1, so each entry's profile set must contain PdfUa1 or that
    // entry is skipped.
    run_font_rules(kPdfUa1Rules, P::PdfUa1, s, out);
}

void register_font_rules(RuleTable& table) {
    // Each registered check runs its table with the context's profile and the summary that the
    // Fonts fact provides.
    table.add({
        .name = "font dictionaries and Unicode mapping",
        .ids = ids_of(kDictionaryRules),
        .profiles = profiles::kPdfA123,
        .category = FailureCategory::Conformance,
        .reads = {Fact::Fonts},
        .pdfa = step(24),
        .pdfua = kNotInSequence,
        .check = [](RuleContext& c) { run_font_rules(kDictionaryRules, c.profile(), c.font_embedding(), c.out()); },
    });
    table.add({
        .name = "Private Use text, .notdef glyphs and font embedding",
        .ids = ids_of(kTextRules),
        .profiles = profiles::kPdfA123,
        .category = FailureCategory::Conformance,
        .reads = {Fact::Fonts},
        .pdfa = step(25),
        .pdfua = kNotInSequence,
        .check = [](RuleContext& c) { run_font_rules(kTextRules, c.profile(), c.font_embedding(), c.out()); },
    });
    table.add({
        .name = "PDF/UA-1 fonts",
        .ids = ids_of(kPdfUa1Rules),
        .profiles = profiles::kPdfUa1,
        .category = FailureCategory::Conformance,
        .reads = {Fact::Fonts},
        .pdfa = kNotInSequence,
        .pdfua = step(15),
        .check = [](RuleContext& c) { run_font_rules(kPdfUa1Rules, c.profile(), c.font_embedding(), c.out()); },
    });
}

}  // namespace orlune
