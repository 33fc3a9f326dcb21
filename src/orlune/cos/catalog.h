// The document catalog, found from the trailer's Root reference.
#pragma once

#include <optional>

#include "orlune/vocabulary/error.h"
#include "orlune/cos/model.h"

namespace orlune {

struct Catalog {
    PdfDict dict;
    PdfObjectId id;
};

// Absent when Root is missing, not a reference, or does not lead to a
// dictionary of Type Catalog; only a depth error is an error.
Result<std::optional<Catalog>, PdfError> resolve_catalog(const ObjectStore& store, std::uint64_t max_depth);

}  // namespace orlune
