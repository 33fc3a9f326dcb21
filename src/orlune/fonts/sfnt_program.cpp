/*
 * Reads sfnt font data in place. SfntTableDirectory finds tables by tag, and RawTrueType::parse
 * uses it to take views of the head, hhea, hmtx, maxp, loca and cmap tables and to derive the
 * units per em, the metric count and the glyph count. glyph_index and glyph_hor_advance answer
 * lookups from those views. Every field read goes through read_u16, read_u32 or bytes_fit, so
 * short tables give nothing. The cmap subtable readers share nonzero_glyph, which treats glyph 0
 * as no mapping.
 */
#include "orlune/fonts/sfnt_program.h"

#include <algorithm>

#include "orlune/base/big_endian.h"
#include "orlune/cos/object_resolution.h"
#include "orlune/fonts/freetype_adapter.h"

namespace orlune {

std::optional<SfntTableDirectory> SfntTableDirectory::read(std::string_view sfnt) {
    // Only the presence of these fields is checked, not their values, so a zero count gives a
    // directory in which every lookup finds nothing.
    auto version = read_u32(sfnt, 0);
    auto count = read_u16(sfnt, 4);
    if (!version || !count) return std::nullopt;
    SfntTableDirectory directory;
    directory.sfnt_ = sfnt;
    directory.version_ = *version;
    directory.count_ = *count;
    return directory;
}

std::optional<std::string_view> SfntTableDirectory::table(std::string_view tag) const {
    // Record i starts at 12 + 16 i, so record 2 starts at byte 44. The tag is its first four
    // bytes, the offset is at +8 and the length at +12.
    for (std::uint32_t i = 0; i < count_; ++i) {
        const std::size_t record = 12 + std::size_t{i} * 16;
        if (!bytes_fit(sfnt_, record, 16)) break;
        if (sfnt_.substr(record, 4) != tag) continue;
        const std::uint32_t offset = *read_u32(sfnt_, record + 8);
        const std::uint32_t length = *read_u32(sfnt_, record + 12);
        // Only the first record with the tag counts: if its range lies outside the data the lookup
        // fails, even when a later record has the same tag.
        if (!bytes_fit(sfnt_, offset, length)) return std::nullopt;
        return sfnt_.substr(offset, length);
    }
    return std::nullopt;
}

std::optional<std::string_view> opentype_cff_table(std::string_view sfnt) {
    auto directory = SfntTableDirectory::read(sfnt);
    if (!directory || directory->version() != kSfntVersionOtto) return std::nullopt;
    return directory->table("CFF ");
}

std::optional<RawTrueType> RawTrueType::parse(FontBytes bytes) {
    if (!bytes) return std::nullopt;
    const std::string_view data = *bytes;
    auto directory = SfntTableDirectory::read(data);
    // The 12-byte check asks for the whole directory header, more than read needs. The version
    // must be one of the three accepted sfnt versions.
    if (data.size() < 12 || !directory ||
        (directory->version() != kSfntVersionTrueType && directory->version() != kSfntVersionOtto &&
         directory->version() != kSfntVersionTrue)) {
        return std::nullopt;
    }
    // freetype_parses_sfnt must also accept the data; the fields below are still read from the raw
    // bytes.
    if (!freetype_parses_sfnt(data)) return std::nullopt;

    auto table = [&](std::string_view tag) { return directory->table(tag); };

    RawTrueType font;
    font.truetype_outlines = directory->version() != kSfntVersionOtto;
    const auto head = table("head");
    if (head && head->size() >= 20) {
        const std::uint16_t units = *read_u16(*head, 18);
        if (units != 0) font.units_per_em = units;
    }
    // numberOfHMetrics is at offset 34 of 'hhea'. A zero is left unset, which disables
    // glyph_hor_advance and the hmtx fallback below.
    if (auto hhea = table("hhea"); hhea && hhea->size() >= 36) {
        const std::uint16_t metrics = *read_u16(*hhea, 34);
        if (metrics != 0) font.number_of_h_metrics = metrics;
    }
    if (auto hmtx = table("hmtx"); hmtx && hmtx->size() % 2 == 0) font.hmtx = hmtx;
    // The glyph count comes from maxp numGlyphs (offset 4) first, then from 'loca', then from
    // 'hmtx'.
    if (auto maxp = table("maxp"); maxp && maxp->size() >= 6) {
        font.glyph_count = *read_u16(*maxp, 4);
    } else if (auto loca = table("loca"); loca && head && head->size() >= 52) {
        // indexToLocFormat picks 2-byte entries for 0 and 4-byte entries for 1; other values leave
        // the count unset. 'loca' holds one entry more than there are glyphs, so a 202-byte short
        // table gives 202 / 2 - 1 = 100 glyphs.
        const std::uint16_t format = *read_u16(*head, 50);
        const std::size_t entry = format == 0 ? 2 : format == 1 ? 4 : 0;
        if (entry != 0 && loca->size() >= entry) font.glyph_count = static_cast<std::uint32_t>(loca->size() / entry - 1);
    }
    // numberOfHMetrics 4-byte records are followed by one 2-byte side bearing per remaining glyph.
    // With 3 metrics and a 20-byte table, the count is 3 + (20 - 12) / 2 = 7.
    if (!font.glyph_count && font.number_of_h_metrics && font.hmtx &&
        font.hmtx->size() >= std::size_t{*font.number_of_h_metrics} * 4) {
        font.glyph_count = static_cast<std::uint32_t>(*font.number_of_h_metrics +
                                                      (font.hmtx->size() - std::size_t{*font.number_of_h_metrics} * 4) / 2);
    }
    // The table is kept only when its header and all its 8-byte encoding records fit, which lets
    // glyph_index dereference record reads unchecked.
    if (auto cmap = table("cmap"); cmap && cmap->size() >= 4) {
        const std::uint16_t records = *read_u16(*cmap, 2);
        if (bytes_fit(*cmap, 4, std::size_t{records} * 8)) font.cmap = cmap;
    }
    font.bytes_ = std::move(bytes);
    return font;
}

Result<SfntProgramEntry, PdfError> sfnt_program_entry(const ObjectStore& document, const PdfDict& descriptor,
                                                      std::uint64_t max_reference_depth) {
    // FontFile2 is tried before FontFile3. An entry that resolves to null or to a non-stream is
    // skipped, but a resolution error is returned at once.
    for (std::string_view key : {"FontFile2", "FontFile3"}) {
        const PdfValue* entry = descriptor.get(key);
        if (!entry) continue;
        auto resolved = resolve_optional(document, *entry, max_reference_depth);
        if (!resolved) return std::move(resolved).error();
        if (!*resolved || !(*resolved)->as_stream()) continue;
        const bool opentype = key == "FontFile3";
        // A FontFile3 stream counts only with /Subtype /OpenType; failing to resolve the subtype
        // is an error.
        if (opentype) {
            auto subtype = resolved_name(document, (*resolved)->as_stream()->dict, "Subtype", max_reference_depth);
            if (!subtype) return std::move(subtype).error();
            if (*subtype != "OpenType") continue;
        }
        return SfntProgramEntry{entry, std::move(**resolved), opentype};
    }
    return SfntProgramEntry{};
}

std::optional<std::uint16_t> RawTrueType::glyph_index(std::uint32_t code) const {
    if (!cmap) return std::nullopt;
    const std::string_view table = *cmap;
    const std::uint16_t records = *cmap_record_count(table);
    for (std::uint32_t i = 0; i < records; ++i) {
        const auto [platform, encoding, offset] = *cmap_encoding_record(table, i);
        // Records are tried in table order: Unicode (platform 0), Macintosh (platform 1) and
        // Windows (platform 3) except encoding 0 (Symbol). The first subtable that maps the code
        // wins, so a later subtable can supply codes an earlier one lacks.
        const bool considered = platform == 0 || platform == 1 || (platform == 3 && encoding != 0);
        if (!considered || offset >= table.size()) continue;
        if (auto glyph = cmap_glyph_index(table.substr(offset), code)) return glyph;
    }
    return std::nullopt;
}

std::optional<std::uint16_t> RawTrueType::glyph_hor_advance(std::uint32_t glyph) const {
    if (!glyph_count || glyph >= *glyph_count || !number_of_h_metrics || *number_of_h_metrics == 0 || !hmtx) {
        return std::nullopt;
    }
    // Glyphs past the last long metric share its advance: with 3 metrics, glyph 5 reads record 2,
    // at byte 8. An hmtx too short for that record gives nothing through read_u16.
    const std::uint32_t entry = std::min(glyph, *number_of_h_metrics - 1);
    return read_u16(*hmtx, std::size_t{entry} * 4);
}

namespace {

std::optional<std::uint16_t> nonzero_glyph(std::optional<std::uint32_t> glyph) {
    if (!glyph || *glyph == 0 || *glyph > 0xFFFF) return std::nullopt;
    return static_cast<std::uint16_t>(*glyph);
}

// Formats 2 and 4 read a glyph at an offset from the idRangeOffset field and
// add idDelta to a non-zero result.
std::optional<std::uint16_t> range_offset_glyph(std::string_view table, std::size_t at, std::uint16_t delta) {
    auto glyph = read_u16(table, at);
    if (!glyph || *glyph == 0) return std::nullopt;
    // The sum wraps modulo 65536, and a wrapped result of 0 is no glyph.
    return nonzero_glyph(static_cast<std::uint16_t>(*glyph + delta));
}

std::optional<std::uint16_t> cmap_format2(std::string_view t, std::uint32_t code) {
    if (code > 0xFFFF || !bytes_fit(t, 6, 512)) return std::nullopt;
    std::uint32_t low = code;
    std::uint32_t key = 0;
    // subHeaderKeys holds eight times a subheader index for each high byte. For code 0x8140, the
    // key at 6 + 0x81 * 2 = 264 is read; a value of 16 selects subheader 2, at 518 + 16 = 534, and
    // low byte 0x40. A one-byte code must use subheader 0.
    if (code > 0xFF) {
        key = *read_u16(t, 6 + (code >> 8) * 2) / 8;
        if (key == 0) return std::nullopt;  // not a lead byte
        low = code & 0xFF;
    } else if (*read_u16(t, 6 + code * 2) / 8 != 0) {
        return std::nullopt;  // a lead byte alone
    }
    const std::size_t header = 6 + 512 + std::size_t{key} * 8;
    auto first = read_u16(t, header);
    auto count = read_u16(t, header + 2);
    auto delta = read_u16(t, header + 4);
    auto range_offset = read_u16(t, header + 6);
    if (!first || !count || !delta || !range_offset) return std::nullopt;
    if (low < *first || low >= std::uint32_t{*first} + *count) return std::nullopt;
    // idRangeOffset counts from its own field, hence the header + 6 base.
    return range_offset_glyph(t, header + 6 + *range_offset + std::size_t{low - *first} * 2, *delta);
}

std::optional<std::uint16_t> cmap_format4(std::string_view t, std::uint32_t code) {
    if (code > 0xFFFF) return std::nullopt;
    auto seg_x2 = read_u16(t, 6);
    if (!seg_x2) return std::nullopt;
    // The endCode, startCode, idDelta and idRangeOffset arrays plus the reserved pad take 8 *
    // segments + 2 bytes from byte 14.
    const std::size_t segments = *seg_x2 / 2;
    if (segments == 0 || !bytes_fit(t, 14, segments * 8 + 2)) return std::nullopt;
    // With 2 segments: endCode at 14, startCode at 20 (after the 2-byte pad), idDelta at 24 and
    // idRangeOffset at 28.
    const std::size_t ends = 14, starts = 16 + segments * 2, deltas = 16 + segments * 4, ranges = 16 + segments * 6;
    // The first segment whose end code is at least `code`.
    std::size_t lo = 0, hi = segments;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (*read_u16(t, ends + mid * 2) < code) lo = mid + 1; else hi = mid;
    }
    if (lo == segments) return std::nullopt;
    const std::uint16_t start = *read_u16(t, starts + lo * 2);
    if (code < start) return std::nullopt;
    const std::uint16_t delta = *read_u16(t, deltas + lo * 2);
    const std::uint16_t range_offset = *read_u16(t, ranges + lo * 2);
    // A zero idRangeOffset maps by delta alone; otherwise the glyph array is addressed from this
    // segment's idRangeOffset entry.
    if (range_offset == 0) return nonzero_glyph(static_cast<std::uint16_t>(code + delta));
    return range_offset_glyph(t, ranges + lo * 2 + range_offset + std::size_t{code - start} * 2, delta);
}

std::optional<std::uint16_t> cmap_format6(std::string_view t, std::uint32_t code) {
    if (code > 0xFFFF) return std::nullopt;
    // With firstCode 32, code 65 reads the glyph at 10 + 33 * 2 = 76.
    auto first = read_u16(t, 6);
    auto count = read_u16(t, 8);
    if (!first || !count || code < *first || code - *first >= *count) return std::nullopt;
    return nonzero_glyph(read_u16(t, 10 + std::size_t{code - *first} * 2));
}

std::optional<std::uint16_t> cmap_format10(std::string_view t, std::uint32_t code) {
    auto first = read_u32(t, 12);
    auto count = read_u32(t, 16);
    if (!first || !count || code < *first || code - *first >= *count) return std::nullopt;
    return nonzero_glyph(read_u16(t, 20 + std::size_t{code - *first} * 2));
}

std::optional<std::uint16_t> cmap_groups(std::string_view t, std::uint32_t code, bool constant) {
    auto declared = read_u32(t, 12);
    if (!declared || t.size() < 16) return std::nullopt;
    // A count past the table's end is cut to the groups it holds.
    const std::size_t groups = std::min<std::size_t>(*declared, (t.size() - 16) / 12);
    // The last group whose start is at most `code`.
    std::size_t lo = 0, hi = groups;
    // This is an upper-bound search on startCharCode that assumes the groups ascend; the group
    // before the first start above the code is the only candidate.
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (*read_u32(t, 16 + mid * 12) <= code) lo = mid + 1; else hi = mid;
    }
    if (lo == 0) return std::nullopt;
    const std::size_t group = 16 + (lo - 1) * 12;
    const std::uint32_t start = *read_u32(t, group);
    const std::uint32_t end = *read_u32(t, group + 4);
    const std::uint32_t glyph = *read_u32(t, group + 8);
    if (code < start || code > end) return std::nullopt;
    // Format 13 gives the whole group one glyph. Format 12 counts up, so a group 0x4E00 to 0x4E10
    // at glyph 100 maps 0x4E05 to 105; a sum beyond 16 bits is no glyph.
    if (constant) return nonzero_glyph(glyph);
    const std::uint64_t result = std::uint64_t{glyph} + (code - start);
    if (result > 0xFFFF) return std::nullopt;
    return nonzero_glyph(static_cast<std::uint32_t>(result));
}

}  // namespace

