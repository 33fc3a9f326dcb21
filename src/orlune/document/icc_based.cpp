/*
 * Reads the version and the device-class and colour-space signatures from the start of an ICC
 * profile and judges them against the PDF/A input and output profile rules. The PDF/A-1 checks
 * accept major versions below 3 and the PDF/A-2 checks accept major versions below 5.
 * pdfa_output_color_space then takes the colour space from the parsed header of the deciding
 * output intent.
 */
#include "orlune/document/icc_based.h"

#include "orlune/base/big_endian.h"
#include "orlune/document/document.h"
#include "orlune/base/text_format.h"

namespace orlune {

namespace {
// Each byte is appended as the character with the same code point, so a signature byte above 0x7F
// becomes two UTF-8 bytes and the result can be longer than four bytes.
std::string signature(std::string_view four) {
    std::string out;
    for (unsigned char c : four) append_utf8(out, c);
    return out;
}
}  // namespace

std::optional<IccHeader> IccHeader::parse(std::string_view bytes) {
    // Checking the size up front lets every dereferenced read below stand without its own check,
    // since offsets 8, 9 and 12 to 19 all lie within 20 bytes.
    if (bytes.size() < 20) return std::nullopt;
    IccHeader h;
    h.version_major = *read_u8(bytes, 8);
    // Only the high nibble is kept. For example, bytes 8 and 9 holding 0x04 and 0x20 give version
    // 4.2.
    h.version_minor = static_cast<std::uint8_t>(*read_u8(bytes, 9) >> 4);
    h.device_class = signature(*read_tag(bytes, 12));
    h.color_space = signature(*read_tag(bytes, 16));
    return h;
}

namespace {

bool input_profile_class_and_space(const IccHeader& h) {
    return is_one_of(h.device_class, {"prtr", "mntr", "scnr", "spac"}) &&
           is_one_of(h.color_space, {"RGB ", "CMYK", "GRAY", "Lab "});
}
}  // namespace

bool conforms_to_pdfa_1_input_profile(const IccHeader& header) {
    // For example, a version 4 profile passes the PDF/A-2 check but fails this one.
    return input_profile_class_and_space(header) && header.version_major < 3;
}

bool conforms_to_pdfa_2_input_profile(const IccHeader& header) {
    return input_profile_class_and_space(header) && header.version_major < 5;
}

namespace {
// Unlike the input check, this one refuses the scanner and colour-space classes and Lab data.
bool output_profile_class_and_space(const IccHeader& h) {
    return is_one_of(h.device_class, {"prtr", "mntr"}) && is_one_of(h.color_space, {"RGB ", "CMYK", "GRAY"});
}
}  // namespace

bool conforms_to_pdfa_1_output_profile(const IccHeader& header) {
    return output_profile_class_and_space(header) && header.version_major < 3;
}

bool conforms_to_pdfa_2_output_profile(const IccHeader& header) {
    return output_profile_class_and_space(header) && header.version_major < 5;
}

std::optional<std::string> pdfa_output_color_space(const std::vector<OutputIntentSummary>& entries) {
    std::optional<std::string> result;
    for (const auto& e : entries) {
        // Every qualifying entry overwrites the result, and one without a parsed header clears it,
        // so the last qualifying entry decides. For example, a GTS_PDFA1 entry with a CMYK header
        // followed by a GTS_PDFA2 entry with no header gives nothing.
        if (!e.is_dictionary_based || !e.dest_output_profile_is_stream || !e.subtype) continue;
        if (!is_one_of(*e.subtype, {"GTS_PDFA1", "GTS_PDFA2", "GTS_PDFA3"})) continue;
        if (e.dest_output_profile_header) result = e.dest_output_profile_header->color_space;
        else result.reset();
    }
    return result;
}

}  // namespace orlune
