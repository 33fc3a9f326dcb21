/*
 * Turns the bytes of a PDF into a validation preparation: a raw scan, an object store read whole
 * or on demand, the page list, and a normalized PdfDocument holding the facts the rules read.
 * prepare_for_validation calls load_document, which applies the object-count and cross-reference
 * decoding caps and then tries a strict read before a lenient one. It falls back to a whole load
 * when an on-demand store's table offsets disagree with the scan or the reader met damage.
 * read_document_facts then walks the catalog's pages and calls normalize, which gathers trailer,
 * Info, XMP, output-intent and catalog facts in that order. One OutputIntentReading is shared
 * throughout, so intent entries of the catalog and all pages count against one cap and each
 * profile stream id is decoded once.
 */
#include "orlune/document/document.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "orlune/cos/catalog.h"
#include "orlune/cos/object_resolution.h"
#include "orlune/reader/pdf_reader.h"
#include "orlune/base/text_format.h"
#include "orlune/base/text_strings.h"

namespace orlune {

namespace {

// A missing entry yields no reference, the same as a present entry that is not a reference.
std::optional<PdfObjectId> reference_of(const PdfValue* value) {
    if (!value) return std::nullopt;
    return value->as_reference();
}

std::string format_real(float value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6f", static_cast<double>(value));
    std::string s = buffer;
    auto dot = s.find('.');
    if (dot != std::string::npos) {
        while (s.size() > dot + 2 && s.back() == '0') s.pop_back();
    }
    return s;
}

}  // namespace

// Renders a value as text for metadata comparison. Arrays recurse and are joined with ", ", so an
// array of 1 and /A gives "[1, /A]". Dictionaries and streams show only their size, and references
// show as "n g R" without being resolved.
std::string object_identity_string(const PdfValue& value) {
    switch (value.kind()) {
        case PdfValue::Kind::Null: return "null";
        // A fixed marker that never equals a metadata value.
        case PdfValue::Kind::Boolean: return "orlune.model.PdfBooleanObject@0000000";
        case PdfValue::Kind::Integer: return std::to_string(*value.as_integer());
        case PdfValue::Kind::Real: return format_real(value.as_real()->value);
        case PdfValue::Kind::Name: return "/" + utf8_lossy(*value.as_name());
        case PdfValue::Kind::String: return decode_text_string(value.as_string()->bytes);
        case PdfValue::Kind::Array: {
            std::string out = "[";
            bool first = true;
            for (const auto& item : *value.as_array()) {
                if (!first) out.append(", ");
                first = false;
                out.append(object_identity_string(item));
            }
            out.push_back(']');
            return out;
        }
        case PdfValue::Kind::Dictionary: return format_text("dictionary(size = {})", value.as_dict()->size());
        // The size is that of the stream's raw bytes, before any filter; a stream the reader
        // cannot read reports size 0.
        case PdfValue::Kind::Stream: {
            std::size_t size = 0;
            if (auto raw = reader_raw_stream_bytes(*value.as_stream()); raw.ok()) size = raw->size();
            return format_text("stream(size = {})", size);
        }
        case PdfValue::Kind::Reference: {
            auto id = *value.as_reference();
            return format_text("{} {} R", id.object_number, id.generation);
        }
    }
    return {};
}

// Returns nothing unless /Filter is exactly the name ASCIIHexDecode, so a filter array never
// matches. Otherwise it returns either the decoded bytes or an error for a bad digit or a cap
// overrun.
std::optional<Result<std::string, TextError>> decode_ascii_hex_stream(const PdfStreamObject& stream,
                                                                       std::uint64_t limit) {
    const PdfValue* filter = stream.dict.get("Filter");
    if (!filter || !filter->is_name("ASCIIHexDecode")) return std::nullopt;
    auto raw = reader_raw_stream_bytes(stream);
    if (!raw) return Result<std::string, TextError>(TextError{raw.error().message});
    std::string out;
    // Holds the first hex digit of a pair, or -1 when no digit is waiting.
    int pending = -1;
    // Refuses a byte once the output already holds `limit` bytes, so a limit of 0 fails on the
    // first decoded byte.
    auto emit = [&](int byte) -> bool {
        if (out.size() >= limit) return false;
        out.push_back(static_cast<char>(byte));
        return true;
    };
    const std::string limit_error = format_text("decoded stream exceeds configured limit of {} bytes", limit);
    for (unsigned char c : *raw) {
        // Bytes 0, 9, 10, 12, 13 and 32 are PDF white space and are skipped, so digits may be
        // split anywhere.
        if (c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32) continue;
        // '>' ends the data, and anything after it is ignored.
        if (c == '>') break;
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return Result<std::string, TextError>(TextError{"invalid ASCII hexadecimal stream"});
        if (pending < 0) {
            pending = digit;
        } else {
            if (!emit(pending * 16 + digit)) return Result<std::string, TextError>(TextError{limit_error});
            pending = -1;
        }
    }
    // An odd final digit is padded with a zero nibble: "4A 7>" decodes to the bytes 0x4A and 0x70.
    if (pending >= 0 && !emit(pending * 16)) return Result<std::string, TextError>(TextError{limit_error});
    return Result<std::string, TextError>(std::move(out));
}

namespace {

// A raw value as a plain value; references become null.
PdfValue plain_value(const RawValue& raw) {
    // Any kind not listed here, references included, falls to the default and becomes null.
    switch (raw.kind) {
        case RawValue::Kind::Boolean: return PdfValue::boolean(raw.integer != 0);
        case RawValue::Kind::Integer:
            // An integer outside the int64 range becomes null rather than being narrowed.
            if (raw.integer < INT64_MIN || raw.integer > INT64_MAX) return PdfValue::null();
            return PdfValue::integer(static_cast<std::int64_t>(raw.integer));
        // Reals are narrowed to float, the precision PdfValue stores.
        case RawValue::Kind::Real: return PdfValue::real(static_cast<float>(raw.real));
        case RawValue::Kind::Name: return PdfValue::name(raw.bytes);
        case RawValue::Kind::String: return PdfValue::string(raw.bytes, raw.is_hex);
        case RawValue::Kind::Array: {
            PdfArray items;
            items.reserve(raw.items.size());
            for (const RawValue& item : raw.items) items.push_back(plain_value(item));
            return PdfValue::array(std::move(items));
        }
        case RawValue::Kind::Dictionary: {
            PdfDict dict;
            for (const auto& [key, value] : raw.entries) dict.set(key, plain_value(value));
            return PdfValue::dictionary(std::move(dict));
        }
        default: return PdfValue::null();
    }
}

// Cross-reference streams are decoded in full by the reader while it reads
// the table, before any of our limits apply; each one the raw scan found is
// decoded here first, through the cap, counting the output only.
std::optional<ReaderError> check_xref_streams(std::span<const std::uint8_t> bytes, const SafetyLimits& limits,
                                              const RawScanIndex& raw_scan) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    for (const auto& [offset, location] : raw_scan.objects) {
        // A stream whose data starts before its value would give a negative dictionary length for
        // substr, so it is skipped.
        if (!location.stream || location.stream->data_start < location.value_offset) continue;
        const RawStreamLocation& stream = *location.stream;
        const std::string_view dictionary =
            text.substr(location.value_offset, stream.data_start - location.value_offset);
        // This text search only avoids parsing every stream's dictionary; the /Type check below
        // decides.
        if (dictionary.find("/XRef") == std::string_view::npos) continue;
        auto value = raw_object_value(bytes, location, limits);
        if (!value || value->kind != RawValue::Kind::Dictionary) continue;
        const RawValue* type = value->get("Type");
        if (!type || type->kind != RawValue::Kind::Name || type->bytes != "XRef") continue;
        // The data runs to endstream; a filter stops at the end of its own
        // data, so bytes after it change nothing.
        std::uint64_t end = stream.endstream.value_or(bytes.size());
        // An endstream found before the data start cannot bound the data, so that stream is
        // skipped.
        if (end < stream.data_start) continue;
        const RawValue* filter = value->get("Filter");
        const RawValue* parms = value->get("DecodeParms");
        // The decoded size is only measured against max_decoded_stream_size; the bytes are not
        // kept.
        auto status = reader_measure_stream(text.substr(stream.data_start, end - stream.data_start),
                                            filter ? plain_value(*filter) : PdfValue::null(),
                                            parms ? plain_value(*parms) : PdfValue::null(),
                                            limits.max_decoded_stream_size);
        if (status == DecodeStatus::CapExceeded) {
            return ReaderError{format_text("cross-reference stream {} {} exceeds the decompression limit of {} bytes",
                                           location.id.object_number, location.id.generation,
                                           limits.max_decoded_stream_size),
                               true};
        }
    }
    return std::nullopt;
}

// A cross-reference stream's data decoded through the filters its dictionary
// names, within the decoding cap.
std::optional<std::string> decode_xref_stream(std::string_view data, const RawValue& dictionary,
                                              const SafetyLimits& limits) {
    const RawValue* filter = dictionary.get("Filter");
    const RawValue* parms = dictionary.get("DecodeParms");
    DecodedStream decoded = reader_decode_bytes(data, filter ? plain_value(*filter) : PdfValue::null(),
                                                parms ? plain_value(*parms) : PdfValue::null(),
                                                limits.max_decoded_stream_size);
    if (decoded.status != DecodeStatus::Ok) return std::nullopt;
    return std::move(decoded.bytes);
}

}  // namespace

