// Embedded font programs: the validity test that decides embedding, and the
// per-validation caches that decode each font stream and parse each program
// once with the readers of each format (type1_program.h, cff_program.h,
// sfnt_program.h). Every malformation inside a program gives "nothing", "not
// valid" or an empty set or map; only decode-limit and resolution errors are
// errors.
//
// The caches are owned by one validation and used from its thread only; the
// lazily computed parts of a cached program are filled on first request
// without locking.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "orlune/vocabulary/error.h"
#include "orlune/base/object_id.h"
#include "orlune/base/result.h"
#include "orlune/cos/model.h"
#include "orlune/fonts/cff_program.h"
#include "orlune/fonts/font_streams.h"
#include "orlune/fonts/sfnt_program.h"
#include "orlune/fonts/type1_program.h"

namespace orlune {

struct PdfObjectIdHash {
    std::size_t operator()(const PdfObjectId& id) const noexcept {
        return std::hash<std::uint64_t>{}((std::uint64_t{id.object_number} << 16) | id.generation);
    }
};

// ---------------------------------------------------------------------------
// Decoded font streams

// A font stream's bytes; `decoded` is false when its filters failed and
// the bytes are the raw data.
struct DecodedFontStream {
    FontBytes bytes;
    bool decoded = true;
};

using DecodedFontStreams = std::unordered_map<PdfObjectId, DecodedFontStream, PdfObjectIdHash>;

// The decoded bytes of a font stream. When `referring` is a reference the
// result is cached under its object id and its size added to
// `total_decoded_stream_bytes`; a total past `max_total_decoded_content_size`
// is TotalDecodedStreamLimit. A direct stream is decoded each time, neither
// cached nor counted. A stream decoded past `max_decoded_stream_size` is
// FontDecodeLimit; other decoding failures give the raw bytes.
Result<FontBytes, PdfError> cached_font_stream(DecodedFontStreams& cache, std::uint64_t& total_decoded_stream_bytes,
                                               const PdfValue& referring, const PdfStreamObject& stream,
                                               std::uint64_t max_decoded_stream_size,
                                               std::uint64_t max_total_decoded_content_size);

// The same for a font program (/FontFile, /FontFile2, /FontFile3), except
// that a stream its filters cannot decode gives no bytes: a program is read
// only as its filters decode it, never from its raw data, so such a program
// is not valid and not embedded.
Result<FontBytes, PdfError> cached_font_program_stream(DecodedFontStreams& cache,
                                                       std::uint64_t& total_decoded_stream_bytes,
                                                       const PdfValue& referring, const PdfStreamObject& stream,
                                                       std::uint64_t max_decoded_stream_size,
                                                       std::uint64_t max_total_decoded_content_size);

// ---------------------------------------------------------------------------
// Program validity (the embedding test)

// Whether `bytes` are a usable program for the font descriptor key
// `key` ("FontFile", "FontFile2" or "FontFile3"); `subtype` is the /Subtype
// name of a FontFile3 stream.
bool valid_font_program_bytes(std::string_view key, std::optional<std::string_view> subtype, std::string_view bytes);

// The same for a font stream, decoded within `max_decoded_stream_size`: a
// decode past the limit is FontDecodeLimit; any other decoding failure means
// not valid.
Result<bool, PdfError> valid_font_program(std::string_view key, const PdfStreamObject& stream,
                                          std::uint64_t max_decoded_stream_size);

// ---------------------------------------------------------------------------
// Program caches

using Type1ProgramCache = std::unordered_map<PdfObjectId, std::shared_ptr<const CachedType1Program>, PdfObjectIdHash>;
using CffProgramCache = std::unordered_map<PdfObjectId, std::shared_ptr<const CachedCffProgram>, PdfObjectIdHash>;

// The caches one validation keeps for font programs.
struct FontProgramCaches {
    DecodedFontStreams decoded_font_streams;
    std::uint64_t total_decoded_stream_bytes = 0;
    Type1ProgramCache type1_programs;
    CffProgramCache cff_programs;
    CffProgramCache opentype_cff_programs;  // by the OpenType stream's id; null: no CFF outlines
};

// The program record for the stream `referring` names (cached by its object
// id when it is a reference, fresh each time for a direct stream).
Result<std::shared_ptr<const CachedType1Program>, PdfError> cached_type1_program(
    FontProgramCaches& caches, const PdfValue& referring, const PdfStreamObject& stream,
    std::uint64_t max_decoded_stream_size, std::uint64_t max_total_decoded_content_size);
Result<std::shared_ptr<const CachedCffProgram>, PdfError> cached_cff_program(
    FontProgramCaches& caches, const PdfValue& referring, const PdfStreamObject& stream,
    std::uint64_t max_decoded_stream_size, std::uint64_t max_total_decoded_content_size);

// The CFF outlines of a CFF-flavoured OpenType program ('OTTO' with a
// 'CFF ' table) as a program record over a copy of that table, made once
// per stream; null for any other program.
Result<std::shared_ptr<const CachedCffProgram>, PdfError> cached_opentype_cff_program(
    FontProgramCaches& caches, const PdfValue& referring, const PdfStreamObject& stream,
    std::uint64_t max_decoded_stream_size, std::uint64_t max_total_decoded_content_size);

}  // namespace orlune
