/*
 * Records the dictionary-level findings for one font into the recorder's `out` lists.
 * inspect_font_dictionary checks /Type, /BaseFont, the agreement of /FirstChar, /LastChar and
 * /Widths, and the subtype of a descriptor font file. inspect_truetype_font classifies a TrueType
 * font by its symbolic flag, its /Encoding and the encoding records of its embedded program's cmap
 * table. inspect_composite_font checks the descendant CIDFont, hands the /Encoding checks to
 * inspect_type0_encoding, and moves the lists that call fills into `out`. A resolution or decoding
 * error is returned at once as the status, ending the later checks; rule failures never end a
 * check.
 */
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

// An exact match against the fourteen names listed; Type1 and MMType1 fonts with one of these
// names skip the /Widths checks.
bool is_standard_14(std::string_view name) {
    return is_one_of(name, {"Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic", "Helvetica",
                         "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique", "Courier", "Courier-Bold",
                         "Courier-Oblique", "Courier-BoldOblique", "Symbol", "ZapfDingbats"});
}

// A subset tag is six uppercase ASCII letters followed by '+': "ABCDEF+Foo" passes, while
// "abcdef+Foo" and "ABCDE+Foo" fail. Names shorter than 7 characters are rejected before any index
// is read.
bool is_subset_name(std::string_view name) {
    if (name.size() < 7 || name[6] != '+') return false;
    for (std::size_t i = 0; i < 6; ++i) {
        if (name[i] < 'A' || name[i] > 'Z') return false;
    }
    return true;
}


// The cmap table's encoding records, as far as the checks need them.
struct CmapRecords {
    // The number of encoding records the table declares; every one of them was read successfully.
    std::size_t count = 0;
    bool microsoft_symbol = false;   // (3,0)
    bool microsoft_unicode = false;  // (3,1)
};

// If the count or any single record cannot be read, the result is nothing rather than partial
// flags. The callers then skip the cmap-count checks and treat a Unicode record as absent.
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

Status FontRecorder::inspect_font_dictionary(FontView& view, const FontLabel& label, const std::string& subtype) {
    const PdfDict& font = *view.font();
    // A resolution error ends the inspection, but a missing or non-name /Type compares unequal to
    // "Font" and only records a failure.
    auto type = resolved_name(document, font, "Type", depth_);
    if (!type) return std::move(type).error();
    if (*type != "Font") fail(out.invalid_types, label, "has a missing or invalid /Type instead of /Font");

    auto base_font_entry = view.base_font();
    if (!base_font_entry) return std::move(base_font_entry).error();
    const std::optional<std::string>& base_font = **base_font_entry;
    // Type3 fonts may lack /BaseFont.
    if (!base_font && subtype != "Type3") fail(out.invalid_base_fonts, label, "has a missing or invalid /BaseFont");

    // Type0 and the other subtypes are not examined.
    const bool widths_examined = subtype == "Type3" || subtype == "TrueType" ||
                                 ((subtype == "Type1" || subtype == "MMType1") &&
                                  !(base_font && is_standard_14(*base_font)));
    if (widths_examined) {
        auto first = resolved_integer(document, font, "FirstChar", depth_);
        if (!first) return std::move(first).error();
        auto last = resolved_integer(document, font, "LastChar", depth_);
        if (!last) return std::move(last).error();
        if (!*first) fail(out.invalid_first_chars, label, "has a missing or invalid /FirstChar");
        if (!*last) fail(out.invalid_last_chars, label, "has a missing or invalid /LastChar");
        bool widths_ok = false;
        std::int64_t span = 0;
        // The difference is computed with an overflow check, and INT64_MAX is excluded so that
        // span + 1 cannot overflow. Example: /FirstChar 32 and /LastChar 126 give span 94, so
        // /Widths must hold 95 items.
        if (*first && *last && !__builtin_sub_overflow(**last, **first, &span) && span != INT64_MAX) {
            // An absent /Widths is never resolved and leaves widths_ok false, so it is reported
            // through the same failure as a wrong size.
            if (font.get("Widths")) {
                auto widths = view.widths();
                if (!widths) return std::move(widths).error();
                const PdfArray* items = (*widths)->array();
                widths_ok = items && static_cast<std::int64_t>(items->size()) == span + 1 && span + 1 >= 0;
            }
        }
        if (!widths_ok) {
            fail(out.invalid_widths, label,
                 "has a missing /Widths array or a size different from /LastChar - /FirstChar + 1");
        }
    }

    auto descriptor = view.own_descriptor();
    if (!descriptor) return std::move(descriptor).error();
    // A font without a descriptor of its own has no font-file subtype to record.
    if (!*descriptor) return std::nullopt;
    // At most one entry per font is recorded: the first font file, in key order, whose /Subtype is
    // a name other than Type1C or CIDFontType0C. Missing files and files without a name subtype
    // move on to the next key.
    for (FontFileKey key : kFontFileKeys) {
        // The view's font files are those of the descendant's descriptor
        // for a Type 0 font; a Type 0 font's own descriptor is read here.
        const PdfStreamObject* stream = nullptr;
        if (view.is_type0()) {
            auto s = stream_entry(**descriptor, font_file_key_name(key));
            if (!s) return std::move(s).error();
            stream = *s;
        } else {
            auto file = view.font_file(key);
            if (!file) return std::move(file).error();
            stream = (*file)->stream();
        }
        if (!stream) continue;
        const PdfValue* sub = stream->dict.get("Subtype");
        const std::string* name = sub ? sub->as_name() : nullptr;
        if (!name) continue;
        if (*name == "Type1C" || *name == "CIDFontType0C") continue;
        out.font_file_subtypes.push_back({ref(label), *name});
        break;
    }
    return std::nullopt;
}

