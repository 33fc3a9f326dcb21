/*
 * Checks each recorded font use against its embedded glyph program: every code or CID the page
 * renders should reach a real glyph, and the program's advance should match the PDF width. Each
 * public inspect_rendered_* function walks all of scan.uses and handles one font kind: TrueType,
 * Type1, Type3, CFF-based Type1, or a Type0 font's CID descendant. Uses that cannot be judged are
 * skipped, and the first PdfError from resolving an object ends the walk. Findings go through
 * scan.fail or a NotdefList. Program widths are scaled to 1000 units per em before widths_differ
 * compares them with /Widths, /W or /DW.
 */
#include "orlune/fonts/glyph_checks.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <numeric>
#include <utility>

#include "orlune/base/big_endian.h"
#include "orlune/base/text_format.h"
#include "orlune/cos/object_resolution.h"
#include "orlune/fonts/font_programs.h"
#include "orlune/fonts/glyph_check_support.h"
#include "orlune/fonts/glyph_names.h"

namespace orlune::fonts {

using namespace glyph_support;

// ---------------------------------------------------------------- glyph presence and widths

namespace {

// The Mac OS Roman code of a glyph name.
std::optional<std::uint8_t> mac_roman_code(std::string_view name) {
    // Walks all 256 codes and returns the first one whose MacRoman name matches, so a name listed
    // under two codes yields the lower code.
    for (unsigned code = 0; code < 256; ++code) {
        auto mac = predefined_glyph_name(PredefinedEncoding::MacRoman, static_cast<std::uint8_t>(code));
        if (mac && *mac == name) return static_cast<std::uint8_t>(code);
    }
    return std::nullopt;
}

// The encoding facts that decide whether a TrueType font's glyphs can be
// looked up at all.
struct TrueTypeEncoding {
    // The /Encoding name itself, or the dictionary's /BaseEncoding; empty unless /Encoding is a
    // name or a dictionary that gives one.
    std::optional<std::string> base;
    // Set only when /Encoding is a dictionary holding /Differences.
    bool differences = false;
    // Computed only when differences is set; otherwise it stays false.
    bool compliant = false;
};

// Errors from reading /Encoding, /BaseEncoding or the compliance test are passed up, so a broken
// encoding stops the caller's whole walk instead of skipping one font.
Result<TrueTypeEncoding, PdfError> truetype_encoding(const FontScan& scan, FontView& view) {
    TrueTypeEncoding out;
    const PdfDict& font = *view.font();
    auto encoding = view.encoding();
    if (!encoding) return std::move(encoding).error();
    if (const std::string* name = (*encoding)->value.as_name()) {
        out.base = *name;
    } else if (const PdfDict* dict = (*encoding)->dict()) {
        auto base = resolved_name(scan.document, *dict, "BaseEncoding", depth_of(scan));
        if (!base) return std::move(base).error();
        out.base = std::move(base).value();
        out.differences = contains_key(*dict, "Differences");
        if (out.differences) {
            auto compliant = differences_are_unicode_compliant(scan.document, *dict, font, scan.limits);
            if (!compliant) return std::move(compliant).error();
            out.compliant = *compliant;
        }
    }
    return out;
}

// The cmap encoding records in table order, with their subtables.
template <class Visit>
std::optional<std::uint16_t> first_cmap_glyph(const RawTrueType& program, Visit&& visit) {
    // Without a cmap table no code maps, for symbolic and non-symbolic lookups alike.
    if (!program.cmap) return std::nullopt;
    const std::string_view table = *program.cmap;
    const std::uint16_t records = *cmap_record_count(table);  // parse() checked that the records fit
    for (std::uint32_t i = 0; i < records; ++i) {
        const CmapEncodingRecord record = *cmap_encoding_record(table, i);
        // A record whose offset falls at or past the table end is passed over instead of being
        // read as an empty subtable.
        if (record.offset >= table.size()) continue;
        // The first subtable for which visit finds a glyph ends the walk, so record order decides
        // between subtables that both map the code.
        if (auto glyph = visit(record.platform, record.encoding, table.substr(record.offset))) return glyph;
    }
    return std::nullopt;
}

// A symbolic font's glyph: the code itself in every subtable, and in a
// Microsoft Symbol (3,0) subtable first at 0xF000 + code.
std::optional<std::uint16_t> symbolic_glyph(const RawTrueType& program, std::uint8_t code) {
    return first_cmap_glyph(program, [&](std::uint16_t platform, std::uint16_t encoding, std::string_view subtable) {
        // For code 0x41 a (3,0) subtable is tried at 0xF041; if that misses, the same subtable is
        // tried at 0x41.
        if (platform == 3 && encoding == 0) {
            if (auto glyph = cmap_glyph_index(subtable, 0xF000u + code)) return glyph;
        }
        return cmap_glyph_index(subtable, code);
    });
}

// A non-symbolic font's glyph: the Unicode value of the code's glyph name in
// a Unicode subtable ((3,1), (3,10) or platform 0); without one there, the
// Mac OS Roman code of that name in a (1,0) subtable.
std::optional<std::uint16_t> nonsymbolic_glyph(const RawTrueType& program, PredefinedEncoding base,
                                               std::uint8_t code) {
    // The name comes from the predefined base table alone; a code that base leaves unnamed has no
    // glyph.
    auto name = predefined_glyph_name(base, code);
    if (!name) return std::nullopt;
    if (auto unicode = latin_glyph_unicode(*name)) {
        auto glyph = first_cmap_glyph(program, [&](std::uint16_t platform, std::uint16_t encoding,
                                                   std::string_view subtable) -> std::optional<std::uint16_t> {
            if (platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10))) {
                return cmap_glyph_index(subtable, *unicode);
            }
            return std::nullopt;
        });
        if (glyph) return glyph;
    }
    // Also reached when the name has a Unicode value but no Unicode subtable maps it.
    auto mac = mac_roman_code(*name);
    if (!mac) return std::nullopt;
    return first_cmap_glyph(program, [&](std::uint16_t platform, std::uint16_t encoding,
                                         std::string_view subtable) -> std::optional<std::uint16_t> {
        if (platform == 1 && encoding == 0) return cmap_glyph_index(subtable, *mac);
        return std::nullopt;
    });
}

}  // namespace