Result<ObjectStore, PdfError> load_document(std::span<const std::uint8_t> bytes, const SafetyLimits& limits,
                                            const RawScanIndex& raw_scan, ObjectLoading loading) {
    // The count the raw scan claims is checked before any reading, so an oversized table is
    // refused without building objects.
    std::uint64_t claimed = raw_scan.claimed_object_count();
    if (claimed > limits.max_object_count) return PdfError::too_many_objects(claimed, limits.max_object_count);
    // This runs before the reader, which would otherwise decode cross-reference streams without
    // these caps.
    if (auto refused = check_xref_streams(bytes, limits, raw_scan)) return PdfError::parse(std::move(*refused));

    // What object streams may hold: as many values as one parse may read, or
    // four per byte of the file, whichever is more. Written out, a value
    // takes a few bytes; four per byte allows object streams that compress
    // their objects about twenty times, while a tiny file cannot make the
    // reader build millions of objects.
    const std::uint64_t per_byte = bytes.size() > UINT64_MAX / 4 ? UINT64_MAX : std::uint64_t{4} * bytes.size();
    const std::uint64_t max_values = std::max(raw_value_node_limit(limits), per_byte);
    // On-demand loading opens the file and reads objects when asked; a whole load reads them all
    // now.
    auto read = loading == ObjectLoading::OnDemand ? reader_open : reader_load;
    ReaderLoadOptions strict{true, limits.max_decoded_stream_size, max_values};
    auto loaded = read(bytes, strict);
    if (loaded.ok()) return std::move(loaded).value();
    // A decompression-limit failure is returned as it is; only other strict failures get the
    // lenient retry below.
    if (loaded.error().decompression_limit) return PdfError::parse(std::move(loaded).error());
    ReaderLoadOptions lenient{false, limits.max_decoded_stream_size, max_values};
    auto retry = read(bytes, lenient);
    // The lenient read's error, not the strict one's, is what the caller sees when both fail.
    if (retry.ok()) return std::move(retry).value();
    return PdfError::parse(std::move(retry).error());
}

