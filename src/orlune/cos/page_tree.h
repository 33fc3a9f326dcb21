// The page tree walk: pages in document order, read as written (no repair of
// duplicated or direct Kids, no inherited attributes pushed down).
#pragma once

#include <cstdint>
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

// With `with_output_intents`, the walk also notes the 0-based index of every
// page whose own dictionary has /OutputIntents (PDF 2.0, ISO 32000-2 14.11.5;
// not an inheritable attribute, Table 31), so those pages can be read later
// without visiting every page again.
Result<std::vector<PageEntry>, PdfError> collect_pages(const ObjectStore& store, const PdfDict& catalog,
                                                       const SafetyLimits& limits,
                                                       std::vector<std::uint64_t>* with_output_intents = nullptr);

}  // namespace orlune