// Covers embedded fonts of subtype TrueType that show at least one byte; a font without a
// descriptor is passed over.
std::optional<PdfError> inspect_rendered_truetype_glyphs(FontScan& scan) {
    for (auto& [key, use] : scan.uses) {
        if (!use.embedded || use.subtype != "TrueType" || use.unique_shown_bytes.empty()) continue;
        const PdfDict* font = use.view.font();
        if (!font) continue;
        auto descriptor = use.view.descriptor();
        if (!descriptor) return std::move(descriptor).error();
        if (!*descriptor) continue;
        auto flags = use.view.flags();
        if (!flags) return std::move(flags).error();
        // Bit value 4 of /Flags marks the font symbolic; when /Flags is absent the font is treated
        // as non-symbolic.
        const bool symbolic = *flags && (**flags & 4) != 0;
        auto encoding = truetype_encoding(scan, use.view);
        if (!encoding) return std::move(encoding).error();
        std::optional<PredefinedEncoding> base;
        // Only WinAnsiEncoding and MacRomanEncoding give a base that the non-symbolic lookup can
        // use; any other name leaves base empty.
        if (encoding->base == "WinAnsiEncoding") base = PredefinedEncoding::WinAnsi;
        if (encoding->base == "MacRomanEncoding") base = PredefinedEncoding::MacRoman;
        // A symbolic font is judged only when it has no base encoding. A non-symbolic one needs a
        // usable base and either no /Differences or compliant ones. As a result, base holds a
        // value whenever symbolic is false and the loop runs.
        const bool examined =
            symbolic ? !encoding->base : base && (!encoding->differences || encoding->compliant);
        if (!examined) continue;

        auto found = truetype_program(scan, use.view);
        if (!found) return std::move(found).error();
        if (!*found) continue;
        const auto& program = *found;
        auto widths = simple_widths(use.view);
        if (!widths) return std::move(widths).error();

        for (std::uint8_t code : use.unique_shown_bytes) {
            auto glyph = symbolic ? symbolic_glyph(*program, code) : nonsymbolic_glyph(*program, *base, code);
            if (!glyph) {
                // An unmapped code counts both as a .notdef use and as a missing glyph.
                scan.fail(scan.out.notdef_glyphs, use, kNotdefByte);
                scan.fail(scan.out.missing_truetype_glyphs, use,
                          format_text("has no embedded TrueType glyph for rendered byte {}", code));
                continue;
            }
            // A cmap hit beyond the program's glyph count still counts as missing; when the count
            // is unknown, this test is skipped.
            if (program->glyph_count && *glyph >= *program->glyph_count) {
                scan.fail(scan.out.missing_truetype_glyphs, use,
                          format_text("has no embedded TrueType glyph for rendered byte {}", code));
                continue;
            }
            auto advance = program->glyph_hor_advance(*glyph);
            // The width is compared only when both the advance and unitsPerEm are present.
            if (!advance || !program->units_per_em) continue;
            auto w = widths->at(scan, code);
            if (!w) return std::move(w).error();
            // A code with no /Widths value is not compared.
            if (!*w) continue;
            // An advance of 1024 in a 2048-unit em gives 1024 * 1000 / 2048 = 500.
            const double p = *advance * 1000.0 / *program->units_per_em;
            if (widths_differ(p, **w)) {
                scan.fail(scan.out.inconsistent_truetype_widths, use,
                          format_text("has rendered byte {} width {} in its embedded TrueType program but {} in /Widths",
                                      code, width_text(p), width_text(**w)));
            }
        }
    }
    return std::nullopt;
}

