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

#include "orlune/base/text_format.h"
#include "orlune/cos/object_resolution.h"
#include "orlune/fonts/font_programs.h"
#include "orlune/fonts/glyph_names.h"

namespace orlune::fonts {

namespace {

using Status = std::optional<PdfError>;

std::uint64_t depth_of(const FontScan& scan) { return scan.limits.max_reference_depth; }

// A resolved value, held whole so that the dictionary, array or stream it
// points to stays alive as long as it does.
struct Resolved {
    PdfValue value;
    const PdfDict* dict() const { return value.as_dict(); }
    const PdfArray* array() const { return value.as_array(); }
    const PdfStreamObject* stream() const { return value.as_stream(); }
};

Result<Resolved, PdfError> resolved(const FontScan& scan, const PdfValue* value) {
    if (!value) return Resolved{};
    auto r = resolve_optional(scan.document, *value, depth_of(scan));
    if (!r) return std::move(r).error();
    if (!*r) return Resolved{};
    return Resolved{std::move(**r)};
}

Result<Resolved, PdfError> entry(const FontScan& scan, const PdfDict& dict, std::string_view key) {
    return resolved(scan, dict.get(key));
}

// A font stream from a dictionary entry: the entry as written (for the
// cache key) and the stream it resolves to.
struct StreamEntry {
    const PdfValue* referring = nullptr;
    Resolved stream;
    explicit operator bool() const { return referring && stream.stream(); }
};

Result<StreamEntry, PdfError> stream_entry(const FontScan& scan, const PdfDict& dict, std::string_view key) {
    StreamEntry out;
    out.referring = dict.get(key);
    auto r = resolved(scan, out.referring);
    if (!r) return std::move(r).error();
    out.stream = std::move(r).value();
    return out;
}

Result<FontBytes, PdfError> stream_bytes(FontScan& scan, const StreamEntry& s) {
    return cached_font_stream(scan.programs.decoded_font_streams, scan.programs.total_decoded_stream_bytes,
                              *s.referring, *s.stream.stream(), scan.limits.max_decoded_stream_size,
                              scan.limits.max_total_decoded_content_size);
}

Result<std::shared_ptr<const CachedType1Program>, PdfError> type1_program(FontScan& scan, const StreamEntry& s) {
    return cached_type1_program(scan.programs, *s.referring, *s.stream.stream(), scan.limits.max_decoded_stream_size,
                                scan.limits.max_total_decoded_content_size);
}

Result<std::shared_ptr<const CachedCffProgram>, PdfError> cff_program(FontScan& scan, const StreamEntry& s) {
    return cached_cff_program(scan.programs, *s.referring, *s.stream.stream(), scan.limits.max_decoded_stream_size,
                              scan.limits.max_total_decoded_content_size);
}

// The TrueType program of a descriptor: /FontFile2, or a /FontFile3
// /OpenType program with TrueType outlines (a CFF-flavoured one has its
// glyphs checked through its CFF data instead). Nothing when there is none
// or it does not parse.
Result<std::optional<RawTrueType>, PdfError> truetype_program(FontScan& scan, const PdfDict& descriptor) {
    auto file = sfnt_program_entry(scan.document, descriptor, depth_of(scan));
    if (!file) return std::move(file).error();
    if (!*file) return std::optional<RawTrueType>{};
    auto bytes = cached_font_program_stream(scan.programs.decoded_font_streams,
                                            scan.programs.total_decoded_stream_bytes, *file->referring,
                                            *file->stream.as_stream(), scan.limits.max_decoded_stream_size,
                                            scan.limits.max_total_decoded_content_size);
    if (!bytes) return std::move(bytes).error();
    auto program = RawTrueType::parse(*bytes);
    if (program && file->opentype && !program->truetype_outlines) return std::optional<RawTrueType>{};
    return program;
}

// The /Subtype name of a font stream.
Result<std::optional<std::string>, PdfError> stream_subtype(const FontScan& scan, const StreamEntry& s) {
    return resolved_name(scan.document, s.stream.stream()->dict, "Subtype", depth_of(scan));
}

bool is_subset_name(std::string_view name) {
    if (name.size() < 7 || name[6] != '+') return false;
    return std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; });
}

bool is_type1(const RecordedFont& use) { return use.subtype == "Type1" || use.subtype == "MMType1"; }

// /FirstChar and /Widths of a simple font.
struct SimpleWidths {
    std::optional<std::int64_t> first_char;
    Resolved widths;

    bool usable() const { return first_char && widths.array(); }

    // The numeric /Widths element for `code`; nothing outside the array or
    // for another kind of element.
    Result<std::optional<double>, PdfError> at(const FontScan& scan, std::uint8_t code) const {
        if (!usable()) return std::optional<double>{};
        if (*first_char > code) return std::optional<double>{};
        // The true difference lies in [0, 2^64), so unsigned arithmetic gives it exactly.
        const std::uint64_t index = std::uint64_t{code} - static_cast<std::uint64_t>(*first_char);
        if (index >= widths.array()->size()) return std::optional<double>{};
        auto element = resolved(scan, &(*widths.array())[static_cast<std::size_t>(index)]);
        if (!element) return std::move(element).error();
        return object_number(element->value);
    }
};

Result<SimpleWidths, PdfError> simple_widths(const FontScan& scan, const PdfDict& font) {
    SimpleWidths out;
    auto first = resolved_integer(scan.document, font, "FirstChar", depth_of(scan));
    if (!first) return std::move(first).error();
    out.first_char = *first;
    auto widths = entry(scan, font, "Widths");
    if (!widths) return std::move(widths).error();
    out.widths = std::move(widths).value();
    return out;
}

