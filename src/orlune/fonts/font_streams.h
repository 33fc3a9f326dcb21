// Decoding font streams (embedded CMaps and font programs) within the
// decode limit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "orlune/vocabulary/error.h"
#include "orlune/base/result.h"
#include "orlune/cos/model.h"

namespace orlune {

// Decoded font-stream bytes, shared and immutable.
using FontBytes = std::shared_ptr<const std::string>;

// A font stream's data: decoded through its filters, or, when they fail,
// the raw bytes as written (`decoded` false).
struct FontStreamData {
    std::string bytes;
    bool decoded = true;
};

// The stream decoded through its filters. A decoded size past `limit`, or
// raw data longer than it, gives FontDecodeLimit; any other decoding
// failure gives the raw bytes, marked as not decoded.
Result<FontStreamData, PdfError> read_font_stream(const PdfStreamObject& stream, std::uint64_t limit);

// The bytes of read_font_stream, decoded or raw: what the CMap readers
// judge.
Result<std::string, PdfError> decode_font_stream(const PdfStreamObject& stream, std::uint64_t limit);

}  // namespace orlune