// Covers embedded Type1 fonts whose program sits in /FontFile. Glyph presence is judged by name
// against the program's charstring names.
std::optional<PdfError> inspect_rendered_type1_glyphs(FontScan& scan) {
    for (auto& [key, use] : scan.uses) {
        if (!use.embedded || !is_type1(use) || use.unique_shown_bytes.empty()) continue;
        const PdfDict* font = use.view.font();
        if (!font) continue;
        auto descriptor = use.view.descriptor();
        if (!descriptor) return std::move(descriptor).error();
        if (!*descriptor) continue;
        auto file = font_file(use.view, FontFileKey::FontFile);
        if (!file) return std::move(file).error();
        if (!*file) continue;
        auto program = type1_program(scan, *file);
        if (!program) return std::move(program).error();
        const std::set<std::string>& names = (*program)->char_names();
        // A program with no charstring names is skipped whole, so none of its codes is reported.
        if (names.empty()) continue;
        auto encoding = use.view.simple_encoding();
        if (!encoding) return std::move(encoding).error();
        auto widths = simple_widths(use.view);
        if (!widths) return std::move(widths).error();
        const Type1ProgramEncoding& builtin = (*program)->encoding();

        for (std::uint8_t code : use.unique_shown_bytes) {
            std::string name;
            // Names resolve in this order: the PDF encoding, then the program's own /Encoding
            // entries, then StandardEncoding when the program's encoding is based on it, and
            // finally .notdef.
            if (auto n = (*encoding)->glyph_name(code)) {
                name = std::move(*n);
            } else if (auto it = builtin.names.find(code); it != builtin.names.end()) {
                name = it->second;
            } else if (auto standard = builtin.standard_base
                                           ? predefined_glyph_name(PredefinedEncoding::Standard, code)
                                           : std::nullopt) {
                name = *standard;
            } else {
                name = ".notdef";
            }
            // A .notdef name is always reported; it also counts as missing when the program lacks
            // a .notdef charstring.
            if (name == ".notdef") scan.fail(scan.out.notdef_glyphs, use, kNotdefByte);
            if (!names.contains(name)) {
                scan.fail(scan.out.missing_type1_glyphs, use,
                          format_text("has no embedded Type1 glyph for rendered byte {}", code));
            }
            // The presence checks above run even when the widths are not usable; only the
            // comparison depends on usable().
            if (!widths->usable()) continue;
            // A glyph whose width the program does not tell is not compared.
            const auto& program_widths = (*program)->charstring_widths();
            auto found = program_widths.find(name);
            if (found == program_widths.end()) continue;
            const double p = found->second;
            auto w = widths->at(scan, code);
            if (!w) return std::move(w).error();
            // Unlike the other checks, a code with no /Widths value is compared against 0 here.
            const double dictionary = w->value_or(0);
            if (widths_differ(p, dictionary)) {
                scan.fail(scan.out.inconsistent_truetype_widths, use,
                          format_text("has rendered byte {} width {} in its embedded Type1 program but {} in /Widths",
                                      code, width_text(p), width_text(dictionary)));
            }
        }
    }
    return std::nullopt;
}