namespace {

// The catalog's page tree and the document's facts, over a loaded store or
// one read on demand.
std::optional<PdfError> read_document_facts(ValidationPreparation& prep, const SafetyLimits& limits) {
    // For an on-demand store this counts what the reader knows so far, so load_document's
    // claimed-count check is repeated against the store.
    if (prep.document.object_count() > limits.max_object_count)
        return PdfError::too_many_objects(prep.document.object_count(), limits.max_object_count);

    std::optional<std::uint64_t> page_count;
    // Pages of an encrypted document are left unset. normalize then stops after the trailer facts,
    // because encrypted_content_unavailable is set whenever the trailer has /Encrypt.
    if (contains_key(prep.document.trailer, "Encrypt")) {
        prep.pages.reset();
    } else {
        auto catalog = resolve_catalog(prep.document, limits.max_reference_depth);
        if (!catalog) return std::move(catalog).error();
        std::vector<PageEntry> pages;
        std::vector<std::uint64_t> output_intent_pages;
        // A document without a catalog gets an empty page list rather than an error.
        if (catalog->has_value()) {
            auto collected = collect_pages(prep.document, (*catalog)->dict, limits, &output_intent_pages);
            if (!collected) return std::move(collected).error();
            pages = std::move(collected).value();
        }
        prep.pages = std::move(pages);
        auto normalized = normalize(prep.document, limits, *prep.pages, output_intent_pages);
        if (!normalized) return std::move(normalized).error();
        prep.normalized = std::move(normalized).value();
        return std::nullopt;
    }
    auto normalized = normalize(prep.document, limits, page_count);
    if (!normalized) return std::move(normalized).error();
    prep.normalized = std::move(normalized).value();
    return std::nullopt;
}

// Whether every object the cross-reference table places in the file starts
// where the table says (after white space at most), as the raw scan found
// it, and is the last object of its number and generation in the file.
// Otherwise the reader, on reaching a misplaced or unreadable object,
// rebuilds the table from a scan of the file, which keeps the last of each,
// so what it reads for the other objects depends on which it read first:
// only a whole load, in id order, reads such a file as exhaustive
// validation does.
bool table_offsets_hold(std::span<const std::uint8_t> bytes, const RawScanIndex& raw_scan, const ObjectStore& store) {
    // Each key packs the object number above a 16-bit generation, so that identity can be looked
    // up in one map.
    std::unordered_map<std::uint64_t, std::uint64_t> last;  // id -> offset of its last header
    last.reserve(raw_scan.objects.size());
    for (const auto& [offset, location] : raw_scan.objects) {
        // Later headers overwrite earlier ones in offset order, so the map ends up holding the
        // offset of the last header of each id.
        last[(std::uint64_t{location.id.object_number} << 16) | location.id.generation] = offset;
    }
    for (const auto& [id, offset] : store.file_offsets) {
        auto at = std::lower_bound(raw_scan.objects.begin(), raw_scan.objects.end(), offset,
                                   [](const auto& entry, std::uint64_t key) { return entry.first < key; });
        // The first scanned header at or after the table's offset must be the same object, not
        // just any object.
        if (at == raw_scan.objects.end() || at->second.id != id) return false;
        if (last[(std::uint64_t{id.object_number} << 16) | id.generation] != at->first) return false;
        // Only white space may lie between the table's offset and the header the scan found there.
        for (std::uint64_t k = offset; k < at->first; ++k) {
            if (!is_pdf_whitespace(bytes[k])) return false;
        }
    }
    return true;
}

}  // namespace

