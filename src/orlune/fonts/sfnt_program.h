// The sfnt program reader (TrueType, and OpenType with TrueType or CFF
// outlines): the table directory, the tables the glyph checks read
// ('head', 'hhea', 'hmtx', 'maxp', 'loca', 'cmap', 'CFF ') and cmap
// subtable lookups.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "orlune/vocabulary/error.h"
#include "orlune/base/result.h"
#include "orlune/cos/model.h"
#include "orlune/fonts/font_streams.h"

namespace orlune {

// The table directory of an sfnt program: the sfnt version, then numTables
// records of a tag, a checksum, an offset and a length, 16 bytes each, from
// byte 12.
class SfntTableDirectory {
public:
    // Nothing when the data is too short to hold the version and numTables.
    static std::optional<SfntTableDirectory> read(std::string_view sfnt);

    std::uint32_t version() const { return version_; }
    // The table `tag` (four bytes) named by the first record with that tag;
    // nothing when no whole record has it or that record points outside the
    // data. Records past the end of the data are not read.
    std::optional<std::string_view> table(std::string_view tag) const;

private:
    std::string_view sfnt_;
    std::uint32_t version_ = 0;
    std::uint16_t count_ = 0;
};

inline constexpr std::uint32_t kSfntVersionTrueType = 0x00010000;
inline constexpr std::uint32_t kSfntVersionOtto = 0x4F54544F;  // 'OTTO': CFF outlines
inline constexpr std::uint32_t kSfntVersionTrue = 0x74727565;  // 'true'

// The 'CFF ' table of an 'OTTO' sfnt; nothing for other data.
std::optional<std::string_view> opentype_cff_table(std::string_view sfnt);

class RawTrueType {
public:
    // Nothing unless the bytes are an sfnt font the font table reader opens.
    static std::optional<RawTrueType> parse(FontBytes bytes);

    std::optional<std::string_view> cmap;  // the 'cmap' table
    std::optional<std::string_view> hmtx;  // the 'hmtx' table
    std::optional<std::uint32_t> number_of_h_metrics;
    std::optional<std::uint32_t> glyph_count;
    std::optional<std::uint16_t> units_per_em;
    // Whether the outlines are TrueType 'glyf' data (sfnt version 0x00010000
    // or 'true'); an 'OTTO' font carries CFF outlines.
    bool truetype_outlines = false;

    // The glyph the first usable cmap subtable gives `code`.
    std::optional<std::uint16_t> glyph_index(std::uint32_t code) const;
    std::optional<std::uint16_t> glyph_hor_advance(std::uint32_t glyph) const;

private:
    FontBytes bytes_;
};

// The sfnt program of a font descriptor: the /FontFile2 stream, else a
// /FontFile3 stream with /Subtype /OpenType (whose 'cmap' is read the same
// way). `referring` is the entry as written (the cache key), null when the
// descriptor has neither.
struct SfntProgramEntry {
    const PdfValue* referring = nullptr;
    PdfValue stream;        // the resolved stream, held alive
    bool opentype = false;  // found as /FontFile3 /OpenType
    explicit operator bool() const { return referring != nullptr; }
};
Result<SfntProgramEntry, PdfError> sfnt_program_entry(const ObjectStore& document, const PdfDict& descriptor,
                                                      std::uint64_t max_reference_depth);

// One encoding record of a 'cmap' table: the platform and encoding ids and
// the subtable's offset from the table's start.
struct CmapEncodingRecord {
    std::uint16_t platform = 0;
    std::uint16_t encoding = 0;
    std::uint32_t offset = 0;
};

// The numTables field of a 'cmap' table; nothing when the table is shorter
// than its header.
std::optional<std::uint16_t> cmap_record_count(std::string_view cmap);
// Record `i`; nothing when the table does not hold it whole. (RawTrueType
// keeps a 'cmap' only when all its records fit.)
std::optional<CmapEncodingRecord> cmap_encoding_record(std::string_view cmap, std::uint32_t i);

// The glyph one cmap subtable (the bytes from its start to the end of the
// 'cmap' table) maps `code` to; glyph 0 is no glyph.
std::optional<std::uint16_t> cmap_glyph_index(std::string_view subtable, std::uint32_t code);

}  // namespace orlune
