#include "orlune/fonts/font_inspection.h"

#include <map>
#include <set>

#include "orlune/base/text_format.h"
#include "orlune/cos/object_resolution.h"
#include "orlune/fonts/cid_system_info.h"
#include "orlune/fonts/cmaps.h"
#include "orlune/fonts/font_programs.h"
#include "orlune/fonts/font_scanner.h"
#include "orlune/fonts/font_streams.h"
#include "orlune/fonts/glyph_checks.h"
#include "orlune/fonts/glyph_names.h"
#include "orlune/fonts/unicode_checks.h"

namespace orlune::fonts {

namespace {

using Status = std::optional<PdfError>;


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
    if (cmap.size() < 4) return std::nullopt;
    const auto byte = [&](std::size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(cmap[at])); };
    CmapRecords out;
    out.count = (byte(2) << 8) | byte(3);
    if (cmap.size() < 4 + 8 * out.count) return std::nullopt;
    for (std::size_t i = 0; i < out.count; ++i) {
        const std::size_t at = 4 + 8 * i;
        const unsigned platform = (byte(at) << 8) | byte(at + 1), encoding = (byte(at + 2) << 8) | byte(at + 3);
        if (platform == 3 && encoding == 0) out.microsoft_symbol = true;
        if (platform == 3 && encoding == 1) out.microsoft_unicode = true;
    }
    return out;
}

// Records the used fonts and runs the dictionary-level checks.
class Scanner : public FontScan {
public:
    Scanner(const ObjectStore& document, const SafetyLimits& limits, const ContentExecutionSummary& content)
        : FontScan(document, limits), depth_(limits.max_reference_depth) {
        programs.total_decoded_stream_bytes = content.decoded_content_bytes;
        out.excessive_graphics_state_nesting = content.excessive_graphics_state_nesting;
    }

    Status record_font(const ResourceKey& key, const PdfValue& object, const std::string& description,
                       std::int64_t rendering_mode, const std::string& shown, const std::vector<FontTextRun>& runs) {
        if (auto found = uses.find(key); found != uses.end()) {
            RecordedFont& use = found->second;
            use.shown_text_actual_text.insert(use.shown_text_actual_text.end(), runs.begin(), runs.end());
            if (rendering_mode != 3) use.shown_bytes += shown;
            return std::nullopt;
        }
        auto resolved = resolve_optional(document, object, depth_);
        if (!resolved) return std::move(resolved).error();
        const PdfDict* font = *resolved ? (*resolved)->as_dict() : nullptr;
        if (!font) return std::nullopt;
        auto subtype_name = resolved_name(document, *font, "Subtype", depth_);
        if (!subtype_name) return std::move(subtype_name).error();
        if (!*subtype_name) return std::nullopt;
        const std::string subtype = utf8_lossy(**subtype_name);
        if (!is_one_of(subtype, {"Type1", "Type3", "Type0", "CIDFontType0", "CIDFontType2", "TrueType", "MMType1"})) {
            return std::nullopt;
        }
        const FontLabel label{key, description};
        if (Status s = inspect_font_dictionary(*font, label, subtype)) return s;

        bool embedded = false;
        if (subtype == "Type0") {
            if (Status s = inspect_composite_font(*font, label, rendering_mode)) return s;
        } else if (subtype != "Type3") {
            if (subtype == "Type1" || subtype == "MMType1") {
                if (Status s = inspect_type1_subset_font(*this, *font, description, key.object_id())) return s;
            }
            if (subtype == "TrueType") {
                if (Status s = inspect_truetype_font(*font, label)) return s;
            }
            auto e = embedded_program(*font);
            if (!e) return std::move(e).error();
            embedded = *e;
        }

        RecordedFont use;
        use.object = object;
        use.object_id = key.object_id();
        use.description = description;
        use.subtype = subtype;
        use.embedded = embedded;
        use.visible = rendering_mode != 3;
        use.shown_bytes = shown;
        use.shown_text_actual_text = runs;
        uses.emplace(key, std::move(use));

        if (subtype != "Type0" || !active_descendant_fonts_.insert(key).second) return std::nullopt;
        Status s = record_descendant(*font, key, description, rendering_mode);
        active_descendant_fonts_.erase(key);
        return s;
    }

    // Used, visible fonts without an embedded program.
    void collect_unembedded() {
        for (const auto& [key, use] : uses) {
            if (use.visible && !use.embedded && use.subtype != "Type3" && use.subtype != "Type0") {
                out.failures.push_back({use.description, use.object_id});
            }
        }
    }

