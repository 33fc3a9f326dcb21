// Document loading and normalization: input bytes become the loaded object
// store and the PdfDocument facts record every rule reads.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orlune/vocabulary/error.h"
#include "orlune/document/icc_based.h"
#include "orlune/vocabulary/limits.h"
#include "orlune/metadata/metadata.h"
#include "orlune/base/text_strings.h"
#include "orlune/cos/model.h"
#include "orlune/cos/page_tree.h"
#include "orlune/syntax/syntax.h"

namespace orlune {

struct CatalogMetadataStream {
    bool present = false;
    bool is_stream = false;
    bool type_is_metadata = false;
    bool subtype_is_xml = false;
    bool has_filter = false;
    bool valid() const { return present && is_stream && type_is_metadata && subtype_is_xml; }
};

struct OutputIntentSummary {
    std::optional<std::string> subtype;
    std::optional<IccHeader> dest_output_profile_header;
    std::optional<std::string> dest_output_profile_decode_error;
    std::optional<PdfObjectId> object_id;
    std::optional<PdfObjectId> dest_output_profile_id;
    bool is_dictionary_based = false;
    bool subtype_present = false;
    bool dest_output_profile_present = false;
    bool dest_output_profile_ref_present = false;
    bool dest_output_profile_is_stream = false;
};

struct OutputIntentsSummary {
    std::vector<OutputIntentSummary> entries;
    bool present = false;
    bool is_array = false;
};

// A page's own /OutputIntents (PDF 2.0, ISO 32000-2 14.11.5 and Table 31),
// read as the catalog's are.
struct PageOutputIntents {
    std::uint64_t page_index = 0;  // 0-based, in document order
    OutputIntentsSummary intents;
    // The index in `intents.entries` of the page's PDF/A output intent (see
    // pdfa_output_intent); absent when it has none and the catalog's applies.
    std::optional<std::size_t> pdfa_intent;
};

// The document information dictionary as text, by key.
using DocumentMetadata = std::map<std::string, std::string>;

struct PdfDocument {
    std::string version;
    bool encrypted = false;
    std::optional<std::uint64_t> encryption_permissions;
    std::optional<PdfObjectId> encryption_dictionary_object;
    bool encrypted_content_unavailable = false;
    std::optional<PdfObjectId> catalog_reference;
    bool catalog_present = false;
    std::uint64_t page_count = 0;
    std::vector<std::string> trailer_keys;
    std::optional<std::vector<std::string>> trailer_id;
    DocumentMetadata info;
    std::optional<PdfObjectId> info_object;
    // The trailer has /Info (not null), and the keys of the dictionary it
    // leads to (ISO 32000-2 14.3.3 deprecates all of it but /CreationDate and
    // /ModDate; ISO 19005-4 6.1.3 ties it to the catalog's /PieceInfo). The reader keeps a dictionary's keys sorted, not in the order
    // the file writes them, so the keys are in byte order, as UTF-8 (invalid
    // bytes replaced); absent when /Info leads to no dictionary.
    bool info_present = false;
    std::optional<std::vector<std::string>> info_keys;
    // The catalog's /Version (ISO 32000-2 7.7.2, Table 29): present (not
    // null), and its value when it is a name, as written (Latin-1 bytes as
    // UTF-8, like every name recorded here).
    bool catalog_version_present = false;
    std::optional<std::string> catalog_version;
    // The catalog has /PieceInfo (not null; ISO 32000-2 14.5).
    bool catalog_has_piece_info = false;
    std::optional<XmpMetadata> xmp;
    std::optional<PdfObjectId> xmp_object;
    std::optional<std::string> xmp_parse_error;
    CatalogMetadataStream catalog_metadata;
    OutputIntentsSummary output_intents_summary;
    // Only the pages with their own /OutputIntents, in page order; every
    // other page uses the catalog's.
    std::vector<PageOutputIntents> page_output_intents;
    std::uint64_t object_count = 0;
};

// The index of the PDF/A output intent among `entries`: the first
// dictionary with /S /GTS_PDFA1 whose /DestOutputProfile is a stream
// (ISO 32000-2 14.11.5, ISO 19005-4 6.2.3).
std::optional<std::size_t> pdfa_output_intent(const std::vector<OutputIntentSummary>& entries);

// The output intent that governs device colour on a page (ISO 19005-4
// 6.2.4.3): the page's own PDF/A output intent when it has one, else the
// catalog's; null when neither has one.
const OutputIntentSummary* effective_pdfa_output_intent(const PdfDocument& document, std::uint64_t page_index);

struct ValidationPreparation {
    PdfDocument normalized;
    ObjectStore document;
    RawScanIndex raw_scan;
    std::optional<std::vector<PageEntry>> pages;  // absent when the content is unavailable
};

// How the store gets its objects: all of them while loading, or each on its
// first lookup until the preparation is completed.
enum class ObjectLoading { Whole, OnDemand };

// The raw-scan index, the object store and the document's facts. The store
// reads stream data from `bytes` in place whenever a stream is decoded, so
// `bytes` must outlive the returned preparation and every value taken from
// its store.
//
// OnDemand reads only the objects the facts need. Its answers (errors
// included) are those of a whole load, except that damage the reader meets
// only later, in objects not read yet, would have made a whole load read the
// document leniently: a caller that goes on reading must check
// preparation_damaged, and complete_preparation before walking every object.
// When the reader meets damage while preparing, the preparation is redone
// with a whole load.
Result<ValidationPreparation, PdfError> prepare_for_validation(std::span<const std::uint8_t> bytes,
                                                               const SafetyLimits& limits, ObjectLoading loading);
Result<ValidationPreparation, PdfError> prepare_for_validation_with_font_summary(std::span<const std::uint8_t> bytes,
                                                                                 const SafetyLimits& limits);
// Whether the reader of an on-demand preparation has met damage so far: its
// values may differ from those of a whole load, which must be made instead.
bool preparation_damaged(const ValidationPreparation& prep);
// Reads every object an on-demand preparation has not read; false when the
// reader met damage (the preparation is then of no further use, and a whole
// load must be made instead).
bool complete_preparation(ValidationPreparation& prep);
// Loads `bytes` through the reader, which keeps reading them: they must
// outlive the returned store (see reader_load).
Result<ObjectStore, PdfError> load_document(std::span<const std::uint8_t> bytes, const SafetyLimits& limits,
                                            const RawScanIndex& raw_scan,
                                            ObjectLoading loading = ObjectLoading::Whole);
// With no page count, normalize walks the catalog's pages itself; with one,
// it takes the count as given and reads no page's output intents.
Result<PdfDocument, PdfError> normalize(const ObjectStore& store, const SafetyLimits& limits,
                                        std::optional<std::uint64_t> page_count);
// The facts of a document whose pages the caller collected, with the indices
// collect_pages noted of the pages that have /OutputIntents.
Result<PdfDocument, PdfError> normalize(const ObjectStore& store, const SafetyLimits& limits,
                                        const std::vector<PageEntry>& pages,
                                        const std::vector<std::uint64_t>& output_intent_pages);

// The text form of a PDF value used in metadata comparisons.
std::string object_identity_string(const PdfValue& value);

// Nothing when the stream's Filter is not exactly /ASCIIHexDecode; otherwise
// the decoded bytes or an error text.
std::optional<Result<std::string, TextError>> decode_ascii_hex_stream(const PdfStreamObject& stream,
                                                                       std::uint64_t limit);

}  // namespace orlune
