// Implementation limits on the values a PDF/A file may contain, recorded per
// object from the values as written (and, for objects the raw scan cannot
// read, from the reader's values).
#pragma once

#include <cstdint>
#include <vector>

#include "orlune/cos/model.h"

namespace orlune {

struct RawValue;
struct SyntaxSummary;

struct ObjectLimitsSummary {
    std::vector<PdfObjectId> out_of_range_integers;
    std::vector<PdfObjectId> out_of_range_reals;
    std::vector<PdfObjectId> out_of_range_reals_pdfa_2;
    std::vector<PdfObjectId> underflow_reals_pdfa_2;
    std::vector<PdfObjectId> overlong_strings;
    std::vector<PdfObjectId> overlong_strings_pdfa_2;
    std::vector<PdfObjectId> overlong_names;
    std::vector<PdfObjectId> oversized_arrays;
    std::vector<PdfObjectId> oversized_dictionaries;
    bool too_many_indirect_objects = false;
};

// Records what one value (and everything inside it) breaks.
void collect_value_findings(const RawValue& value, PdfObjectId id, SyntaxSummary& summary);
void collect_reader_value_findings(const PdfValue& value, PdfObjectId id, SyntaxSummary& summary);

}  // namespace orlune
