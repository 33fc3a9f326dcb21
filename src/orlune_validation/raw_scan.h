// The raw file-structure index, built from the input bytes before the object
// reader runs.
#pragma once

#include <cstdint>
#include <span>

namespace orlune {

struct RawScanIndex {
    // Object headers ("N G obj") found in the bytes.
    std::uint64_t object_header_count = 0;
    // Sum of the object counts of every cross-reference revision.
    std::uint64_t xref_object_count = 0;

    // The larger of the two counts: what the file claims to hold.
    std::uint64_t claimed_object_count() const {
        return object_header_count > xref_object_count ? object_header_count : xref_object_count;
    }
};

RawScanIndex scan_raw_index(std::span<const std::uint8_t> bytes);

}  // namespace orlune
