// Font rules: dictionaries, embedding, TrueType encodings and cmaps,
// composite fonts and CMaps, glyphs and Unicode mapping.
#pragma once

#include "orlune/api/limits.h"
#include "orlune/fonts/font_inspection.h"
#include "orlune/rules/failures.h"

namespace orlune {

void validate_font_dictionaries(ValidationProfile profile, const FontEmbeddingSummary& summary,
                                ValidationFailures& out);
void validate_font_embedding(const FontEmbeddingSummary& summary, ValidationFailures& out);
void validate_fonts_pdfua1(const FontEmbeddingSummary& summary, ValidationFailures& out);

}  // namespace orlune