// Refuses oversized input first. It restarts with a whole load when an on-demand store cannot be
// trusted to read as a whole load would: either its table offsets fail table_offsets_hold or the
// reader met damage.
Result<ValidationPreparation, PdfError> prepare_for_validation(std::span<const std::uint8_t> bytes,
                                                               const SafetyLimits& limits, ObjectLoading loading) {
    if (bytes.size() > limits.max_input_size) return PdfError::input_too_large(bytes.size(), limits.max_input_size);
    ValidationPreparation prep;
    prep.raw_scan = scan_raw_index(bytes, limits);
    // The keyword positions served the scan alone.
    prep.raw_scan.keyword_positions = {};
    auto store = load_document(bytes, limits, prep.raw_scan, loading);
    if (!store) return std::move(store).error();
    prep.document = std::move(store).value();
    // Only an on-demand store is checked, since a whole load has already read every object.
    if (!prep.document.loaded && !table_offsets_hold(bytes, prep.raw_scan, prep.document)) {
        return prepare_for_validation(bytes, limits, ObjectLoading::Whole);
    }
    // Objects freed by updates written with cross-reference streams.
    read_xref_stream_entries(bytes, prep.raw_scan, [&limits](std::string_view data, const RawValue& dictionary) {
        return decode_xref_stream(data, dictionary, limits);
    });
    // The error is kept rather than returned at once, because damage found on the way takes
    // precedence over it.
    auto error = read_document_facts(prep, limits);
    // Damage a strict reader met on the way makes a whole load reconstruct
    // the document, which may read these objects differently: it decides.
    if (preparation_damaged(prep)) return prepare_for_validation(bytes, limits, ObjectLoading::Whole);
    if (error) return std::move(*error);
    return prep;
}

// Always loads whole, so every object is read before any font summary is taken.
Result<ValidationPreparation, PdfError> prepare_for_validation_with_font_summary(std::span<const std::uint8_t> bytes,
                                                                                 const SafetyLimits& limits) {
    return prepare_for_validation(bytes, limits, ObjectLoading::Whole);
}

bool preparation_damaged(const ValidationPreparation& prep) { return reader_damaged(prep.document); }

// A whole load is already complete. Otherwise the reader reads the rest, and success means it
// reported no error.
bool complete_preparation(ValidationPreparation& prep) {
    if (prep.document.loaded) return true;
    return !reader_complete(prep.document).has_value();
}

