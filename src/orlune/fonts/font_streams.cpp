/*
 * Reads a font stream's bytes under a size limit. read_font_stream decodes through the filters
 * and, when decoding fails, falls back to the raw bytes (empty when none can be read);
 * decode_font_stream keeps only the bytes and passes a limit error through.
 */
#include "orlune/fonts/font_streams.h"

#include "orlune/reader/pdf_reader.h"

namespace orlune {

Result<FontStreamData, PdfError> read_font_stream(const PdfStreamObject& stream, std::uint64_t limit) {
    DecodedStream decoded = reader_decode_stream(stream, limit);
    if (decoded.status == DecodeStatus::CapExceeded) return PdfError::with_limit(PdfError::Kind::FontDecodeLimit, limit);
    if (decoded.status == DecodeStatus::Ok) return FontStreamData{std::move(decoded.bytes), true};
    auto raw = reader_raw_stream_bytes(stream);
    if (!raw) return FontStreamData{std::string{}, false};
    // The raw fallback is held to the same limit as decoded output, so a stream whose filters fail
    // cannot get past it.
    if (raw->size() > limit) return PdfError::with_limit(PdfError::Kind::FontDecodeLimit, limit);
    return FontStreamData{std::move(raw).value(), false};
}

Result<std::string, PdfError> decode_font_stream(const PdfStreamObject& stream, std::uint64_t limit) {
    auto data = read_font_stream(stream, limit);
    if (!data) return std::move(data).error();
    return std::move(data->bytes);
}

}  // namespace orlune