std::optional<std::uint16_t> cmap_record_count(std::string_view cmap) { return read_u16(cmap, 2); }

std::optional<CmapEncodingRecord> cmap_encoding_record(std::string_view cmap, std::uint32_t i) {
    const std::size_t record = 4 + std::size_t{i} * 8;
    if (!bytes_fit(cmap, record, 8)) return std::nullopt;
    return CmapEncodingRecord{*read_u16(cmap, record), *read_u16(cmap, record + 2), *read_u32(cmap, record + 4)};
}

std::optional<std::uint16_t> cmap_glyph_index(std::string_view subtable, std::uint32_t code) {
    auto format = read_u16(subtable, 0);
    if (!format) return std::nullopt;
    switch (*format) {
        case 0:
            // Format 0 is a 256-byte glyph array from byte 6, so only one-byte codes map.
            if (code > 0xFF || !bytes_fit(subtable, 6 + code, 1)) return std::nullopt;
            return nonzero_glyph(byte_at(subtable, 6 + code));
        case 2: return cmap_format2(subtable, code);
        case 4: return cmap_format4(subtable, code);
        case 6: return cmap_format6(subtable, code);
        case 10: return cmap_format10(subtable, code);
        case 12: return cmap_groups(subtable, code, false);
        case 13: return cmap_groups(subtable, code, true);
        default: return std::nullopt;
    }
}

}  // namespace orlune
