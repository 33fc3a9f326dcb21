// Font rules: dictionaries, embedding, TrueType encodings and cmaps,
// composite fonts and CMaps, glyphs and Unicode mapping.
#pragma once

#include "orlune/vocabulary/limits.h"
#include "orlune/fonts/font_inspection.h"
#include "orlune/rules/failures.h"

namespace orlune {

// The rules of the PDF/A entry "font dictionaries and Unicode mapping" that
// the profile runs.
void validate_font_dictionaries(ValidationProfile profile, const FontEmbeddingSummary& summary,
                                ValidationFailures& out);
// The rules of the PDF/UA-1 font entry.
void validate_fonts_pdfua1(const FontEmbeddingSummary& summary, ValidationFailures& out);

}  // namespace orlune