namespace {

// The PDF white-space characters, including NUL.
bool content_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\0'; }

// A leading '+' is stripped first. Trailing characters and non-finite values are rejected, so
// "+250" gives 250 while "250x" and "inf" give nothing.
std::optional<double> content_number(std::string_view token) {
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    if (token.empty()) return std::nullopt;
    double value = 0;
    auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (error != std::errc() || end != token.data() + token.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

// Takes the horizontal advance from the d0 or d1 operator that opens a Type3 glyph procedure: the
// operator must be the third or seventh token, and the first operand is the width. For "500 0 d0"
// the result is 500; for "1000 0 0 0 750 750 d1" it is 1000.
std::optional<double> type3_glyph_width(std::string_view content) {
    std::vector<std::string_view> tokens;
    std::size_t pos = 0;
    // Tokenizing stops at seven tokens, since that is enough to reach a d1 operator.
    while (tokens.size() < 7 && pos < content.size()) {
        const char c = content[pos];
        // A comment runs to the next line end and yields no token.
        if (c == '%') {
            while (pos < content.size() && content[pos] != '\n' && content[pos] != '\r') ++pos;
        } else if (content_space(c)) {
            ++pos;
        } else {
            const std::size_t start = pos;
            while (pos < content.size() && !content_space(content[pos]) && content[pos] != '%') ++pos;
            tokens.push_back(content.substr(start, pos - start));
        }
    }
    // The d0 test comes first, so a procedure whose third token is d0 counts even if a seventh
    // token happens to be d1.
    const bool d0 = tokens.size() >= 3 && tokens[2] == "d0";
    const bool d1 = tokens.size() >= 7 && tokens[6] == "d1";
    if (!d0 && !d1) return std::nullopt;
    return content_number(tokens[0]);
}

// Type3 fonts have no font file, so every Type3 use with shown bytes is checked whether or not it
// is embedded.
std::optional<PdfError> inspect_rendered_type3_glyphs(FontScan& scan) {
    for (auto& [key, use] : scan.uses) {
        if (use.subtype != "Type3" || use.unique_shown_bytes.empty()) continue;
        const PdfDict* font = use.view.font();
        if (!font) continue;
        auto encoding = use.view.simple_encoding();
        if (!encoding) return std::move(encoding).error();
        auto procs = entry(scan, *font, "CharProcs");
        if (!procs) return std::move(procs).error();
        auto widths = simple_widths(use.view);
        if (!widths) return std::move(widths).error();

        for (std::uint8_t code : use.unique_shown_bytes) {
            // A code the encoding leaves unnamed is looked up in /CharProcs under .notdef.
            const std::string name = (*encoding)->glyph_name(code).value_or(".notdef");
            if (name == ".notdef") scan.fail(scan.out.notdef_glyphs, use, kNotdefByte);
            // A missing /CharProcs, or one that is not a dictionary, makes every shown code
            // missing.
            if (!procs->dict() || !procs->dict()->contains(name)) {
                scan.fail(scan.out.missing_type1_glyphs, use,
                          format_text("has no Type3 /CharProcs entry for rendered byte {}", code));
                continue;
            }
            auto w = widths->at(scan, code);
            if (!w) return std::move(w).error();
            // The /Widths value is checked before the glyph stream is read, so no stream is
            // decoded for a code without a width.
            if (!*w) continue;
            auto proc = stream_entry(scan, *procs->dict(), name);
            if (!proc) return std::move(proc).error();
            if (!*proc) continue;
            auto bytes = stream_bytes(scan, *proc);
            if (!bytes) return std::move(bytes).error();
            auto p = type3_glyph_width(**bytes);
            if (p && widths_differ(*p, **w)) {
                scan.fail(scan.out.inconsistent_truetype_widths, use,
                          format_text("has rendered Type3 byte {} width {} in its /CharProc but {} in /Widths", code,
                                      width_text(*p), width_text(**w)));
            }
        }
    }
    return std::nullopt;
}

namespace {

// The horizontal scale of a CFF program's Top DICT /FontMatrix; 0.001 when
// it has none.
double cff_font_matrix_scale(std::string_view data) {
    // CFF widths are in FontMatrix units; the default 0.001 is a 1000-unit em.
    constexpr double kDefault = 0.001;
    // Fewer than four bytes cannot hold the CFF header, whose third byte gives the offset of the
    // Name INDEX.
    if (data.size() < 4) return kDefault;
    auto names = cff_index(data, static_cast<unsigned char>(data[2]));
    if (!names) return kDefault;
    // The Top DICT INDEX follows the Name INDEX directly, and only its first font is read.
    auto tops = cff_index(data, names->end);
    if (!tops || tops->count == 0) return kDefault;
    auto first = tops->item(0);
    auto dict = first ? cff_dict(*first) : std::nullopt;
    if (!dict) return kDefault;
    const std::vector<double>* matrix = cff_dict_operands(*dict, 1207);  // 12 7: FontMatrix
    // Only the first matrix entry is used. Any matrix other than six operands, or one with a
    // non-finite first entry, falls back to the default.
    if (!matrix || matrix->size() != 6 || !std::isfinite((*matrix)[0])) return kDefault;
    return (*matrix)[0];
}

}  // namespace

// Covers embedded Type1 fonts whose program is CFF. It maps each shown code through glyph names
// first and then through the program's own byte encoding.
std::optional<PdfError> inspect_rendered_cff_type1_glyphs(FontScan& scan) {
    // Notdef findings in this walk go through this list instead of scan.fail.
    NotdefList notdef(scan.out.notdef_glyphs);
    for (auto& [key, use] : scan.uses) {
        if (!use.embedded || !is_type1(use) || use.unique_shown_bytes.empty()) continue;
        const PdfDict* font = use.view.font();
        if (!font) continue;
        auto descriptor = use.view.descriptor();
        if (!descriptor) return std::move(descriptor).error();
        if (!*descriptor) continue;
        auto program = type1c_program(scan, use.view);
        if (!program) return std::move(program).error();
        if (!*program || !(*program)->parsed()) continue;
        const ParsedCffProgram& parsed = *(*program)->parsed();
        auto encoding = use.view.simple_encoding();
        if (!encoding) return std::move(encoding).error();
        auto widths = simple_widths(use.view);
        if (!widths) return std::move(widths).error();
        const double scale = cff_font_matrix_scale(*(*program)->bytes());

        for (std::uint8_t code : use.unique_shown_bytes) {
            std::optional<std::uint16_t> glyph;
            // The PDF encoding's name is tried against the charset first.
            if (auto name = (*encoding)->glyph_name(code)) {
                if (auto it = parsed.glyph_by_name.find(*name); it != parsed.glyph_by_name.end()) glyph = it->second;
            }
            // When the code has no name, or the name is not in the charset, the program's own
            // encoding of the byte is used.
            if (!glyph) glyph = parsed.glyph_by_byte[code];
            if (!glyph) {
                scan.fail(scan.out.missing_type1_glyphs, use,
                          format_text("has no embedded Type1C glyph for rendered byte {}", code));
                continue;
            }
            // Glyph 0 is .notdef in a CFF program; it is reported but still width-checked below.
            if (*glyph == 0) notdef.add(use, kNotdefByte);
            auto width = (*program)->type1_glyph_width(*glyph);
            if (!width) continue;
            auto w = widths->at(scan, code);
            if (!w) return std::move(w).error();
            if (!*w) continue;
            // A width of 500 at the default scale 0.001 gives 500 * 0.001 * 1000 = 500; under a
            // 0.0005 matrix it gives 250.
            const double p = *width * scale * 1000;
            if (widths_differ(p, **w)) {
                scan.fail(scan.out.inconsistent_truetype_widths, use,
                          format_text("has rendered byte {} width {} in its embedded Type1C program but {} in /Widths",
                                      code, width_text(p), width_text(**w)));
            }
        }
    }
    return std::nullopt;
}

namespace {

// Checks a CIDFontType2 descendant: each rendered CID passes through /CIDToGIDMap to a TrueType
// glyph index, which is then range- and width-checked.
Status inspect_cidfont_type2_glyphs(FontScan& scan, RecordedFont& use, const PdfDict& cid_font,
                                    NotdefList& notdef) {
    auto found = truetype_program(scan, use.view);
    if (!found) return std::move(found).error();
    if (!*found) return std::nullopt;
    const auto& program = *found;
    auto map = resolve_cid_to_gid_map(scan, use.view);
    if (!map) return std::move(map).error();
    auto cid_widths = parse_cid_widths(scan.document, cid_font, depth_of(scan));
    if (!cid_widths) return std::move(cid_widths).error();
    // The CIDs are copied in set order so that widths_for returns widths aligned index by index.
    const std::vector<std::uint16_t> cids(use.unique_rendered_cids.begin(), use.unique_rendered_cids.end());
    const std::vector<std::optional<double>> widths = cid_widths->widths_for(cids);

    for (std::size_t i = 0; i < cids.size(); ++i) {
        const std::uint16_t cid = cids[i];
        // CID 0 is reported as .notdef and gets no further check.
        if (cid == 0) {
            notdef.add(use, kNotdefCid);
            continue;
        }
        auto glyph = map->glyph_for(cid);
        // CIDs that the map cannot resolve, and programs whose glyph count is unknown, are skipped
        // without a finding.
        if (!glyph || !program->glyph_count) continue;
        // GID 0 is reported as .notdef but still goes through the range and width checks.
        if (*glyph == 0) notdef.add(use, kNotdefCid);
        if (*glyph >= *program->glyph_count) {
            scan.fail(scan.out.missing_truetype_glyphs, use,
                      format_text("has no embedded CIDFontType2 glyph for rendered CID {}", cid));
            continue;
        }
        auto advance = program->glyph_hor_advance(*glyph);
        if (!advance || !program->units_per_em || !widths[i]) continue;
        const double p = *advance * 1000.0 / *program->units_per_em;
        if (widths_differ(p, *widths[i])) {
            scan.fail(scan.out.inconsistent_truetype_widths, use,
                      format_text("has rendered CID {} width {} in its embedded CIDFontType2 program but {} in /DW",
                                  cid, width_text(p), width_text(*widths[i])));
        }
    }
    return std::nullopt;
}

// Checks a CIDFontType0 descendant whose program is CFF in /FontFile3. CIDs map through the
// charset when the CFF is CID-keyed, and are used directly as glyph indices otherwise.
Status inspect_rendered_cff_cidfont_glyphs(FontScan& scan, RecordedFont& use, const PdfDict& cid_font,
                                           NotdefList& notdef) {
    auto program = fontfile3_cff_program(scan, use.view, "CIDFontType0C");
    if (!program) return std::move(program).error();
    if (!*program || !(*program)->parsed()) return std::nullopt;
    const ParsedCffProgram& parsed = *(*program)->parsed();
    auto cid_widths = parse_cid_widths(scan.document, cid_font, depth_of(scan));
    if (!cid_widths) return std::move(cid_widths).error();
    const std::vector<std::uint16_t> cids(use.unique_rendered_cids.begin(), use.unique_rendered_cids.end());
    const std::vector<std::optional<double>> widths = cid_widths->widths_for(cids);
    // A CFF without CIDFont operators is read with the CIDs as its glyph
    // indices (ISO 32000-1 9.7.4.2); its widths are in the units of its
    // FontMatrix, which need not be 1/1000 of the em.
    const bool glyph_indices = !parsed.cid_keyed;
    // Under a FontMatrix scale of 0.0005 the factor is 0.5. A CID-keyed program's evaluated widths
    // are used unscaled.
    const double scale = glyph_indices ? cff_font_matrix_scale(*(*program)->bytes()) * 1000 : 1;

    for (std::size_t i = 0; i < cids.size(); ++i) {
        const std::uint16_t cid = cids[i];
        if (cid == 0) {
            notdef.add(use, kNotdefCid);
            continue;
        }
        std::optional<std::uint16_t> glyph;
        if (glyph_indices) {
            // In the glyph-index case a CID counts only when it is below the program's glyph
            // count.
            if (cid < parsed.glyph_names.size()) glyph = cid;
        } else if (auto found = parsed.glyph_by_cid.find(cid); found != parsed.glyph_by_cid.end()) {
            glyph = found->second;
        }
        if (!glyph) {
            scan.fail(scan.out.missing_truetype_glyphs, use,
                      format_text("has no embedded CIDFontType0C glyph for rendered CID {}", cid));
            continue;
        }
        if (!widths[i]) continue;
        // The advance from evaluating the charstring, which sees a width
        // given through subroutines; the leading numbers only when that fails.
        auto p = (*program)->type1_glyph_width(*glyph);
        // Only the glyph-index case is scaled. The leading-number fallback applies only to
        // CID-keyed programs; a failed evaluation leaves a non-CID-keyed glyph uncompared.
        if (glyph_indices) {
            if (p) p = *p * scale;
        } else if (!p) {
            p = (*program)->cid_glyph_width(*glyph);
        }
        if (p && widths_differ(*p, *widths[i])) {
            scan.fail(scan.out.inconsistent_truetype_widths, use,
                      format_text("has rendered CID {} width {} in its embedded CIDFontType0C program but {} in /W or "
                                  "/DW",
                                  cid, width_text(*p), width_text(*widths[i])));
        }
    }
    return std::nullopt;
}

}  // namespace

// Only Type0 uses whose rendered_cids is set and true are examined, and each must have a resolved
// descendant and a descriptor.
std::optional<PdfError> inspect_rendered_cidfont_glyphs(FontScan& scan) {
    NotdefList notdef(scan.out.notdef_glyphs);
    for (auto& [key, use] : scan.uses) {
        if (use.subtype != "Type0" || !use.rendered_cids || !*use.rendered_cids) continue;
        const PdfDict* font = use.view.font();
        if (!font) continue;
        auto descendant = use.view.descendant();
        if (!descendant) return std::move(descendant).error();
        if (!*descendant) continue;
        auto subtype = use.view.descendant_subtype();
        if (!subtype) return std::move(subtype).error();
        auto descriptor = use.view.descriptor();
        if (!descriptor) return std::move(descriptor).error();
        if (!*descriptor) continue;
        Status status;
        // A descendant of any other subtype leaves status empty and is passed over.
        if (**subtype == "CIDFontType2") {
            status = inspect_cidfont_type2_glyphs(scan, use, **descendant, notdef);
        } else if (**subtype == "CIDFontType0") {
            status = inspect_rendered_cff_cidfont_glyphs(scan, use, **descendant, notdef);
        }
        // The first error from a descendant ends the walk over all remaining uses.
        if (status) return status;
    }
    return std::nullopt;
}

}  // namespace orlune::fonts