    Status scan_all_embedded_cmaps() {
        auto found = inspect_all_embedded_cmap_cids(document, limits.max_decoded_stream_size);
        if (!found) return std::move(found).error();
        out.oversized_cmap_cids = std::move(found).value();
        return std::nullopt;
    }

private:
    struct FontLabel {
        const ResourceKey& key;
        const std::string& description;
    };

    void fail(std::vector<RuleFailure>& list, const FontLabel& font, std::string_view message) {
        list.push_back({format_text("{} {}", font.description, message), font.key.object_id()});
    }

    Result<const PdfDict*, PdfError> dictionary_entry(const PdfDict& dict, std::string_view key) {
        const PdfValue* entry = dict.get(key);
        if (!entry) return static_cast<const PdfDict*>(nullptr);
        auto resolved = resolve_optional(document, *entry, depth_);
        if (!resolved) return std::move(resolved).error();
        if (!*resolved) return static_cast<const PdfDict*>(nullptr);
        // The resolved value is a shared node of the store (or of `dict`), so
        // the pointer outlives this call.
        return (*resolved)->as_dict() ? held(std::move(**resolved))->as_dict() : nullptr;
    }

    Result<const PdfStreamObject*, PdfError> stream_entry(const PdfDict& dict, std::string_view key) {
        const PdfValue* entry = dict.get(key);
        if (!entry) return static_cast<const PdfStreamObject*>(nullptr);
        auto resolved = resolve_optional(document, *entry, depth_);
        if (!resolved) return std::move(resolved).error();
        if (!*resolved || !(*resolved)->as_stream()) return static_cast<const PdfStreamObject*>(nullptr);
        return held(std::move(**resolved))->as_stream();
    }

    // Keeps a resolved container alive for the scanner's lifetime.
    const PdfValue* held(PdfValue value) {
        held_.push_back(std::move(value));
        return &held_.back();
    }