namespace {

// The encryption facts and trailer facts every document records.
void read_trailer_facts(const ObjectStore& store, PdfDocument& doc) {
    const PdfDict& trailer = store.trailer;
    doc.catalog_reference = reference_of(trailer.get("Root"));

    const bool trailer_encrypt = contains_key(trailer, "Encrypt");
    // A document counts as encrypted when its trailer names /Encrypt or when the reader decrypted
    // it.
    doc.encrypted = trailer_encrypt || store.reader_decrypted;
    if (trailer_encrypt) {
        const PdfValue* encrypt = trailer.get("Encrypt");
        doc.encryption_dictionary_object = encrypt->as_reference();
        // /Encrypt may be an inline dictionary or a reference; a reference is looked up once in
        // the store.
        const PdfDict* dict = encrypt->as_dict();
        if (!dict) {
            if (auto id = encrypt->as_reference()) {
                if (const PdfValue* v = store.lookup(*id)) dict = v->as_dict();
            }
        }
        if (dict) {
            if (const PdfValue* p = dict->get("P")) {
                // /P is stored modulo 2^64, so a negative value such as -4 becomes 2^64 - 4.
                if (auto* i = p->as_integer()) doc.encryption_permissions = static_cast<std::uint64_t>(*i);
            }
        }
    }
    // The reader's permissions and encryption object are used only when the trailer supplied none.
    if (!doc.encryption_permissions) doc.encryption_permissions = store.reader_permissions;
    if (!doc.encryption_dictionary_object) doc.encryption_dictionary_object = store.reader_encryption_object;
    doc.encrypted_content_unavailable = trailer_encrypt;

    for (const auto& [key, value] : trailer.entries()) doc.trailer_keys.push_back(key);
    // Keys are sorted by their raw bytes before conversion to lossy UTF-8, so the order follows
    // the bytes rather than the converted text.
    std::sort(doc.trailer_keys.begin(), doc.trailer_keys.end());
    for (auto& key : doc.trailer_keys) key = utf8_lossy(key);

    if (const PdfValue* id = trailer.get("ID")) {
        // An ID is recorded only when it is an array of exactly two strings; any other shape
        // leaves trailer_id unset.
        if (const PdfArray* items = id->as_array(); items && items->size() == 2) {
            const PdfString* a = (*items)[0].as_string();
            const PdfString* b = (*items)[1].as_string();
            if (a && b) doc.trailer_id = std::vector<std::string>{a->bytes, b->bytes};
        }
    }
}

// info_present is false for an explicit null /Info. Keys and values are recorded only when /Info
// resolves to a dictionary, and only a failing resolution is an error.
std::optional<PdfError> read_info(const ObjectStore& store, const SafetyLimits& limits, PdfDocument& doc) {
    const PdfValue* info = store.trailer.get("Info");
    if (!info) return std::nullopt;
    doc.info_present = !info->is_null();
    doc.info_object = info->as_reference();
    auto resolved = resolve_optional(store, *info, limits.max_reference_depth);
    if (!resolved) return std::move(resolved).error();
    if (!resolved->has_value()) return std::nullopt;
    const PdfDict* dict = (*resolved)->as_dict();
    if (!dict) return std::nullopt;
    std::vector<std::string>& keys = doc.info_keys.emplace();
    keys.reserve(dict->size());
    for (const auto& [key, value] : dict->entries()) keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    for (auto& key : keys) key = utf8_lossy(key);
    // Indices 6 to 8 (CreationDate, ModDate, Trapped) are the date_or_trapped entries below, so
    // the order of this list matters.
    static constexpr std::string_view kKeys[] = {"Title",   "Author",       "Subject", "Keywords", "Creator",
                                                 "Producer", "CreationDate", "ModDate", "Trapped"};
    for (std::size_t k = 0; k < std::size(kKeys); ++k) {
        const PdfValue* entry = dict->get(kKeys[k]);
        if (!entry) continue;
        auto value = resolve(store, *entry, limits.max_reference_depth);
        // An entry that fails to resolve or resolves to null is skipped silently.
        if (!value || value->is_null()) continue;
        const bool date_or_trapped = k >= 6;
        if (const PdfString* s = value->as_string()) {
            std::string text = decode_text_string(s->bytes);
            // One trailing NUL is removed from text entries, but not from dates or Trapped.
            if (!date_or_trapped && !text.empty() && text.back() == '\0') text.pop_back();
            doc.info.emplace(std::string(kKeys[k]), std::move(text));
        } else if (!date_or_trapped) {
            doc.info.emplace(std::string(kKeys[k]), object_identity_string(*value));
        }
    }
    return std::nullopt;
}

// Problems that do not stop validation are recorded as xmp_parse_error. Only a failed reference
// resolution and a decode over the cap return an error.
std::optional<PdfError> read_metadata(const ObjectStore& store, const PdfDict& catalog, const SafetyLimits& limits,
                                      PdfDocument& doc) {
    const PdfValue* metadata = catalog.get("Metadata");
    if (!metadata) return std::nullopt;
    doc.catalog_metadata.present = true;
    doc.xmp_object = metadata->as_reference();
    auto resolved = resolve_optional(store, *metadata, limits.max_reference_depth);
    if (!resolved) return std::move(resolved).error();
    if (!resolved->has_value()) {
        doc.xmp_parse_error =
            PdfError::unexpected_object("Metadata reference does not resolve to an object").message();
        return std::nullopt;
    }
    const PdfStreamObject* stream = (*resolved)->as_stream();
    if (!stream) {
        doc.xmp_parse_error = PdfError::unexpected_object("Metadata is not a stream").message();
        return std::nullopt;
    }
    doc.catalog_metadata.is_stream = true;
    const std::string* type = stream->dict.type();
    doc.catalog_metadata.type_is_metadata = type && *type == "Metadata";
    const PdfValue* subtype = stream->dict.get("Subtype");
    doc.catalog_metadata.subtype_is_xml = subtype && subtype->is_name("XML");
    doc.catalog_metadata.has_filter = contains_key(stream->dict, "Filter");

    // Exceeding the decode cap is fatal, while any other decode failure becomes a recorded
    // message.
    DecodedStream decoded = reader_decode_stream(*stream, limits.max_decoded_stream_size);
    if (decoded.status == DecodeStatus::CapExceeded) return PdfError::xmp_decode_limit(decoded.message);
    if (decoded.status == DecodeStatus::Failed) {
        doc.xmp_parse_error = "could not decode XMP stream: " + decoded.message;
        return std::nullopt;
    }
    auto parsed = parse_xmp(decoded.bytes);
    if (parsed.ok()) {
        doc.xmp = std::move(parsed).value();
    } else {
        doc.xmp_parse_error = std::move(parsed).error();
    }
    return std::nullopt;
}

// What one read of output intents shares: how many entries it has read, for
// the cap, and the facts of each destination profile stream by id, so that a
// profile the catalog and many pages share is decoded once.
struct OutputIntentReading {
    // The cached result of decoding one profile stream: a parsed header, or why decoding failed.
    struct ProfileFacts {
        std::optional<IccHeader> header;
        std::optional<std::string> decode_error;
    };
    std::uint64_t entries = 0;
    std::map<PdfObjectId, ProfileFacts> profiles;
};

// Records whether the intent has a destination profile and whether it is a stream, then fills its
// ICC header or decode error.
std::optional<PdfError> read_output_profile(const ObjectStore& store, const PdfDict& intent,
                                            const SafetyLimits& limits, OutputIntentReading& reading,
                                            OutputIntentSummary& entry) {
    const PdfValue* profile = intent.get("DestOutputProfile");
    if (!profile) return std::nullopt;
    entry.dest_output_profile_present = true;
    entry.dest_output_profile_id = profile->as_reference();
    auto resolved = resolve_optional(store, *profile, limits.max_reference_depth);
    if (!resolved) return std::move(resolved).error();
    if (!resolved->has_value()) return std::nullopt;
    const PdfStreamObject* stream = (*resolved)->as_stream();
    if (!stream) return std::nullopt;
    entry.dest_output_profile_is_stream = true;

    OutputIntentReading::ProfileFacts facts;
    // Only a profile reached by reference can be cached; an inline profile stream is decoded every
    // time.
    if (entry.dest_output_profile_id) {
        if (auto known = reading.profiles.find(*entry.dest_output_profile_id); known != reading.profiles.end()) {
            // A cache hit copies the stored facts, so later intents sharing the id get the same
            // header or error.
            facts = known->second;
            entry.dest_output_profile_header = std::move(facts.header);
            entry.dest_output_profile_decode_error = std::move(facts.decode_error);
            return std::nullopt;
        }
    }
    // Over-cap failures return before caching, so only completed results are stored.
    DecodedStream decoded = reader_decode_stream(*stream, limits.max_decoded_stream_size);
    if (decoded.status == DecodeStatus::CapExceeded) return PdfError::icc_decode_limit(decoded.message);
    if (decoded.status == DecodeStatus::Ok) {
        facts.header = IccHeader::parse(decoded.bytes);
    } else {
        // When the reader's decode fails, an ASCIIHexDecode profile is decoded here instead. If
        // the filter is something else, the reader's message is reported.
        auto hex = decode_ascii_hex_stream(*stream, limits.max_decoded_stream_size);
        if (hex && hex->ok()) {
            facts.header = IccHeader::parse(hex->value());
        } else {
            facts.decode_error =
                "could not decode ICC output profile stream: " + (hex ? hex->error().message : decoded.message);
        }
    }
    if (entry.dest_output_profile_id) reading.profiles.emplace(*entry.dest_output_profile_id, facts);
    entry.dest_output_profile_header = std::move(facts.header);
    entry.dest_output_profile_decode_error = std::move(facts.decode_error);
    return std::nullopt;
}

// An /OutputIntents entry of the catalog or of a page. Every entry read
// counts against max_object_count, the catalog's and all pages' together.
std::optional<PdfError> read_output_intents(const ObjectStore& store, const PdfValue* intents,
                                            const SafetyLimits& limits, OutputIntentReading& reading,
                                            OutputIntentsSummary& summary) {
    if (!intents) return std::nullopt;
    summary.present = true;
    auto resolved = resolve_optional(store, *intents, limits.max_reference_depth);
    if (!resolved) return std::move(resolved).error();
    if (!resolved->has_value()) return std::nullopt;
    const PdfArray* items = (*resolved)->as_array();
    if (!items) return std::nullopt;
    summary.is_array = true;
    // The whole array counts before its items are read. For example, with max_object_count 10, a
    // catalog with 4 entries and two pages with 4 each reach 12 at the second page and fail.
    reading.entries = saturating_add(reading.entries, items->size());
    if (reading.entries > limits.max_object_count)
        return PdfError::too_many_objects(reading.entries, limits.max_object_count);
    summary.entries.reserve(items->size());
    for (const PdfValue& item : *items) {
        OutputIntentSummary entry;
        entry.object_id = item.as_reference();
        auto element = resolve_optional(store, item, limits.max_reference_depth);
        if (!element) return std::move(element).error();
        // An element that does not resolve, or is not dictionary-based, is still recorded, with
        // is_dictionary_based left false.
        const PdfDict* dict = element->has_value() ? dictionary_based(**element) : nullptr;
        if (dict) {
            entry.is_dictionary_based = true;
            if (const PdfValue* s = dict->get("S")) {
                entry.subtype_present = true;
                auto name = resolve_optional(store, *s, limits.max_reference_depth);
                if (!name) return std::move(name).error();
                if (name->has_value()) {
                    // A /S that is not a name leaves subtype empty, though subtype_present is
                    // already true.
                    if (const std::string* n = (*name)->as_name()) entry.subtype = latin1_text(*n);
                }
            }
            entry.dest_output_profile_ref_present = contains_key(*dict, "DestOutputProfileRef");
            if (auto e = read_output_profile(store, *dict, limits, reading, entry)) return e;
        }
        summary.entries.push_back(std::move(entry));
    }
    return std::nullopt;
}

// The catalog's /Version and /PieceInfo.
std::optional<PdfError> read_catalog_facts(const ObjectStore& store, const PdfDict& catalog,
                                           const SafetyLimits& limits, PdfDocument& doc) {
    // catalog_version_present is true even when /Version is not a name; catalog_version is set
    // only for a name.
    doc.catalog_has_piece_info = contains_key(catalog, "PieceInfo");
    doc.catalog_version_present = contains_key(catalog, "Version");
    if (!doc.catalog_version_present) return std::nullopt;
    auto version = resolved_name(store, catalog, "Version", limits.max_reference_depth);
    if (!version) return std::move(version).error();
    if (*version) doc.catalog_version = latin1_text(**version);
    return std::nullopt;
}

// The output intents of the pages the page walk found with /OutputIntents.
std::optional<PdfError> read_page_output_intents(const ObjectStore& store, const std::vector<PageEntry>& pages,
                                                 const std::vector<std::uint64_t>& indices,
                                                 const SafetyLimits& limits, OutputIntentReading& reading,
                                                 PdfDocument& doc) {
    doc.page_output_intents.reserve(indices.size());
    for (std::uint64_t index : indices) {
        // Indices outside the page list and pages that do not resolve are skipped, so records
        // follow the order of `indices`, with gaps.
        if (index >= pages.size()) continue;
        const PdfDict* page = pages[index].resolve(store);
        if (!page) continue;
        PageOutputIntents record;
        record.page_index = index;
        if (auto e = read_output_intents(store, page->get("OutputIntents"), limits, reading, record.intents)) return e;
        // Each page record notes which of its own entries, if any, is the PDF/A intent.
        record.pdfa_intent = pdfa_output_intent(record.intents.entries);
        doc.page_output_intents.push_back(std::move(record));
    }
    return std::nullopt;
}

// Page facts come from one of three sources, in order of preference: a given page list, a given
// page count (which yields no page intents), or a fresh walk of the catalog.
Result<PdfDocument, PdfError> normalize_document(const ObjectStore& store, const SafetyLimits& limits,
                                                 std::optional<std::uint64_t> page_count,
                                                 const std::vector<PageEntry>* pages,
                                                 const std::vector<std::uint64_t>* output_intent_pages) {
    PdfDocument doc;
    doc.version = store.version;
    doc.object_count = store.object_count();
    read_trailer_facts(store, doc);
    // With /Encrypt in the trailer, only trailer facts are read, and the catalog and pages are
    // left untouched.
    if (doc.encrypted_content_unavailable) return doc;

    auto catalog = resolve_catalog(store, limits.max_reference_depth);
    if (!catalog) return std::move(catalog).error();
    doc.catalog_present = catalog->has_value();

    if (auto e = read_info(store, limits, doc)) return std::move(*e);
    // One reading spans the catalog's and every page's intents, so the entry cap and the profile
    // cache are shared.
    OutputIntentReading reading;
    if (catalog->has_value()) {
        const PdfDict& dict = (*catalog)->dict;
        if (auto e = read_metadata(store, dict, limits, doc)) return std::move(*e);
        if (auto e = read_output_intents(store, dict.get("OutputIntents"), limits, reading,
                                         doc.output_intents_summary))
            return std::move(*e);
        if (auto e = read_catalog_facts(store, dict, limits, doc)) return std::move(*e);
    }

    // The output_intent_pages pointer is read together with pages; the overload that passes pages
    // always supplies both.
    if (pages) {
        doc.page_count = pages->size();
        if (auto e = read_page_output_intents(store, *pages, *output_intent_pages, limits, reading, doc))
            return std::move(*e);
    } else if (page_count) {
        doc.page_count = *page_count;
    } else if (catalog->has_value()) {
        std::vector<std::uint64_t> with_intents;
        auto walked = collect_pages(store, (*catalog)->dict, limits, &with_intents);
        if (!walked) return std::move(walked).error();
        doc.page_count = walked->size();
        if (auto e = read_page_output_intents(store, *walked, with_intents, limits, reading, doc))
            return std::move(*e);
    }
    return doc;
}

}  // namespace

