/*
 * Reads the device class, data colour space and version fields of an ICC profile header from its
 * first 20 bytes.
 */
#include "icc_based.h"

#include "text_format.h"

namespace orlune {

namespace {
std::string signature(std::string_view four) {
    std::string out;
    // Each byte is appended as one code point, so a byte above 0x7F yields two UTF-8 bytes in the
    // result.
    for (unsigned char c : four) append_utf8(out, c);
    return out;
}
}  // namespace

std::optional<IccHeader> IccHeader::parse(std::string_view bytes) {
    if (bytes.size() < 20) return std::nullopt;
    IccHeader h;
    h.version_major = static_cast<std::uint8_t>(bytes[8]);
    // Only the high nibble is kept, e.g. byte 9 = 0x42 gives minor version 4.
    h.version_minor = static_cast<std::uint8_t>(static_cast<unsigned char>(bytes[9]) >> 4);
    h.device_class = signature(bytes.substr(12, 4));
    h.color_space = signature(bytes.substr(16, 4));
    return h;
}

}  // namespace orlune
