// The page tree walk: pages in document order, read as written (no repair of
// duplicated or direct Kids, no inherited attributes pushed down).
#pragma once

#include <variant>
#include <vector>

#include "orlune/vocabulary/error.h"
#include "orlune/vocabulary/limits.h"
#include "orlune/cos/model.h"

namespace orlune {

struct PageEntry {
    // The page's id when reached by reference, else a copy of its dictionary.
    std::variant<PdfObjectId, PdfDict> page;

    // The page dictionary: the table entry (when it is a dictionary) or the copy.
    const PdfDict* resolve(const ObjectStore& store) const;
};

Result<std::vector<PageEntry>, PdfError> collect_pages(const ObjectStore& store, const PdfDict& catalog,
                                                       const SafetyLimits& limits);

}  // namespace orlune