Result<PdfDocument, PdfError> normalize(const ObjectStore& store, const SafetyLimits& limits,
                                        std::optional<std::uint64_t> page_count) {
    return normalize_document(store, limits, page_count, nullptr, nullptr);
}

Result<PdfDocument, PdfError> normalize(const ObjectStore& store, const SafetyLimits& limits,
                                        const std::vector<PageEntry>& pages,
                                        const std::vector<std::uint64_t>& output_intent_pages) {
    return normalize_document(store, limits, std::nullopt, &pages, &output_intent_pages);
}

// Picks the first entry that is dictionary-based, has a stream profile and has subtype GTS_PDFA1;
// later matching entries are ignored.
std::optional<std::size_t> pdfa_output_intent(const std::vector<OutputIntentSummary>& entries) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const OutputIntentSummary& e = entries[i];
        if (e.is_dictionary_based && e.dest_output_profile_is_stream && e.subtype == "GTS_PDFA1") return i;
    }
    return std::nullopt;
}

// A page's own PDF/A intent takes precedence over the catalog's, and nullptr means neither has
// one. The binary search assumes page_output_intents is ordered by page_index.
const OutputIntentSummary* effective_pdfa_output_intent(const PdfDocument& document, std::uint64_t page_index) {
    const auto& pages = document.page_output_intents;
    auto page = std::lower_bound(pages.begin(), pages.end(), page_index,
                                 [](const PageOutputIntents& p, std::uint64_t key) { return p.page_index < key; });
    if (page != pages.end() && page->page_index == page_index && page->pdfa_intent)
        return &page->intents.entries[*page->pdfa_intent];
    const auto& catalog = document.output_intents_summary.entries;
    if (auto i = pdfa_output_intent(catalog)) return &catalog[*i];
    return nullptr;
}

}  // namespace orlune
