/*
 * Checks IccHeader::parse, which reads the device class and colour space signatures from bytes 12
 * to 19 of an ICC profile header and the version from bytes 8 and 9. The header helper builds only
 * the 20-byte prefix the parser needs, so each test sets exactly those fields.
 */
#include <gtest/gtest.h>

#include <string>

#include "orlune/document/icc_based.h"

namespace orlune {
namespace {

// A 20-byte header prefix with every byte the parser ignores set to 0xFF.
std::string header(std::string device_class, std::string color_space, unsigned char major, unsigned char minor_byte) {
    std::string h(20, '\xFF');
    h[8] = static_cast<char>(major);
    h[9] = static_cast<char>(minor_byte);
    // Signatures must be four bytes long; a longer or shorter string would change the prefix's
    // length and shift the colour space.
    h.replace(12, 4, device_class);
    h.replace(16, 4, color_space);
    return h;
}

TEST(IccHeaderTest, NeedsTwentyBytes) {
    const std::string h = header("mntr", "RGB ", 4, 0x20);
    // Nineteen bytes is one short of the minimum, so parse gives no value.
    EXPECT_FALSE(IccHeader::parse(h.substr(0, 19)).has_value());
    EXPECT_FALSE(IccHeader::parse("").has_value());
    EXPECT_TRUE(IccHeader::parse(h).has_value());
}

TEST(IccHeaderTest, ReadsClassColourSpaceAndVersion) {
    // A full 128-byte header: only bytes 8, 9 and 12..19 matter.
    std::string h = header("mntr", "RGB ", 4, 0x2F) + std::string(108, '\0');
    auto parsed = IccHeader::parse(h);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->device_class, "mntr");
    EXPECT_EQ(parsed->color_space, "RGB ");
    EXPECT_EQ(parsed->version_major, 4);
    EXPECT_EQ(parsed->version_minor, 2);  // the high nibble of byte 9

    auto v = IccHeader::parse(header("prtr", "CMYK", 0xFF, 0xF0));
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->version_major, 255);
    EXPECT_EQ(v->version_minor, 15);
    EXPECT_EQ(v->color_space, "CMYK");

    // Minor byte 0x01 has a zero high nibble, so the low nibble is discarded; NUL signature bytes
    // are kept, not trimmed.
    auto nul = IccHeader::parse(header(std::string(4, '\0'), "Lab ", 2, 0x01));
    ASSERT_TRUE(nul.has_value());
    EXPECT_EQ(nul->device_class, std::string(4, '\0'));
    EXPECT_EQ(nul->version_minor, 0);
}

TEST(IccHeaderTest, SignatureBytesAreLatin1Characters) {
    // Each byte maps to the code point of the same value and comes back as UTF-8: 0x80 gives C2 80
    // and 0xFF gives C3 BF.
    auto h = IccHeader::parse(header("\xE9ntr", "\x80\xFF" "AB", 2, 0x10));
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(h->device_class, "\xC3\xA9ntr");  // U+00E9 then "ntr": four characters
    EXPECT_EQ(h->color_space, "\xC2\x80\xC3\xBF" "AB");
    EXPECT_NE(h->device_class, "mntr");
}

}  // namespace
}  // namespace orlune
