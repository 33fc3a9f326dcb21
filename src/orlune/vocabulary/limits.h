// Conformance profiles, validation options and the safety limits that bound
// everything hostile input can inflate.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "orlune/vocabulary/profiles.h"

namespace orlune {

enum class ValidationMode : std::uint8_t { Exhaustive, Lazy };

// Each field caps one quantity that hostile input can inflate; a default-constructed value carries
// the defaults from the constants above.
struct SafetyLimits {
    // The input and total-content caps are 256 MiB (2^28 bytes) and the cap on a single decoded
    // stream is 32 MiB (2^25 bytes).
    static constexpr std::uint64_t DEFAULT_MAX_INPUT_SIZE = 268435456;
    static constexpr std::uint64_t DEFAULT_MAX_DECODED_STREAM_SIZE = 33554432;
    static constexpr std::uint64_t DEFAULT_MAX_TOTAL_DECODED_CONTENT_SIZE = 268435456;
    static constexpr std::uint64_t DEFAULT_MAX_FORM_INVOCATIONS = 10000;
    static constexpr std::uint64_t DEFAULT_MAX_OBJECT_COUNT = 1000000;
    static constexpr std::uint64_t DEFAULT_MAX_REFERENCE_DEPTH = 256;
    static constexpr std::uint64_t DEFAULT_MAX_XREF_REVISIONS = 1024;
    static constexpr std::uint64_t DEFAULT_MAX_TABLE_SPAN = 1024;
    static constexpr std::uint64_t DEFAULT_MAX_TABLE_GRID_ROWS = 1024;
    static constexpr std::uint64_t DEFAULT_MAX_TABLE_GRID_COLUMNS = 1024;
    static constexpr std::uint64_t DEFAULT_MAX_TABLE_GRID_CELLS = 1000000;
    static constexpr std::uint64_t DEFAULT_MAX_UNICODE_CMAP_MAPPINGS = 1000000;
    // The largest uint64 value, so no count held in a uint64 can exceed a cap set to it.
    static constexpr std::uint64_t UNLIMITED = std::numeric_limits<std::uint64_t>::max();

    std::uint64_t max_input_size = DEFAULT_MAX_INPUT_SIZE;
    std::uint64_t max_decoded_stream_size = DEFAULT_MAX_DECODED_STREAM_SIZE;
    std::uint64_t max_total_decoded_content_size = DEFAULT_MAX_TOTAL_DECODED_CONTENT_SIZE;
    std::uint64_t max_form_invocations = DEFAULT_MAX_FORM_INVOCATIONS;
    std::uint64_t max_object_count = DEFAULT_MAX_OBJECT_COUNT;
    std::uint64_t max_reference_depth = DEFAULT_MAX_REFERENCE_DEPTH;
    std::uint64_t max_xref_revisions = DEFAULT_MAX_XREF_REVISIONS;
    std::uint64_t max_table_span = DEFAULT_MAX_TABLE_SPAN;
    std::uint64_t max_table_grid_rows = DEFAULT_MAX_TABLE_GRID_ROWS;
    std::uint64_t max_table_grid_columns = DEFAULT_MAX_TABLE_GRID_COLUMNS;
    std::uint64_t max_table_grid_cells = DEFAULT_MAX_TABLE_GRID_CELLS;
    std::uint64_t max_unicode_cmap_mappings = DEFAULT_MAX_UNICODE_CMAP_MAPPINGS;

    static SafetyLimits unlimited() {
        // Aggregate initialisation fills fields in declaration order; a field added to the struct
        // without another UNLIMITED here keeps its default cap instead of becoming unlimited.
        return SafetyLimits{UNLIMITED, UNLIMITED, UNLIMITED, UNLIMITED, UNLIMITED, UNLIMITED,
                            UNLIMITED, UNLIMITED, UNLIMITED, UNLIMITED, UNLIMITED, UNLIMITED};
    }
};

struct ValidationOptions {
    SafetyLimits limits;
    std::optional<ValidationProfile> profile;
};

struct ComplianceResult {
    bool is_compliant = false;
    ValidationProfile profile = ValidationProfile::PdfA1b;
};

// Saturating addition for counts that grow with the input.
inline std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    // Unsigned addition wraps modulo 2^64 and a wrapped sum is always smaller than a: with a =
    // 2^64 - 2 and b = 5 the sum wraps to 3, 3 < a, so the maximum is returned instead.
    std::uint64_t r = a + b;
    return r < a ? std::numeric_limits<std::uint64_t>::max() : r;
}

}  // namespace orlune
