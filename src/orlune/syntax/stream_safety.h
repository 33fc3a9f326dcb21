// Streams and signatures as PDF/A restricts them: external stream data,
// forbidden filters, stream lengths and end-of-line markers measured against
// the raw bytes, cross-reference streams, and signature byte ranges and
// PKCS#7 contents. Nothing is decoded here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "orlune/vocabulary/error.h"
#include "orlune/vocabulary/limits.h"
#include "orlune/cos/model.h"
#include "orlune/syntax/syntax.h"

namespace orlune {

struct StreamFailure {
    std::vector<std::string> keys;
    PdfObjectId object_id;
};

struct StreamSafetySummary {
    std::vector<StreamFailure> external_stream_entries;
    std::vector<PdfObjectId> lzw_filters;
    // Streams with a filter other than the standard ones of ISO 32000-1
    // without LZWDecode, or a Crypt filter other than Identity.
    std::vector<PdfObjectId> streams_with_unlisted_filters;
    std::vector<PdfObjectId> xref_streams;
    std::vector<PdfObjectId> invalid_lengths;
    std::vector<PdfObjectId> invalid_eol_markers;
    std::vector<PdfObjectId> invalid_signature_byte_ranges;
    std::vector<PdfObjectId> invalid_signature_certificates;
    std::vector<PdfObjectId> invalid_signature_signer_counts;
    bool has_xref_stream = false;
    bool has_odd_hex_string = false;
    bool has_non_hex_character = false;
    bool has_invalid_xref_subsection_spacing = false;
    bool has_invalid_xref_eol = false;
    bool has_invalid_indirect_object_syntax = false;
};

struct RawStreamMeasurement {
    bool invalid_length = false;
    bool invalid_eol = false;
};

// The length and end-of-line tests of one stream: data start, optional
// endstream offset and optional Length, against the file bytes.
RawStreamMeasurement inspect_raw_stream_measurements(std::span<const std::uint8_t> bytes, std::uint64_t data_start,
                                                     std::optional<std::uint64_t> endstream,
                                                     std::optional<std::int64_t> length);

Result<bool, PdfError> filter_contains_lzw_decode(const ObjectStore& store, const PdfValue& filter,
                                                  std::uint64_t max_depth);
// A filter other than ASCIIHexDecode, ASCII85Decode, FlateDecode,
// RunLengthDecode, CCITTFaxDecode, JBIG2Decode, DCTDecode, JPXDecode, and
// Crypt with the Identity crypt filter.
Result<bool, PdfError> filter_contains_unlisted_filter(const ObjectStore& store, const PdfValue& filter,
                                                            const PdfValue* decode_parms, std::uint64_t max_depth);

// A DER element at `position`: content start, content end, tag, element end.
std::optional<std::tuple<std::size_t, std::size_t, std::uint8_t, std::size_t>> der_tlv(
    std::span<const std::uint8_t> bytes, std::size_t position);
std::optional<std::vector<std::pair<std::size_t, std::size_t>>> der_children(std::span<const std::uint8_t> bytes,
                                                                             std::size_t start, std::size_t end);

Result<StreamSafetySummary, PdfError> inspect_stream_safety(const ObjectStore& store, const SafetyLimits& limits,
                                                            std::span<const std::uint8_t> bytes,
                                                            const SyntaxSummary& syntax);

}  // namespace orlune
