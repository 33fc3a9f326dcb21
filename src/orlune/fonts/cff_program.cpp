#include "orlune/fonts/cff_program.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "orlune/base/big_endian.h"
#include "orlune/fonts/freetype_adapter.h"

namespace orlune {

namespace {

// An offset of `size` bytes (1 to 4, as INDEX offSize allows).
std::optional<std::uint32_t> read_offset(std::string_view data, std::size_t pos, std::uint8_t size) {
    auto value = read_be_uint(data, pos, size);
    if (!value) return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

// The offsets of the parts of a CFF the readers start from.
struct CffTop {
    CffDict top_dict;
    std::size_t after_top_index = 0;  // String INDEX
};

std::optional<CffTop> cff_top(std::string_view data) {
    if (data.size() < 4 || byte_at(data, 0) != 1) return std::nullopt;
    const std::size_t header_size = byte_at(data, 2);
    if (header_size < 4) return std::nullopt;
    auto names = cff_index(data, header_size);
    if (!names || names->count == 0) return std::nullopt;
    auto tops = cff_index(data, names->end);
    if (!tops || tops->count == 0) return std::nullopt;
    auto first = tops->item(0);
    if (!first) return std::nullopt;
    auto dict = cff_dict(*first);
    if (!dict) return std::nullopt;
    return CffTop{std::move(*dict), tops->end};
}

constexpr std::uint16_t kOpCharStrings = 17;
constexpr std::uint16_t kOpPrivate = 18;
constexpr std::uint16_t kOpDefaultWidthX = 20;
constexpr std::uint16_t kOpNominalWidthX = 21;
constexpr std::uint16_t kOpFdArray = 1236;
constexpr std::uint16_t kOpFdSelect = 1237;

// An FDSelect table checked once, looked up by binary search.
struct FdSelectTable {
    std::string_view data;
    std::uint8_t format = 0;
    std::size_t offset = 0;
    std::uint32_t ranges = 0;

    // Format 0 or 3, with format 3 ranges ascending and the sentinel in
    // the data.
    static std::optional<FdSelectTable> read(std::string_view data, std::size_t offset) {
        if (offset >= data.size()) return std::nullopt;
        FdSelectTable table{data, byte_at(data, offset), offset, 0};
        if (table.format == 0) return table;
        if (table.format != 3) return std::nullopt;
        auto count = read_u16(data, offset + 1);
        if (!count || *count == 0 || !bytes_fit(data, offset + 3, std::size_t{*count} * 3 + 2)) return std::nullopt;
        table.ranges = *count;
        std::uint32_t previous = 0;
        for (std::uint32_t i = 0; i <= table.ranges; ++i) {
            const std::uint32_t first = *read_u16(data, offset + 3 + std::size_t{i} * 3);
            if (i > 0 && first <= previous) return std::nullopt;
            previous = first;
        }
        return table;
    }

    std::optional<std::uint32_t> lookup(std::uint32_t glyph, std::uint32_t glyph_count) const {
        if (glyph >= glyph_count) return std::nullopt;
        if (format == 0) {
            const std::size_t at = offset + 1 + glyph;
            if (at >= data.size()) return std::nullopt;
            return byte_at(data, at);
        }
        auto first_of = [&](std::uint32_t i) { return std::uint32_t{*read_u16(data, offset + 3 + std::size_t{i} * 3)}; };
        if (glyph < first_of(0) || glyph >= first_of(ranges)) return std::nullopt;
        std::uint32_t lo = 0, hi = ranges;  // first_of(lo) <= glyph < first_of(hi)
        while (hi - lo > 1) {
            const std::uint32_t mid = lo + (hi - lo) / 2;
            if (first_of(mid) <= glyph) lo = mid; else hi = mid;
        }
        return byte_at(data, offset + 3 + std::size_t{lo} * 3 + 2);
    }
};

std::optional<double> cff_real(std::string_view data, std::size_t pos, std::size_t& length) {
    std::string text;
    std::size_t i = pos + 1;
    bool done = false;
    while (!done) {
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
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

}  // namespace

CffNumber cff_number(std::string_view data, std::size_t pos, CffNumberSyntax syntax) {
    using Kind = CffNumber::Kind;
    if (pos >= data.size()) return {Kind::Operator, 0, 0};
    const std::uint8_t b0 = byte_at(data, pos);
    const std::size_t left = data.size() - pos;
    auto truncated = CffNumber{Kind::Truncated, 0, 0};
    if (b0 >= 32 && b0 <= 246) return {Kind::Number, static_cast<double>(int{b0} - 139), 1};
    if (b0 >= 247 && b0 <= 254) {
        if (left < 2) return truncated;
        const int b1 = byte_at(data, pos + 1);
        const int value = b0 <= 250 ? (b0 - 247) * 256 + b1 + 108 : -(b0 - 251) * 256 - b1 - 108;
        return {Kind::Number, static_cast<double>(value), 2};
    }
    if (b0 == 28 && syntax != CffNumberSyntax::Type1Charstring) {
        if (left < 3) return truncated;
        return {Kind::Number, static_cast<double>(static_cast<std::int16_t>(*read_u16(data, pos + 1))), 3};
    }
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

std::optional<CffIndex> cff_index(std::string_view data, std::size_t offset) {
    auto count = read_u16(data, offset);
    if (!count) return std::nullopt;
    CffIndex index;
    index.data = data;
    index.count = *count;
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
    if (!last || *last < 1 || !bytes_fit(data, index.data_start + 1, *last - 1)) return std::nullopt;
    index.end = index.data_start + *last;
    return index;
}

namespace {

// The Global Subr INDEX, which follows the String INDEX after the Top DICT
// INDEX.
std::optional<CffIndex> cff_global_subrs(std::string_view data, const CffTop& top) {
    auto strings = cff_index(data, top.after_top_index);
    if (!strings) return std::nullopt;
    return cff_index(data, strings->end);
}

}  // namespace

std::optional<std::string_view> CffIndex::item(std::uint32_t i) const {
    if (i >= count) return std::nullopt;
    auto start = read_offset(data, offsets_start + std::size_t{i} * offset_size, offset_size);
    auto stop = read_offset(data, offsets_start + (std::size_t{i} + 1) * offset_size, offset_size);
    if (!start || !stop || *start < 1 || *start > *stop || data_start + *stop > end) return std::nullopt;
    return data.substr(data_start + *start, *stop - *start);
}

std::optional<CffDict> cff_dict(std::string_view dict) {
    // The largest operand count a DICT operator takes.
    constexpr std::size_t kMaxOperands = 48;
    CffDict entries;
    std::vector<double> operands;
    std::size_t pos = 0;
    while (pos < dict.size()) {
        const std::uint8_t b = byte_at(dict, pos);
        const CffNumber number = cff_number(dict, pos, CffNumberSyntax::Dict);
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
        operands.clear();
    }
    return entries;
}

const std::vector<double>* cff_dict_operands(const CffDict& dict, std::uint16_t op) {
    for (auto it = dict.rbegin(); it != dict.rend(); ++it) {
        if (it->op == op) return &it->operands;
    }
    return nullptr;
}

namespace {

std::optional<std::size_t> as_offset(double value) {
    if (!(value >= 0) || value > static_cast<double>(std::numeric_limits<std::uint32_t>::max()) ||
        value != std::floor(value)) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(value);
}

}  // namespace

std::optional<std::size_t> cff_dict_offset(const CffDict& dict, std::uint16_t op) {
    const auto* operands = cff_dict_operands(dict, op);
    if (!operands || operands->empty()) return std::nullopt;
    return as_offset(operands->back());
}

std::optional<std::uint32_t> cff_fd_select(std::string_view data, std::size_t offset, std::uint32_t glyph,
                                           std::uint32_t glyph_count) {
    auto table = FdSelectTable::read(data, offset);
    if (!table) return std::nullopt;
    return table->lookup(glyph, glyph_count);
}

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
    const FdSelectTable table{data_, fd_select_format_, fd_select_, fd_select_ranges_};
    auto fd = table.lookup(glyph, charstrings_.count);
    if (!fd || *fd >= fonts_.size()) return std::nullopt;
    FontDict& font = fonts_[*fd];
    if (!font.read) {
        font.read = true;
        auto dict_bytes = fd_array_.item(*fd);
        auto dict = dict_bytes ? cff_dict(*dict_bytes) : std::nullopt;
        if (!dict) return std::nullopt;
        font.valid = true;
        if (const auto* private_entry = cff_dict_operands(*dict, kOpPrivate)) {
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
    return FreeTypeCffFont::open(bytes, cff_charstrings_count(*bytes).value_or(0));
}

}  // namespace

namespace {

constexpr std::uint16_t kOpSubrs = 19;

// The subroutine number bias of an INDEX of `count` subroutines.
std::int64_t subroutine_bias(std::uint32_t count) {
    if (count < 1240) return 107;
    if (count < 33900) return 1131;
    return 32768;
}

// The first operand of a DICT entry, as the font table reader reads
// integer DICT values (a real is taken at its floor); 0 when absent.
double dict_integer(const CffDict& dict, std::uint16_t op) {
    const auto* operands = cff_dict_operands(dict, op);
    return operands && !operands->empty() ? std::floor(operands->front()) : 0;
}

}  // namespace

std::optional<CffType2Widths> CffType2Widths::read(std::string_view data) {
    auto top = cff_top(data);
    if (!top) return std::nullopt;
    auto global_subrs = cff_global_subrs(data, *top);
    if (!global_subrs) return std::nullopt;
    auto charstrings_at = cff_dict_offset(top->top_dict, kOpCharStrings);
    if (!charstrings_at) return std::nullopt;
    auto charstrings = cff_index(data, *charstrings_at);
    if (!charstrings) return std::nullopt;
    CffType2Widths widths;
    widths.data_ = data;
    widths.charstrings_ = *charstrings;
    widths.global_subrs_ = *global_subrs;
    if (auto fd_array_at = cff_dict_offset(top->top_dict, kOpFdArray)) {
        auto fd_select_at = cff_dict_offset(top->top_dict, kOpFdSelect);
        auto fd_array = cff_index(data, *fd_array_at);
        auto table = fd_select_at ? FdSelectTable::read(data, *fd_select_at) : std::nullopt;
        if (!fd_array || !table) return std::nullopt;
        widths.fd_array_ = *fd_array;
        widths.fd_select_ = *fd_select_at;
        widths.fd_select_format_ = table->format;
        widths.fd_select_ranges_ = table->ranges;
        widths.privates_.resize(fd_array->count);
    } else {
        if (const auto* entry = cff_dict_operands(top->top_dict, kOpPrivate); entry && entry->size() == 2) {
            auto size = as_offset((*entry)[0]);
            auto offset = as_offset((*entry)[1]);
            if (size && offset) widths.top_private_ = std::make_pair(*size, *offset);
        }
        widths.privates_.resize(1);
    }
    const std::uint64_t per_byte = data.size() > (std::numeric_limits<std::uint64_t>::max() - kProgramWork) /
                                                     kProgramWorkPerByte
                                       ? std::numeric_limits<std::uint64_t>::max() - kProgramWork
                                       : data.size() * kProgramWorkPerByte;
    widths.work_left_ = kProgramWork + per_byte;
    return widths;
}

const CffType2Widths::Private* CffType2Widths::private_dict(std::uint32_t fd) {
    if (fd >= privates_.size()) return nullptr;
    Private& p = privates_[fd];
    if (!p.read) {
        p.read = true;
        std::optional<std::pair<std::size_t, std::size_t>> location;
        if (fd_array_) {
            auto dict_bytes = fd_array_->item(fd);
            auto dict = dict_bytes ? cff_dict(*dict_bytes) : std::nullopt;
            if (!dict) return nullptr;
            if (const auto* entry = cff_dict_operands(*dict, kOpPrivate); entry && entry->size() == 2) {
                auto size = as_offset((*entry)[0]);
                auto offset = as_offset((*entry)[1]);
                if (size && offset) location = std::make_pair(*size, *offset);
            }
        } else {
            location = top_private_;
        }
        p.valid = true;
        if (location) {
            const auto [size, offset] = *location;
            auto dict = bytes_fit(data_, offset, size) ? cff_dict(data_.substr(offset, size)) : std::nullopt;
            if (!dict) {
                p.valid = false;
                return nullptr;
            }
            p.default_width = dict_integer(*dict, kOpDefaultWidthX);
            p.nominal_width = dict_integer(*dict, kOpNominalWidthX);
            // Local subroutines: an offset from the Private DICT's start.
            if (auto subrs = cff_dict_offset(*dict, kOpSubrs); subrs && *subrs <= data_.size() - offset) {
                p.subrs = cff_index(data_, offset + *subrs);
            }
        }
    }
    return p.valid ? &p : nullptr;
}

std::optional<double> CffType2Widths::width(std::uint32_t glyph) {
    if (glyph >= charstrings_.count) return std::nullopt;
    std::uint32_t fd = 0;
    if (fd_array_) {
        const FdSelectTable table{data_, fd_select_format_, fd_select_, fd_select_ranges_};
        auto selected = table.lookup(glyph, charstrings_.count);
        if (!selected) return std::nullopt;
        fd = *selected;
    }
    const Private* p = private_dict(fd);
    if (!p) return std::nullopt;
    auto charstring = charstrings_.item(glyph);
    if (!charstring) return std::nullopt;

    // Numbers carry whether they were written as integers: only those can
    // name a subroutine.
    struct Value {
        double number = 0;
        bool written_integer = false;
    };
    struct Frame {
        std::string_view code;
        std::size_t pos = 0;
    };
    std::array<Value, kStackLimit> stack{};
    std::size_t count = 0;
    std::array<double, 32> transient{};  // put / get
    std::array<Frame, kMaxCallDepth + 1> frames{};
    std::size_t depth = 0;
    frames[0] = Frame{*charstring, 0};
    const std::uint64_t budget = std::min(kGlyphWork, work_left_);
    std::uint64_t work = 0;

    auto decided = [&](bool has_width_argument) -> std::optional<double> {
        work_left_ -= work;
        const double advance = has_width_argument ? p->nominal_width + stack[0].number : p->default_width;
        if (!std::isfinite(advance) || std::fabs(advance) > 1e15) return std::nullopt;
        // Rounded half up and kept to 16 bits, as the font table reader
        // reports a glyph's advance.
        const auto rounded = static_cast<std::int64_t>(std::floor(advance + 0.5));
        return static_cast<double>(static_cast<std::int16_t>(static_cast<std::uint16_t>(rounded & 0xFFFF)));
    };
    auto failed = [&]() -> std::optional<double> {
        work_left_ -= std::min(work, budget);
        return std::nullopt;
    };
    auto push = [&](double number) {
        stack[count++] = Value{number, false};  // callers leave room
    };

    for (;;) {
        if (++work > budget) return failed();
        Frame& frame = frames[depth];
        if (frame.pos >= frame.code.size()) {
            // The end of a subroutine returns; the end of the glyph ends it.
            if (depth == 0) return decided(count == 1 || count == 5);
            --depth;
            continue;
        }
        const CffNumber number = cff_number(frame.code, frame.pos, CffNumberSyntax::Type2Charstring);
        if (number.kind == CffNumber::Kind::Truncated) return failed();
        if (number.kind == CffNumber::Kind::Number) {
            if (count == kStackLimit) return failed();
            stack[count++] = Value{number.value, byte_at(frame.code, frame.pos) != 255};
            frame.pos += number.length;
            continue;
        }
        const std::uint8_t op = byte_at(frame.code, frame.pos++);
        switch (op) {
            case 1:   // hstem
            case 3:   // vstem
            case 18:  // hstemhm
            case 23:  // vstemhm
            case 19:  // hintmask
            case 20:  // cntrmask
                return decided(count % 2 == 1);
            case 21:  // rmoveto
                return decided(count > 2);
            case 4:   // vmoveto
            case 22:  // hmoveto
                return decided(count > 1);
            case 14:  // endchar
                return decided(count == 1 || count == 5);
            case 10:    // callsubr
            case 29: {  // callgsubr
                const CffIndex* subrs = op == 29 ? &global_subrs_ : (p->subrs ? &*p->subrs : nullptr);
                if (!subrs || count == 0 || !stack[count - 1].written_integer || depth == kMaxCallDepth) {
                    return failed();
                }
                const std::int64_t index =
                    static_cast<std::int64_t>(stack[--count].number) + subroutine_bias(subrs->count);
                if (index < 0 || index >= std::int64_t{subrs->count}) return failed();
                auto body = subrs->item(static_cast<std::uint32_t>(index));
                if (!body) return failed();
                frames[++depth] = Frame{*body, 0};
                continue;
            }
            case 11:  // return
                if (depth == 0) return failed();
                --depth;
                continue;
            case 12:
                break;
            default:  // path construction and reserved operators clear the stack
                count = 0;
                continue;
        }
        // Escaped operators: the arithmetic and storage ones keep the stack.
        if (frame.pos >= frame.code.size()) return failed();
        const std::uint8_t escaped = byte_at(frame.code, frame.pos++);
        auto needs = [&](std::size_t n) { return count >= n; };
        auto top = [&](std::size_t from_top) -> double& { return stack[count - 1 - from_top].number; };
        switch (escaped) {
            case 3:    // and
            case 4:    // or
            case 10:   // add
            case 11:   // sub
            case 12:   // div
            case 15:   // eq
            case 24: {  // mul
                if (!needs(2)) return failed();
                const double b = stack[--count].number;
                const double a = stack[--count].number;
                double r = 0;
                switch (escaped) {
                    case 3: r = (a != 0 && b != 0) ? 1 : 0; break;
                    case 4: r = (a != 0 || b != 0) ? 1 : 0; break;
                    case 10: r = a + b; break;
                    case 11: r = a - b; break;
                    case 12:
                        if (b == 0) return failed();
                        r = a / b;
                        break;
                    case 15: r = a == b ? 1 : 0; break;
                    default: r = a * b; break;
                }
                push(r);
                continue;
            }
            case 5:    // not
            case 9:    // abs
            case 14:   // neg
            case 26: {  // sqrt
                if (!needs(1)) return failed();
                const double a = stack[--count].number;
                if (escaped == 26 && a < 0) return failed();
                push(escaped == 5 ? (a == 0 ? 1 : 0) : escaped == 9 ? std::fabs(a) : escaped == 14 ? -a : std::sqrt(a));
                continue;
            }
            case 18:  // drop
                if (!needs(1)) return failed();
                --count;
                continue;
            case 20: {  // put: value index
                if (!needs(2)) return failed();
                const double index = stack[--count].number;
                const double value = stack[--count].number;
                if (!(index >= 0 && index < 32)) return failed();
                transient[static_cast<std::size_t>(index)] = value;
                continue;
            }
            case 21: {  // get: index
                if (!needs(1)) return failed();
                const double index = stack[--count].number;
                if (!(index >= 0 && index < 32)) return failed();
                push(transient[static_cast<std::size_t>(index)]);
                continue;
            }
            case 22: {  // ifelse: s1 s2 v1 v2
                if (!needs(4)) return failed();
                const double v2 = stack[--count].number;
                const double v1 = stack[--count].number;
                const double s2 = stack[--count].number;
                const double s1 = stack[--count].number;
                push(v1 <= v2 ? s1 : s2);
                continue;
            }
            case 27:  // dup
                if (!needs(1) || count == kStackLimit) return failed();
                push(top(0));
                continue;
            case 28:  // exch
                if (!needs(2)) return failed();
                std::swap(top(0), top(1));
                stack[count - 1].written_integer = stack[count - 2].written_integer = false;
                continue;
            case 29: {  // index
                if (!needs(1)) return failed();
                const double i = stack[--count].number;
                const std::size_t from_top = i < 0 ? 0 : static_cast<std::size_t>(std::min<double>(i, kStackLimit));
                if (from_top >= count) return failed();
                push(top(from_top));
                continue;
            }
            case 30: {  // roll: N J
                if (!needs(2)) return failed();
                const double j = stack[--count].number;
                const double n = stack[--count].number;
                if (!(n >= 0 && n <= static_cast<double>(count)) || !std::isfinite(j)) return failed();
                const auto size = static_cast<std::size_t>(n);
                if (size > 0) {
                    const auto shift = static_cast<std::int64_t>(std::fmod(j, static_cast<double>(size)));
                    const std::size_t right = static_cast<std::size_t>((shift + static_cast<std::int64_t>(size)) %
                                                                       static_cast<std::int64_t>(size));
                    std::rotate(stack.begin() + static_cast<std::ptrdiff_t>(count - size),
                                stack.begin() + static_cast<std::ptrdiff_t>(count - right), stack.begin() +
                                static_cast<std::ptrdiff_t>(count));
                    for (std::size_t k = count - size; k < count; ++k) stack[k].written_integer = false;
                }
                continue;
            }
            case 23:  // random: the reader's sequence is its own
                return failed();
            default:  // flex and reserved operators clear the stack
                count = 0;
                continue;
        }
    }
}

std::optional<double> cff_type1_glyph_width(CffType2Widths& widths, std::uint32_t glyph) {
    auto advance = widths.width(glyph);
    if (!advance || !std::isfinite(*advance)) return std::nullopt;
    const double width = std::trunc(*advance);
    if (width < 0 || width > 65535) return std::nullopt;
    return width;
}

namespace {

std::optional<ParsedCffProgram> parse_opened_cff(FreeTypeCffFont& font, std::string_view bytes) {
    ParsedCffProgram parsed;
    parsed.cid_keyed = font.cid_keyed();
    const std::uint32_t glyphs = font.glyph_count();
    if (glyphs > 0xFFFF) return std::nullopt;
    // A CID-keyed program's glyphs come from its CharStrings INDEX.
    if (parsed.cid_keyed && !cff_charstrings_count(bytes)) return std::nullopt;
    parsed.glyph_names.resize(glyphs);
    for (std::uint32_t glyph = 0; glyph < glyphs; ++glyph) {
        const auto id = static_cast<std::uint16_t>(glyph);
        if (parsed.cid_keyed) {
            auto cid = font.glyph_cid(glyph);
            if (cid && *cid <= 0xFFFF) parsed.glyph_by_cid.emplace(static_cast<std::uint16_t>(*cid), id);
        } else if (auto name = font.glyph_name(glyph)) {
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
    if (!font_opened_) {
        font_opened_ = true;
        font_ = open_cff(bytes_);
    }
    return font_.get();
}

const std::optional<ParsedCffProgram>& CachedCffProgram::parsed() const {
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
    if (!type2_widths_) type2_widths_ = CffType2Widths::read(*bytes_);
    if (!*type2_widths_) return std::nullopt;
    return cff_type1_glyph_width(**type2_widths_, glyph);
}

std::optional<double> CachedCffProgram::cid_glyph_width(std::uint32_t glyph) const {
    if (!cid_widths_) {
        cid_widths_ = bytes_ ? CffCidWidths::read(*bytes_) : std::nullopt;
    }
    if (!*cid_widths_) return std::nullopt;
    return (*cid_widths_)->width(glyph);
}

}  // namespace orlune
