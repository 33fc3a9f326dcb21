// Simple-font encodings: which glyph name a byte shown with a Type 1,
// TrueType or Type 3 font selects, from the font's /Encoding entry and the
// predefined code tables of ISO 32000-1 Annex D.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "orlune/vocabulary/error.h"
#include "orlune/vocabulary/limits.h"
#include "orlune/cos/model.h"

namespace orlune {

enum class PredefinedEncoding : std::uint8_t { Standard, MacRoman, MacExpert, WinAnsi };

// WinAnsiEncoding, MacRomanEncoding and MacExpertEncoding by their PDF names;
// StandardEncoding (and anything else) gives nothing: that table is reached
// only through a Type 1 program's built-in encoding.
std::optional<PredefinedEncoding> predefined_encoding_from_pdf_name(std::string_view name);

// The glyph name of a code in a predefined table, or nothing for an unused code.
std::optional<std::string_view> predefined_glyph_name(PredefinedEncoding encoding, std::uint8_t code);

struct SimpleFontEncoding {
    std::optional<PredefinedEncoding> base;
    std::map<std::uint8_t, std::string> differences;

    // The /Differences entry, else the base table's name, else nothing.
    std::optional<std::string> glyph_name(std::uint8_t code) const;
};

// Reads a font dictionary's /Encoding: a name gives the base; a dictionary
// gives /BaseEncoding and /Differences. Only resolution errors are errors.
Result<SimpleFontEncoding, PdfError> simple_font_encoding(const ObjectStore& store, const PdfDict& font,
                                                          const SafetyLimits& limits);

}  // namespace orlune
