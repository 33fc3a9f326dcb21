/*
 * Reads CFF font programs, partly byte by byte and partly through FreeType. cff_number, cff_index
 * and cff_dict decode the CFF operand, INDEX and DICT encodings, and the width code is built on
 * them. CffCidWidths finds FDSelect, FDArray and CharStrings through the Top DICT and gets a
 * CID-keyed glyph's advance from its charstring and its font dict's Private widths, parsing each
 * font dict only when a glyph first needs it. CachedCffProgram opens the program through FreeType
 * once and keeps the glyph maps and width tables in members its const accessors fill on first use.
 */
#include "orlune/fonts/cff_program.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "orlune/base/big_endian.h"
#include "orlune/fonts/cff_internal.h"
#include "orlune/fonts/freetype_adapter.h"

namespace orlune {

using namespace cff_internal;

namespace {

// An offset of `size` bytes (1 to 4, as INDEX offSize allows).
std::optional<std::uint32_t> read_offset(std::string_view data, std::size_t pos, std::uint8_t size) {
    // size comes from an INDEX offSize already checked to be 1 to 4, so the value fits in 32 bits.
    auto value = read_be_uint(data, pos, size);
    if (!value) return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

// Decodes a DICT real whose 30 byte sits at pos: each following byte gives two nibbles, written
// out as text and parsed with from_chars, and length counts every byte including the 30. Example:
// bytes 1E 1F give the text "1" and length 2.
std::optional<double> cff_real(std::string_view data, std::size_t pos, std::size_t& length) {
    std::string text;
    std::size_t i = pos + 1;
    bool done = false;
    while (!done) {
        // Reaching the end before an 0xF nibble makes the operand truncated.
        if (i >= data.size()) return std::nullopt;
        const std::uint8_t b = byte_at(data, i++);
        for (std::uint8_t nibble : {static_cast<std::uint8_t>(b >> 4), static_cast<std::uint8_t>(b & 0x0F)}) {
            if (nibble <= 9) text.push_back(static_cast<char>('0' + nibble));
            else if (nibble == 0xA) text.push_back('.');
            else if (nibble == 0xB) text.push_back('E');
            else if (nibble == 0xC) text += "E-";
            else if (nibble == 0xE) text.push_back('-');
            else if (nibble == 0xF) { done = true; break; }
        }
    }
    length = i - pos;
    double value = 0;
    // Text that from_chars cannot parse leaves value at 0.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

}  // namespace

// Decodes one operand at pos in the encodings the syntax allows. pos past the end, or a byte that
// starts no operand in that syntax, is reported as Operator with length 0. A multi-byte operand
// cut off by the end is reported as Truncated.
CffNumber cff_number(std::string_view data, std::size_t pos, CffNumberSyntax syntax) {
    using Kind = CffNumber::Kind;
    if (pos >= data.size()) return {Kind::Operator, 0, 0};
    const std::uint8_t b0 = byte_at(data, pos);
    const std::size_t left = data.size() - pos;
    auto truncated = CffNumber{Kind::Truncated, 0, 0};
    // Example: 139 encodes 0, 32 encodes -107 and 246 encodes 107.
    if (b0 >= 32 && b0 <= 246) return {Kind::Number, static_cast<double>(int{b0} - 139), 1};
    if (b0 >= 247 && b0 <= 254) {
        if (left < 2) return truncated;
        const int b1 = byte_at(data, pos + 1);
        // Example: 247 0 gives 108, 250 255 gives 1131, and 251 0 gives -108.
        const int value = b0 <= 250 ? (b0 - 247) * 256 + b1 + 108 : -(b0 - 251) * 256 - b1 - 108;
        return {Kind::Number, static_cast<double>(value), 2};
    }
    // A 16-bit signed integer, read in DICTs and Type 2 charstrings but not in Type 1 charstrings.
    if (b0 == 28 && syntax != CffNumberSyntax::Type1Charstring) {
        if (left < 3) return truncated;
        return {Kind::Number, static_cast<double>(static_cast<std::int16_t>(*read_u16(data, pos + 1))), 3};
    }
    // The 32-bit integer (29) and the real (30) exist only in DICT syntax.
    if (b0 == 29 && syntax == CffNumberSyntax::Dict) {
        if (left < 5) return truncated;
        return {Kind::Number, static_cast<double>(static_cast<std::int32_t>(*read_u32(data, pos + 1))), 5};
    }
    if (b0 == 30 && syntax == CffNumberSyntax::Dict) {
        std::size_t length = 0;
        auto value = cff_real(data, pos, length);
        if (!value) return truncated;
        return {Kind::Number, *value, length};
    }
    if (b0 == 255 && syntax != CffNumberSyntax::Dict) {
        if (left < 5) return truncated;
        const auto raw = static_cast<std::int32_t>(*read_u32(data, pos + 1));
        // Type 1 charstrings hold a 32-bit integer, Type 2 a 16.16 fixed.
        const double value = syntax == CffNumberSyntax::Type1Charstring ? raw : raw / 65536.0;
        return {Kind::Number, value, 5};
    }
    return {Kind::Operator, 0, 0};
}

// Reads an INDEX header: count, offSize, then count + 1 offsets. Offsets are 1-based, so
// data_start is one byte before the first item and end is data_start plus the last offset.
// Example: count 2 and offSize 1 at offset 0 give offsets_start 3 and data_start 5; with offsets
// 1, 4, 6 the items are bytes 6..8 and 9..10, and end is 11.
std::optional<CffIndex> cff_index(std::string_view data, std::size_t offset) {
    auto count = read_u16(data, offset);
    if (!count) return std::nullopt;
    CffIndex index;
    index.data = data;
    index.count = *count;
    // An empty INDEX is just its 2-byte count and has no offSize byte.
    if (*count == 0) {
        index.offsets_start = index.data_start = index.end = offset + 2;
        return index;
    }
    if (!bytes_fit(data, offset, 3)) return std::nullopt;
    index.offset_size = byte_at(data, offset + 2);
    if (index.offset_size < 1 || index.offset_size > 4) return std::nullopt;
    index.offsets_start = offset + 3;
    const std::size_t offsets_length = (std::size_t{*count} + 1) * index.offset_size;
    if (!bytes_fit(data, index.offsets_start, offsets_length)) return std::nullopt;
    index.data_start = index.offsets_start + offsets_length - 1;
    auto last = read_offset(data, index.offsets_start + std::size_t{*count} * index.offset_size, index.offset_size);
    // The last offset must be at least 1, and every data byte it covers must lie inside data.
    if (!last || *last < 1 || !bytes_fit(data, index.data_start + 1, *last - 1)) return std::nullopt;
    index.end = index.data_start + *last;
    return index;
}

std::optional<std::string_view> CffIndex::item(std::uint32_t i) const {
    if (i >= count) return std::nullopt;
    auto start = read_offset(data, offsets_start + std::size_t{i} * offset_size, offset_size);
    auto stop = read_offset(data, offsets_start + (std::size_t{i} + 1) * offset_size, offset_size);
    // Each item is checked on its own against end, so a bad offset in the middle fails only the
    // items that use it.
    if (!start || !stop || *start < 1 || *start > *stop || data_start + *stop > end) return std::nullopt;
    return data.substr(data_start + *start, *stop - *start);
}

// Operands pile up until an operator byte, and each operator becomes an entry that owns the
// operands before it, in file order. The escape byte 12 starts a two-byte operator numbered 1200
// plus the second byte, so 12 36 becomes 1236 (kOpFdArray).
std::optional<CffDict> cff_dict(std::string_view dict) {
    // The largest operand count a DICT operator takes.
    constexpr std::size_t kMaxOperands = 48;
    CffDict entries;
    std::vector<double> operands;
    std::size_t pos = 0;
    while (pos < dict.size()) {
        const std::uint8_t b = byte_at(dict, pos);
        const CffNumber number = cff_number(dict, pos, CffNumberSyntax::Dict);
        // A truncated operand fails the whole DICT.
        if (number.kind == CffNumber::Kind::Truncated) return std::nullopt;
        if (number.kind == CffNumber::Kind::Number) {
            if (operands.size() == kMaxOperands) return std::nullopt;
            operands.push_back(number.value);
            pos += number.length;
            continue;
        }
        std::uint16_t op = b;
        if (b == 12) {
            if (pos + 1 >= dict.size()) return std::nullopt;
            op = static_cast<std::uint16_t>(1200 + byte_at(dict, pos + 1));
            pos += 2;
        } else {
            pos += 1;
        }
        entries.push_back(CffDictEntry{op, std::move(operands)});
        // clear() returns the moved-from vector to an empty state for the next operator.
        operands.clear();
    }
    return entries;
}

// Searches from the back, so when an operator appears twice the later entry wins.
const std::vector<double>* cff_dict_operands(const CffDict& dict, std::uint16_t op) {
    for (auto it = dict.rbegin(); it != dict.rend(); ++it) {
        if (it->op == op) return &it->operands;
    }
    return nullptr;
}

std::optional<std::size_t> cff_dict_offset(const CffDict& dict, std::uint16_t op) {
    const auto* operands = cff_dict_operands(dict, op);
    if (!operands || operands->empty()) return std::nullopt;
    return as_offset(operands->back());
}

// Validates the table on every call; CffCidWidths validates it once and keeps it.
std::optional<std::uint32_t> cff_fd_select(std::string_view data, std::size_t offset, std::uint32_t glyph,
                                           std::uint32_t glyph_count) {
    auto table = FdSelectTable::read(data, offset);
    if (!table) return std::nullopt;
    return table->lookup(glyph, glyph_count);
}

// Counts the operands before a Type 2 charstring's first operator and keeps the first one. When
// the count shows an extra width argument, the width is nominal_width plus that operand; otherwise
// it is default_width. Example: 50 100 hmoveto has count 2, so the width is nominal_width + 50.
std::optional<double> cff_charstring_width(std::string_view charstring, double default_width, double nominal_width) {
    if (charstring.empty()) return std::nullopt;
    std::size_t pos = 0;
    std::size_t count = 0;
    double first = 0;
    while (pos < charstring.size()) {
        const CffNumber number = cff_number(charstring, pos, CffNumberSyntax::Type2Charstring);
        if (number.kind == CffNumber::Kind::Truncated) return std::nullopt;
        if (number.kind == CffNumber::Kind::Operator) break;
        if (count == 0) first = number.value;
        ++count;
        pos += number.length;
    }
    // The width is an extra first argument of the first stack-clearing
    // operator: one more than it takes.
    bool has_width = count % 2 == 1;  // stem hints, hintmask, rmoveto
    if (pos < charstring.size()) {
        switch (byte_at(charstring, pos)) {
            case 14:  // endchar: none, or the four accent arguments
                has_width = count == 1 || count == 5;
                break;
            case 4:   // vmoveto
            case 22:  // hmoveto
                has_width = count == 2;
                break;
            default:
                break;
        }
    }
    return has_width ? nominal_width + first : default_width;
}

// FDSelect, FDArray and CharStrings must all be found through the Top DICT, and the Global Subr
// INDEX must be readable even though it is not kept. Font dicts are not parsed here: one slot is
// made for each FDArray entry, and width() fills it.
std::optional<CffCidWidths> CffCidWidths::read(std::string_view data) {
    auto top = cff_top(data);
    if (!top) return std::nullopt;
    auto global_subrs = cff_global_subrs(data, *top);
    if (!global_subrs) return std::nullopt;
    auto fd_select = cff_dict_offset(top->top_dict, kOpFdSelect);
    auto fd_array = cff_dict_offset(top->top_dict, kOpFdArray);
    auto charstrings = cff_dict_offset(top->top_dict, kOpCharStrings);
    if (!fd_select || !fd_array || !charstrings) return std::nullopt;
    CffCidWidths widths;
    widths.data_ = data;
    auto charstring_index = cff_index(data, *charstrings);
    auto fd_index = cff_index(data, *fd_array);
    auto fd_table = FdSelectTable::read(data, *fd_select);
    if (!charstring_index || !fd_index || !fd_table) return std::nullopt;
    widths.charstrings_ = *charstring_index;
    widths.fd_array_ = *fd_index;
    widths.fd_select_ = *fd_select;
    widths.fd_select_format_ = fd_table->format;
    widths.fd_select_ranges_ = fd_table->ranges;
    widths.fonts_.resize(fd_index->count);
    return widths;
}

std::optional<double> CffCidWidths::width(std::uint32_t glyph) const {
    // Built from the fields read() stored, so format 3 ranges are not checked again.
    const FdSelectTable table{data_, fd_select_format_, fd_select_, fd_select_ranges_};
    // Glyph ids are bounded by the CharStrings count.
    auto fd = table.lookup(glyph, charstrings_.count);
    if (!fd || *fd >= fonts_.size()) return std::nullopt;
    FontDict& font = fonts_[*fd];
    if (!font.read) {
        // read is set before parsing, so a bad font dict is parsed only once and stays invalid
        // afterwards.
        font.read = true;
        auto dict_bytes = fd_array_.item(*fd);
        auto dict = dict_bytes ? cff_dict(*dict_bytes) : std::nullopt;
        if (!dict) return std::nullopt;
        font.valid = true;
        // A font dict without /Private keeps the FontDict's initial widths.
        if (const auto* private_entry = cff_dict_operands(*dict, kOpPrivate)) {
            // /Private takes exactly two operands, size and then offset; any other count fails.
            auto size = private_entry->size() == 2 ? as_offset((*private_entry)[0]) : std::nullopt;
            auto offset = private_entry->size() == 2 ? as_offset((*private_entry)[1]) : std::nullopt;
            std::optional<CffDict> private_dict;
            if (size && offset && bytes_fit(data_, *offset, *size)) private_dict = cff_dict(data_.substr(*offset, *size));
            if (!private_dict) {
                font.valid = false;
                return std::nullopt;
            }
            if (const auto* v = cff_dict_operands(*private_dict, kOpDefaultWidthX); v && !v->empty()) {
                font.default_width = v->back();
            }
            if (const auto* v = cff_dict_operands(*private_dict, kOpNominalWidthX); v && !v->empty()) {
                font.nominal_width = v->back();
            }
        }
    }
    if (!font.valid) return std::nullopt;
    auto charstring = charstrings_.item(glyph);
    if (!charstring) return std::nullopt;
    return cff_charstring_width(*charstring, font.default_width, font.nominal_width);
}

// Rebuilds the tables on each call; CachedCffProgram keeps them for repeated lookups.
std::optional<double> cff_cid_glyph_width(std::string_view data, std::uint32_t glyph) {
    auto widths = CffCidWidths::read(data);
    if (!widths) return std::nullopt;
    return widths->width(glyph);
}

namespace {

// The CharStrings count of a CFF, read from its Top DICT.
std::optional<std::uint32_t> cff_charstrings_count(std::string_view data) {
    auto top = cff_top(data);
    if (!top) return std::nullopt;
    auto offset = cff_dict_offset(top->top_dict, kOpCharStrings);
    if (!offset) return std::nullopt;
    auto index = cff_index(data, *offset);
    if (!index) return std::nullopt;
    return index->count;
}

// The program opened by the font table reader.
std::unique_ptr<FreeTypeCffFont> open_cff(const FontBytes& bytes) {
    if (!bytes) return nullptr;
    // When the CharStrings count cannot be read, 0 is passed.
    return FreeTypeCffFont::open(bytes, cff_charstrings_count(*bytes).value_or(0));
}

}  // namespace

namespace {

std::optional<ParsedCffProgram> parse_opened_cff(FreeTypeCffFont& font, std::string_view bytes) {
    ParsedCffProgram parsed;
    parsed.cid_keyed = font.cid_keyed();
    const std::uint32_t glyphs = font.glyph_count();
    // Glyph ids are stored as 16-bit values, so larger programs are rejected.
    if (glyphs > 0xFFFF) return std::nullopt;
    // A CID-keyed program's glyphs come from its CharStrings INDEX.
    if (parsed.cid_keyed && !cff_charstrings_count(bytes)) return std::nullopt;
    parsed.glyph_names.resize(glyphs);
    for (std::uint32_t glyph = 0; glyph < glyphs; ++glyph) {
        const auto id = static_cast<std::uint16_t>(glyph);
        if (parsed.cid_keyed) {
            auto cid = font.glyph_cid(glyph);
            // CIDs above 0xFFFF are skipped, and emplace keeps the first glyph when two share a
            // CID.
            if (cid && *cid <= 0xFFFF) parsed.glyph_by_cid.emplace(static_cast<std::uint16_t>(*cid), id);
        } else if (auto name = font.glyph_name(glyph)) {
            // When two glyphs share a name, the later one takes the name map entry.
            parsed.glyph_by_name[*name] = id;
            parsed.glyph_names[glyph] = std::move(name);
        }
    }
    parsed.glyph_by_byte = font.builtin_encoding();
    return parsed;
}

}  // namespace

std::optional<ParsedCffProgram> parse_cff_program(const FontBytes& bytes) {
    if (!bytes) return std::nullopt;
    auto font = open_cff(bytes);
    if (!font) return std::nullopt;
    return parse_opened_cff(*font, *bytes);
}

CachedCffProgram::CachedCffProgram(FontBytes bytes) : bytes_(std::move(bytes)) {}
CachedCffProgram::~CachedCffProgram() = default;

FreeTypeCffFont* CachedCffProgram::font() const {
    // font_opened_ records that an open was tried, so a failed open is not retried.
    if (!font_opened_) {
        font_opened_ = true;
        font_ = open_cff(bytes_);
    }
    return font_.get();
}

const std::optional<ParsedCffProgram>& CachedCffProgram::parsed() const {
    // The outer optional records that parsing was tried, so a failed parse is cached as well.
    if (!parsed_) {
        FreeTypeCffFont* opened = font();
        parsed_ = opened ? parse_opened_cff(*opened, *bytes_) : std::nullopt;
    }
    return *parsed_;
}

std::optional<double> CachedCffProgram::type1_glyph_width(std::uint32_t glyph) const {
    FreeTypeCffFont* opened = font();
    if (!opened || glyph >= opened->glyph_count()) return std::nullopt;
    if (opened->cid_keyed()) {
        // Since emplace keeps the first glyph for each CID, a glyph is measured as the
        // lowest-numbered glyph with its CID: if glyphs 3 and 7 share a CID, glyph 7 gets glyph
        // 3's width.
        if (!glyph_for_cid_) {
            glyph_for_cid_.emplace();
            for (std::uint32_t g = 0; g < opened->glyph_count(); ++g) {
                if (auto cid = opened->glyph_cid(g)) glyph_for_cid_->emplace(*cid, g);
            }
        }
        auto cid = opened->glyph_cid(glyph);
        if (!cid) return std::nullopt;
        auto selected = glyph_for_cid_->find(*cid);
        if (selected == glyph_for_cid_->end()) return std::nullopt;
        glyph = selected->second;
    }
    // Cached the same way, including a failed read.
    if (!type2_widths_) type2_widths_ = CffType2Widths::read(*bytes_);
    if (!*type2_widths_) return std::nullopt;
    return cff_type1_glyph_width(**type2_widths_, glyph);
}

std::optional<double> CachedCffProgram::cid_glyph_width(std::uint32_t glyph) const {
    if (!cid_widths_) {
        // Missing bytes cache an empty result, so later calls return nullopt without reading.
        cid_widths_ = bytes_ ? CffCidWidths::read(*bytes_) : std::nullopt;
    }
    if (!*cid_widths_) return std::nullopt;
    return (*cid_widths_)->width(glyph);
}

}  // namespace orlune
