// Language identifiers: the tag grammars PDF/A-1, PDF/A-2/3 and PDF/UA-1
// accept for /Lang, as tests of the text alone.
#pragma once

#include <string_view>

namespace orlune {

// RFC 1766 form (PDF/A-1): subtags of 1 to 8 ASCII letters; the empty tag is accepted.
bool is_language_tag(std::string_view tag);
// PDF/A-2 and PDF/A-3: a first subtag of letters, later subtags of letters
// and digits; the empty tag is accepted.
bool is_language_tag_pdfa23(std::string_view tag);
// PDF/UA-1: as PDF/A-2/3, but the empty tag is rejected.
bool is_language_tag_pdfua1(std::string_view tag);

// One of the grammars above.
using LanguageTagPredicate = bool (*)(std::string_view);

}  // namespace orlune
