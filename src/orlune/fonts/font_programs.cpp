/*
 * Decodes font streams once per referenced object under a per-stream limit and a running total,
 * tests whether decoded bytes form a usable program for a descriptor key, and builds per-format
 * program records over the decoded-stream cache. cached_stream_data is the one path that decodes,
 * counts and caches; cached_font_stream and cached_font_program_stream differ only in whether raw
 * bytes from failed filters are passed on. The program caches read through
 * cached_font_program_stream, so a stream read for two formats is decoded and counted once but
 * parsed once per format. valid_font_program decodes on its own, outside every cache and the
 * total.
 */
#include "orlune/fonts/font_programs.h"

#include <limits>

#include "orlune/base/big_endian.h"
#include "orlune/fonts/freetype_adapter.h"
#include "orlune/reader/pdf_reader.h"

namespace orlune {

// ---------------------------------------------------------------------------
// Decoded font streams

namespace {

Result<DecodedFontStream, PdfError> cached_stream_data(DecodedFontStreams& cache,
                                                       std::uint64_t& total_decoded_stream_bytes,
                                                       const PdfValue& referring, const PdfStreamObject& stream,
                                                       std::uint64_t max_decoded_stream_size,
                                                       std::uint64_t max_total_decoded_content_size) {
    const auto id = referring.as_reference();
    if (id) {
        // A cache hit is neither decoded nor counted again, so a stream used by several fonts
        // counts once toward the total.
        if (auto it = cache.find(*id); it != cache.end()) return it->second;
    }
    auto data = read_font_stream(stream, max_decoded_stream_size);
    // A failure from read_font_stream, such as the per-stream limit, propagates unchanged and
    // leaves the cache and the total untouched.
    if (!data) return std::move(data).error();
    // The bytes sit behind a shared pointer, so the cache entry and every caller share one buffer.
    DecodedFontStream entry{std::make_shared<const std::string>(std::move(data->bytes)), data->decoded};
    if (!id) return entry;
    const std::uint64_t size = entry.bytes->size();
    // Adding overflows exactly when size exceeds the maximum minus the current total; the total
    // then saturates and the overflow flag alone forces the error. Example: total 90, size 20,
    // limit 100 gives 110, which is TotalDecodedStreamLimit.
    const bool overflow = size > std::numeric_limits<std::uint64_t>::max() - total_decoded_stream_bytes;
    total_decoded_stream_bytes = overflow ? std::numeric_limits<std::uint64_t>::max() : total_decoded_stream_bytes + size;
    // The total keeps the added size even when this fails, and the entry is not cached.
    if (overflow || total_decoded_stream_bytes > max_total_decoded_content_size) {
        return PdfError::with_limit(PdfError::Kind::TotalDecodedStreamLimit, max_total_decoded_content_size);
    }
    cache.emplace(*id, entry);
    return entry;
}

}  // namespace

Result<FontBytes, PdfError> cached_font_stream(DecodedFontStreams& cache, std::uint64_t& total_decoded_stream_bytes,
                                               const PdfValue& referring, const PdfStreamObject& stream,
                                               std::uint64_t max_decoded_stream_size,
                                               std::uint64_t max_total_decoded_content_size) {
    auto entry = cached_stream_data(cache, total_decoded_stream_bytes, referring, stream, max_decoded_stream_size,
                                    max_total_decoded_content_size);
    if (!entry) return std::move(entry).error();
    // Passes the bytes on whether or not the filters succeeded, so a failed decode gives the
    // stream's raw data.
    return std::move(entry->bytes);
}

Result<FontBytes, PdfError> cached_font_program_stream(DecodedFontStreams& cache,
                                                       std::uint64_t& total_decoded_stream_bytes,
                                                       const PdfValue& referring, const PdfStreamObject& stream,
                                                       std::uint64_t max_decoded_stream_size,
                                                       std::uint64_t max_total_decoded_content_size) {
    auto entry = cached_stream_data(cache, total_decoded_stream_bytes, referring, stream, max_decoded_stream_size,
                                    max_total_decoded_content_size);
    if (!entry) return std::move(entry).error();
    // An entry whose filters failed gives an empty program rather than raw data; the entry stays
    // cached with its flag, so a stream first read through cached_font_stream still yields no
    // program here.
    if (!entry->decoded) return std::make_shared<const std::string>();
    return std::move(entry->bytes);
}

// ---------------------------------------------------------------------------
// Program validity

bool valid_font_program_bytes(std::string_view key, std::optional<std::string_view> subtype, std::string_view bytes) {
    if (key == "FontFile") {
        // Fewer than two bytes fail before byte_at reads indices 0 and 1.
        if (bytes.size() < 2) return false;
        // The Type 1 format allows either header: "%!PS-AdobeFont-1.0" or
        // "%!FontType1-1.0".
        const bool type1_header = bytes.starts_with("%!PS-AdobeFont") || bytes.starts_with("%!FontType1");
        // Text form: one of the two headers, at least 14 bytes, and "eexec" anywhere in the data.
        if (bytes.size() >= 14 && type1_header && bytes.find("eexec") != std::string_view::npos) return true;
        // Otherwise the segmented binary form: an ASCII segment marker 0x80 0x01 at the start and
        // a binary segment marker 0x80 0x02 anywhere.
        return byte_at(bytes, 0) == 0x80 && byte_at(bytes, 1) == 0x01 &&
               bytes.find(std::string_view("\x80\x02", 2)) != std::string_view::npos;
    }
    if (key == "FontFile2") return freetype_parses_sfnt(bytes);
    if (key == "FontFile3") {
        // A Type1C or CIDFontType0C stream that FreeType cannot parse as CFF falls through and
        // fails, since its subtype is not OpenType; a missing subtype fails as well.
        if ((subtype == "Type1C" || subtype == "CIDFontType0C") && freetype_parses_cff(bytes)) return true;
        return subtype == "OpenType" && freetype_parses_sfnt(bytes);
    }
    // Any other descriptor key never holds a program.
    return false;
}

Result<bool, PdfError> valid_font_program(std::string_view key, const PdfStreamObject& stream,
                                          std::uint64_t max_decoded_stream_size) {
    // Decodes straight through the reader, outside the stream cache and the running total.
    DecodedStream decoded = reader_decode_stream(stream, max_decoded_stream_size);
    if (decoded.status == DecodeStatus::CapExceeded) {
        return PdfError::with_limit(PdfError::Kind::FontDecodeLimit, max_decoded_stream_size);
    }
    // Any other decode failure means not valid rather than an error.
    if (decoded.status != DecodeStatus::Ok) return false;
    std::optional<std::string_view> subtype;
    // A /Subtype that is not a name leaves subtype empty, so a FontFile3 stream then fails the
    // test.
    if (const PdfValue* value = stream.dict.get("Subtype")) {
        if (const std::string* name = value->as_name()) subtype = *name;
    }
    return valid_font_program_bytes(key, subtype, decoded.bytes);
}

// ---------------------------------------------------------------------------
// Program caches

namespace {

// Each format's cache sits above the shared decoded-stream cache: a program is parsed once per
// referenced stream, while the bytes beneath are decoded and counted once for all formats.
template <class Program, class Cache>
Result<std::shared_ptr<const Program>, PdfError> cached_program(FontProgramCaches& caches, Cache& cache,
                                                                const PdfValue& referring, const PdfStreamObject& stream,
                                                                std::uint64_t max_decoded_stream_size,
                                                                std::uint64_t max_total_decoded_content_size) {
    const auto id = referring.as_reference();
    if (id) {
        // A hit skips both decoding and parsing.
        if (auto it = cache.find(*id); it != cache.end()) return it->second;
    }
    auto bytes = cached_font_program_stream(caches.decoded_font_streams, caches.total_decoded_stream_bytes, referring,
                                            stream, max_decoded_stream_size, max_total_decoded_content_size);
    if (!bytes) return std::move(bytes).error();
    // The record is built even over the empty bytes of a stream whose filters failed.
    auto program = std::make_shared<const Program>(std::move(bytes).value());
    // A direct stream gives a fresh record, parsed again, on every call.
    if (id) cache.emplace(*id, program);
    return program;
}

}  // namespace

Result<std::shared_ptr<const CachedType1Program>, PdfError> cached_type1_program(
    FontProgramCaches& caches, const PdfValue& referring, const PdfStreamObject& stream,
    std::uint64_t max_decoded_stream_size, std::uint64_t max_total_decoded_content_size) {
    return cached_program<CachedType1Program>(caches, caches.type1_programs, referring, stream,
                                              max_decoded_stream_size, max_total_decoded_content_size);
}

Result<std::shared_ptr<const CachedCffProgram>, PdfError> cached_cff_program(
    FontProgramCaches& caches, const PdfValue& referring, const PdfStreamObject& stream,
    std::uint64_t max_decoded_stream_size, std::uint64_t max_total_decoded_content_size) {
    return cached_program<CachedCffProgram>(caches, caches.cff_programs, referring, stream, max_decoded_stream_size,
                                            max_total_decoded_content_size);
}
Result<std::shared_ptr<const CachedCffProgram>, PdfError> cached_opentype_cff_program(
    FontProgramCaches& caches, const PdfValue& referring, const PdfStreamObject& stream,
    std::uint64_t max_decoded_stream_size, std::uint64_t max_total_decoded_content_size) {
    const auto id = referring.as_reference();
    if (id) {
        // Null results are cached too, so a program without CFF outlines is not searched again.
        if (auto it = caches.opentype_cff_programs.find(*id); it != caches.opentype_cff_programs.end()) {
            return it->second;
        }
    }
    auto bytes = cached_font_program_stream(caches.decoded_font_streams, caches.total_decoded_stream_bytes, referring,
                                            stream, max_decoded_stream_size, max_total_decoded_content_size);
    if (!bytes) return std::move(bytes).error();
    std::shared_ptr<const CachedCffProgram> program;
    // The table's bytes are copied into a new shared string that the record owns.
    if (auto table = opentype_cff_table(**bytes)) {
        program = std::make_shared<const CachedCffProgram>(std::make_shared<const std::string>(*table));
    }
    if (id) caches.opentype_cff_programs.emplace(*id, program);
    return program;
}
}  // namespace orlune
