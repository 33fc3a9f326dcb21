// What the CFF readers share (cff_program.cpp, cff_type2_widths.cpp): the
// Top DICT and the parts found from it, the DICT operators they read, and
// FDSelect lookups.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "orlune/base/big_endian.h"
#include "orlune/fonts/cff_program.h"

namespace orlune::cff_internal {

// The offsets of the parts of a CFF the readers start from.
struct CffTop {
    CffDict top_dict;
    std::size_t after_top_index = 0;  // String INDEX
};

inline std::optional<CffTop> cff_top(std::string_view data) {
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

inline constexpr std::uint16_t kOpCharStrings = 17;
inline constexpr std::uint16_t kOpPrivate = 18;
inline constexpr std::uint16_t kOpDefaultWidthX = 20;
inline constexpr std::uint16_t kOpNominalWidthX = 21;
inline constexpr std::uint16_t kOpFdArray = 1236;
inline constexpr std::uint16_t kOpFdSelect = 1237;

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

// The Global Subr INDEX, which follows the String INDEX after the Top DICT
// INDEX.
inline std::optional<CffIndex> cff_global_subrs(std::string_view data, const CffTop& top) {
    auto strings = cff_index(data, top.after_top_index);
    if (!strings) return std::nullopt;
    return cff_index(data, strings->end);
}

// A DICT operand as an offset: a whole number in 0 .. 2^32 - 1.
inline std::optional<std::size_t> as_offset(double value) {
    if (!(value >= 0) || value > static_cast<double>(std::numeric_limits<std::uint32_t>::max()) ||
        value != std::floor(value)) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(value);
}

}  // namespace orlune::cff_internal
