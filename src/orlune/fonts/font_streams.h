// Decoding font streams (embedded CMaps and font programs) within the
// decode limit.
#pragma once

#include <cstdint>
#include <string>

#include "orlune/api/error.h"
#include "orlune/base/result.h"
#include "orlune/cos/model.h"

namespace orlune {

// The stream decoded through its filters. A decoded size past `limit`, or
// raw data longer than it, gives FontDecodeLimit; any other decoding
// failure gives the raw bytes, which the font readers then judge.
Result<std::string, PdfError> decode_font_stream(const PdfStreamObject& stream, std::uint64_t limit);

}  // namespace orlune