    Status inspect_font_dictionary(const PdfDict& font, const FontLabel& label, const std::string& subtype) {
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
            std::string message = format_text("uses unsupported embedded font subtype /{}", utf8_lossy(*name));
            fail(out.invalid_font_file_subtypes, label, message);
            if (*name != "OpenType") fail(out.invalid_font_file_subtypes_pdfa2, label, message);
            break;
        }
        return std::nullopt;
    }

    // The decoded bytes of a font program stream, once per object.
    Result<FontBytes, PdfError> program_bytes(const PdfDict& descriptor, std::string_view key,
                                              const PdfStreamObject& stream) {
        return cached_font_program_stream(programs.decoded_font_streams, programs.total_decoded_stream_bytes,
                                          *descriptor.get(key), stream, limits.max_decoded_stream_size,
                                          limits.max_total_decoded_content_size);
    }

    Result<bool, PdfError> embedded_program(const PdfDict& font) {
        auto descriptor = dictionary_entry(font, "FontDescriptor");
        if (!descriptor) return std::move(descriptor).error();
        if (!*descriptor) return false;
        // A TrueType font and a Type 2 CIDFont ask twice (their own checks,
        // then the embedding test): the program is parsed once.
        if (auto known = embedded_by_descriptor_.find(*descriptor); known != embedded_by_descriptor_.end()) {
            return known->second;
        }
        bool embedded = false;
        for (std::string_view key : {"FontFile", "FontFile2", "FontFile3"}) {
            auto stream = stream_entry(**descriptor, key);
            if (!stream) return std::move(stream).error();
            if (!*stream) continue;
            auto bytes = program_bytes(**descriptor, key, **stream);
            if (!bytes) return std::move(bytes).error();
            const PdfValue* sub = (*stream)->dict.get("Subtype");
            std::optional<std::string_view> subtype;
            if (sub && sub->as_name()) subtype = *sub->as_name();
            if (valid_font_program_bytes(key, subtype, **bytes)) {
                embedded = true;
                break;
            }
        }
        embedded_by_descriptor_.emplace(*descriptor, embedded);
        return embedded;
    }

    Status inspect_truetype_font(const PdfDict& font, const FontLabel& label) {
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
            constexpr std::string_view M = "is non-symbolic but lacks an unmodified MacRomanEncoding or WinAnsiEncoding";
            constexpr std::string_view U =
                "is non-symbolic but does not define a correct MacRomanEncoding or WinAnsiEncoding mapping to the "
                "Adobe Glyph List and Microsoft Unicode cmap";
            const bool base_ok = base && (*base == "WinAnsiEncoding" || *base == "MacRomanEncoding");
            if (!base_ok || (differences && !compliant)) {
                fail(out.invalid_nonsymbolic_truetype_encodings, label, M);
                fail(out.invalid_nonsymbolic_truetype_encodings_pdfa2, label, M);
                fail(out.invalid_nonsymbolic_truetype_encodings_pdfua1, label, U);
                return std::nullopt;
            }
            if (differences) fail(out.invalid_nonsymbolic_truetype_encodings, label, M);
            if (*embedded && !(records && records->microsoft_unicode)) {
                fail(out.invalid_nonsymbolic_truetype_encodings_pdfua1, label, U);
            }
            return std::nullopt;
        }

        if (base) fail(out.invalid_symbolic_truetype_encodings, label, "is symbolic but specifies an /Encoding");
        if (records && records->count != 1) {
            std::string message =
                format_text("is symbolic but its embedded TrueType program contains {} cmap subtables", records->count);
            fail(out.invalid_symbolic_truetype_cmaps, label, message);
            if (!records->microsoft_symbol) fail(out.invalid_symbolic_truetype_cmaps_pdfa2, label, message);
        }
        return std::nullopt;
    }

    Result<const PdfDict*, PdfError> first_descendant_dictionary(const PdfDict& type0) {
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

    Status inspect_composite_font(const PdfDict& type0, const FontLabel& label, std::int64_t rendering_mode) {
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
                    if (!valid) {
                        constexpr std::string_view message =
                            "has a used Type 2 CIDFont descendant without a valid /CIDToGIDMap";
                        fail(out.invalid_cid_to_gid_maps_pdfa2, label, message);
                        if (rendering_mode != 3) fail(out.invalid_cid_to_gid_maps, label, message);
                    }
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

    void record_type0_system_info(const FontLabel& label, const std::optional<CidSystemInfo>& cid_font,
                                  const std::optional<CidSystemInfo>& cmap) {
        const bool collection = cid_font && cmap && cid_font->registry == cmap->registry &&
                                cid_font->ordering == cmap->ordering;
        if (!collection) {
            fail(out.incompatible_type0_system_info, label,
                 "has incompatible CIDSystemInfo Registry or Ordering values in its CIDFont and CMap");
        }
        const bool supplement = collection && cid_font->supplement && cmap->supplement &&
                                *cmap->supplement >= *cid_font->supplement;
        if (!supplement) {
            constexpr std::string_view message =
                "has incompatible CIDSystemInfo Registry, Ordering, or Supplement values in its CIDFont and CMap";
            fail(out.incompatible_type0_system_info_pdfa2, label, message);
            fail(out.incompatible_type0_system_info_pdfua1, label, message);
        }
    }

    Status record_descendant(const PdfDict& type0, const ResourceKey& /*key*/, const std::string& description,
                             std::int64_t rendering_mode) {
        const PdfValue* entry = type0.get("DescendantFonts");
        if (!entry) return std::nullopt;
        auto resolved = resolve_optional(document, *entry, depth_);
        if (!resolved) return std::move(resolved).error();
        const PdfArray* items = *resolved ? (*resolved)->as_array() : nullptr;
        if (!items || items->empty()) return std::nullopt;
        const PdfValue element = (*items)[0];
        ResourceKey descendant_key =
            element.as_reference()
                ? ResourceKey{*element.as_reference()}
                : ResourceKey{format_text("{}/{}", format_text("{}/descendant 0", description), "direct")};
        std::string descendant_description =
            element.as_reference()
                ? format_text("descendant font object {} {}", element.as_reference()->object_number,
                              element.as_reference()->generation)
                : format_text("direct descendant font of {}", description);
        return record_font(descendant_key, element, descendant_description, rendering_mode, {}, {});
    }

    std::uint64_t depth_;
    std::set<ResourceKey> active_descendant_fonts_;
    std::vector<PdfValue> held_;
    // Descriptors are nodes of the store (or kept in held_), alive for the scan.
    std::map<const PdfDict*, bool> embedded_by_descriptor_;
};

}  // namespace

Result<bool, PdfError> font_is_embedded(const ObjectStore& document, const PdfDict& font, const SafetyLimits& limits) {
    const std::uint64_t depth = limits.max_reference_depth;
    const PdfValue* entry = font.get("FontDescriptor");
    if (!entry) return false;
    auto descriptor = resolve_optional(document, *entry, depth);
    if (!descriptor) return std::move(descriptor).error();
    const PdfDict* d = *descriptor ? (*descriptor)->as_dict() : nullptr;
    if (!d) return false;
    for (std::string_view key : {"FontFile", "FontFile2", "FontFile3"}) {
        const PdfValue* file = d->get(key);
        if (!file) continue;
        auto stream = resolve_optional(document, *file, depth);
        if (!stream) return std::move(stream).error();
        if (!*stream || !(*stream)->as_stream()) continue;
        auto valid = valid_font_program(key, *(*stream)->as_stream(), limits.max_decoded_stream_size);
        if (!valid) return std::move(valid).error();
        if (*valid) return true;
    }
    return false;
}

