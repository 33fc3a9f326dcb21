// The PDF object reader: the one module that talks to the underlying PDF
// library. Everything else sees only the plain values of model.h.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orlune/vocabulary/error.h"
#include "orlune/cos/model.h"

namespace orlune {

struct ReaderLoadOptions {
    bool strict = true;                      // refuse damaged files instead of reconstructing them
    std::uint64_t decompression_cap = 0;     // largest decoded size of a stream the reader decodes while loading
    // Most values the objects held in object streams may have together. The
    // reader builds an object of a few hundred bytes per value, and values
    // in object streams cost the file next to nothing (millions of numbers
    // compress to a few kilobytes; several objects may even start at the
    // same offset), so a document past this count is refused before the
    // reader parses them.
    std::uint64_t max_object_stream_values = UINT64_MAX;
};

// Loads a document from bytes with the empty password. A document that needs
// a password still loads: its trailer keeps Encrypt and nothing it holds is
// decrypted.
//
// The bytes are not copied: the reader reads stream data from them whenever
// a stream is decoded, long after loading. They must outlive the returned
// store and every stream value taken from it (each keeps the reader's
// document alive through ObjectStore::reader).
Result<ObjectStore, ReaderError> reader_load(std::span<const std::uint8_t> bytes, const ReaderLoadOptions& options);

// Opens a document as reader_load does, without converting its objects: the
// store reads each on its first lookup until reader_complete converts the
// rest. The same bytes rule applies.
Result<ObjectStore, ReaderError> reader_open(std::span<const std::uint8_t> bytes, const ReaderLoadOptions& options);

// Converts the objects an opened store has not read yet; afterwards the
// store is as reader_load gives it. A strict store that met damage is
// refused, as reader_load refuses it (the store is then of no further use).
std::optional<ReaderError> reader_complete(ObjectStore& store);

// Whether a strict store that is still being read on demand has met damage:
// reader_load would have refused the document, and a lenient load may read
// its objects differently.
bool reader_damaged(const ObjectStore& store);

enum class DecodeStatus { Ok, CapExceeded, Failed };

struct DecodedStream {
    DecodeStatus status = DecodeStatus::Failed;
    std::string bytes;    // Ok: the decoded bytes
    std::string message;  // CapExceeded / Failed: the reader's explanation
};

// Decodes a stream through every filter its dictionary names, stopping as
// soon as the output would grow past `cap` bytes.
DecodedStream reader_decode_stream(const PdfStreamObject& stream, std::uint64_t cap);

// Decodes stream data as written in the file through the filters `filter`
// and `decode_parms` name (values without references), only to learn whether
// the output stays within `cap`; nothing is kept. Used for streams the reader
// decodes by itself while loading, such as cross-reference streams.
DecodeStatus reader_measure_stream(std::string_view raw, const PdfValue& filter, const PdfValue& decode_parms,
                                   std::uint64_t cap);

// Decodes bytes through the filters `filter` and `decode_parms` name (values
// without references), within `cap`.
DecodedStream reader_decode_bytes(std::string_view raw, const PdfValue& filter, const PdfValue& decode_parms,
                                  std::uint64_t cap);

// The stream's raw (still encoded) bytes.
Result<std::string, ReaderError> reader_raw_stream_bytes(const PdfStreamObject& stream);

}  // namespace orlune
