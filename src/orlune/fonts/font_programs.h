// Readers of embedded font programs (Type 1, CFF, TrueType/OpenType) and the
// per-validation caches that decode each font stream and parse each program
// once. Every malformation inside a program gives "nothing", "not valid" or
// an empty set or map; only decode-limit and resolution errors are errors.
//
// The caches are owned by one validation and used from its thread only; the
// lazily computed parts of a cached program are filled on first request
// without locking.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "orlune/api/error.h"
#include "orlune/base/object_id.h"
#include "orlune/base/result.h"
#include "orlune/cos/model.h"

namespace orlune {

class FreeTypeCffFont;

// Decoded font-stream bytes, shared and immutable.
using FontBytes = std::shared_ptr<const std::string>;

struct PdfObjectIdHash {
    std::size_t operator()(const PdfObjectId& id) const noexcept {
        return std::hash<std::uint64_t>{}((std::uint64_t{id.object_number} << 16) | id.generation);
    }
};

// ---------------------------------------------------------------------------
// Decoded font streams

// A font stream's bytes; `decoded` is false when its filters failed and
// the bytes are the raw data.
struct DecodedFontStream {
    FontBytes bytes;
    bool decoded = true;
};

using DecodedFontStreams = std::unordered_map<PdfObjectId, DecodedFontStream, PdfObjectIdHash>;

// The decoded bytes of a font stream. When `referring` is a reference the
// result is cached under its object id and its size added to
// `total_decoded_stream_bytes`; a total past `max_total_decoded_content_size`
// is TotalDecodedStreamLimit. A direct stream is decoded each time, neither
// cached nor counted. A stream decoded past `max_decoded_stream_size` is
// FontDecodeLimit; other decoding failures give the raw bytes.
Result<FontBytes, PdfError> cached_font_stream(DecodedFontStreams& cache, std::uint64_t& total_decoded_stream_bytes,
                                               const PdfValue& referring, const PdfStreamObject& stream,
                                               std::uint64_t max_decoded_stream_size,
                                               std::uint64_t max_total_decoded_content_size);

// The same for a font program (/FontFile, /FontFile2, /FontFile3), except
// that a stream its filters cannot decode gives no bytes: a program is read
// only as its filters decode it, never from its raw data, so such a program
// is not valid and not embedded.
Result<FontBytes, PdfError> cached_font_program_stream(DecodedFontStreams& cache,
                                                       std::uint64_t& total_decoded_stream_bytes,
                                                       const PdfValue& referring, const PdfStreamObject& stream,
                                                       std::uint64_t max_decoded_stream_size,
                                                       std::uint64_t max_total_decoded_content_size);

// ---------------------------------------------------------------------------
// Program validity (the embedding test)

// Whether `bytes` are a usable program for the font descriptor key
// `key` ("FontFile", "FontFile2" or "FontFile3"); `subtype` is the /Subtype
// name of a FontFile3 stream.
bool valid_font_program_bytes(std::string_view key, std::optional<std::string_view> subtype, std::string_view bytes);

// The same for a font stream, decoded within `max_decoded_stream_size`: a
// decode past the limit is FontDecodeLimit; any other decoding failure means
// not valid.
Result<bool, PdfError> valid_font_program(std::string_view key, const PdfStreamObject& stream,
                                          std::uint64_t max_decoded_stream_size);

// ---------------------------------------------------------------------------
// Type 1

// The payloads of the segments of a PFB-wrapped program, concatenated; any
// other data as it is.
std::string type1_pfb_payload(std::string_view data);

// The encrypted part from the bytes that follow "eexec": hexadecimal text
// converted to bytes, or binary data as it is.
std::string type1_eexec_ciphertext(std::string_view after_eexec);

inline constexpr std::uint16_t kType1EexecKey = 55665;
inline constexpr std::uint16_t kType1CharstringKey = 4330;

// Type 1 decryption with initial key `key`, dropping the first `skip`
// plaintext bytes.
std::string type1_decrypt(std::string_view cipher, std::uint16_t key, std::size_t skip);

// The decrypted private part of a (PFB-unwrapped) program: nothing when it
// has no "eexec".
std::optional<std::string> type1_private_part(std::string_view program);

// The advance width a decrypted Type 1 charstring sets with its leading
// hsbw or sbw; nothing when it starts otherwise.
std::optional<double> type1_charstring_width(std::string_view charstring);

struct Type1ProgramEncoding {
    std::map<std::uint8_t, std::string> names;  // byte code -> glyph name
    bool standard_base = false;                 // /Encoding StandardEncoding
};

class CachedType1Program {
public:
    explicit CachedType1Program(FontBytes bytes);

