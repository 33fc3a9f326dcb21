// ICC profile headers: the validator reads only the device class, the data
// colour space and the version of a profile, never its transforms.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlune {

struct IccHeader {
    std::string device_class;  // bytes 12..15, each byte as its Latin-1 character (UTF-8 encoded)
    std::string color_space;   // bytes 16..19
    std::uint8_t version_major = 0;  // byte 8
    std::uint8_t version_minor = 0;  // high nibble of byte 9

    // Absent when fewer than 20 bytes are given.
    static std::optional<IccHeader> parse(std::string_view bytes);
};

}  // namespace orlune

namespace orlune {

struct OutputIntentSummary;

// PDF/A input profiles: device class, colour space and version.
bool conforms_to_pdfa_1_input_profile(const IccHeader& header);
bool conforms_to_pdfa_2_input_profile(const IccHeader& header);

// PDF/A output profiles: printer or monitor class, RGB, CMYK or grey colour
// space, and version.
bool conforms_to_pdfa_1_output_profile(const IccHeader& header);
bool conforms_to_pdfa_2_output_profile(const IccHeader& header);

// The output colour space of the document: the last output intent of a PDF/A
// subtype whose destination profile is a stream decides.
std::optional<std::string> pdfa_output_color_space(const std::vector<OutputIntentSummary>& entries);

}  // namespace orlune
