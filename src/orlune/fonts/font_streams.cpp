#include "orlune/fonts/font_streams.h"

#include "orlune/reader/pdf_reader.h"

namespace orlune {

Result<std::string, PdfError> decode_font_stream(const PdfStreamObject& stream, std::uint64_t limit) {
    DecodedStream decoded = reader_decode_stream(stream, limit);
    if (decoded.status == DecodeStatus::CapExceeded) return PdfError::with_limit(PdfError::Kind::FontDecodeLimit, limit);
    if (decoded.status == DecodeStatus::Ok) return std::move(decoded.bytes);
    auto raw = reader_raw_stream_bytes(stream);
    if (!raw) return std::string{};
    if (raw->size() > limit) return PdfError::with_limit(PdfError::Kind::FontDecodeLimit, limit);
    return std::move(raw).value();
}

}  // namespace orlune
