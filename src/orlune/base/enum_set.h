// A set of the values of a small enumeration (at most 32 values, numbered
// from 0), as bits.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace orlune {

// Keeps each enumerator v as bit v of one 32-bit word, so union, intersection and membership are
// single bitwise operations. all() sets the low Count bits, e.g. Count 5 gives (1<<5)-1 = 0b11111;
// Count 32 is handled apart because shifting a 32-bit value by 32 is undefined. contains(set)
// holds when every bit of the other set is present, so the empty set is always contained.
template <class Enum, int Count>
class EnumSet {
    static_assert(Count > 0 && Count <= 32);

public:
    constexpr EnumSet() = default;
    constexpr EnumSet(std::initializer_list<Enum> values) {
        for (Enum v : values) bits_ |= bit(v);
    }
    static constexpr EnumSet all() {
        EnumSet s;
        s.bits_ = Count == 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << Count) - 1;
        return s;
    }
    constexpr bool contains(Enum v) const { return (bits_ & bit(v)) != 0; }
    constexpr bool contains(EnumSet other) const { return (bits_ & other.bits_) == other.bits_; }
    constexpr bool empty() const { return bits_ == 0; }
    constexpr EnumSet operator|(EnumSet other) const {
        EnumSet s;
        s.bits_ = bits_ | other.bits_;
        return s;
    }
    constexpr EnumSet operator&(EnumSet other) const {
        EnumSet s;
        s.bits_ = bits_ & other.bits_;
        return s;
    }
    constexpr bool operator==(const EnumSet&) const = default;

private:
    static constexpr std::uint32_t bit(Enum v) { return std::uint32_t{1} << static_cast<unsigned>(v); }
    std::uint32_t bits_ = 0;
};

}  // namespace orlune
