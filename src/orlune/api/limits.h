// Conformance profiles, validation options and the safety limits that bound
// everything hostile input can inflate.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace orlune {

// The declaration order is load-bearing: limits.cpp indexes its short-code table by the
// enumerator's value and treats values 2 through 7 as the PDF/A-2 and PDF/A-3 profiles.
enum class ValidationProfile : std::uint8_t { PdfA1b, PdfA1a, PdfA2b, PdfA2a, PdfA2u, PdfA3b, PdfA3a, PdfA3u, PdfUa1 };

// Must equal the number of ValidationProfile enumerators; it sizes the short-code table and bounds
// the parse loop.
inline constexpr int kProfileCount = 9;

std::string_view short_code(ValidationProfile profile);     // "1b" ... "ua1"
std::string display_name(ValidationProfile profile);        // "PDF/A-1b" ... "PDF/UA-1"
std::optional<int> pdfa_part(ValidationProfile profile);    // 1, 2, 3; none for PDF/UA-1
std::optional<char> pdfa_conformance(ValidationProfile profile);  // 'a', 'b', 'u'
bool is_pdfa(ValidationProfile profile);
bool is_pdfa_1(ValidationProfile profile);
bool is_pdfa_2_or_3(ValidationProfile profile);
bool is_level_a(ValidationProfile profile);

struct ParseValidationProfileError {
    std::string input;
    // The message appends input unchanged after a fixed prefix.
    std::string message() const { return "unknown validation profile: " + input; }
};

// Accepts the display names, short codes and their common spellings
// ("PDF/A-1b", "pdfa_1B", " ua-1 ").
std::optional<ValidationProfile> parse_validation_profile(std::string_view text);

// Passed to validate_bytes_with_mode to choose between the exhaustive run and the lazy one.
enum class ValidationMode : std::uint8_t { Exhaustive, Lazy };

struct SafetyLimits {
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
    // The largest uint64_t value, used by unlimited() for every field.
    static constexpr std::uint64_t UNLIMITED = std::numeric_limits<std::uint64_t>::max();

    // Each field starts at its DEFAULT_ constant; callers such as the fuzz target lower individual
    // fields.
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

    // Aggregate initialization fills the fields in declaration order; a field added without
    // another UNLIMITED here keeps its default instead of becoming unlimited.
    static SafetyLimits unlimited() {
        return SafetyLimits{UNLIMITED, UNLIMITED, UNLIMITED, UNLIMITED, UNLIMITED, UNLIMITED,
                            UNLIMITED, UNLIMITED, UNLIMITED, UNLIMITED, UNLIMITED, UNLIMITED};
    }
};

struct ValidationOptions {
    SafetyLimits limits;
    std::optional<ValidationProfile> profile;
};

struct ComplianceResult {
    // A default-constructed result reports not compliant, under PdfA1b.
    bool is_compliant = false;
    ValidationProfile profile = ValidationProfile::PdfA1b;
};

// Saturating addition for counts that grow with the input.
inline std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    // Unsigned addition wraps on overflow, leaving a result smaller than a; that case is clamped
    // to the maximum. With a = 2^64 - 2 and b = 5 the sum wraps to 3, which is below a, so the
    // maximum is returned.
    std::uint64_t r = a + b;
    return r < a ? std::numeric_limits<std::uint64_t>::max() : r;
}

}  // namespace orlune
