// Big-endian reads from byte spans: values, signedness, and the bounds check
// at and past the end of the data.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>

#include "orlune/base/big_endian.h"

namespace orlune {
namespace {

const std::string kBytes("\x01\x02\x03\x04\x05\x06\x07\x08\xFF\xFE", 10);

TEST(BigEndian, ReadsEachWidthAndStopsAtTheEnd) {
    struct Case {
        const char* name;
        std::optional<std::uint64_t> (*read)(ByteSpan, std::size_t);
        std::size_t width;
        std::uint64_t at_zero;
    };
    const std::array<Case, 5> cases{{
        {"u8", [](ByteSpan d, std::size_t p) -> std::optional<std::uint64_t> { return read_u8(d, p); }, 1, 0x01},
        {"u16", [](ByteSpan d, std::size_t p) -> std::optional<std::uint64_t> { return read_u16(d, p); }, 2, 0x0102},
        {"u24", [](ByteSpan d, std::size_t p) -> std::optional<std::uint64_t> { return read_u24(d, p); }, 3, 0x010203},
        {"u32", [](ByteSpan d, std::size_t p) -> std::optional<std::uint64_t> { return read_u32(d, p); }, 4,
         0x01020304},
        {"u64", [](ByteSpan d, std::size_t p) -> std::optional<std::uint64_t> { return read_u64(d, p); }, 8,
         0x0102030405060708},
    }};
    const std::size_t huge = std::numeric_limits<std::size_t>::max();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.read(kBytes, 0), c.at_zero);
        EXPECT_EQ(read_be_uint(kBytes, 0, c.width), c.at_zero);
        // The last field that fits ends on the last byte; one further does not fit.
        EXPECT_TRUE(c.read(kBytes, kBytes.size() - c.width).has_value());
        EXPECT_EQ(c.read(kBytes, kBytes.size() - c.width + 1), std::nullopt);
        EXPECT_EQ(c.read(kBytes, kBytes.size()), std::nullopt);
        EXPECT_EQ(c.read(kBytes, huge), std::nullopt);  // no wrap-around past the end
        EXPECT_EQ(c.read(std::string_view{}, 0), std::nullopt);
    }
    EXPECT_EQ(read_be_uint(kBytes, 0, 0), 0u);
    EXPECT_EQ(read_be_uint(kBytes, 0, 9), std::nullopt);
}

TEST(BigEndian, SignedReadsAndTags) {
    EXPECT_EQ(read_u16(kBytes, 8), 0xFFFEu);
    EXPECT_EQ(read_i16(kBytes, 8), -2);
    EXPECT_EQ(read_i16(kBytes, 0), 0x0102);
    EXPECT_EQ(read_i32(kBytes, 6), static_cast<std::int32_t>(0x0708FFFEu));
    EXPECT_EQ(read_i16(kBytes, 9), std::nullopt);
    EXPECT_EQ(read_tag("OTTO\x00\x01", 0), "OTTO");
    EXPECT_EQ(read_tag("OTTO", 1), std::nullopt);
}

TEST(BigEndian, ByteArraysReadAsStringsDo) {
    const std::array<std::uint8_t, 4> bytes{0x80, 0x00, 0x00, 0x01};
    const std::span<const std::uint8_t> span(bytes);
    EXPECT_EQ(read_u32(span, 0), 0x80000001u);
    EXPECT_EQ(read_u32(span, 0), read_u32(std::string_view("\x80\x00\x00\x01", 4), 0));
    EXPECT_EQ(read_u16(span, 3), std::nullopt);
    EXPECT_TRUE(bytes_fit(span, 4, 0));
    EXPECT_FALSE(bytes_fit(span, 5, 0));
}

}  // namespace
}  // namespace orlune