std::optional<PdfError> check_font_stream_limits(const ObjectStore& document, const std::vector<PdfValue>& fonts,
                                                 const SafetyLimits& limits) {
    const std::uint64_t depth = limits.max_reference_depth;
    std::set<PdfObjectId> decoded;
    auto check_stream = [&](const PdfValue* entry) -> std::optional<PdfError> {
        if (!entry) return std::nullopt;
        if (auto id = entry->as_reference(); id && !decoded.insert(*id).second) return std::nullopt;
        auto resolved = resolve_optional(document, *entry, depth);
        if (!resolved) return std::move(resolved).error();
        const PdfStreamObject* stream = *resolved ? (*resolved)->as_stream() : nullptr;
        if (!stream) return std::nullopt;
        auto bytes = decode_font_stream(*stream, limits.max_decoded_stream_size);
        if (!bytes) return std::move(bytes).error();
        return std::nullopt;
    };
    auto check_font = [&](const PdfValue& value) -> Result<const PdfDict*, PdfError> {
        auto resolved = resolve_optional(document, value, depth);
        if (!resolved) return std::move(resolved).error();
        const PdfDict* font = *resolved ? (*resolved)->as_dict() : nullptr;
        if (!font) return font;
        if (auto e = check_stream(font->get("Encoding"))) return *e;
        if (auto e = check_stream(font->get("ToUnicode"))) return *e;
        if (const PdfValue* d = font->get("FontDescriptor")) {
            auto descriptor = resolve_optional(document, *d, depth);
            if (!descriptor) return std::move(descriptor).error();
            if (const PdfDict* dict = *descriptor ? (*descriptor)->as_dict() : nullptr) {
                for (std::string_view key : {"FontFile", "FontFile2", "FontFile3"}) {
                    if (auto e = check_stream(dict->get(key))) return *e;
                }
            }
        }
        return font;
    };
    for (const PdfValue& value : fonts) {
        auto font = check_font(value);
        if (!font) return std::move(font).error();
        if (!*font) continue;
        const PdfValue* descendants = (*font)->get("DescendantFonts");
        if (!descendants) continue;
        auto resolved = resolve_optional(document, *descendants, depth);
        if (!resolved) return std::move(resolved).error();
        const PdfArray* items = *resolved ? (*resolved)->as_array() : nullptr;
        if (!items || items->empty()) continue;
        auto descendant = check_font((*items)[0]);
        if (!descendant) return std::move(descendant).error();
    }
    return std::nullopt;
}

Result<FontEmbeddingSummary, PdfError> inspect(const ObjectStore& document, const SafetyLimits& limits,
                                               const ContentExecutionSummary& content, InspectionNeed font_details) {
    Scanner scanner(document, limits, content);
    if (font_details != InspectionNeed::NotApplicable) {
        for (const FontUse& use : content.fonts) {
            if (auto e = scanner.record_font(use.key, use.object, use.description, use.rendering_mode,
                                             use.shown_bytes, use.text_runs)) {
                return *e;
            }
        }
    }
    for (auto& [key, use] : scanner.uses) use.unique_shown_bytes.insert(use.shown_bytes.begin(), use.shown_bytes.end());
    if (font_details == InspectionNeed::NotApplicable) {
        if (auto e = scanner.scan_all_embedded_cmaps()) return *e;
        return std::move(scanner.out);
    }

    if (auto e = decode_type0_fonts(scanner)) return *e;
    if (auto e = scanner.scan_all_embedded_cmaps()) return *e;
    for (auto pass : {inspect_rendered_notdef_glyphs, inspect_rendered_truetype_glyphs, inspect_rendered_type1_glyphs,
                      inspect_rendered_type3_glyphs}) {
        if (auto e = pass(scanner)) return *e;
    }
    sort_notdef_glyphs(scanner);
    for (auto pass : {inspect_rendered_cff_type1_glyphs, inspect_rendered_cidfont_glyphs,
                      // Unicode mapping: rendered codes against ToUnicode,
                      // reserved values, Private Use Area text without /ActualText.
                      inspect_rendered_unicode_mappings, inspect_unicode_values, inspect_unicode_pua_actual_text,
                      inspect_rendered_type1_subset_charsets, inspect_rendered_cid_subset_sets,
                      inspect_cid_subset_sets_pdfua1}) {
        if (auto e = pass(scanner)) return *e;
    }
    scanner.collect_unembedded();
    return std::move(scanner.out);
}

}  // namespace orlune::fonts