    const FontBytes& bytes() const { return bytes_; }
    // The glyph names the CharStrings dictionary defines.
    const std::set<std::string>& char_names() const;
    // Glyph name -> advance width, for the charstrings that carry one.
    const std::map<std::string, double>& charstring_widths() const;
    // The program's built-in encoding.
    const Type1ProgramEncoding& encoding() const;

private:
    FontBytes bytes_;
    mutable std::optional<std::set<std::string>> char_names_;
    mutable std::optional<std::map<std::string, double>> charstring_widths_;
    mutable std::optional<Type1ProgramEncoding> encoding_;
};

// The lazy computations, for a program's bytes as embedded (PFB or not).
std::set<std::string> type1_char_names(std::string_view program);
std::map<std::string, double> type1_charstring_widths(std::string_view program);
Type1ProgramEncoding type1_builtin_encoding(std::string_view program);

// ---------------------------------------------------------------------------
// CFF

// How a number is written: Type 1 charstrings (255: 32-bit integer), Type 2
// charstrings (28: 16-bit integer, 255: 16.16 fixed) or DICT data (28, 29:
// 16- and 32-bit integers, 30: real).
enum class CffNumberSyntax { Type1Charstring, Type2Charstring, Dict };

struct CffNumber {
    // Operator: the byte at the position is no number (or the data ended
    // there); Truncated: a number runs past the end.
    enum class Kind { Number, Operator, Truncated };
    Kind kind = Kind::Operator;
    double value = 0;
    std::size_t length = 0;  // bytes the number takes
};

CffNumber cff_number(std::string_view data, std::size_t pos, CffNumberSyntax syntax);

// An INDEX: `count` objects whose offsets are read on demand.
struct CffIndex {
    std::string_view data;  // the whole CFF
    std::uint32_t count = 0;
    std::uint8_t offset_size = 0;
    std::size_t offsets_start = 0;  // first offset entry
    std::size_t data_start = 0;     // byte before object data (offsets count from 1)
    std::size_t end = 0;            // the byte after the INDEX

