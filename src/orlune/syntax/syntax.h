// File syntax: the raw file-structure scan (header, cross-reference sections,
// object headers, stream keywords) over the lexer (syntax/lexer.h), and the
// facts the syntax rules are judged from.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "orlune/vocabulary/error.h"
#include "orlune/vocabulary/limits.h"
#include "orlune/cos/model.h"
#include "orlune/syntax/lexer.h"
#include "orlune/syntax/object_limits.h"

namespace orlune {

// ---------------------------------------------------------------------------
// The raw file-structure index.

struct Revision {
    std::optional<std::uint64_t> previous;
    std::optional<std::uint64_t> xref_stream;
    std::optional<RawValue> trailer;
    std::uint64_t offset = 0;
    std::uint64_t object_count = 0;
    bool spacing_compliant = true;
    bool eol_compliant = true;
    // The entries of a classic table, or of a cross-reference stream once
    // read_xref_stream_entries has decoded it: object number and whether it
    // is free.
    std::vector<std::pair<std::uint32_t, bool>> entries;
    // A cross-reference stream's data as written: from its first byte to the
    // end given by a direct Length, else to the next endstream keyword.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> stream_data;
};

struct RawStreamLocation {
    std::optional<std::uint64_t> endstream;
    std::optional<std::int64_t> declared_length;
    std::uint64_t data_start = 0;
};

// One per object header in the file; the flags share the id's padding.
struct RawObjectLocation {
    PdfObjectId id;
    bool value_parsed = false;  // the value parsed within the limits
    bool header_valid = false;  // the object number starts a line, and the header is spaced as PDF/A requires
    std::optional<std::uint64_t> endobj;
    std::uint64_t value_offset = 0;  // where the object's value starts
    std::optional<RawStreamLocation> stream;
};

struct RawKeywordPositions {
    std::vector<std::uint64_t> endobj;
    std::vector<std::uint64_t> endstream;
};

struct RawScanIndex {
    std::vector<Revision> revisions;  // newest first
    RawKeywordPositions keyword_positions;
    // By header offset, ascending; one record each, without a tree node per
    // object (files hold millions).
    std::vector<std::pair<std::uint64_t, RawObjectLocation>> objects;
    std::uint64_t object_header_count = 0;
    // Object numbers whose newest cross-reference entry marks them free,
    // sorted. Their bodies are left in the file by updates but are not part
    // of the document. The scan reads classic tables; the entries of
    // cross-reference streams count once read_xref_stream_entries has run.
    std::vector<std::uint32_t> freed_objects;

    bool is_freed(std::uint32_t object_number) const;
    // What the file claims to hold: the larger of the object headers found
    // and the entries the cross-reference sections declare.
    std::uint64_t claimed_object_count() const;
};

RawScanIndex scan_raw_index(std::span<const std::uint8_t> bytes, const SafetyLimits& limits);

// Decodes a cross-reference stream's data as written (`data`) through the
// filters its dictionary names; nothing when it cannot be decoded.
using XrefStreamDecoder = std::function<std::optional<std::string>(std::string_view data, const RawValue& dictionary)>;

// Reads the entries of every cross-reference stream among the revisions
// (type 0 free; types 1 and 2 in use; other types are ignored) and updates
// `freed_objects` from every revision's entries. The stream data is
// decoded by `decode`, which the reader supplies: this area decodes no
// filters of its own.
void read_xref_stream_entries(std::span<const std::uint8_t> bytes, RawScanIndex& index,
                              const XrefStreamDecoder& decode);

// Where a stream's data ends by its Length: the endstream keyword that
// follows the Length-th data byte, directly or after one end-of-line marker
// (`eol_length` 0, 1 or 2). Nothing when the keyword is not there.
struct StreamEnd {
    std::uint64_t endstream = 0;
    std::uint8_t eol_length = 0;
};
std::optional<StreamEnd> stream_end_by_length(std::span<const std::uint8_t> bytes, std::uint64_t data_start,
                                              std::int64_t length);

// The most values one parse of an object or dictionary may read: the larger
// of 1,024 and max_object_count.
std::uint64_t raw_value_node_limit(const SafetyLimits& limits);

// The position of the last startxref keyword and the offset written after it.
std::optional<std::pair<std::uint64_t, std::uint64_t>> final_startxref_parts(std::span<const std::uint8_t> bytes);

// The raw value of a located object, parsed again from the bytes.
std::optional<RawValue> raw_object_value(std::span<const std::uint8_t> bytes, const RawObjectLocation& location,
                                         const SafetyLimits& limits);

// ---------------------------------------------------------------------------
// Syntax facts.

struct HeaderSummary {
    std::optional<std::string> first_linearized_trailer_id;
    std::optional<std::string> last_trailer_id;
    std::uint64_t offset = 0;
    bool has_valid_header = false;           // %PDF-n.m
    bool has_pdf_1_0_to_1_7_header = false;  // and n.m is 1.0 to 1.7
    bool has_binary_comment = false;
    bool has_post_eof_data = false;
    bool is_linearized = false;
    bool has_first_linearized_trailer_id = false;
};

struct SyntaxSummary {
    ObjectLimitsSummary object_limits;
    HeaderSummary header;
    std::map<PdfObjectId, RawStreamLocation> raw_stream_locations;
    bool has_odd_hex_string = false;
    bool has_non_hex_character = false;
    bool has_invalid_xref_subsection_spacing = false;
    bool has_invalid_xref_eol = false;
    bool has_invalid_indirect_object_syntax = false;
    // Some cross-reference section is a stream, or a table names one (XRefStm).
    bool has_xref_stream = false;
};

HeaderSummary inspect_header(std::span<const std::uint8_t> bytes, const RawScanIndex& index,
                             const SafetyLimits& limits);

SyntaxSummary inspect(std::span<const std::uint8_t> bytes, const RawScanIndex& index, const ObjectStore& store,
                      const SafetyLimits& limits);

}  // namespace orlune
