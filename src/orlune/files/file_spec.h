// File specifications: the EF test of one specification, the ids an /AF
// association names, and the MIME-type test of embedded-file subtypes.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string_view>

#include "orlune/vocabulary/error.h"
#include "orlune/base/result.h"
#include "orlune/base/rule_failure.h"
#include "orlune/cos/model.h"

namespace orlune {

namespace file_spec {

// "{label} contains an EF entry" when the value resolves to a dictionary (or
// a stream's dictionary) with a non-null /EF; it carries the value's id when
// the value is a reference.
Result<std::optional<RuleFailure>, PdfError> inspect(const ObjectStore& store, const PdfValue& value,
                                                     std::string_view label, std::uint64_t max_depth);

}  // namespace file_spec

// Adds the object ids one /AF value names: the value's own id when it is a
// reference, and each element written by reference when it resolves to an
// array. Directly written file specifications name nothing.
Result<bool, PdfError> collect_associated_file_spec_ids(const ObjectStore& store, const PdfValue& af,
                                                        std::set<PdfObjectId>& ids, std::uint64_t max_depth);

// A MIME type written as a name: type "/" subtype, each non-empty and made of
// ASCII letters, digits, '+', '-', '.' and '_' (so a second '/' fails).
bool is_mime_type(std::string_view name);

}  // namespace orlune
