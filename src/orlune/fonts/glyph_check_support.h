// What the glyph check passes share: resolving the entries a font view
// does not hold with the scan's limits, a font's programs through its view
// and the program caches of the scan, a simple font's widths and the
// .notdef failure list.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orlune/vocabulary/error.h"
#include "orlune/base/result.h"
#include "orlune/cos/model.h"
#include "orlune/cos/object_resolution.h"
#include "orlune/fonts/font_programs.h"
#include "orlune/fonts/font_scanner.h"
#include "orlune/fonts/font_view.h"

namespace orlune::fonts::glyph_support {


using Status = std::optional<PdfError>;

inline std::uint64_t depth_of(const FontScan& scan) { return scan.limits.max_reference_depth; }

// A resolved value, held whole so that the dictionary, array or stream it
// points to stays alive as long as it does.
struct Resolved {
    PdfValue value;
    const PdfDict* dict() const { return value.as_dict(); }
    const PdfArray* array() const { return value.as_array(); }
    const PdfStreamObject* stream() const { return value.as_stream(); }
};

inline Result<Resolved, PdfError> resolved(const FontScan& scan, const PdfValue* value) {
    if (!value) return Resolved{};
    auto r = resolve_optional(scan.document, *value, depth_of(scan));
    if (!r) return std::move(r).error();
    if (!*r) return Resolved{};
    return Resolved{std::move(**r)};
}

inline Result<Resolved, PdfError> entry(const FontScan& scan, const PdfDict& dict, std::string_view key) {
    return resolved(scan, dict.get(key));
}

// A font stream from a dictionary entry: the entry as written (for the
// cache key) and the stream it resolves to.
struct StreamEntry {
    const PdfValue* referring = nullptr;
    Resolved stream;
    explicit operator bool() const { return referring && stream.stream(); }
};

inline Result<StreamEntry, PdfError> stream_entry(const FontScan& scan, const PdfDict& dict, std::string_view key) {
    StreamEntry out;
    out.referring = dict.get(key);
    auto r = resolved(scan, out.referring);
    if (!r) return std::move(r).error();
    out.stream = std::move(r).value();
    return out;
}

inline Result<FontBytes, PdfError> stream_bytes(FontScan& scan, const StreamEntry& s) {
    return cached_font_stream(scan.programs.decoded_font_streams, scan.programs.total_decoded_stream_bytes,
                              *s.referring, *s.stream.stream(), scan.limits.max_decoded_stream_size,
                              scan.limits.max_total_decoded_content_size);
}

inline Result<std::shared_ptr<const CachedType1Program>, PdfError> type1_program(FontScan& scan, const StreamEntry& s) {
    return cached_type1_program(scan.programs, *s.referring, *s.stream.stream(), scan.limits.max_decoded_stream_size,
                                scan.limits.max_total_decoded_content_size);
}

inline Result<std::shared_ptr<const CachedCffProgram>, PdfError> cff_program(FontScan& scan, const StreamEntry& s) {
    return cached_cff_program(scan.programs, *s.referring, *s.stream.stream(), scan.limits.max_decoded_stream_size,
                              scan.limits.max_total_decoded_content_size);
}

// The TrueType program of a font's descriptor: /FontFile2, or a /FontFile3
// /OpenType program with TrueType outlines (a CFF-flavoured one has its
// glyphs checked through its CFF data instead). Nothing when there is none
// or it does not parse.
inline Result<std::optional<RawTrueType>, PdfError> truetype_program(FontScan& scan, FontView& font) {
    auto sfnt = font.sfnt_file();
    if (!sfnt) return std::move(sfnt).error();
    const FontStreamEntry* file = sfnt->file;
    if (!file) return std::optional<RawTrueType>{};
    auto bytes = cached_font_program_stream(scan.programs.decoded_font_streams,
                                            scan.programs.total_decoded_stream_bytes, *file->referring,
                                            *file->stream(), scan.limits.max_decoded_stream_size,
                                            scan.limits.max_total_decoded_content_size);
    if (!bytes) return std::move(bytes).error();
    auto program = RawTrueType::parse(*bytes);
    if (program && sfnt->opentype && !program->truetype_outlines) return std::optional<RawTrueType>{};
    return program;
}

// A font file of the font's descriptor as a stream entry.
inline Result<StreamEntry, PdfError> font_file(FontView& font, FontFileKey key) {
    auto file = font.font_file(key);
    if (!file) return std::move(file).error();
    StreamEntry out;
    out.referring = (*file)->referring;
    out.stream = Resolved{(*file)->value};
    return out;
}

inline bool is_subset_name(std::string_view name) {
    if (name.size() < 7 || name[6] != '+') return false;
    return std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; });
}

inline bool is_type1(const RecordedFont& use) { return use.subtype == "Type1" || use.subtype == "MMType1"; }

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

inline Result<SimpleWidths, PdfError> simple_widths(FontView& font) {
    SimpleWidths out;
    auto first = font.first_char();
    if (!first) return std::move(first).error();
    out.first_char = *first;
    auto widths = font.widths();
    if (!widths) return std::move(widths).error();
    out.widths = Resolved{(*widths)->value};
    return out;
}

inline bool widths_differ(double program, double dictionary) { return std::fabs(program - dictionary) > 1; }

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

inline constexpr std::string_view kNotdefByte = "references the .notdef glyph for a rendered byte";
inline constexpr std::string_view kNotdefCid = "references the .notdef glyph for a rendered CID";
// A glyph a text-showing operator selects, whatever the rendering mode; the
// rule that judges these says which operators.
inline constexpr std::string_view kNotdefRun = "references the .notdef glyph";


// The CFF program of a font: its descriptor's /FontFile3 with /Subtype
// `cff_subtype` (Type1C or CIDFontType0C), or the CFF outlines of a
// /FontFile3 /OpenType program.
inline Result<std::shared_ptr<const CachedCffProgram>, PdfError> fontfile3_cff_program(FontScan& scan, FontView& font,
                                                                                      std::string_view cff_subtype) {
    auto file = font.font_file(FontFileKey::FontFile3);
    if (!file) return std::move(file).error();
    const FontStreamEntry& f = **file;
    if (!f) return std::shared_ptr<const CachedCffProgram>{};
    auto subtype = font.font_file_subtype(FontFileKey::FontFile3);
    if (!subtype) return std::move(subtype).error();
    if (**subtype == "OpenType") {
        return cached_opentype_cff_program(scan.programs, *f.referring, *f.stream(),
                                           scan.limits.max_decoded_stream_size,
                                           scan.limits.max_total_decoded_content_size);
    }
    if (**subtype != cff_subtype) return std::shared_ptr<const CachedCffProgram>{};
    return cached_cff_program(scan.programs, *f.referring, *f.stream(), scan.limits.max_decoded_stream_size,
                              scan.limits.max_total_decoded_content_size);
}

// The Type1C program of a Type 1 font (or the CFF of its OpenType program).
inline Result<std::shared_ptr<const CachedCffProgram>, PdfError> type1c_program(FontScan& scan, FontView& font) {
    return fontfile3_cff_program(scan, font, "Type1C");
}

}  // namespace orlune::fonts::glyph_support
