/*
 * Builds the width, glyph-map and name helpers and the passes that find rendered .notdef glyphs.
 * parse_cid_widths turns /W into groups in which the first group holding a CID wins, using a
 * bitset of CIDs already held, and widths_for answers many sorted CIDs in one walk over those
 * groups. decode_type0_fonts fills each Type0 use's rendered_cids and unique_rendered_cids through
 * the scan's CMap decoders. inspect_rendered_notdef_glyphs reads those fields, so it must run
 * after the decoding pass. sort_notdef_glyphs then orders both failure lists and removes adjacent
 * duplicates.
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

// ---------------------------------------------------------------- CID widths

Result<CidWidths, PdfError> parse_cid_widths(const ObjectStore& document, const PdfDict& cid_font,
                                             std::uint64_t max_depth) {
    CidWidths out;
    // An absent entry gives an empty value rather than an error; only resolution failures
    // propagate.
    auto resolve_entry = [&](const PdfValue* value) -> Result<std::optional<PdfValue>, PdfError> {
        if (!value) return std::optional<PdfValue>{};
        return resolve_optional(document, *value, max_depth);
    };
    auto dw = resolve_entry(cid_font.get("DW"));
    if (!dw) return std::move(dw).error();
    if (*dw) out.default_width = object_number(**dw);

    auto w = resolve_entry(cid_font.get("W"));
    if (!w) return std::move(w).error();
    // When /W is absent or not an array there are no groups and truncated stays false, so every
    // CID gets /DW.
    const PdfArray* items = *w ? (*w)->as_array() : nullptr;
    if (!items) return out;
    // A CID must be an integer in 0..65535; anything else yields an empty value, which stops the
    // walk below and marks the result truncated.
    auto cid_at = [&](std::size_t i) -> Result<std::optional<std::uint16_t>, PdfError> {
        auto v = resolve_entry(&(*items)[i]);
        if (!v) return std::move(v).error();
        const std::int64_t* n = *v ? (*v)->as_integer() : nullptr;
        if (!n || *n < 0 || *n > 0xFFFF) return std::optional<std::uint16_t>{};
        return std::optional<std::uint16_t>{static_cast<std::uint16_t>(*n)};
    };
    // The CIDs an earlier group already holds: the first group holding a
    // CID gives its width, so a later singles array only keeps widths for
    // the others, and the table holds each CID once however often /W
    // repeats it.
    std::vector<std::uint64_t> held(65536 / 64, 0);
    // One bit per CID across 1024 words, so all 65536 CIDs are covered.
    auto is_held = [&](std::uint32_t cid) { return (held[cid >> 6] >> (cid & 63)) & 1; };
    auto hold = [&](std::uint32_t first, std::uint32_t last) {
        for (std::uint32_t cid = first; cid <= last; ++cid) {
            // A 64-aligned block that lies wholly in range is filled as a whole word. For example,
            // hold(0, 200) fills words 0, 1 and 2 (CIDs 0..191) and then sets bits 192..200 one by
            // one. Because last never exceeds 0xFFFF, the uint32 counter cannot wrap.
            if ((cid & 63) == 0 && last - cid >= 63) {
                held[cid >> 6] = ~std::uint64_t{0};
                cid += 63;
            } else {
                held[cid >> 6] |= std::uint64_t{1} << (cid & 63);
            }
        }
    };
    std::size_t i = 0;
    while (i < items->size()) {
        auto first = cid_at(i);
        if (!first) return std::move(first).error();
        // A non-CID first element, or one with nothing after it, ends the walk with i below the
        // size, so the result counts as truncated.
        if (!*first || i + 1 >= items->size()) break;
        auto next = resolve_entry(&(*items)[i + 1]);
        if (!next) return std::move(next).error();
        if (const PdfArray* singles = *next ? (*next)->as_array() : nullptr) {
            const std::size_t count = std::min<std::size_t>(singles->size(), 65536);
            if (count > 0) {
                // Widths past CID 65535 can never be asked for.
                const std::uint32_t start = **first;
                // With start 65530 and 10 widths, last is 65535 and only the first 6 widths are
                // read.
                const auto last = static_cast<std::uint32_t>(std::min<std::size_t>(start + count - 1, 0xFFFF));
                std::uint32_t cid = start;
                while (cid <= last) {
                    if (is_held(cid)) {
                        // An aligned word that is completely held is skipped 64 CIDs at a time;
                        // otherwise the walk steps one CID.
                        cid += ((cid & 63) == 0 && held[cid >> 6] == ~std::uint64_t{0}) ? 64 : 1;
                        continue;
                    }
                    CidWidths::Group group;
                    group.first = static_cast<std::uint16_t>(cid);
                    group.offset = static_cast<std::uint32_t>(out.widths.size());
                    // Each run of not-yet-held CIDs becomes one group whose widths are appended to
                    // `widths` from index offset. For /W [5 [100 200] 3 [10 20 30 40]], the second
                    // array yields a single group 3..4 with offset 2, and CIDs 5 and 6 keep 100
                    // and 200.
                    for (; cid <= last && !is_held(cid); ++cid) {
                        auto width = resolve_entry(&(*singles)[cid - start]);
                        if (!width) return std::move(width).error();
                        out.widths.push_back(*width ? object_number(**width) : std::nullopt);
                    }
                    // cid is past group.first here, because the loop entered on a CID that was not
                    // held.
                    group.last = static_cast<std::uint16_t>(cid - 1);
                    out.groups.push_back(group);
                }
                // The array's CIDs are marked only after it has been read, so its own
                // run-splitting sees only the groups before it.
                hold(start, last);
            }
            i += 2;
            continue;
        }
        // The range form "c d w" needs a valid last CID and a numeric width; otherwise the walk
        // stops and the result counts as truncated.
        auto last = cid_at(i + 1);
        if (!last) return std::move(last).error();
        if (!*last || i + 2 >= items->size()) break;
        auto width = resolve_entry(&(*items)[i + 2]);
        if (!width) return std::move(width).error();
        const std::optional<double> value = *width ? object_number(**width) : std::nullopt;
        if (!value) break;
        // A reversed range consumes its three elements but adds no group and holds no CIDs.
        if (**last >= **first) {
            out.groups.push_back({**first, **last, true, *value, 0});
            hold(**first, **last);
        }
        i += 3;
    }
    // True exactly when a malformed entry stopped the walk before the end of /W.
    out.truncated = i < items->size();
    return out;
}

// cids must be ascending and unique, because lower_bound locates each group's first CID.
std::vector<std::optional<double>> CidWidths::widths_for(const std::vector<std::uint16_t>& cids) const {
    const std::size_t n = cids.size();
    std::vector<std::optional<double>> out(n);
    std::vector<bool> assigned(n, false);
    // next[i]: the first index at or after i not yet assigned (path halving).
    std::vector<std::uint32_t> next(n + 1);
    // next has n+1 slots, so next[n] = n is a sentinel that stops find past the end.
    std::iota(next.begin(), next.end(), 0u);
    auto find = [&](std::uint32_t i) {
        while (next[i] != i) {
            next[i] = next[next[i]];
            i = next[i];
        }
        return i;
    };
    // Groups are visited in /W order and assigned slots are skipped, so the first group covering a
    // CID gives its width. For cids {3,5,9} and groups [5..9 range 500] then [3..5 singles], 5 and
    // 9 take 500 and only 3 takes a single width.
    for (const Group& group : groups) {
        auto from = std::lower_bound(cids.begin(), cids.end(), group.first);
        std::uint32_t i = find(static_cast<std::uint32_t>(from - cids.begin()));
        while (i < n && cids[i] <= group.last) {
            // A singles group indexes its widths by the CID's distance from group.first.
            out[i] = group.range ? std::optional<double>(group.width) : widths[group.offset + (cids[i] - group.first)];
            assigned[i] = true;
            // Linking the slot to i + 1 lets later finds jump over it; path halving keeps those
            // jumps short.
            next[i] = i + 1;
            i = find(i + 1);
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        // When /W was cut short, an unread entry might have held the CID, so no default is given.
        if (!assigned[i]) out[i] = truncated ? std::nullopt : default_width;
    }
    return out;
}

std::optional<double> CidWidths::width_for(std::uint16_t cid) const { return widths_for({cid})[0]; }

// ---------------------------------------------------------------- CIDToGIDMap

std::optional<std::uint16_t> CidToGidMap::glyph_for(std::uint16_t cid) const {
    switch (kind) {
        case Kind::Identity:
            return cid;
        case Kind::Table: {
            if (!table) return std::nullopt;
            // CID 3 reads bytes 6 and 7 of the decoded map.
            return read_u16(*table, std::size_t{cid} * 2);
        }
        case Kind::Unavailable:
            break;
    }
    return std::nullopt;
}

Result<CidToGidMap, PdfError> resolve_cid_to_gid_map(FontScan& scan, FontView& font) {
    auto map = font.cid_to_gid_map();
    if (!map) return std::move(map).error();
    CidToGidMap out;
    // The name Identity takes precedence; an entry that tests true is decoded through the scan's
    // font-stream cache under its referring value, and any other value leaves the map Unavailable.
    if ((*map)->value.is_name("Identity")) {
        out.kind = CidToGidMap::Kind::Identity;
    } else if (**map) {
        auto bytes = cached_font_stream(scan.programs.decoded_font_streams, scan.programs.total_decoded_stream_bytes,
                                        *(*map)->referring, *(*map)->stream(), scan.limits.max_decoded_stream_size,
                                        scan.limits.max_total_decoded_content_size);
        if (!bytes) return std::move(bytes).error();
        out.kind = CidToGidMap::Kind::Table;
        out.table = std::move(bytes).value();
    }
    return out;
}

// ---------------------------------------------------------------- names and text

std::set<std::string> type1_charset_names(std::string_view charset) {
    std::set<std::string> names;
    // If a lossy UTF-8 round trip changes the text, it was not UTF-8 and no names are returned.
    if (utf8_lossy(charset) != charset) return names;
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    // Text before the first slash is never examined.
    std::size_t slash = charset.find('/');
    while (slash != std::string_view::npos) {
        const std::size_t end = charset.find('/', slash + 1);
        // The last part runs to the end of the text.
        std::string_view part = charset.substr(slash + 1, end == std::string_view::npos ? end : end - slash - 1);
        std::size_t a = 0;
        while (a < part.size() && space(part[a])) ++a;
        std::size_t b = a;
        while (b < part.size() && !space(part[b])) ++b;
        // Only the first whitespace-delimited word of a part is kept: "/a b/c" gives "a" and "c",
        // and the empty part in "//x" adds nothing.
        if (b > a) names.emplace(part.substr(a, b - a));
        slash = end;
    }
    return names;
}

std::optional<char32_t> latin_glyph_unicode(std::string_view name) { return adobe_glyph_unicode(name); }

std::optional<char32_t> single_encoded_character(PredefinedEncoding base, std::uint8_t code) {
    if (base != PredefinedEncoding::WinAnsi && base != PredefinedEncoding::MacRoman) return std::nullopt;
    auto name = predefined_glyph_name(base, code);
    if (!name) return std::nullopt;
    return latin_glyph_unicode(*name);
}

std::string width_text(double width) {
    // -0.0 compares equal to 0, and assigning 0 turns it into +0.0.
    if (width == 0) width = 0;  // no "-0.000"
    // The first call only measures the text; the buffer then gets one extra byte for the
    // terminator, which is trimmed off afterwards, so 12.5 gives "12.500" of size 6.
    const int size = std::snprintf(nullptr, 0, "%.3f", width);
    if (size <= 0) return {};
    std::string out(static_cast<std::size_t>(size) + 1, '\0');
    std::snprintf(out.data(), out.size(), "%.3f", width);
    out.resize(static_cast<std::size_t>(size));
    return out;
}


// ---------------------------------------------------------------- passes

std::optional<PdfError> decode_type0_fonts(FontScan& scan) {
    for (auto& [key, use] : scan.uses) {
        // Only Type0 fonts that actually showed bytes are decoded.
        if (use.subtype != "Type0" || use.shown_bytes.empty()) continue;
        const PdfDict* font = use.view.font();
        const PdfValue* encoding = font ? font->get("Encoding") : nullptr;
        if (!encoding) continue;
        // Decoders come from the scan's cache and are keyed by the /Encoding value as written.
        auto decoder = scan.cmap_decoders.get(scan.document, *encoding, scan.limits.max_decoded_stream_size,
                                              scan.limits);
        if (!decoder) return std::move(decoder).error();
        auto cids = decoder->decode(use.shown_bytes);
        // Cleared first, so a failed decode leaves no CIDs from an earlier run.
        use.unique_rendered_cids.clear();
        if (cids) {
            // A flag per CID followed by an ascending sweep inserts each CID once, in order, with
            // an end hint; the result is the sorted, unique input that widths_for expects.
            std::vector<bool> seen(0x10000, false);
            for (std::uint16_t cid : *cids) seen[cid] = true;
            for (std::uint32_t cid = 0; cid < 0x10000; ++cid) {
                if (seen[cid]) use.unique_rendered_cids.insert(use.unique_rendered_cids.end(), static_cast<std::uint16_t>(cid));
            }
        }
        use.rendered_cids = std::move(cids);
    }
    return std::nullopt;
}

std::optional<PdfError> inspect_rendered_notdef_glyphs(FontScan& scan) {
    for (auto& [key, use] : scan.uses) {
        if (use.subtype == "Type0") {
            // The shown bytes were decoded by the decoding pass; each run is
            // decoded apart, as its operator showed it.
            if (use.rendered_cids && *use.rendered_cids && use.unique_rendered_cids.contains(0)) {
                scan.fail(scan.out.notdef_glyphs, use, kNotdefCid);
            }
            if (use.shown_text_actual_text.empty()) continue;
            const PdfDict* font = use.view.font();
            const PdfValue* encoding = font ? font->get("Encoding") : nullptr;
            if (!encoding) continue;
            auto decoder = scan.cmap_decoders.get(scan.document, *encoding, scan.limits.max_decoded_stream_size,
                                                  scan.limits);
            if (!decoder) return std::move(decoder).error();
            // Runs are decoded one by one, and the first run that yields CID 0 records one failure
            // for the font.
            for (const FontTextRun& run : use.shown_text_actual_text) {
                auto cids = decoder->decode(run.shown_bytes);
                if (cids && std::find(cids->begin(), cids->end(), 0) != cids->end()) {
                    scan.fail(scan.out.notdef_glyphs_in_text_runs, use, kNotdefRun);
                    break;
                }
            }
        } else if (is_type1(use) || use.subtype == "TrueType") {
            const PdfDict* font = use.view.font();
            if (!font) continue;
            auto encoding = use.view.simple_encoding();
            if (!encoding) return std::move(encoding).error();
            // The 256 encoding lookups are done once, so every shown byte is checked by indexing a
            // table.
            std::array<bool, 256> notdef{};
            for (unsigned code = 0; code < 256; ++code) {
                notdef[code] = (*encoding)->glyph_name(static_cast<std::uint8_t>(code)) == ".notdef";
            }
            // One failure per font, however many codes map to .notdef.
            for (std::uint8_t code : use.unique_shown_bytes) {
                if (notdef[code]) {
                    scan.fail(scan.out.notdef_glyphs, use, kNotdefByte);
                    break;
                }
            }
            for (const FontTextRun& run : use.shown_text_actual_text) {
                if (std::any_of(run.shown_bytes.begin(), run.shown_bytes.end(),
                                [&](char c) { return notdef[static_cast<unsigned char>(c)]; })) {
                    scan.fail(scan.out.notdef_glyphs_in_text_runs, use, kNotdefRun);
                    break;
                }
            }
        }
    }
    return std::nullopt;
}

void sort_notdef_glyphs(FontScan& scan) {
    auto sort = [](std::vector<RuleFailure>& list) {
        auto order = [](const RuleFailure& a, const RuleFailure& b) {
            // Entries without an object id sort before those with one.
            if (a.object_id.has_value() != b.object_id.has_value()) return !a.object_id.has_value();
            if (a.object_id && *a.object_id != *b.object_id) return *a.object_id < *b.object_id;
            return a.description < b.description;
        };
        // A stable sort keeps equal keys in insertion order, and it puts equal entries next to
        // each other so unique can remove the repeats.
        std::stable_sort(list.begin(), list.end(), order);
        list.erase(std::unique(list.begin(), list.end(),
                               [](const RuleFailure& a, const RuleFailure& b) {
                                   return a.description == b.description && a.object_id == b.object_id;
                               }),
                   list.end());
    };
    sort(scan.out.notdef_glyphs);
    sort(scan.out.notdef_glyphs_in_text_runs);
}

}  // namespace orlune::fonts