    // Object `i`; nothing when its offsets are out of order or past the end.
    std::optional<std::string_view> item(std::uint32_t i) const;
};

std::optional<CffIndex> cff_index(std::string_view data, std::size_t offset);

// Two-byte operators (12 x) are 1200 + x.
struct CffDictEntry {
    std::uint16_t op = 0;
    std::vector<double> operands;
};
using CffDict = std::vector<CffDictEntry>;

// Nothing when a number runs past the end or an operator has more operands
// than a DICT allows.
std::optional<CffDict> cff_dict(std::string_view dict);

// The operands of the last entry for `op`.
const std::vector<double>* cff_dict_operands(const CffDict& dict, std::uint16_t op);
// The last operand of `op` as an offset into the CFF data.
std::optional<std::size_t> cff_dict_offset(const CffDict& dict, std::uint16_t op);

// The font dictionary index FDSelect (formats 0 and 3) gives `glyph`.
std::optional<std::uint32_t> cff_fd_select(std::string_view data, std::size_t offset, std::uint32_t glyph,
                                           std::uint32_t glyph_count);

// The width of a Type 2 charstring read from its leading numbers: the width
// argument added to `nominal_width`, else `default_width`. Nothing for an
// empty charstring or a number running past the end.
std::optional<double> cff_charstring_width(std::string_view charstring, double default_width, double nominal_width);

// The glyph's advance in a CID-keyed CFF (CIDFontType0C), read from the CFF
// data itself.
std::optional<double> cff_cid_glyph_width(std::string_view data, std::uint32_t glyph);

// A CID-keyed CFF prepared once for many width lookups.
class CffCidWidths {
public:
    static std::optional<CffCidWidths> read(std::string_view data);
    std::optional<double> width(std::uint32_t glyph) const;

private:
    struct FontDict {
        bool read = false;
        bool valid = false;
        double default_width = 0;
        double nominal_width = 0;
    };
    std::string_view data_;
    CffIndex charstrings_;
    CffIndex fd_array_;
    std::size_t fd_select_ = 0;
    std::uint8_t fd_select_format_ = 0;
    std::uint32_t fd_select_ranges_ = 0;
    mutable std::vector<FontDict> fonts_;
};

// The advances of a CFF's glyphs from evaluating their Type 2 charstrings.
// A charstring runs, through its subroutine calls, up to the operator that
// decides its width (the first stem, hint mask, moveto or endchar), within
// a budget of operations per glyph and per program, so hostile subroutine
// trees cost bounded work however far their calls multiply. As the font
// table reader does, subroutine numbers must be integers written in the
// charstring, not computed, and at most kMaxCallDepth calls nest.
class CffType2Widths {
public:
    static constexpr std::size_t kMaxCallDepth = 16;
    static constexpr std::size_t kStackLimit = 48;
    // Operations (numbers and operators) one glyph may take.
    static constexpr std::uint64_t kGlyphWork = std::uint64_t{1} << 16;
    // Operations all glyphs of a program may take: a fixed allowance and
    // 16 per byte of the program.
    static constexpr std::uint64_t kProgramWork = std::uint64_t{1} << 20;
    static constexpr std::uint64_t kProgramWorkPerByte = 16;

    static std::optional<CffType2Widths> read(std::string_view data);
    // nominalWidthX plus the glyph's width argument, else defaultWidthX
    // (both taken as integers), rounded to an integer and kept to 16 bits
    // as the font table reader keeps it; nothing when the charstring is
    // malformed before its width or the budget runs out.
    std::optional<double> width(std::uint32_t glyph);
    // Operations left for the program's other glyphs.
    std::uint64_t work_left() const { return work_left_; }

private:
    struct Private {
        bool read = false;
        bool valid = false;
        double default_width = 0;
        double nominal_width = 0;
        std::optional<CffIndex> subrs;
    };
    const Private* private_dict(std::uint32_t fd);

    std::string_view data_;
    CffIndex charstrings_;
    CffIndex global_subrs_;
    std::optional<CffIndex> fd_array_;  // CID-keyed: font dictionaries chosen by FDSelect
    std::size_t fd_select_ = 0;
    std::uint8_t fd_select_format_ = 0;
    std::uint32_t fd_select_ranges_ = 0;
    std::optional<std::pair<std::size_t, std::size_t>> top_private_;  // size, offset
    std::vector<Private> privates_;
    std::uint64_t work_left_ = 0;
};

// The glyph's advance in a CFF (Type1C, or CIDFontType0C by glyph id) from
// evaluating its charstring, usable only in 0-65535.
std::optional<double> cff_type1_glyph_width(CffType2Widths& widths, std::uint32_t glyph);

struct ParsedCffProgram {
    bool cid_keyed = false;
    std::vector<std::optional<std::string>> glyph_names;          // by glyph id
    std::array<std::optional<std::uint16_t>, 256> glyph_by_byte;  // built-in encoding
    std::unordered_map<std::string, std::uint16_t> glyph_by_name;
    std::unordered_map<std::uint16_t, std::uint16_t> glyph_by_cid;  // CID-keyed programs only
};

// The view of a CFF program; nothing when the font table reader refuses it
// or it has 65536 glyphs or more.
std::optional<ParsedCffProgram> parse_cff_program(const FontBytes& bytes);

class CachedCffProgram {
public:
    explicit CachedCffProgram(FontBytes bytes);
    ~CachedCffProgram();
    CachedCffProgram(const CachedCffProgram&) = delete;
    CachedCffProgram& operator=(const CachedCffProgram&) = delete;

