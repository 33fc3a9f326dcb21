// XMP metadata: the summary of the catalog's metadata packet that every XMP
// rule is decided from.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "orlune/vocabulary/error.h"

namespace orlune {

struct XmpMetadata {
    std::optional<std::string> pdfa_part;
    std::optional<std::string> pdfa_conformance;
    bool pdfa_identification_present = false;
    std::vector<std::string> pdfa_parts;
    std::vector<std::string> pdfa_conformances;
    bool pdfua_identification_present = false;
    std::vector<std::string> pdfua_parts;
    bool dc_title_present = false;
    std::vector<std::string> title_x_default;
    std::vector<std::string> creators;
    std::size_t creator_container_count = 0;
    std::vector<std::string> description_x_default;
    std::vector<std::string> keywords;
    std::vector<std::string> creator_tools;
    std::vector<std::string> producers;
    std::vector<std::string> create_dates;
    std::vector<std::string> modify_dates;
    bool packet_header_has_bytes = false;
    bool packet_header_has_encoding = false;
    bool actual_encoding_is_utf8 = false;
    std::set<std::uint8_t> extension_schema_failed_tests;
    std::set<std::string> invalid_predefined_xmp_properties;
    std::set<std::string> invalid_predefined_xmp_value_types;
    std::set<std::string> undefined_extension_xmp_properties;
    std::set<std::string> invalid_extension_xmp_value_types;
    std::set<std::uint8_t> identification_prefix_failed_tests;
    std::set<std::uint8_t> pdfua_identification_prefix_failed_tests;
    bool lang_alt_without_x_default = false;
};

// Parses the decoded bytes of a metadata stream into its summary, or gives
// the reason the packet is not acceptable.
Result<XmpMetadata, std::string> parse_xmp(std::string_view bytes);

// The XMP Integer value: an optional sign, then decimal digits, within the
// signed 32-bit range.
std::optional<std::int32_t> xmp_integer_value(std::string_view value);

}  // namespace orlune