Status FontRecorder::inspect_truetype_font(FontView& view, const FontLabel& label) {
    const PdfDict& font = *view.font();
    auto descriptor = view.descriptor();
    if (!descriptor) return std::move(descriptor).error();
    // A font is symbolic when its /Flags has the bit of value 4 set. Without a descriptor or a
    // usable /Flags, the font counts as nonsymbolic.
    bool symbolic = false;
    if (*descriptor) {
        auto flags = view.flags();
        if (!flags) return std::move(flags).error();
        symbolic = *flags && (**flags & 4) != 0;
    }

    std::optional<std::string> base;
    bool differences = false, compliant = false;
    // `base` is the /Encoding name or the dictionary's /BaseEncoding. `differences` notes the
    // presence of the /Differences key. An /Encoding of any other type leaves all three unset.
    if (font.get("Encoding")) {
        auto encoding = view.encoding();
        if (!encoding) return std::move(encoding).error();
        {
            if (const std::string* name = (*encoding)->value.as_name()) {
                base = *name;
            } else if (const PdfDict* dict = (*encoding)->dict()) {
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

    // The records are read only when the descriptor's sfnt font file parses and has a cmap table.
    // The decoded bytes come from the shared cache within the per-stream and total limits.
    std::optional<CmapRecords> records;
    if (*descriptor) {
        auto sfnt = view.sfnt_file();
        if (!sfnt) return std::move(sfnt).error();
        if (const FontStreamEntry* file = sfnt->file) {
            auto bytes = cached_font_program_stream(
                programs.decoded_font_streams, programs.total_decoded_stream_bytes, *file->referring,
                *file->stream(), limits.max_decoded_stream_size, limits.max_total_decoded_content_size);
            if (!bytes) return std::move(bytes).error();
            if (auto program = RawTrueType::parse(*bytes); program && program->cmap) {
                records = cmap_records(*program->cmap);
            }
        }
    }

    if (!symbolic) {
        auto embedded = embedded_program(view);
        if (!embedded) return std::move(embedded).error();
        if (*embedded && records) {
            // For an embedded, nonsymbolic program, two cases fail: a table with a (3,0) record
            // but fewer than two records, and a table with no records at all. Example: count 1
            // with (3,0) fails, while count 2 with (3,0) does not.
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
        // The finding is kept only when something departs from a plain case. That means a base
        // other than WinAnsiEncoding or MacRomanEncoding, a /Differences key, or an embedded
        // program without a (3,1) record; an unreadable cmap also counts as lacking the record.
        // The compliance flag travels along but never decides on its own.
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

    // Only a named base encoding fails. A dictionary /Encoding without /BaseEncoding leaves `base`
    // unset and passes.
    if (base) fail(out.invalid_symbolic_truetype_encodings, label, "is symbolic but specifies an /Encoding");
    // Symbolic fonts whose readable cmap has anything other than exactly one record are recorded
    // with that count and whether a (3,0) record exists.
    if (records && records->count != 1) {
        out.symbolic_truetype_cmaps.push_back({ref(label), records->count, records->microsoft_symbol});
    }
    return std::nullopt;
}

Status FontRecorder::inspect_composite_font(FontView& view, const FontLabel& label, std::int64_t rendering_mode) {
    const PdfDict& type0 = *view.font();
    auto descendant = view.descendant();
    if (!descendant) return std::move(descendant).error();
    const PdfDict* d = *descendant;
    if (d) {
        auto base_font = view.descendant_base_font();
        if (!base_font) return std::move(base_font).error();
        // This applies only to a descendant /BaseFont carrying a subset tag. A missing descriptor,
        // a missing /CIDSet or a /CIDSet that is not a stream all fail alike.
        if (**base_font && is_subset_name(***base_font)) {
            auto descriptor = view.descriptor();
            if (!descriptor) return std::move(descriptor).error();
            const PdfStreamObject* cid_set = nullptr;
            if (*descriptor) {
                auto s = view.cid_set();
                if (!s) return std::move(s).error();
                cid_set = (*s)->stream();
            }
            if (!cid_set) {
                fail(out.missing_cid_subset_cidsets, label, "has a CIDFont subset without a descriptor /CIDSet stream");
            }
        }
        auto subtype = view.descendant_subtype();
        if (!subtype) return std::move(subtype).error();
        // An embedded Type 2 CIDFont needs /CIDToGIDMap to be the name Identity or a stream. The
        // entry also records whether the text rendering mode is 3, which neither fills nor
        // strokes.
        if (**subtype == "CIDFontType2") {
            auto embedded = embedded_program(view);
            if (!embedded) return std::move(embedded).error();
            if (*embedded) {
                bool valid = false;
                if (d->get("CIDToGIDMap")) {
                    auto map = view.cid_to_gid_map();
                    if (!map) return std::move(map).error();
                    valid = (*map)->value.is_name("Identity") || (*map)->stream();
                }
                if (!valid) out.missing_cid_to_gid_maps.push_back({ref(label), rendering_mode == 3});
            }
        }
    }

    // The lists are filled locally and appended to `out` only after inspect_type0_encoding returns
    // without error. On error they are dropped, so a partly checked encoding adds nothing to
    // `out`.
    CmapFailureLists lists;
    const CmapFontLabel font{label.description, label.key.object_id()};
    // Binds this font's label to the CMap checks' callback.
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
    // Both collections must be known and agree on Registry and Ordering. The CMap's Supplement
    // must then be at least the CIDFont's, and both must be present. Example: font supplement 4
    // and CMap supplement 6 record nothing, while font 6 and CMap 4 record a mismatch whose flag
    // is false. A flag of true means the registry or ordering differs, or one side is unknown.
    const bool collection = cid_font && cmap && cid_font->registry == cmap->registry &&
                            cid_font->ordering == cmap->ordering;
    const bool supplement = collection && cid_font->supplement && cmap->supplement &&
                            *cmap->supplement >= *cid_font->supplement;
    if (!supplement) out.type0_system_info_mismatches.push_back({ref(label), !collection});
}

}  // namespace orlune::fonts
