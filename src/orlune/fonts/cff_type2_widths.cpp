/*
 * Interprets Type 2 charstrings only as far as needed to learn each glyph's advance width. read
 * collects the CharStrings and global subroutine INDEXes, either the FDArray and FDSelect or the
 * top Private DICT's location, and a work budget for the whole program. width picks the glyph's
 * font dictionary, has private_dict parse that Private DICT on first use, then runs the charstring
 * and its subroutine calls until an operator settles whether a width argument was given.
 * work_left_ carries over between width calls, so every glyph draws on one shared budget;
 * cff_type1_glyph_width adds a range check on top.
 */
#include "orlune/fonts/cff_program.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "orlune/base/big_endian.h"
#include "orlune/fonts/cff_internal.h"

namespace orlune {

using namespace cff_internal;

namespace {

// Private DICT operator whose last operand locates the local subroutine INDEX.
constexpr std::uint16_t kOpSubrs = 19;

// The subroutine number bias of an INDEX of `count` subroutines.
std::int64_t subroutine_bias(std::uint32_t count) {
    // Worked example: with 200 local subroutines the bias is 107, so an operand of -107 calls
    // subroutine 0 and 92 calls subroutine 199.
    if (count < 1240) return 107;
    if (count < 33900) return 1131;
    return 32768;
}

// The first operand of a DICT entry, as the font table reader reads
// integer DICT values (a real is taken at its floor); 0 when absent.
double dict_integer(const CffDict& dict, std::uint16_t op) {
    const auto* operands = cff_dict_operands(dict, op);
    // For example, an operand of 500.7 gives 500 and -3.2 gives -4.
    return operands && !operands->empty() ? std::floor(operands->front()) : 0;
}

}  // namespace

std::optional<CffType2Widths> CffType2Widths::read(std::string_view data) {
    // If the top DICT, the global subroutines or the CharStrings INDEX can't be read, the whole
    // program gives nothing, because every glyph needs all three.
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
    // An FDArray makes the program CID-keyed. An unreadable FDArray or FDSelect then rejects the
    // whole program rather than single glyphs. privates_ gets one slot per font dictionary, and
    // each slot is filled lazily.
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
        // The Private operand pair is size, then offset. Any other operand count, or a value that
        // is not a usable offset, leaves top_private_ empty; glyphs then get widths of 0 and have
        // no local subroutines.
        if (const auto* entry = cff_dict_operands(top->top_dict, kOpPrivate); entry && entry->size() == 2) {
            auto size = as_offset((*entry)[0]);
            auto offset = as_offset((*entry)[1]);
            if (size && offset) widths.top_private_ = std::make_pair(*size, *offset);
        }
        widths.privates_.resize(1);
    }
    // Saturates when data.size() * 16 would overflow, so the sum below reaches at most the largest
    // uint64 value.
    const std::uint64_t per_byte = data.size() > (std::numeric_limits<std::uint64_t>::max() - kProgramWork) /
                                                     kProgramWorkPerByte
                                       ? std::numeric_limits<std::uint64_t>::max() - kProgramWork
                                       : data.size() * kProgramWorkPerByte;
    // For example, a 1000-byte program gets 1048576 + 16000 = 1064576 operations in all.
    widths.work_left_ = kProgramWork + per_byte;
    return widths;
}

const CffType2Widths::Private* CffType2Widths::private_dict(std::uint32_t fd) {
    if (fd >= privates_.size()) return nullptr;
    Private& p = privates_[fd];
    if (!p.read) {
        // read is set before parsing, so a bad dictionary is parsed only once. valid stays false
        // on the failure paths, so later calls also get nullptr.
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
        // A font dictionary with no Private entry stays valid, with both widths 0 and no local
        // subroutines.
        p.valid = true;
        if (location) {
            const auto [size, offset] = *location;
            // bytes_fit ensures offset does not exceed the data size, so the subtraction below
            // cannot wrap. The comparison keeps offset + *subrs inside the data.
            auto dict = bytes_fit(data_, offset, size) ? cff_dict(data_.substr(offset, size)) : std::nullopt;
            if (!dict) {
                p.valid = false;
                return nullptr;
            }
            p.default_width = dict_integer(*dict, kOpDefaultWidthX);
            p.nominal_width = dict_integer(*dict, kOpNominalWidthX);
            // Local subroutines: an offset from the Private DICT's start.
            if (auto subrs = cff_dict_offset(*dict, kOpSubrs); subrs && *subrs <= data_.size() - offset) {
                // If this INDEX can't be read, subrs stays empty, and only a later callsubr in
                // such a glyph fails.
                p.subrs = cff_index(data_, offset + *subrs);
            }
        }
    }
    return p.valid ? &p : nullptr;
}