    const FontBytes& bytes() const { return bytes_; }
    const std::optional<ParsedCffProgram>& parsed() const;
    // cff_type1_glyph_width over the program, its structure read once and
    // one work budget for all its glyphs. A CID-keyed program's glyph is
    // the one the font table reader selects for the glyph's CID.
    std::optional<double> type1_glyph_width(std::uint32_t glyph) const;
    // cff_cid_glyph_width over the program, its structure read once.
    std::optional<double> cid_glyph_width(std::uint32_t glyph) const;

private:
    // The program opened by the font table reader, once; null when it is no CFF.
    FreeTypeCffFont* font() const;

    FontBytes bytes_;
    mutable std::optional<std::optional<ParsedCffProgram>> parsed_;
    mutable bool font_opened_ = false;
    mutable std::unique_ptr<FreeTypeCffFont> font_;
    mutable std::optional<std::optional<CffCidWidths>> cid_widths_;
    mutable std::optional<std::optional<CffType2Widths>> type2_widths_;
    // CID-keyed programs: the glyph the font table reader selects for each
    // CID (of glyphs sharing a CID, the first).
    mutable std::optional<std::unordered_map<std::uint32_t, std::uint32_t>> glyph_for_cid_;
};

// ---------------------------------------------------------------------------
// Program caches

using Type1ProgramCache = std::unordered_map<PdfObjectId, std::shared_ptr<const CachedType1Program>, PdfObjectIdHash>;
using CffProgramCache = std::unordered_map<PdfObjectId, std::shared_ptr<const CachedCffProgram>, PdfObjectIdHash>;

// The caches one validation keeps for font programs.
struct FontProgramCaches {
    DecodedFontStreams decoded_font_streams;
    std::uint64_t total_decoded_stream_bytes = 0;
    Type1ProgramCache type1_programs;
    CffProgramCache cff_programs;
    CffProgramCache opentype_cff_programs;  // by the OpenType stream's id; null: no CFF outlines
};

// The program record for the stream `referring` names (cached by its object
// id when it is a reference, fresh each time for a direct stream).
Result<std::shared_ptr<const CachedType1Program>, PdfError> cached_type1_program(
    FontProgramCaches& caches, const PdfValue& referring, const PdfStreamObject& stream,
    std::uint64_t max_decoded_stream_size, std::uint64_t max_total_decoded_content_size);
Result<std::shared_ptr<const CachedCffProgram>, PdfError> cached_cff_program(
    FontProgramCaches& caches, const PdfValue& referring, const PdfStreamObject& stream,
    std::uint64_t max_decoded_stream_size, std::uint64_t max_total_decoded_content_size);

// The CFF outlines of a CFF-flavoured OpenType program ('OTTO' with a
// 'CFF ' table) as a program record over a copy of that table, made once
// per stream; null for any other program.
Result<std::shared_ptr<const CachedCffProgram>, PdfError> cached_opentype_cff_program(
    FontProgramCaches& caches, const PdfValue& referring, const PdfStreamObject& stream,
    std::uint64_t max_decoded_stream_size, std::uint64_t max_total_decoded_content_size);

// The 'CFF ' table of an 'OTTO' sfnt; nothing for other data.
std::optional<std::string_view> opentype_cff_table(std::string_view sfnt);

// ---------------------------------------------------------------------------
// TrueType / OpenType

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

// The glyph one cmap subtable (the bytes from its start to the end of the
// 'cmap' table) maps `code` to; glyph 0 is no glyph.
std::optional<std::uint16_t> cmap_glyph_index(std::string_view subtable, std::uint32_t code);

}  // namespace orlune
