// Language identifiers: the tag grammars PDF/A-1, PDF/A-2/3 and PDF/UA-1
// accept for /Lang, and the test of one dictionary's /Lang entry.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "orlune/base/rule_failure.h"
#include "orlune/api/error.h"
#include "orlune/cos/model.h"
#include "orlune/api/report.h"

namespace orlune {

// RFC 1766 form (PDF/A-1): subtags of 1 to 8 ASCII letters; the empty tag is accepted.
bool is_language_tag(std::string_view tag);
// PDF/A-2 and PDF/A-3: a first subtag of letters, later subtags of letters
// and digits; the empty tag is accepted.
bool is_language_tag_pdfa23(std::string_view tag);
// PDF/UA-1: as PDF/A-2/3, but the empty tag is rejected.
bool is_language_tag_pdfua1(std::string_view tag);

using LanguageTagPredicate = bool (*)(std::string_view);

// "{label} /Lang is not an RFC 1766 language identifier" when the
// dictionary's /Lang is a string whose decoded text the predicate rejects.
Result<std::optional<RuleFailure>, PdfError> inspect_dictionary_with(const ObjectStore& store,
                                                                     const PdfDict& dictionary, std::string_view label,
                                                                     std::optional<PdfObjectId> context,
                                                                     LanguageTagPredicate predicate,
                                                                     std::uint64_t max_depth);

}  // namespace orlune
