// The CFF program reader: numbers, INDEXes, DICTs and FDSelect of the
// Compact Font Format, glyph advances read from Type 2 charstrings, and the
// cached view of an embedded CFF program. Malformed data gives "nothing".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "orlune/fonts/font_streams.h"

namespace orlune {

class FreeTypeCffFont;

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

}  // namespace orlune
