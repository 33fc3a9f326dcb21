// Glyph names that simple-font encodings may use: the names of the
// predefined encodings, the Symbol font's names, and the test of a TrueType
// font's /Differences against them.
#pragma once

#include <optional>
#include <string_view>

#include "orlune/vocabulary/error.h"
#include "orlune/vocabulary/limits.h"
#include "orlune/base/result.h"
#include "orlune/cos/model.h"

namespace orlune {

bool is_symbol_glyph_name(std::string_view name);

// The Unicode character the Adobe Glyph List gives a glyph name, when it
// gives one character.
std::optional<char32_t> adobe_glyph_unicode(std::string_view name);

// Whether a glyph name gives its Unicode text by itself: a name of the Adobe
// Glyph List, "uni" followed by groups of four upper-case hexadecimal digits
// or "u" followed by four to six, each group naming a Unicode scalar value.
bool glyph_name_maps_to_unicode(std::string_view name);

// A name of StandardEncoding, MacRomanEncoding, MacExpertEncoding or
// WinAnsiEncoding, a symbol glyph name, or .notdef.
bool is_known_glyph_name(std::string_view name);

// Whether a non-symbolic TrueType font's /Differences names only known
// glyphs and its program has a Microsoft Unicode cmap to look them up in.
Result<bool, PdfError> differences_are_unicode_compliant(const ObjectStore& document, const PdfDict& encoding,
                                                         const PdfDict& font, const SafetyLimits& limits);

}  // namespace orlune
