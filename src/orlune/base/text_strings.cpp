/*
 * Turns PDF text-string bytes into UTF-8. A leading FE FF selects UTF-16BE and a leading EF BB BF
 * selects UTF-8. Anything else is PDFDocEncoding, which matches Latin-1 except in the two table
 * ranges. All output goes through append_utf8, and U+FFFD stands in for anything with no mapping.
 */
#include "orlune/base/text_strings.h"

#include <cstdint>

#include "orlune/base/text_format.h"

namespace orlune {

namespace {

// PDFDocEncoding code points for bytes 0x18..0x1F and 0x80..0xA0 (0 = undefined).
constexpr std::uint16_t kPdfDoc18[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
// Indexed by byte minus 0x80. A zero entry is an unassigned byte, which decode_text_string turns
// into U+FFFD.
constexpr std::uint16_t kPdfDoc80[33] = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
    0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
    0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0,      0x20AC};

constexpr std::uint32_t kReplacement = 0xFFFD;

}  // namespace

std::string decode_utf16(std::string_view bytes, bool big_endian) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    // Joins two bytes in the chosen order; callers make sure k + 1 is in range.
    auto unit = [&](std::size_t k) {
        const auto b0 = static_cast<unsigned char>(bytes[k]), b1 = static_cast<unsigned char>(bytes[k + 1]);
        return static_cast<std::uint16_t>(big_endian ? (b0 << 8) | b1 : (b1 << 8) | b0);
    };
    while (i + 1 < bytes.size()) {
        std::uint16_t u = unit(i);
        i += 2;
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 < bytes.size()) {
                std::uint16_t low = unit(i);
                // A high surrogate followed by a low one forms one code point. Example: D83D DE00
                // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    i += 2;
                    append_utf8(out, 0x10000 + ((static_cast<std::uint32_t>(u) - 0xD800) << 10) + (low - 0xDC00));
                    continue;
                }
            }
            // A high surrogate with no low surrogate after it becomes U+FFFD. The following unit
            // was not consumed, so it is decoded on its own in the next pass.
            append_utf8(out, kReplacement);
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            append_utf8(out, kReplacement);
        } else {
            append_utf8(out, u);
        }
    }
    // A single leftover byte, from an odd length, becomes one U+FFFD.
    if (i < bytes.size()) append_utf8(out, kReplacement);
    return out;
}

std::string latin1_text(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) append_utf8(out, c);
    return out;
}

std::string decode_text_string(std::string_view bytes) {
    // Empty input gives empty output. A string that holds only a byte order mark also decodes to
    // empty.
    if (bytes.empty()) return {};
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
        static_cast<unsigned char>(bytes[1]) == 0xFF) {
        return decode_utf16(bytes.substr(2), true);
    }
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") return utf8_lossy(bytes.substr(3));
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) {
        std::uint32_t cp = c;
        // Bytes outside the two table ranges and 0x7F keep their own value as the code point.
        if (c >= 0x18 && c <= 0x1F) {
            cp = kPdfDoc18[c - 0x18];
        } else if (c >= 0x80 && c <= 0xA0) {
            cp = kPdfDoc80[c - 0x80];
            if (cp == 0) cp = kReplacement;
        } else if (c == 0x7F) {
            cp = kReplacement;
        }
        append_utf8(out, cp);
    }
    return out;
}

}  // namespace orlune
