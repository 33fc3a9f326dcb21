#include "orlune/fonts/font_recorder.h"

#include <map>
#include <set>

#include "orlune/base/text_format.h"
#include "orlune/cos/object_resolution.h"
#include "orlune/fonts/cmaps.h"
#include "orlune/fonts/font_programs.h"
#include "orlune/fonts/glyph_names.h"
#include "orlune/fonts/sfnt_program.h"

namespace orlune::fonts {

using Status = FontRecorder::Status;

namespace {

bool is_standard_14(std::string_view name) {
    return is_one_of(name, {"Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic", "Helvetica",
                         "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique", "Courier", "Courier-Bold",
                         "Courier-Oblique", "Courier-BoldOblique", "Symbol", "ZapfDingbats"});
}

bool is_subset_name(std::string_view name) {
    if (name.size() < 7 || name[6] != '+') return false;
    for (std::size_t i = 0; i < 6; ++i) {
        if (name[i] < 'A' || name[i] > 'Z') return false;
    }
    return true;
}


// The cmap table's encoding records, as far as the checks need them.
struct CmapRecords {
    std::size_t count = 0;
    bool microsoft_symbol = false;   // (3,0)
    bool microsoft_unicode = false;  // (3,1)
};

std::optional<CmapRecords> cmap_records(std::string_view cmap) {
    auto count = cmap_record_count(cmap);
    if (!count) return std::nullopt;
    CmapRecords out;
    out.count = *count;
    for (std::uint32_t i = 0; i < *count; ++i) {
        auto record = cmap_encoding_record(cmap, i);
        if (!record) return std::nullopt;
        if (record->platform == 3 && record->encoding == 0) out.microsoft_symbol = true;
        if (record->platform == 3 && record->encoding == 1) out.microsoft_unicode = true;
    }
    return out;
}
}  // namespace

Status FontRecorder::inspect_font_dictionary(const PdfDict& font, const FontLabel& label, const std::string& subtype) {
    auto type = resolved_name(document, font, "Type", depth_);
    if (!type) return std::move(type).error();
    if (*type != "Font") fail(out.invalid_types, label, "has a missing or invalid /Type instead of /Font");

    auto base_font = resolved_name(document, font, "BaseFont", depth_);
    if (!base_font) return std::move(base_font).error();
    if (!*base_font && subtype != "Type3") fail(out.invalid_base_fonts, label, "has a missing or invalid /BaseFont");

    const bool widths_examined = subtype == "Type3" || subtype == "TrueType" ||
                                 ((subtype == "Type1" || subtype == "MMType1") &&
                                  !(*base_font && is_standard_14(**base_font)));
    if (widths_examined) {
        auto first = resolved_integer(document, font, "FirstChar", depth_);
        if (!first) return std::move(first).error();
        auto last = resolved_integer(document, font, "LastChar", depth_);
        if (!last) return std::move(last).error();
        if (!*first) fail(out.invalid_first_chars, label, "has a missing or invalid /FirstChar");
        if (!*last) fail(out.invalid_last_chars, label, "has a missing or invalid /LastChar");
        bool widths_ok = false;
        std::int64_t span = 0;
        if (*first && *last && !__builtin_sub_overflow(**last, **first, &span) && span != INT64_MAX) {
            const PdfValue* widths = font.get("Widths");
            if (widths) {
                auto resolved = resolve_optional(document, *widths, depth_);
                if (!resolved) return std::move(resolved).error();
                const PdfArray* items = *resolved ? (*resolved)->as_array() : nullptr;
                widths_ok = items && static_cast<std::int64_t>(items->size()) == span + 1 && span + 1 >= 0;
            }
        }
        if (!widths_ok) {
            fail(out.invalid_widths, label,
                 "has a missing /Widths array or a size different from /LastChar - /FirstChar + 1");
        }
    }

    auto descriptor = dictionary_entry(font, "FontDescriptor");
    if (!descriptor) return std::move(descriptor).error();
    if (!*descriptor) return std::nullopt;
    for (std::string_view key : {"FontFile", "FontFile2", "FontFile3"}) {
        auto stream = stream_entry(**descriptor, key);
        if (!stream) return std::move(stream).error();
        if (!*stream) continue;
        const PdfValue* sub = (*stream)->dict.get("Subtype");
        const std::string* name = sub ? sub->as_name() : nullptr;
        if (!name) continue;
        if (*name == "Type1C" || *name == "CIDFontType0C") continue;
        out.font_file_subtypes.push_back({ref(label), *name});
        break;
    }
    return std::nullopt;
}

Status FontRecorder::inspect_truetype_font(const PdfDict& font, const FontLabel& label) {
    auto descriptor = dictionary_entry(font, "FontDescriptor");
    if (!descriptor) return std::move(descriptor).error();
    bool symbolic = false;
    if (*descriptor) {
        auto flags = resolved_integer(document, **descriptor, "Flags", depth_);
        if (!flags) return std::move(flags).error();
        symbolic = *flags && (**flags & 4) != 0;
    }

    std::optional<std::string> base;
    bool differences = false, compliant = false;
    if (const PdfValue* encoding = font.get("Encoding")) {
        auto resolved = resolve_optional(document, *encoding, depth_);
        if (!resolved) return std::move(resolved).error();
        if (*resolved) {
            if (const std::string* name = (*resolved)->as_name()) {
                base = *name;
            } else if (const PdfDict* dict = (*resolved)->as_dict()) {
                auto base_name = resolved_name(document, *dict, "BaseEncoding", depth_);
                if (!base_name) return std::move(base_name).error();
                base = *base_name;
                differences = contains_key(*dict, "Differences");
                auto c = differences_are_unicode_compliant(document, *dict, font, limits);
                if (!c) return std::move(c).error();
                compliant = *c;
            }
        }
    }

    std::optional<CmapRecords> records;
    if (*descriptor) {
        auto file = sfnt_program_entry(document, **descriptor, depth_);
        if (!file) return std::move(file).error();
        if (*file) {
            auto bytes = cached_font_program_stream(
                programs.decoded_font_streams, programs.total_decoded_stream_bytes, *file->referring,
                *file->stream.as_stream(), limits.max_decoded_stream_size, limits.max_total_decoded_content_size);
            if (!bytes) return std::move(bytes).error();
            if (auto program = RawTrueType::parse(*bytes); program && program->cmap) {
                records = cmap_records(*program->cmap);
            }
        }
    }

    if (!symbolic) {
        auto embedded = embedded_program(font);
        if (!embedded) return std::move(embedded).error();
        if (*embedded && records) {
            if (records->microsoft_symbol && records->count < 2) {
                fail(out.invalid_nonsymbolic_truetype_cmaps, label,
                     format_text("is non-symbolic but its embedded TrueType program has {} cmap subtables{}",
                                 records->count, " including a Microsoft Symbol cmap"));
            } else if (!records->microsoft_symbol && records->count == 0) {
                fail(out.invalid_nonsymbolic_truetype_cmaps, label,
                     format_text("is non-symbolic but its embedded TrueType program has {} cmap subtables{}",
                                 records->count, " and no Microsoft Symbol cmap"));
            }
        }
        NonsymbolicTrueTypeEncoding found{
            .font = ref(label),
            .standard_base_encoding = base && (*base == "WinAnsiEncoding" || *base == "MacRomanEncoding"),
            .differences = differences,
            .differences_unicode_compliant = compliant,
            .embedded_without_unicode_cmap = *embedded && !(records && records->microsoft_unicode),
        };
        if (!found.standard_base_encoding || found.differences || found.embedded_without_unicode_cmap) {
            out.nonsymbolic_truetype_encodings.push_back(std::move(found));
        }
        return std::nullopt;
    }

    if (base) fail(out.invalid_symbolic_truetype_encodings, label, "is symbolic but specifies an /Encoding");
    if (records && records->count != 1) {
        out.symbolic_truetype_cmaps.push_back({ref(label), records->count, records->microsoft_symbol});
    }
    return std::nullopt;
}

Result<const PdfDict*, PdfError> FontRecorder::first_descendant_dictionary(const PdfDict& type0) {
    const PdfValue* entry = type0.get("DescendantFonts");
    if (!entry) return static_cast<const PdfDict*>(nullptr);
    auto resolved = resolve_optional(document, *entry, depth_);
    if (!resolved) return std::move(resolved).error();
    const PdfArray* items = *resolved ? (*resolved)->as_array() : nullptr;
    if (!items || items->empty()) return static_cast<const PdfDict*>(nullptr);
    const PdfValue* kept = held(std::move(**resolved));
    auto first = resolve_optional(document, (*kept->as_array())[0], depth_);
    if (!first) return std::move(first).error();
    if (!*first || !(*first)->as_dict()) return static_cast<const PdfDict*>(nullptr);
    return held(std::move(**first))->as_dict();
}

Status FontRecorder::inspect_composite_font(const PdfDict& type0, const FontLabel& label, std::int64_t rendering_mode) {
    auto descendant = first_descendant_dictionary(type0);
    if (!descendant) return std::move(descendant).error();
    const PdfDict* d = *descendant;
    if (d) {
        auto base_font = resolved_name(document, *d, "BaseFont", depth_);
        if (!base_font) return std::move(base_font).error();
        if (*base_font && is_subset_name(**base_font)) {
            auto descriptor = dictionary_entry(*d, "FontDescriptor");
            if (!descriptor) return std::move(descriptor).error();
            const PdfStreamObject* cid_set = nullptr;
            if (*descriptor) {
                auto s = stream_entry(**descriptor, "CIDSet");
                if (!s) return std::move(s).error();
                cid_set = *s;
            }
            if (!cid_set) {
                fail(out.missing_cid_subset_cidsets, label, "has a CIDFont subset without a descriptor /CIDSet stream");
            }
        }
        auto subtype = resolved_name(document, *d, "Subtype", depth_);
        if (!subtype) return std::move(subtype).error();
        if (*subtype == "CIDFontType2") {
            auto embedded = embedded_program(*d);
            if (!embedded) return std::move(embedded).error();
            if (*embedded) {
                bool valid = false;
                if (const PdfValue* map = d->get("CIDToGIDMap")) {
                    auto resolved = resolve_optional(document, *map, depth_);
                    if (!resolved) return std::move(resolved).error();
                    valid = *resolved && ((*resolved)->is_name("Identity") || (*resolved)->as_stream());
                }
                if (!valid) out.missing_cid_to_gid_maps.push_back({ref(label), rendering_mode == 3});
            }
        }
    }

    CmapFailureLists lists;
    const CmapFontLabel font{label.description, label.key.object_id()};
    auto record = [&](const std::optional<CidSystemInfo>& cid_font, const std::optional<CidSystemInfo>& cmap) {
        record_type0_system_info(label, cid_font, cmap);
    };
    if (auto e = inspect_type0_encoding(document, type0, d, font, limits, lists, record)) return e;
    auto append = [](std::vector<RuleFailure>& to, std::vector<RuleFailure>& from) {
        to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
    };
    append(out.unembedded_cmaps, lists.unembedded_cmaps);
    append(out.unembedded_predefined_cmaps, lists.unembedded_predefined_cmaps);
    append(out.invalid_cmap_wmodes, lists.invalid_cmap_wmodes);
    append(out.invalid_cmap_cids, lists.invalid_cmap_cids);
    append(out.invalid_cmap_references, lists.invalid_cmap_references);
    return std::nullopt;
}

void FontRecorder::record_type0_system_info(const FontLabel& label, const std::optional<CidSystemInfo>& cid_font,
                                            const std::optional<CidSystemInfo>& cmap) {
    const bool collection = cid_font && cmap && cid_font->registry == cmap->registry &&
                            cid_font->ordering == cmap->ordering;
    const bool supplement = collection && cid_font->supplement && cmap->supplement &&
                            *cmap->supplement >= *cid_font->supplement;
    if (!supplement) out.type0_system_info_mismatches.push_back({ref(label), !collection});
}

}  // namespace orlune::fonts