std::optional<double> CffType2Widths::width(std::uint32_t glyph) {
    // Glyph ids at or past the CharStrings count give nothing.
    if (glyph >= charstrings_.count) return std::nullopt;
    std::uint32_t fd = 0;
    if (fd_array_) {
        // The FDSelect table is rebuilt from the stored fields on each call; a glyph it can't map
        // gives nothing.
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
    // The stack holds kStackLimit values, and frames holds the glyph plus up to kMaxCallDepth
    // nested subroutine bodies.
    std::array<Value, kStackLimit> stack{};
    std::size_t count = 0;
    std::array<double, 32> transient{};  // put / get
    std::array<Frame, kMaxCallDepth + 1> frames{};
    std::size_t depth = 0;
    frames[0] = Frame{*charstring, 0};
    // A glyph may use kGlyphWork operations, or fewer when the program's budget has less left.
    const std::uint64_t budget = std::min(kGlyphWork, work_left_);
    std::uint64_t work = 0;

    auto decided = [&](bool has_width_argument) -> std::optional<double> {
        // work never exceeds budget, which never exceeds work_left_, so this subtraction cannot
        // wrap.
        work_left_ -= work;
        // The width argument, when present, is the bottom stack entry.
        const double advance = has_width_argument ? p->nominal_width + stack[0].number : p->default_width;
        // The magnitude bound keeps the cast to int64 below defined.
        if (!std::isfinite(advance) || std::fabs(advance) > 1e15) return std::nullopt;
        // Rounded half up and kept to 16 bits, as the font table reader
        // reports a glyph's advance.
        const auto rounded = static_cast<std::int64_t>(std::floor(advance + 0.5));
        // For example, 70000.4 rounds to 70000, which is 4464 after masking; 40000 becomes -25536
        // when the masked value is read as a signed 16-bit number.
        return static_cast<double>(static_cast<std::int16_t>(static_cast<std::uint16_t>(rounded & 0xFFFF)));
    };
    auto failed = [&]() -> std::optional<double> {
        // On exhaustion, work is budget + 1, so the charge is capped at the budget.
        work_left_ -= std::min(work, budget);
        return std::nullopt;
    };
    auto push = [&](double number) {
        stack[count++] = Value{number, false};  // callers leave room
    };

    for (;;) {
        // Each number, operator and implicit subroutine return costs one operation.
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
            // Byte 255 introduces a 16.16 fixed value, so only other number forms count as written
            // integers.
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
                // Stem hints take their operands in pairs, so an odd count means a width came
                // first. hintmask and cntrmask return before their mask bytes, so the mask length
                // is never needed.
                return decided(count % 2 == 1);
            case 21:  // rmoveto
                // rmoveto takes 2 operands and vmoveto/hmoveto take 1; any extra operand is the
                // width.
                return decided(count > 2);
            case 4:   // vmoveto
            case 22:  // hmoveto
                return decided(count > 1);
            case 14:  // endchar
                // endchar takes either 0 or 4 operands, so a count of 1 or 5 includes a width.
                return decided(count == 1 || count == 5);
            case 10:    // callsubr
            case 29: {  // callgsubr
                // Local subroutines come from the Private DICT chosen for this glyph.
                const CffIndex* subrs = op == 29 ? &global_subrs_ : (p->subrs ? &*p->subrs : nullptr);
                // The subroutine number must be a literal integer at the top of the stack. Values
                // produced by operators go through push, which never marks them as integers.
                if (!subrs || count == 0 || !stack[count - 1].written_integer || depth == kMaxCallDepth) {
                    return failed();
                }
                const std::int64_t index =
                    static_cast<std::int64_t>(stack[--count].number) + subroutine_bias(subrs->count);
                if (index < 0 || index >= std::int64_t{subrs->count}) return failed();
                auto body = subrs->item(static_cast<std::uint32_t>(index));
                if (!body) return failed();
                // depth stays below kMaxCallDepth before this step, so the frames array always has
                // room.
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
                // These operands are dropped without deciding the width.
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
                // Binary operators pop two values and push one, so push always has room.
                if (!needs(2)) return failed();
                const double b = stack[--count].number;
                const double a = stack[--count].number;
                double r = 0;
                switch (escaped) {
                    // Any nonzero operand counts as true.
                    case 3: r = (a != 0 && b != 0) ? 1 : 0; break;
                    case 4: r = (a != 0 || b != 0) ? 1 : 0; break;
                    case 10: r = a + b; break;
                    case 11: r = a - b; break;
                    case 12:
                        // Division by zero fails the glyph instead of producing infinity.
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
                // Results lose written_integer, so a computed value can never name a subroutine.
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
                // The range test also rejects NaN, because NaN fails both comparisons.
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
                // Pushes s1 when v1 <= v2, otherwise s2.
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
                // Both swapped entries lose their integer marks, so an exchanged value can't be
                // used as a subroutine number.
                stack[count - 1].written_integer = stack[count - 2].written_integer = false;
                continue;
            case 29: {  // index
                if (!needs(1)) return failed();
                const double i = stack[--count].number;
                // A negative i copies the top entry. For example, with a b c on the stack, i = 1
                // pushes b.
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
                    // For example, a b c with N = 3 and J = 1 gives shift 1 and right 1, and the
                    // rotation leaves c a b. J = -1 gives right 2 and leaves b c a.
                    const auto shift = static_cast<std::int64_t>(std::fmod(j, static_cast<double>(size)));
                    const std::size_t right = static_cast<std::size_t>((shift + static_cast<std::int64_t>(size)) %
                                                                       static_cast<std::int64_t>(size));
                    std::rotate(stack.begin() + static_cast<std::ptrdiff_t>(count - size),
                                stack.begin() + static_cast<std::ptrdiff_t>(count - right), stack.begin() +
                                static_cast<std::ptrdiff_t>(count));
                    // Rolled entries lose their integer marks.
                    for (std::size_t k = count - size; k < count; ++k) stack[k].written_integer = false;
                }
                continue;
            }
            case 23:  // random: the reader's sequence is its own
                // random's values can't be reproduced here, so it fails the glyph.
                return failed();
            default:  // flex and reserved operators clear the stack
                count = 0;
                continue;
        }
    }
}

std::optional<double> cff_type1_glyph_width(CffType2Widths& widths, std::uint32_t glyph) {
    auto advance = widths.width(glyph);
    // width already returns 16-bit signed values, so negative ones, including those produced by
    // wrapping (40000 becomes -25536), give nothing here; the truncated result is kept only in 0
    // to 65535.
    if (!advance || !std::isfinite(*advance)) return std::nullopt;
    const double width = std::trunc(*advance);
    if (width < 0 || width > 65535) return std::nullopt;
    return width;
}

}  // namespace orlune
