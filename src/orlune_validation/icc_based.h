// ICC profile headers: the validator reads only the device class, the data
// colour space and the version of a profile, never its transforms.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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
