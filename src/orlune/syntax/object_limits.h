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
    // One entry per value found, by the object holding it.
    std::vector<PdfObjectId> out_of_range_integers;             // outside the 32-bit range
    std::vector<PdfObjectId> out_of_range_reals;                // beyond +-32767 (the PDF 1.4 limit), or NaN
    std::vector<PdfObjectId> reals_beyond_32_bit_float;         // beyond +-3.403e38, or not finite
    std::vector<PdfObjectId> reals_below_32_bit_float_minimum;  // nonzero and within +-1.175e-38
    std::vector<PdfObjectId> overlong_strings;                  // longer than 65535 bytes
    std::vector<PdfObjectId> strings_beyond_32767_bytes;
    std::vector<PdfObjectId> overlong_names;                    // longer than 127 bytes
    std::vector<PdfObjectId> oversized_arrays;                  // more than 8191 elements
    std::vector<PdfObjectId> oversized_dictionaries;            // more than 4095 entries
    bool too_many_indirect_objects = false;
};

// Records what one value (and everything inside it) breaks.
void collect_value_findings(const RawValue& value, PdfObjectId id, SyntaxSummary& summary);
void collect_reader_value_findings(const PdfValue& value, PdfObjectId id, SyntaxSummary& summary);

}  // namespace orlune
