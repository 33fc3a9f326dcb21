// Big-endian integers read from a span of bytes, as font tables (sfnt, CFF),
// ICC profiles and JPEG 2000 boxes store them. Every read is bounds-checked:
// a field that runs past the end of the data gives nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orlune {

// The bytes read from: a string's or a byte array's, viewed, never copied.
class ByteSpan {
public:
    constexpr ByteSpan() = default;
    ByteSpan(std::string_view data)  // NOLINT: implicit, both views read alike
        : data_(reinterpret_cast<const std::uint8_t*>(data.data())), size_(data.size()) {}
    ByteSpan(const std::string& data) : ByteSpan(std::string_view(data)) {}  // NOLINT
    constexpr ByteSpan(std::span<const std::uint8_t> data)  // NOLINT
        : data_(data.data()), size_(data.size()) {}

    constexpr std::size_t size() const { return size_; }
    // Whether `length` bytes from `pos` lie inside the data.
    constexpr bool fits(std::size_t pos, std::size_t length) const {
        return pos <= size_ && length <= size_ - pos;
    }
    // The byte at `pos`, unchecked.
    constexpr std::uint8_t operator[](std::size_t pos) const { return data_[pos]; }

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

// Whether `length` bytes from `pos` lie inside `data`.
inline bool bytes_fit(ByteSpan data, std::size_t pos, std::size_t length) { return data.fits(pos, length); }

// The byte at `pos` as an unsigned value; the caller has checked `pos`.
inline std::uint8_t byte_at(std::string_view data, std::size_t pos) { return static_cast<std::uint8_t>(data[pos]); }

// The unsigned integer of `size` bytes (at most 8) at `pos`.
inline std::optional<std::uint64_t> read_be_uint(ByteSpan data, std::size_t pos, std::size_t size) {
    if (size > 8 || !data.fits(pos, size)) return std::nullopt;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) value = (value << 8) | data[pos + i];
    return value;
}

inline std::optional<std::uint8_t> read_u8(ByteSpan data, std::size_t pos) {
    if (!data.fits(pos, 1)) return std::nullopt;
    return data[pos];
}

inline std::optional<std::uint16_t> read_u16(ByteSpan data, std::size_t pos) {
    if (!data.fits(pos, 2)) return std::nullopt;
    return static_cast<std::uint16_t>((data[pos] << 8) | data[pos + 1]);
}

inline std::optional<std::uint32_t> read_u24(ByteSpan data, std::size_t pos) {
    if (!data.fits(pos, 3)) return std::nullopt;
    return (std::uint32_t{data[pos]} << 16) | (std::uint32_t{data[pos + 1]} << 8) | std::uint32_t{data[pos + 2]};
}

inline std::optional<std::uint32_t> read_u32(ByteSpan data, std::size_t pos) {
    if (!data.fits(pos, 4)) return std::nullopt;
    return (std::uint32_t{data[pos]} << 24) | (std::uint32_t{data[pos + 1]} << 16) |
           (std::uint32_t{data[pos + 2]} << 8) | std::uint32_t{data[pos + 3]};
}

inline std::optional<std::uint64_t> read_u64(ByteSpan data, std::size_t pos) {
    if (!data.fits(pos, 8)) return std::nullopt;
    return (std::uint64_t{*read_u32(data, pos)} << 32) | *read_u32(data, pos + 4);
}

// Two's complement.
inline std::optional<std::int16_t> read_i16(ByteSpan data, std::size_t pos) {
    auto value = read_u16(data, pos);
    if (!value) return std::nullopt;
    return static_cast<std::int16_t>(*value);
}

inline std::optional<std::int32_t> read_i32(ByteSpan data, std::size_t pos) {
    auto value = read_u32(data, pos);
    if (!value) return std::nullopt;
    return static_cast<std::int32_t>(*value);
}

// A four-byte tag (an sfnt table tag, an ICC signature, a JPEG 2000 box
// type) as its bytes.
inline std::optional<std::string_view> read_tag(std::string_view data, std::size_t pos) {
    if (!ByteSpan(data).fits(pos, 4)) return std::nullopt;
    return data.substr(pos, 4);
}

}  // namespace orlune
