/*
 * Checks that the glyph sets declared for subset fonts agree with their embedded programs and with
 * what the content draws. For Type1 subsets, the descriptor /CharSet is compared with the
 * program's glyph names and with the names of shown codes. For Type0 subsets whose CIDFont has a
 * /CIDSet, the set is checked against rendered CIDs and against the CIDs the CFF or TrueType
 * program holds. Each inspect function records at most one failure per font use in a scan.out
 * list. It returns a PdfError only when resolving or reading an object fails.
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

// ---------------------------------------------------------------- subsets

namespace {

// Bits run most significant first: CID 10 is byte 1, mask 0x80 >> 2 = 0x20. A CID past the end of
// the stream counts as absent.
bool has_cid_bit(std::string_view cid_set, std::uint32_t cid) {
    const std::size_t at = cid / 8;
    return at < cid_set.size() && (static_cast<unsigned char>(cid_set[at]) & (0x80u >> (cid % 8))) != 0;
}

// The glyph names of a Type 1 font's valid embedded program: a /FontFile
// program's, else a /FontFile3 Type1C program's. Nothing without either.
Result<std::optional<std::set<std::string>>, PdfError> type1_program_names(FontScan& scan, FontView& font) {
    // A /FontFile program that fails valid_font_program_bytes falls through to the Type1C program
    // rather than ending the search.
    auto file = font_file(font, FontFileKey::FontFile);
    if (!file) return std::move(file).error();
    if (*file) {
        auto program = type1_program(scan, *file);
        if (!program) return std::move(program).error();
        if (valid_font_program_bytes("FontFile", std::nullopt, *(*program)->bytes())) {
            return std::optional<std::set<std::string>>{(*program)->char_names()};
        }
    }
    auto cff = type1c_program(scan, font);
    if (!cff) return std::move(cff).error();
    // A missing, invalid or unparsed Type1C program gives nothing, and the caller then skips the
    // comparison.
    if (!*cff || !valid_font_program_bytes("FontFile3", "Type1C", *(*cff)->bytes()) || !(*cff)->parsed()) {
        return std::optional<std::set<std::string>>{};
    }
    std::set<std::string> names;
    // Glyphs without a readable name are left out of the set.
    for (const auto& name : (*cff)->parsed()->glyph_names) {
        if (name) names.insert(*name);
    }
    return std::optional<std::set<std::string>>{std::move(names)};
}

// The /CharSet string of a font descriptor.
const PdfString* charset_of(const Resolved& charset) { return charset.value.as_string(); }

}  // namespace

std::optional<PdfError> inspect_type1_subset_font(FontScan& scan, FontView& font, const std::string& description,
                                                  std::optional<PdfObjectId> object_id) {
    auto base_font = font.base_font();
    if (!base_font) return std::move(base_font).error();
    // Only fonts whose BaseFont is a subset name are checked; a missing BaseFont passes.
    if (!**base_font || !is_subset_name(***base_font)) return std::nullopt;
    auto fail = [&](std::vector<RuleFailure>& list, std::string_view message) {
        list.push_back({description + " " + std::string(message), object_id});
    };
    auto descriptor = font.descriptor();
    if (!descriptor) return std::move(descriptor).error();
    Resolved charset;
    if (*descriptor) {
        auto c = font.charset();
        if (!c) return std::move(c).error();
        charset = Resolved{(*c)->value};
    }
    // Without a /CharSet string there is nothing to compare, so the program is not read.
    if (!charset_of(charset)) {
        fail(scan.out.missing_type1_subset_charsets, "is a Type1 subset without a descriptor /CharSet string");
        return std::nullopt;
    }
    auto program_names = type1_program_names(scan, font);
    if (!program_names) return std::move(program_names).error();
    if (!*program_names) return std::nullopt;
    std::set<std::string> in_program = std::move(**program_names);
    std::set<std::string> in_charset = type1_charset_names(charset_of(charset)->bytes);
    // .notdef is removed from both sides. After that, any difference in either direction is
    // reported, unless the program has no named glyph left.
    in_program.erase(".notdef");
    in_charset.erase(".notdef");
    if (!in_program.empty() && in_program != in_charset) {
        fail(scan.out.type1_charsets_omitting_program_glyphs,
             "has a descriptor /CharSet that omits a glyph from its embedded Type1 program");
    }
    return std::nullopt;
}

std::optional<PdfError> inspect_rendered_type1_subset_charsets(FontScan& scan) {
    for (auto& [key, use] : scan.uses) {
        // Only Type1 uses that showed bytes are judged, and of those only the ones with a subset
        // name and a descriptor /CharSet string.
        if (!is_type1(use) || use.shown_bytes.empty()) continue;
        const PdfDict* font = use.view.font();
        if (!font) continue;
        auto base_font = use.view.base_font();
        if (!base_font) return std::move(base_font).error();
        if (!**base_font || !is_subset_name(***base_font)) continue;
        auto descriptor = use.view.descriptor();
        if (!descriptor) return std::move(descriptor).error();
        if (!*descriptor) continue;
        auto charset = use.view.charset();
        if (!charset) return std::move(charset).error();
        const PdfString* charset_string = (*charset)->value.as_string();
        if (!charset_string) continue;
        const std::set<std::string> charset_names = type1_charset_names(charset_string->bytes);
        auto encoding = use.view.simple_encoding();
        if (!encoding) return std::move(encoding).error();

        // Whether the program has a glyph of the name.
        std::function<bool(const std::string&)> in_program;
        // These pointers are declared outside the branches because in_program captures them by
        // reference and is called after the branch ends.
        std::shared_ptr<const CachedType1Program> type1;
        std::shared_ptr<const CachedCffProgram> cff;
        auto file = font_file(use.view, FontFileKey::FontFile);
        if (!file) return std::move(file).error();
        if (*file) {
            auto program = type1_program(scan, *file);
            if (!program) return std::move(program).error();
            type1 = std::move(program).value();
            // A program without glyph names leaves nothing to judge.
            if (type1->char_names().empty()) continue;
            in_program = [&](const std::string& name) { return type1->char_names().contains(name); };
        } else {
            auto program = type1c_program(scan, use.view);
            if (!program) return std::move(program).error();
            cff = std::move(program).value();
            if (!cff || !cff->parsed()) continue;
            // A name counts only when its index holds a readable name, not merely when it has an
            // entry in glyph_by_name.
            in_program = [&](const std::string& name) {
                const ParsedCffProgram& parsed = *cff->parsed();
                auto it = parsed.glyph_by_name.find(name);
                return it != parsed.glyph_by_name.end() && it->second < parsed.glyph_names.size() &&
                       parsed.glyph_names[it->second].has_value();
            };
        }
        // A code with no encoded name, or with a name the program lacks, is not judged. The first
        // rendered name missing from /CharSet records the failure and ends the loop.
        for (std::uint8_t code : use.unique_shown_bytes) {
            auto name = (*encoding)->glyph_name(code);
            if (!name || !in_program(*name)) continue;
            if (!charset_names.contains(*name)) {
                scan.fail(scan.out.invalid_type1_subset_charsets, use,
                          "has a rendered Type1 glyph absent from its descriptor /CharSet");
                break;
            }
        }
    }
    return std::nullopt;
}

namespace {

// The subset CIDFont of a Type0 font with its /CIDSet stream.
struct CidSubset {
    std::string subtype;
    StreamEntry cid_set;
};

// Nothing is returned unless the font has a dictionary, a descendant of subtype CIDFontType0 or
// CIDFontType2 with a subset-named BaseFont, a descriptor and a /CIDSet. These are tested in that
// order, so a lookup error surfaces only when the earlier conditions held.
Result<std::optional<CidSubset>, PdfError> cid_subset(RecordedFont& use) {
    FontView& view = use.view;
    if (!view.font()) return std::optional<CidSubset>{};
    CidSubset out;
    auto descendant = view.descendant();
    if (!descendant) return std::move(descendant).error();
    if (!*descendant) return std::optional<CidSubset>{};
    auto subtype = view.descendant_subtype();
    if (!subtype) return std::move(subtype).error();
    // A missing subtype also compares unequal and gives nothing.
    if (**subtype != "CIDFontType0" && **subtype != "CIDFontType2") return std::optional<CidSubset>{};
    out.subtype = ***subtype;
    auto base_font = view.descendant_base_font();
    if (!base_font) return std::move(base_font).error();
    if (!**base_font || !is_subset_name(***base_font)) return std::optional<CidSubset>{};
    auto descriptor = view.descriptor();
    if (!descriptor) return std::move(descriptor).error();
    if (!*descriptor) return std::optional<CidSubset>{};
    auto cid_set = view.cid_set();
    if (!cid_set) return std::move(cid_set).error();
    if (!**cid_set) return std::optional<CidSubset>{};
    out.cid_set = StreamEntry{(*cid_set)->referring, Resolved{(*cid_set)->value}};
    return std::optional<CidSubset>{std::move(out)};
}

}  // namespace

std::optional<PdfError> inspect_rendered_cid_subset_sets(FontScan& scan) {
    for (auto& [key, use] : scan.uses) {
        if (use.subtype != "Type0" || !use.rendered_cids || !*use.rendered_cids) continue;
        auto subset = cid_subset(use);
        if (!subset) return std::move(subset).error();
        if (!*subset) continue;
        auto bits = stream_bytes(scan, (*subset)->cid_set);
        if (!bits) return std::move(bits).error();
        for (std::uint16_t cid : use.unique_rendered_cids) {
            // CID 0 is exempt. The first other rendered CID without its bit records this use's one
            // failure.
            if (cid != 0 && !has_cid_bit(**bits, cid)) {
                scan.fail(scan.out.invalid_cid_subset_cidsets, use, "has a rendered CID absent from its descriptor /CIDSet");
                break;
            }
        }
    }
    return std::nullopt;
}

std::optional<PdfError> inspect_cid_sets_against_programs(FontScan& scan) {
    for (auto& [key, use] : scan.uses) {
        if (use.subtype != "Type0") continue;
        auto subset = cid_subset(use);
        if (!subset) return std::move(subset).error();
        if (!*subset) continue;
        auto bits = stream_bytes(scan, (*subset)->cid_set);
        if (!bits) return std::move(bits).error();
        const std::string_view set = **bits;
        bool complete = true;
        // An OpenType /FontFile3 stream has its CFF read through the OpenType cache under the
        // decoded-size limits; any other subtype is read as bare CFF.
        if ((*subset)->subtype == "CIDFontType0") {
            auto file = font_file(use.view, FontFileKey::FontFile3);
            if (!file) return std::move(file).error();
            if (!*file) continue;
            auto subtype = use.view.font_file_subtype(FontFileKey::FontFile3);
            if (!subtype) return std::move(subtype).error();
            auto program = **subtype == "OpenType"
                               ? cached_opentype_cff_program(scan.programs, *file->referring, *file->stream.stream(),
                                                             scan.limits.max_decoded_stream_size,
                                                             scan.limits.max_total_decoded_content_size)
                               : cff_program(scan, *file);
            if (!program) return std::move(program).error();
            // A missing or unparsed program leaves the set unjudged.
            if (!*program || !(*program)->parsed()) continue;
            const ParsedCffProgram& parsed = *(*program)->parsed();
            // Every CID the charset maps, except 0, must have its bit; this loop does not stop at
            // the first gap.
            if (parsed.cid_keyed) {
                for (const auto& [cid, glyph] : parsed.glyph_by_cid) {
                    if (cid != 0 && !has_cid_bit(set, cid)) complete = false;
                }
            } else {
                // The CIDs of a CFF without CIDFont operators are its glyph
                // indices.
                for (std::size_t cid = 1; cid < parsed.glyph_names.size() && complete; ++cid) {
                    complete = has_cid_bit(set, static_cast<std::uint32_t>(cid));
                }
            }
        } else {
            auto found = truetype_program(scan, use.view);
            if (!found) return std::move(found).error();
            if (!*found || !(*found)->glyph_count) continue;
            const auto& program = *found;
            auto map = resolve_cid_to_gid_map(scan, use.view);
            if (!map) return std::move(map).error();
            if (map->kind == CidToGidMap::Kind::Identity) {
                // Identity maps CID n to glyph n, so a 300-glyph program needs CIDs 1 to 299; the
                // cap keeps CIDs within 16 bits.
                const std::uint32_t end = std::min<std::uint32_t>(*program->glyph_count, 0x10000);
                for (std::uint32_t cid = 1; cid < end && complete; ++cid) complete = has_cid_bit(set, cid);
            } else if (map->kind == CidToGidMap::Kind::Table) {
                // The table is walked from CID 1 until it ends. Only CIDs that reach a glyph that
                // is non-zero and below the glyph count need bits.
                for (std::uint32_t cid = 1; cid <= 0xFFFF && complete; ++cid) {
                    auto glyph = map->glyph_for(static_cast<std::uint16_t>(cid));
                    if (!glyph) break;  // the table ends here
                    if (*glyph != 0 && *glyph < *program->glyph_count) complete = has_cid_bit(set, cid);
                }
            } else {
                // Other CIDToGIDMap kinds are not judged.
                continue;
            }
        }
        if (!complete) {
            scan.fail(scan.out.cid_sets_omitting_program_cids, use,
                      "does not identify every CID present in its embedded font program");
        }
    }
    return std::nullopt;
}

}  // namespace orlune::fonts