bool widths_differ(double program, double dictionary) { return std::fabs(program - dictionary) > 1; }

// Appends each .notdef failure once per font, however many codes select it.
class NotdefList {
public:
    explicit NotdefList(std::vector<RuleFailure>& list) : list_(list) {
        for (const RuleFailure& f : list) seen_.emplace(f.object_id, f.description);
    }
    void add(const RecordedFont& use, std::string_view message) {
        std::string description = use.description + " " + std::string(message);
        if (seen_.emplace(use.object_id, description).second) list_.push_back({std::move(description), use.object_id});
    }

private:
    std::vector<RuleFailure>& list_;
    std::set<std::pair<std::optional<PdfObjectId>, std::string>> seen_;
};

constexpr std::string_view kNotdefByte = "references the .notdef glyph for a rendered byte";
constexpr std::string_view kNotdefCid = "references the .notdef glyph for a rendered CID";
constexpr std::string_view kNotdefRun = "references the .notdef glyph from a PDF/UA-1 text showing operator";

}  // namespace

// ---------------------------------------------------------------- CID widths

Result<CidWidths, PdfError> parse_cid_widths(const ObjectStore& document, const PdfDict& cid_font,
                                             std::uint64_t max_depth) {
    CidWidths out;
    auto resolve_entry = [&](const PdfValue* value) -> Result<std::optional<PdfValue>, PdfError> {
        if (!value) return std::optional<PdfValue>{};
        return resolve_optional(document, *value, max_depth);
    };
    auto dw = resolve_entry(cid_font.get("DW"));
    if (!dw) return std::move(dw).error();
    if (*dw) out.default_width = object_number(**dw);

    auto w = resolve_entry(cid_font.get("W"));
    if (!w) return std::move(w).error();
    const PdfArray* items = *w ? (*w)->as_array() : nullptr;
    if (!items) return out;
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
    auto is_held = [&](std::uint32_t cid) { return (held[cid >> 6] >> (cid & 63)) & 1; };
    auto hold = [&](std::uint32_t first, std::uint32_t last) {
        for (std::uint32_t cid = first; cid <= last; ++cid) {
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
        if (!*first || i + 1 >= items->size()) break;
        auto next = resolve_entry(&(*items)[i + 1]);
        if (!next) return std::move(next).error();
        if (const PdfArray* singles = *next ? (*next)->as_array() : nullptr) {
            const std::size_t count = std::min<std::size_t>(singles->size(), 65536);
            if (count > 0) {
                // Widths past CID 65535 can never be asked for.
                const std::uint32_t start = **first;
                const auto last = static_cast<std::uint32_t>(std::min<std::size_t>(start + count - 1, 0xFFFF));
                std::uint32_t cid = start;
                while (cid <= last) {
                    if (is_held(cid)) {
                        cid += ((cid & 63) == 0 && held[cid >> 6] == ~std::uint64_t{0}) ? 64 : 1;
                        continue;
                    }
                    CidWidths::Group group;
                    group.first = static_cast<std::uint16_t>(cid);
                    group.offset = static_cast<std::uint32_t>(out.widths.size());
                    for (; cid <= last && !is_held(cid); ++cid) {
                        auto width = resolve_entry(&(*singles)[cid - start]);
                        if (!width) return std::move(width).error();
                        out.widths.push_back(*width ? object_number(**width) : std::nullopt);
                    }
                    group.last = static_cast<std::uint16_t>(cid - 1);
                    out.groups.push_back(group);
                }
                hold(start, last);
            }
            i += 2;
            continue;
        }
        auto last = cid_at(i + 1);
        if (!last) return std::move(last).error();
        if (!*last || i + 2 >= items->size()) break;
        auto width = resolve_entry(&(*items)[i + 2]);
        if (!width) return std::move(width).error();
        const std::optional<double> value = *width ? object_number(**width) : std::nullopt;
        if (!value) break;
        if (**last >= **first) {
            out.groups.push_back({**first, **last, true, *value, 0});
            hold(**first, **last);
        }
        i += 3;
    }
    out.truncated = i < items->size();
    return out;
}

std::vector<std::optional<double>> CidWidths::widths_for(const std::vector<std::uint16_t>& cids) const {
    const std::size_t n = cids.size();
    std::vector<std::optional<double>> out(n);
    std::vector<bool> assigned(n, false);
    // next[i]: the first index at or after i not yet assigned (path halving).
    std::vector<std::uint32_t> next(n + 1);
    std::iota(next.begin(), next.end(), 0u);
    auto find = [&](std::uint32_t i) {
        while (next[i] != i) {
            next[i] = next[next[i]];
            i = next[i];
        }
        return i;
    };
    for (const Group& group : groups) {
        auto from = std::lower_bound(cids.begin(), cids.end(), group.first);
        std::uint32_t i = find(static_cast<std::uint32_t>(from - cids.begin()));
        while (i < n && cids[i] <= group.last) {
            out[i] = group.range ? std::optional<double>(group.width) : widths[group.offset + (cids[i] - group.first)];
            assigned[i] = true;
            next[i] = i + 1;
            i = find(i + 1);
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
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
            const std::size_t at = std::size_t{cid} * 2;
            if (!table || table->size() < at + 2) return std::nullopt;
            return static_cast<std::uint16_t>((static_cast<unsigned char>((*table)[at]) << 8) |
                                              static_cast<unsigned char>((*table)[at + 1]));
        }
        case Kind::Unavailable:
            break;
    }
    return std::nullopt;
}

Result<CidToGidMap, PdfError> resolve_cid_to_gid_map(FontScan& scan, const PdfDict& cid_font) {
    auto map = stream_entry(scan, cid_font, "CIDToGIDMap");
    if (!map) return std::move(map).error();
    CidToGidMap out;
    if (map->stream.value.is_name("Identity")) {
        out.kind = CidToGidMap::Kind::Identity;
    } else if (*map) {
        auto bytes = stream_bytes(scan, *map);
        if (!bytes) return std::move(bytes).error();
        out.kind = CidToGidMap::Kind::Table;
        out.table = std::move(bytes).value();
    }
    return out;
}

// ---------------------------------------------------------------- names and text

std::set<std::string> type1_charset_names(std::string_view charset) {
    std::set<std::string> names;
    if (utf8_lossy(charset) != charset) return names;
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    std::size_t slash = charset.find('/');
    while (slash != std::string_view::npos) {
        const std::size_t end = charset.find('/', slash + 1);
        std::string_view part = charset.substr(slash + 1, end == std::string_view::npos ? end : end - slash - 1);
        std::size_t a = 0;
        while (a < part.size() && space(part[a])) ++a;
        std::size_t b = a;
        while (b < part.size() && !space(part[b])) ++b;
        if (b > a) names.emplace(part.substr(a, b - a));
        slash = end;
    }
    return names;
}

namespace {


std::optional<std::uint8_t> mac_roman_code(std::string_view name) {
    for (unsigned code = 0; code < 256; ++code) {
        auto mac = predefined_glyph_name(PredefinedEncoding::MacRoman, static_cast<std::uint8_t>(code));
        if (mac && *mac == name) return static_cast<std::uint8_t>(code);
    }
    return std::nullopt;
}

}  // namespace

std::optional<char32_t> latin_glyph_unicode(std::string_view name) { return adobe_glyph_unicode(name); }

std::optional<char32_t> single_encoded_character(PredefinedEncoding base, std::uint8_t code) {
    if (base != PredefinedEncoding::WinAnsi && base != PredefinedEncoding::MacRoman) return std::nullopt;
    auto name = predefined_glyph_name(base, code);
    if (!name) return std::nullopt;
    return latin_glyph_unicode(*name);
}

std::string width_text(double width) {
    if (width == 0) width = 0;  // no "-0.000"
    const int size = std::snprintf(nullptr, 0, "%.3f", width);
    if (size <= 0) return {};
    std::string out(static_cast<std::size_t>(size) + 1, '\0');
    std::snprintf(out.data(), out.size(), "%.3f", width);
    out.resize(static_cast<std::size_t>(size));
    return out;
}

// ---------------------------------------------------------------- passes

namespace {

// The font dictionary of a recorded use (null when it is none).
Result<Resolved, PdfError> font_of(const FontScan& scan, const RecordedFont& use) {
    return resolved(scan, &use.object);
}

// The font descriptor dictionary of a font.
Result<Resolved, PdfError> descriptor_of(const FontScan& scan, const PdfDict& font) {
    return entry(scan, font, "FontDescriptor");
}

// The first descendant CIDFont dictionary of a Type0 font.
Result<Resolved, PdfError> first_descendant(const FontScan& scan, const PdfDict& type0) {
    auto descendants = entry(scan, type0, "DescendantFonts");
    if (!descendants) return std::move(descendants).error();
    const PdfArray* items = descendants->array();
    if (!items || items->empty()) return Resolved{};
    return resolved(scan, &(*items)[0]);
}

bool has_cid_bit(std::string_view cid_set, std::uint32_t cid) {
    const std::size_t at = cid / 8;
    return at < cid_set.size() && (static_cast<unsigned char>(cid_set[at]) & (0x80u >> (cid % 8))) != 0;
}

}  // namespace

std::optional<PdfError> decode_type0_fonts(FontScan& scan) {
    for (auto& [key, use] : scan.uses) {
        if (use.subtype != "Type0" || use.shown_bytes.empty()) continue;
        auto font = font_of(scan, use);
        if (!font) return std::move(font).error();
        const PdfValue* encoding = font->dict() ? font->dict()->get("Encoding") : nullptr;
        if (!encoding) continue;
        auto decoder = scan.cmap_decoders.get(scan.document, *encoding, scan.limits.max_decoded_stream_size,
                                              scan.limits);
        if (!decoder) return std::move(decoder).error();
        auto cids = decoder->decode(use.shown_bytes);
        use.unique_rendered_cids.clear();
        if (cids) {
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
            auto font = font_of(scan, use);
            if (!font) return std::move(font).error();
            const PdfValue* encoding = font->dict() ? font->dict()->get("Encoding") : nullptr;
            if (!encoding) continue;
            auto decoder = scan.cmap_decoders.get(scan.document, *encoding, scan.limits.max_decoded_stream_size,
                                                  scan.limits);
            if (!decoder) return std::move(decoder).error();
            for (const FontTextRun& run : use.shown_text_actual_text) {
                auto cids = decoder->decode(run.shown_bytes);
                if (cids && std::find(cids->begin(), cids->end(), 0) != cids->end()) {
                    scan.fail(scan.out.notdef_glyphs_pdfua1, use, kNotdefRun);
                    break;
                }
            }
        } else if (is_type1(use) || use.subtype == "TrueType") {
            auto font = font_of(scan, use);
            if (!font) return std::move(font).error();
            if (!font->dict()) continue;
            auto encoding = simple_font_encoding(scan.document, *font->dict(), scan.limits);
            if (!encoding) return std::move(encoding).error();
            std::array<bool, 256> notdef{};
            for (unsigned code = 0; code < 256; ++code) {
                notdef[code] = encoding->glyph_name(static_cast<std::uint8_t>(code)) == ".notdef";
            }
            for (std::uint8_t code : use.unique_shown_bytes) {
                if (notdef[code]) {
                    scan.fail(scan.out.notdef_glyphs, use, kNotdefByte);
                    break;
                }
            }
            for (const FontTextRun& run : use.shown_text_actual_text) {
                if (std::any_of(run.shown_bytes.begin(), run.shown_bytes.end(),
                                [&](char c) { return notdef[static_cast<unsigned char>(c)]; })) {
                    scan.fail(scan.out.notdef_glyphs_pdfua1, use, kNotdefRun);
                    break;
                }
            }
        }
    }
    return std::nullopt;
}

namespace {

// The encoding facts that decide whether a TrueType font's glyphs can be
// looked up at all.
struct TrueTypeEncoding {
    std::optional<std::string> base;
    bool differences = false;
    bool compliant = false;
};

Result<TrueTypeEncoding, PdfError> truetype_encoding(const FontScan& scan, const PdfDict& font) {
    TrueTypeEncoding out;
    auto encoding = entry(scan, font, "Encoding");
    if (!encoding) return std::move(encoding).error();
    if (const std::string* name = encoding->value.as_name()) {
        out.base = *name;
    } else if (const PdfDict* dict = encoding->dict()) {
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
    if (!program.cmap) return std::nullopt;
    const std::string_view table = *program.cmap;
    auto u16 = [&](std::size_t at) {
        return static_cast<std::uint16_t>((static_cast<unsigned char>(table[at]) << 8) |
                                          static_cast<unsigned char>(table[at + 1]));
    };
    const std::uint16_t records = u16(2);  // parse() checked that the records fit
    for (std::uint32_t i = 0; i < records; ++i) {
        const std::size_t record = 4 + std::size_t{i} * 8;
        const std::uint32_t offset = (std::uint32_t{u16(record + 4)} << 16) | u16(record + 6);
        if (offset >= table.size()) continue;
        if (auto glyph = visit(u16(record), u16(record + 2), table.substr(offset))) return glyph;
    }
    return std::nullopt;
}

// A symbolic font's glyph: the code itself in every subtable, and in a
// Microsoft Symbol (3,0) subtable first at 0xF000 + code.
std::optional<std::uint16_t> symbolic_glyph(const RawTrueType& program, std::uint8_t code) {
    return first_cmap_glyph(program, [&](std::uint16_t platform, std::uint16_t encoding, std::string_view subtable) {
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
    auto mac = mac_roman_code(*name);
    if (!mac) return std::nullopt;
    return first_cmap_glyph(program, [&](std::uint16_t platform, std::uint16_t encoding,
                                         std::string_view subtable) -> std::optional<std::uint16_t> {
        if (platform == 1 && encoding == 0) return cmap_glyph_index(subtable, *mac);
        return std::nullopt;
    });
}

}  // namespace

std::optional<PdfError> inspect_rendered_truetype_glyphs(FontScan& scan) {
    for (auto& [key, use] : scan.uses) {
        if (!use.embedded || use.subtype != "TrueType" || use.unique_shown_bytes.empty()) continue;
        auto font = font_of(scan, use);
        if (!font) return std::move(font).error();
        if (!font->dict()) continue;
        auto descriptor = descriptor_of(scan, *font->dict());
        if (!descriptor) return std::move(descriptor).error();
        if (!descriptor->dict()) continue;
        auto flags = resolved_integer(scan.document, *descriptor->dict(), "Flags", depth_of(scan));
        if (!flags) return std::move(flags).error();
        const bool symbolic = *flags && (**flags & 4) != 0;
        auto encoding = truetype_encoding(scan, *font->dict());
        if (!encoding) return std::move(encoding).error();
        std::optional<PredefinedEncoding> base;
        if (encoding->base == "WinAnsiEncoding") base = PredefinedEncoding::WinAnsi;
        if (encoding->base == "MacRomanEncoding") base = PredefinedEncoding::MacRoman;
        const bool examined =
            symbolic ? !encoding->base : base && (!encoding->differences || encoding->compliant);
        if (!examined) continue;

        auto found = truetype_program(scan, *descriptor->dict());
        if (!found) return std::move(found).error();
        if (!*found) continue;
        const auto& program = *found;
        auto widths = simple_widths(scan, *font->dict());
        if (!widths) return std::move(widths).error();

        for (std::uint8_t code : use.unique_shown_bytes) {
            auto glyph = symbolic ? symbolic_glyph(*program, code) : nonsymbolic_glyph(*program, *base, code);
            if (!glyph) {
                scan.fail(scan.out.notdef_glyphs, use, kNotdefByte);
                scan.fail(scan.out.missing_truetype_glyphs, use,
                          format_text("has no embedded TrueType glyph for rendered byte {}", code));
                continue;
            }
            if (program->glyph_count && *glyph >= *program->glyph_count) {
                scan.fail(scan.out.missing_truetype_glyphs, use,
                          format_text("has no embedded TrueType glyph for rendered byte {}", code));
                continue;
            }
            auto advance = program->glyph_hor_advance(*glyph);
            if (!advance || !program->units_per_em) continue;
            auto w = widths->at(scan, code);
            if (!w) return std::move(w).error();
            if (!*w) continue;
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

std::optional<PdfError> inspect_rendered_type1_glyphs(FontScan& scan) {
    for (auto& [key, use] : scan.uses) {
        if (!use.embedded || !is_type1(use) || use.unique_shown_bytes.empty()) continue;
        auto font = font_of(scan, use);
        if (!font) return std::move(font).error();
        if (!font->dict()) continue;
        auto descriptor = descriptor_of(scan, *font->dict());
        if (!descriptor) return std::move(descriptor).error();
        if (!descriptor->dict()) continue;
        auto file = stream_entry(scan, *descriptor->dict(), "FontFile");
        if (!file) return std::move(file).error();
        if (!*file) continue;
        auto program = type1_program(scan, *file);
        if (!program) return std::move(program).error();
        const std::set<std::string>& names = (*program)->char_names();
        if (names.empty()) continue;
        auto encoding = simple_font_encoding(scan.document, *font->dict(), scan.limits);
        if (!encoding) return std::move(encoding).error();
        auto widths = simple_widths(scan, *font->dict());
        if (!widths) return std::move(widths).error();
        const Type1ProgramEncoding& builtin = (*program)->encoding();

        for (std::uint8_t code : use.unique_shown_bytes) {
            std::string name;
            if (auto n = encoding->glyph_name(code)) {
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
            if (name == ".notdef") scan.fail(scan.out.notdef_glyphs, use, kNotdefByte);
            if (!names.contains(name)) {
                scan.fail(scan.out.missing_type1_glyphs, use,
                          format_text("has no embedded Type1 glyph for rendered byte {}", code));
            }
            if (!widths->usable()) continue;
            // A glyph whose width the program does not tell is not compared.
            const auto& program_widths = (*program)->charstring_widths();
            auto found = program_widths.find(name);
            if (found == program_widths.end()) continue;
            const double p = found->second;
            auto w = widths->at(scan, code);
            if (!w) return std::move(w).error();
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

bool content_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\0'; }

std::optional<double> content_number(std::string_view token) {
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    if (token.empty()) return std::nullopt;
    double value = 0;
    auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (error != std::errc() || end != token.data() + token.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

std::optional<double> type3_glyph_width(std::string_view content) {
    std::vector<std::string_view> tokens;
    std::size_t pos = 0;
    while (tokens.size() < 7 && pos < content.size()) {
        const char c = content[pos];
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
    const bool d0 = tokens.size() >= 3 && tokens[2] == "d0";
    const bool d1 = tokens.size() >= 7 && tokens[6] == "d1";
    if (!d0 && !d1) return std::nullopt;
    return content_number(tokens[0]);
}

std::optional<PdfError> inspect_rendered_type3_glyphs(FontScan& scan) {
    for (auto& [key, use] : scan.uses) {
        if (use.subtype != "Type3" || use.unique_shown_bytes.empty()) continue;
        auto font = font_of(scan, use);
        if (!font) return std::move(font).error();
        if (!font->dict()) continue;
        auto encoding = simple_font_encoding(scan.document, *font->dict(), scan.limits);
        if (!encoding) return std::move(encoding).error();
        auto procs = entry(scan, *font->dict(), "CharProcs");
        if (!procs) return std::move(procs).error();
        auto widths = simple_widths(scan, *font->dict());
        if (!widths) return std::move(widths).error();

        for (std::uint8_t code : use.unique_shown_bytes) {
            const std::string name = encoding->glyph_name(code).value_or(".notdef");
            if (name == ".notdef") scan.fail(scan.out.notdef_glyphs, use, kNotdefByte);
            if (!procs->dict() || !procs->dict()->contains(name)) {
                scan.fail(scan.out.missing_type1_glyphs, use,
                          format_text("has no Type3 /CharProcs entry for rendered byte {}", code));
                continue;
            }
            auto w = widths->at(scan, code);
            if (!w) return std::move(w).error();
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

void sort_notdef_glyphs(FontScan& scan) {
    auto sort = [](std::vector<RuleFailure>& list) {
        auto order = [](const RuleFailure& a, const RuleFailure& b) {
            if (a.object_id.has_value() != b.object_id.has_value()) return !a.object_id.has_value();
            if (a.object_id && *a.object_id != *b.object_id) return *a.object_id < *b.object_id;
            return a.description < b.description;
        };
        std::stable_sort(list.begin(), list.end(), order);
        list.erase(std::unique(list.begin(), list.end(),
                               [](const RuleFailure& a, const RuleFailure& b) {
                                   return a.description == b.description && a.object_id == b.object_id;
                               }),
                   list.end());
    };
    sort(scan.out.notdef_glyphs);
    sort(scan.out.notdef_glyphs_pdfua1);
}

namespace {

// The horizontal scale of a CFF program's Top DICT /FontMatrix; 0.001 when
// it has none.
double cff_font_matrix_scale(std::string_view data) {
    constexpr double kDefault = 0.001;
    if (data.size() < 4) return kDefault;
    auto names = cff_index(data, static_cast<unsigned char>(data[2]));
    if (!names) return kDefault;
    auto tops = cff_index(data, names->end);
    if (!tops || tops->count == 0) return kDefault;
    auto first = tops->item(0);
    auto dict = first ? cff_dict(*first) : std::nullopt;
    if (!dict) return kDefault;
    const std::vector<double>* matrix = cff_dict_operands(*dict, 1207);  // 12 7: FontMatrix
    if (!matrix || matrix->size() != 6 || !std::isfinite((*matrix)[0])) return kDefault;
    return (*matrix)[0];
}

// The CFF program of a font: its descriptor's /FontFile3 with /Subtype
// `cff_subtype` (Type1C or CIDFontType0C), or the CFF outlines of a
// /FontFile3 /OpenType program.
Result<std::shared_ptr<const CachedCffProgram>, PdfError> fontfile3_cff_program(FontScan& scan,
                                                                               const PdfDict& descriptor,
                                                                               std::string_view cff_subtype) {
    auto file = stream_entry(scan, descriptor, "FontFile3");
    if (!file) return std::move(file).error();
    if (!*file) return std::shared_ptr<const CachedCffProgram>{};
    auto subtype = stream_subtype(scan, *file);
    if (!subtype) return std::move(subtype).error();
    if (*subtype == "OpenType") {
        return cached_opentype_cff_program(scan.programs, *file->referring, *file->stream.stream(),
                                           scan.limits.max_decoded_stream_size,
                                           scan.limits.max_total_decoded_content_size);
    }
    if (*subtype != cff_subtype) return std::shared_ptr<const CachedCffProgram>{};
    return cff_program(scan, *file);
}

// The Type1C program of a Type 1 font (or the CFF of its OpenType program).
Result<std::shared_ptr<const CachedCffProgram>, PdfError> type1c_program(FontScan& scan, const PdfDict& descriptor) {
    return fontfile3_cff_program(scan, descriptor, "Type1C");
}

}  // namespace

std::optional<PdfError> inspect_rendered_cff_type1_glyphs(FontScan& scan) {
    NotdefList notdef(scan.out.notdef_glyphs);
    for (auto& [key, use] : scan.uses) {
        if (!use.embedded || !is_type1(use) || use.unique_shown_bytes.empty()) continue;
        auto font = font_of(scan, use);
        if (!font) return std::move(font).error();
        if (!font->dict()) continue;
        auto descriptor = descriptor_of(scan, *font->dict());
        if (!descriptor) return std::move(descriptor).error();
        if (!descriptor->dict()) continue;
        auto program = type1c_program(scan, *descriptor->dict());
        if (!program) return std::move(program).error();
        if (!*program || !(*program)->parsed()) continue;
        const ParsedCffProgram& parsed = *(*program)->parsed();
        auto encoding = simple_font_encoding(scan.document, *font->dict(), scan.limits);
        if (!encoding) return std::move(encoding).error();
        auto widths = simple_widths(scan, *font->dict());
        if (!widths) return std::move(widths).error();
        const double scale = cff_font_matrix_scale(*(*program)->bytes());

        for (std::uint8_t code : use.unique_shown_bytes) {
            std::optional<std::uint16_t> glyph;
            if (auto name = encoding->glyph_name(code)) {
                if (auto it = parsed.glyph_by_name.find(*name); it != parsed.glyph_by_name.end()) glyph = it->second;
            }
            if (!glyph) glyph = parsed.glyph_by_byte[code];
            if (!glyph) {
                scan.fail(scan.out.missing_type1_glyphs, use,
                          format_text("has no embedded Type1C glyph for rendered byte {}", code));
                continue;
            }
            if (*glyph == 0) notdef.add(use, kNotdefByte);
            auto width = (*program)->type1_glyph_width(*glyph);
            if (!width) continue;
            auto w = widths->at(scan, code);
            if (!w) return std::move(w).error();
            if (!*w) continue;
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

Status inspect_cidfont_type2_glyphs(FontScan& scan, const RecordedFont& use, const PdfDict& cid_font,
                                    const PdfDict& descriptor, NotdefList& notdef) {
    auto found = truetype_program(scan, descriptor);
    if (!found) return std::move(found).error();
    if (!*found) return std::nullopt;
    const auto& program = *found;
    auto map = resolve_cid_to_gid_map(scan, cid_font);
    if (!map) return std::move(map).error();
    auto cid_widths = parse_cid_widths(scan.document, cid_font, depth_of(scan));
    if (!cid_widths) return std::move(cid_widths).error();
    const std::vector<std::uint16_t> cids(use.unique_rendered_cids.begin(), use.unique_rendered_cids.end());
    const std::vector<std::optional<double>> widths = cid_widths->widths_for(cids);

    for (std::size_t i = 0; i < cids.size(); ++i) {
        const std::uint16_t cid = cids[i];
        if (cid == 0) {
            notdef.add(use, kNotdefCid);
            continue;
        }
        auto glyph = map->glyph_for(cid);
        if (!glyph || !program->glyph_count) continue;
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

Status inspect_rendered_cff_cidfont_glyphs(FontScan& scan, const RecordedFont& use, const PdfDict& cid_font,
                                           const PdfDict& descriptor, NotdefList& notdef) {
    auto program = fontfile3_cff_program(scan, descriptor, "CIDFontType0C");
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
    const double scale = glyph_indices ? cff_font_matrix_scale(*(*program)->bytes()) * 1000 : 1;

    for (std::size_t i = 0; i < cids.size(); ++i) {
        const std::uint16_t cid = cids[i];
        if (cid == 0) {
            notdef.add(use, kNotdefCid);
            continue;
        }
        std::optional<std::uint16_t> glyph;
        if (glyph_indices) {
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

std::optional<PdfError> inspect_rendered_cidfont_glyphs(FontScan& scan) {
    NotdefList notdef(scan.out.notdef_glyphs);
    for (auto& [key, use] : scan.uses) {
        if (use.subtype != "Type0" || !use.rendered_cids || !*use.rendered_cids) continue;
        auto font = font_of(scan, use);
        if (!font) return std::move(font).error();
        if (!font->dict()) continue;
        auto descendant = first_descendant(scan, *font->dict());
        if (!descendant) return std::move(descendant).error();
        if (!descendant->dict()) continue;
        auto subtype = resolved_name(scan.document, *descendant->dict(), "Subtype", depth_of(scan));
        if (!subtype) return std::move(subtype).error();
        auto descriptor = descriptor_of(scan, *descendant->dict());
        if (!descriptor) return std::move(descriptor).error();
        if (!descriptor->dict()) continue;
        Status status;
        if (*subtype == "CIDFontType2") {
            status = inspect_cidfont_type2_glyphs(scan, use, *descendant->dict(), *descriptor->dict(), notdef);
        } else if (*subtype == "CIDFontType0") {
            status = inspect_rendered_cff_cidfont_glyphs(scan, use, *descendant->dict(), *descriptor->dict(), notdef);
        }
        if (status) return status;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- subsets

namespace {

// The glyph names of a Type 1 font's valid embedded program: a /FontFile
// program's, else a /FontFile3 Type1C program's. Nothing without either.
Result<std::optional<std::set<std::string>>, PdfError> type1_program_names(FontScan& scan, const PdfDict& descriptor) {
    auto file = stream_entry(scan, descriptor, "FontFile");
    if (!file) return std::move(file).error();
    if (*file) {
        auto program = type1_program(scan, *file);
        if (!program) return std::move(program).error();
        if (valid_font_program_bytes("FontFile", std::nullopt, *(*program)->bytes())) {
            return std::optional<std::set<std::string>>{(*program)->char_names()};
        }
    }
    auto cff = type1c_program(scan, descriptor);
    if (!cff) return std::move(cff).error();
    if (!*cff || !valid_font_program_bytes("FontFile3", "Type1C", *(*cff)->bytes()) || !(*cff)->parsed()) {
        return std::optional<std::set<std::string>>{};
    }
    std::set<std::string> names;
    for (const auto& name : (*cff)->parsed()->glyph_names) {
        if (name) names.insert(*name);
    }
    return std::optional<std::set<std::string>>{std::move(names)};
}

// The /CharSet string of a font descriptor.
const PdfString* charset_of(const Resolved& charset) { return charset.value.as_string(); }

}  // namespace

std::optional<PdfError> inspect_type1_subset_font(FontScan& scan, const PdfDict& font, const std::string& description,
                                                  std::optional<PdfObjectId> object_id) {
    auto base_font = resolved_name(scan.document, font, "BaseFont", depth_of(scan));
    if (!base_font) return std::move(base_font).error();
    if (!*base_font || !is_subset_name(**base_font)) return std::nullopt;
    auto fail = [&](std::vector<RuleFailure>& list, std::string_view message) {
        list.push_back({description + " " + std::string(message), object_id});
    };
    auto descriptor = descriptor_of(scan, font);
    if (!descriptor) return std::move(descriptor).error();
    Resolved charset;
    if (descriptor->dict()) {
        auto c = entry(scan, *descriptor->dict(), "CharSet");
        if (!c) return std::move(c).error();
        charset = std::move(c).value();
    }
    if (!charset_of(charset)) {
        fail(scan.out.missing_type1_subset_charsets, "is a Type1 subset without a descriptor /CharSet string");
        return std::nullopt;
    }
    auto program_names = type1_program_names(scan, *descriptor->dict());
    if (!program_names) return std::move(program_names).error();
    if (!*program_names) return std::nullopt;
    std::set<std::string> in_program = std::move(**program_names);
    std::set<std::string> in_charset = type1_charset_names(charset_of(charset)->bytes);
    in_program.erase(".notdef");
    in_charset.erase(".notdef");
    if (!in_program.empty() && in_program != in_charset) {
        fail(scan.out.invalid_type1_charsets_pdfua1,
             "has a descriptor /CharSet that omits a glyph from its embedded Type1 program");
    }
    return std::nullopt;
}

std::optional<PdfError> inspect_rendered_type1_subset_charsets(FontScan& scan) {
    for (auto& [key, use] : scan.uses) {
        if (!is_type1(use) || use.shown_bytes.empty()) continue;
        auto font = font_of(scan, use);
        if (!font) return std::move(font).error();
        if (!font->dict()) continue;
        auto base_font = resolved_name(scan.document, *font->dict(), "BaseFont", depth_of(scan));
        if (!base_font) return std::move(base_font).error();
        if (!*base_font || !is_subset_name(**base_font)) continue;
        auto descriptor = descriptor_of(scan, *font->dict());
        if (!descriptor) return std::move(descriptor).error();
        if (!descriptor->dict()) continue;
        auto charset = entry(scan, *descriptor->dict(), "CharSet");
        if (!charset) return std::move(charset).error();
        if (!charset_of(*charset)) continue;
        const std::set<std::string> charset_names = type1_charset_names(charset_of(*charset)->bytes);
        auto encoding = simple_font_encoding(scan.document, *font->dict(), scan.limits);
        if (!encoding) return std::move(encoding).error();

        // Whether the program has a glyph of the name.
        std::function<bool(const std::string&)> in_program;
        std::shared_ptr<const CachedType1Program> type1;
        std::shared_ptr<const CachedCffProgram> cff;
        auto file = stream_entry(scan, *descriptor->dict(), "FontFile");
        if (!file) return std::move(file).error();
        if (*file) {
            auto program = type1_program(scan, *file);
            if (!program) return std::move(program).error();
            type1 = std::move(program).value();
            if (type1->char_names().empty()) continue;
            in_program = [&](const std::string& name) { return type1->char_names().contains(name); };
        } else {
            auto program = type1c_program(scan, *descriptor->dict());
            if (!program) return std::move(program).error();
            cff = std::move(program).value();
            if (!cff || !cff->parsed()) continue;
            in_program = [&](const std::string& name) {
                const ParsedCffProgram& parsed = *cff->parsed();
                auto it = parsed.glyph_by_name.find(name);
                return it != parsed.glyph_by_name.end() && it->second < parsed.glyph_names.size() &&
                       parsed.glyph_names[it->second].has_value();
            };
        }
        for (std::uint8_t code : use.unique_shown_bytes) {
            auto name = encoding->glyph_name(code);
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
    Resolved descendant;
    Resolved descriptor;
    std::string subtype;
    StreamEntry cid_set;
};

Result<std::optional<CidSubset>, PdfError> cid_subset(FontScan& scan, const RecordedFont& use) {
    auto font = font_of(scan, use);
    if (!font) return std::move(font).error();
    if (!font->dict()) return std::optional<CidSubset>{};
    CidSubset out;
    auto descendant = first_descendant(scan, *font->dict());
    if (!descendant) return std::move(descendant).error();
    out.descendant = std::move(descendant).value();
    const PdfDict* d = out.descendant.dict();
    if (!d) return std::optional<CidSubset>{};
    auto subtype = resolved_name(scan.document, *d, "Subtype", depth_of(scan));
    if (!subtype) return std::move(subtype).error();
    if (*subtype != "CIDFontType0" && *subtype != "CIDFontType2") return std::optional<CidSubset>{};
    out.subtype = **subtype;
    auto base_font = resolved_name(scan.document, *d, "BaseFont", depth_of(scan));
    if (!base_font) return std::move(base_font).error();
    if (!*base_font || !is_subset_name(**base_font)) return std::optional<CidSubset>{};
    auto descriptor = descriptor_of(scan, *d);
    if (!descriptor) return std::move(descriptor).error();
    out.descriptor = std::move(descriptor).value();
    if (!out.descriptor.dict()) return std::optional<CidSubset>{};
    auto cid_set = stream_entry(scan, *out.descriptor.dict(), "CIDSet");
    if (!cid_set) return std::move(cid_set).error();
    if (!*cid_set) return std::optional<CidSubset>{};
    out.cid_set = std::move(cid_set).value();
    return std::optional<CidSubset>{std::move(out)};
}

}  // namespace

std::optional<PdfError> inspect_rendered_cid_subset_sets(FontScan& scan) {
    for (auto& [key, use] : scan.uses) {
        if (use.subtype != "Type0" || !use.rendered_cids || !*use.rendered_cids) continue;
        auto subset = cid_subset(scan, use);
        if (!subset) return std::move(subset).error();
        if (!*subset) continue;
        auto bits = stream_bytes(scan, (*subset)->cid_set);
        if (!bits) return std::move(bits).error();
        for (std::uint16_t cid : use.unique_rendered_cids) {
            if (cid != 0 && !has_cid_bit(**bits, cid)) {
                scan.fail(scan.out.invalid_cid_subset_cidsets, use, "has a rendered CID absent from its descriptor /CIDSet");
                break;
            }
        }
    }
    return std::nullopt;
}

std::optional<PdfError> inspect_cid_subset_sets_pdfua1(FontScan& scan) {
    for (auto& [key, use] : scan.uses) {
        if (use.subtype != "Type0") continue;
        auto subset = cid_subset(scan, use);
        if (!subset) return std::move(subset).error();
        if (!*subset) continue;
        const PdfDict& descriptor = *(*subset)->descriptor.dict();
        auto bits = stream_bytes(scan, (*subset)->cid_set);
        if (!bits) return std::move(bits).error();
        const std::string_view set = **bits;
        bool complete = true;
        if ((*subset)->subtype == "CIDFontType0") {
            auto file = stream_entry(scan, descriptor, "FontFile3");
            if (!file) return std::move(file).error();
            if (!*file) continue;
            auto subtype = stream_subtype(scan, *file);
            if (!subtype) return std::move(subtype).error();
            auto program = *subtype == "OpenType"
                               ? cached_opentype_cff_program(scan.programs, *file->referring, *file->stream.stream(),
                                                             scan.limits.max_decoded_stream_size,
                                                             scan.limits.max_total_decoded_content_size)
                               : cff_program(scan, *file);
            if (!program) return std::move(program).error();
            if (!*program || !(*program)->parsed()) continue;
            const ParsedCffProgram& parsed = *(*program)->parsed();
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
            auto found = truetype_program(scan, descriptor);
            if (!found) return std::move(found).error();
            if (!*found || !(*found)->glyph_count) continue;
            const auto& program = *found;
            auto map = resolve_cid_to_gid_map(scan, *(*subset)->descendant.dict());
            if (!map) return std::move(map).error();
            if (map->kind == CidToGidMap::Kind::Identity) {
                const std::uint32_t end = std::min<std::uint32_t>(*program->glyph_count, 0x10000);
                for (std::uint32_t cid = 1; cid < end && complete; ++cid) complete = has_cid_bit(set, cid);
            } else if (map->kind == CidToGidMap::Kind::Table) {
                for (std::uint32_t cid = 1; cid <= 0xFFFF && complete; ++cid) {
                    auto glyph = map->glyph_for(static_cast<std::uint16_t>(cid));
                    if (!glyph) break;  // the table ends here
                    if (*glyph != 0 && *glyph < *program->glyph_count) complete = has_cid_bit(set, cid);
                }
            } else {
                continue;
            }
        }
        if (!complete) {
            scan.fail(scan.out.invalid_cid_subset_cidsets_pdfua1, use,
                      "does not identify every CID present in its embedded font program");
        }
    }
    return std::nullopt;
}

}  // namespace orlune::fonts
