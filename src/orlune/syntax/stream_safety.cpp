/*
 * Checks each object the reader holds, and each stream only the raw scan found, against the PDF/A
 * rules on streams and signatures, filling a StreamSafetySummary. inspect_stream_safety walks
 * store.objects. Dictionaries of Type Sig go to inspect_signature. Streams have their length and
 * end-of-line markers measured by inspect_raw_stream_measurements, their external-data keys
 * listed, and their Filter tested by filter_contains_lzw_decode and
 * filter_contains_unlisted_filter. Signature contents are read by a small DER walker (der_tlv,
 * der_children, read_pkcs7) that only locates elements and never decodes their values. A PdfError
 * from resolving a reference stops the whole inspection and is returned instead of the summary.
 */
#include "orlune/syntax/stream_safety.h"

#include <algorithm>
#include <cstring>

#include "orlune/cos/object_resolution.h"
#include "orlune/base/text_format.h"

namespace orlune {

namespace {

// True when the keyword.size() bytes that end just before offset end equal keyword. end must not
// exceed bytes.size(); callers keep this by passing an offset below the data start.
bool ends_with_keyword(std::span<const std::uint8_t> bytes, std::size_t end, std::string_view keyword) {
    if (end < keyword.size()) return false;
    return std::memcmp(bytes.data() + end - keyword.size(), keyword.data(), keyword.size()) == 0;
}

}  // namespace

// b is the offset of the first data byte. invalid_eol is set when the data is not introduced by
// stream plus LF or CR LF, or when no end-of-line marker precedes endstream. invalid_length is set
// when the byte count from b to that marker differs from the Length, or when no Length is given
// and endstream was located.
RawStreamMeasurement inspect_raw_stream_measurements(std::span<const std::uint8_t> bytes, std::uint64_t b,
                                                     std::optional<std::uint64_t> endstream,
                                                     std::optional<std::int64_t> length) {
    RawStreamMeasurement m;
    // The data must follow "stream" and LF, or "stream" and CR LF.
    bool good_start = false;
    // The LF must sit at b - 1, and a CR before it is stepped over, so "stream\r\n" and "stream\n"
    // both pass. "stream\r" alone fails because its last byte is not LF.
    if (b >= 1 && b <= bytes.size() && bytes[b - 1] == '\n') {
        std::size_t end = b - 1;
        if (end >= 1 && bytes[end - 1] == '\r') --end;
        good_start = ends_with_keyword(bytes, end, "stream");
    }
    // By the Length: the data ends where an end-of-line marker before
    // endstream begins (the data's own last byte may be a CR or LF), or
    // directly at the keyword. Otherwise the endstream the scan found, which
    // may stand inside data that contains the keyword.
    if (length) {
        // When the declared Length lands on endstream with a marker in between, the Length is
        // taken as correct and only the start marker can fail. Example: data at 100, Length 20, CR
        // LF at 120 and endstream at 122 gives eol_length 2 and an early return.
        if (auto end = stream_end_by_length(bytes, b, *length)) {
            if (end->eol_length > 0) {
                if (!good_start) m.invalid_eol = true;
                return m;
            }
            // With endstream directly after the data (eol_length 0), the position found by Length
            // replaces the scanned one and goes through the marker test below. Example: data at
            // 100, Length 10, endstream at 110, and byte 109 an LF. That LF is taken as the
            // marker, the raw length becomes 9, and invalid_length is set. If byte 109 is neither
            // CR nor LF, both flags are set.
            endstream = end->endstream;
        }
    }
    // No usable endstream position, so both flags are set, but a wrong Length is reported only
    // when one was declared.
    if (!endstream || *endstream == 0 || *endstream > bytes.size()) {
        m.invalid_eol = true;
        m.invalid_length = length.has_value();
        return m;
    }
    const std::uint64_t p = *endstream;
    std::uint64_t eol_start;
    // CR LF counts as one two-byte marker, and a lone CR or LF as a one-byte marker.
    if (p >= 2 && bytes[p - 2] == '\r' && bytes[p - 1] == '\n') {
        eol_start = p - 2;
    } else if (p >= 1 && (bytes[p - 1] == '\r' || bytes[p - 1] == '\n')) {
        eol_start = p - 1;
    } else {
        m.invalid_eol = true;
        m.invalid_length = length.has_value();
        return m;
    }
    // When the marker found is the LF that ends the stream keyword line itself (empty data, as in
    // "stream\nendstream"), eol_start is at or before b, and the length is taken as 0.
    const std::uint64_t raw_length = eol_start > b ? eol_start - b : 0;
    // A missing or negative Length never matches, so it is reported here even when endstream is
    // well placed.
    const bool length_matches = length && *length >= 0 && static_cast<std::uint64_t>(*length) == raw_length;
    if (!length_matches) m.invalid_length = true;
    if (!good_start) m.invalid_eol = true;
    return m;
}

// True when Filter, or any element of a Filter array, resolves to the name LZWDecode. A Filter or
// element that resolves to nothing counts as no LZWDecode; only resolution errors are returned as
// errors.
Result<bool, PdfError> filter_contains_lzw_decode(const ObjectStore& store, const PdfValue& filter,
                                                  std::uint64_t max_depth) {
    auto resolved = resolve_optional(store, filter, max_depth);
    if (!resolved) return std::move(resolved).error();
    if (!resolved->has_value()) return false;
    const PdfValue& v = **resolved;
    if (v.is_name("LZWDecode")) return true;
    if (const PdfArray* items = v.as_array()) {
        for (const auto& item : *items) {
            auto r = resolve_optional(store, item, max_depth);
            if (!r) return std::move(r).error();
            if (r->has_value() && (*r)->is_name("LZWDecode")) return true;
        }
    }
    return false;
}

namespace {

// Decides one filter entry; true means it is not acceptable. Names in kAllowed pass. Crypt passes
// only when its DecodeParms resolves to a dictionary naming Identity. An entry that resolves to
// nothing, or to something other than a name, fails.
Result<bool, PdfError> single_filter_invalid(const ObjectStore& store, const PdfValue& name,
                                             const PdfValue* decode_parms, std::uint64_t max_depth) {
    static constexpr std::string_view kAllowed[] = {"ASCIIHexDecode",  "ASCII85Decode", "FlateDecode",
                                                    "RunLengthDecode", "CCITTFaxDecode", "JBIG2Decode",
                                                    "DCTDecode",       "JPXDecode"};
    auto resolved = resolve_optional(store, name, max_depth);
    if (!resolved) return std::move(resolved).error();
    if (!resolved->has_value()) return true;
    const std::string* n = (*resolved)->as_name();
    if (!n) return true;
    if (std::find(std::begin(kAllowed), std::end(kAllowed), *n) != std::end(kAllowed)) return false;
    if (*n == "Crypt") {
        if (!decode_parms) return true;
        auto parms = resolve_optional(store, *decode_parms, max_depth);
        if (!parms) return std::move(parms).error();
        if (!parms->has_value()) return true;
        const PdfDict* dict = (*parms)->as_dict();
        if (!dict) return true;
        const PdfValue* crypt_name = dict->get("Name");
        // The Name entry is compared as it stands, without resolving it through the store.
        return !(crypt_name && crypt_name->is_name("Identity"));
    }
    return true;
}

}  // namespace

// Unlike filter_contains_lzw_decode, a Filter that resolves to nothing, or to something that is
// neither a name nor an array, counts as invalid. For an array, filters are checked in order, and
// the first invalid one ends the loop.
Result<bool, PdfError> filter_contains_unlisted_filter(const ObjectStore& store, const PdfValue& filter,
                                                            const PdfValue* decode_parms, std::uint64_t max_depth) {
    auto resolved = resolve_optional(store, filter, max_depth);
    if (!resolved) return std::move(resolved).error();
    if (!resolved->has_value()) return true;
    const PdfValue& v = **resolved;
    if (v.as_name()) return single_filter_invalid(store, v, decode_parms, max_depth);
    const PdfArray* items = v.as_array();
    if (!items) return true;
    std::optional<PdfValue> parms_value;  // keeps a resolved DecodeParms array alive
    const PdfArray* parms_array = nullptr;
    if (decode_parms) {
        auto parms = resolve_optional(store, *decode_parms, max_depth);
        if (!parms) return std::move(parms).error();
        parms_value = std::move(*parms);
        if (parms_value) parms_array = parms_value->as_array();
    }
    for (std::size_t i = 0; i < items->size(); ++i) {
        const PdfValue* element_parms = nullptr;
        // A DecodeParms array pairs with the filters by index; a filter beyond its end gets no
        // parameters, so a Crypt filter there fails. A DecodeParms that is not an array, such as a
        // single dictionary, is handed unresolved to the first filter only, and
        // single_filter_invalid resolves it again.
        if (parms_array) {
            if (i < parms_array->size()) element_parms = &(*parms_array)[i];
        } else if (i == 0) {
            element_parms = decode_parms;
        }
        auto invalid = single_filter_invalid(store, (*items)[i], element_parms, max_depth);
        if (!invalid) return std::move(invalid).error();
        if (*invalid) return true;
    }
    return false;
}

// Reads the tag byte and a short-form length or a long-form length of one to four bytes;
// multi-byte tags are not recognised. The whole element must fit inside bytes. Example: 30 82 01
// 00 at position 0 gives content 4 to 260, tag 0x30 and end 260, provided at least 260 bytes
// exist. The content end and the element end are always equal.
std::optional<std::tuple<std::size_t, std::size_t, std::uint8_t, std::size_t>> der_tlv(
    std::span<const std::uint8_t> bytes, std::size_t position) {
    if (position + 2 > bytes.size()) return std::nullopt;
    const std::uint8_t tag = bytes[position];
    const std::uint8_t first = bytes[position + 1];
    std::size_t cursor = position + 2;
    std::uint64_t length;
    if (first < 0x80) {
        length = first;
    } else if (first >= 0x81 && first <= 0x84) {
        const std::size_t count = first - 0x80;
        if (cursor + count > bytes.size()) return std::nullopt;
        length = 0;
        for (std::size_t k = 0; k < count; ++k) length = (length << 8) | bytes[cursor + k];
        cursor += count;
    } else {
        // The indefinite length 0x80 and lengths of more than four bytes are rejected.
        return std::nullopt;
    }
    // Compared as a remaining count, so that cursor plus length cannot overflow.
    if (length > bytes.size() - cursor) return std::nullopt;
    return std::make_tuple(cursor, cursor + static_cast<std::size_t>(length), tag,
                           cursor + static_cast<std::size_t>(length));
}

// Splits [start, end) into consecutive elements and returns each element's start and end offsets,
// header included. Fails when an element is malformed or the run does not finish exactly at end.
std::optional<std::vector<std::pair<std::size_t, std::size_t>>> der_children(std::span<const std::uint8_t> bytes,
                                                                             std::size_t start, std::size_t end) {
    std::vector<std::pair<std::size_t, std::size_t>> children;
    std::size_t position = start;
    while (position < end) {
        // Cutting the view off at end makes der_tlv reject any child that would reach past its
        // parent.
        auto tlv = der_tlv(bytes.first(end), position);
        if (!tlv) return std::nullopt;
        children.emplace_back(position, std::get<3>(*tlv));
        position = std::get<3>(*tlv);
    }
    if (position != end) return std::nullopt;
    return children;
}

namespace {

// The expected first child of the outer sequence, compared byte for byte including its tag and
// length bytes.
const std::uint8_t kSignedDataOid[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02};

struct SignatureContents {
    bool has_certificates = false;
    std::size_t signer_count = 0;
};

// Walks the outer SEQUENCE, the content-type element and the [0] wrapper, then the first SEQUENCE
// inside that wrapper. Within that sequence, a [0] child marks certificates as present, and the
// last SET child is taken as the signer set, whose children are counted. Any structural mismatch
// gives nullopt, which the caller treats as nothing to report.
std::optional<SignatureContents> read_pkcs7(std::span<const std::uint8_t> bytes) {
    auto outer = der_tlv(bytes, 0);
    if (!outer || std::get<2>(*outer) != 0x30) return std::nullopt;
    auto top = der_children(bytes, std::get<0>(*outer), std::get<1>(*outer));
    if (!top || top->size() < 2) return std::nullopt;
    auto [oid_start, oid_end] = (*top)[0];
    if (oid_end - oid_start != sizeof kSignedDataOid ||
        std::memcmp(bytes.data() + oid_start, kSignedDataOid, sizeof kSignedDataOid) != 0)
        return std::nullopt;
    auto explicit_content = der_tlv(bytes, (*top)[1].first);
    if (!explicit_content || std::get<2>(*explicit_content) != 0xA0) return std::nullopt;
    auto inner = der_children(bytes, std::get<0>(*explicit_content), std::get<1>(*explicit_content));
    if (!inner) return std::nullopt;
    // Children of the wrapper that are not a SEQUENCE are skipped. The first SEQUENCE decides the
    // result, and later ones are never looked at.
    for (auto [start, end] : *inner) {
        auto element = der_tlv(bytes, start);
        if (!element || std::get<2>(*element) != 0x30) continue;
        auto parts = der_children(bytes, std::get<0>(*element), std::get<1>(*element));
        if (!parts) return std::nullopt;
        SignatureContents contents;
        std::optional<std::pair<std::size_t, std::size_t>> signer_infos;
        for (auto [s, e] : *parts) {
            // The tag is read from the first byte of each child; der_children has already checked
            // that the byte exists.
            std::uint8_t tag = bytes[s];
            if (tag == 0xA0) contents.has_certificates = true;
            if (tag == 0x31) signer_infos = std::make_pair(s, e);
        }
        if (!signer_infos) return std::nullopt;
        auto set = der_tlv(bytes, signer_infos->first);
        if (!set) return std::nullopt;
        auto signers = der_children(bytes, std::get<0>(*set), std::get<1>(*set));
        if (!signers) return std::nullopt;
        contents.signer_count = signers->size();
        return contents;
    }
    return std::nullopt;
}

// Records an invalid ByteRange, and, when Contents holds DER of the expected shape, a missing
// certificate set or a signer count other than one. A missing ByteRange, one that is not a
// four-item array, or one with a negative or non-integer item counts as invalid. Returns an error
// only when a reference fails to resolve.
std::optional<PdfError> inspect_signature(const ObjectStore& store, const PdfDict& dict, PdfObjectId id,
                                          std::size_t file_length, std::uint64_t max_depth,
                                          StreamSafetySummary& summary) {
    // Byte range: [0 a b c] with b >= a and b + c reaching the end of the file.
    bool valid = false;
    if (const PdfValue* range = dict.get("ByteRange")) {
        auto resolved = resolve_optional(store, *range, max_depth);
        if (!resolved) return std::move(resolved).error();
        if (resolved->has_value()) {
            if (const PdfArray* items = (*resolved)->as_array(); items && items->size() == 4) {
                std::int64_t n[4];
                bool integers = true;
                for (int k = 0; k < 4; ++k) {
                    auto r = resolve_optional(store, (*items)[k], max_depth);
                    if (!r) return std::move(r).error();
                    const std::int64_t* i = r->has_value() ? (*r)->as_integer() : nullptr;
                    if (!i || *i < 0) {
                        integers = false;
                        break;
                    }
                    n[k] = *i;
                }
                if (integers) {
                    std::uint64_t end = saturating_add(static_cast<std::uint64_t>(n[2]), static_cast<std::uint64_t>(n[3]));
                    // Example: a file of 1000 bytes with ByteRange [0 100 300 700]. 300 >= 100,
                    // and 300 + 700 = 1000 reaches the end, so the range is valid. The sum
                    // saturates, so huge values cannot wrap below file_length.
                    valid = n[0] == 0 && n[2] >= n[1] && end >= file_length;
                }
            }
        }
    }
    if (!valid) summary.invalid_signature_byte_ranges.push_back(id);

    if (const PdfValue* contents = dict.get("Contents")) {
        auto resolved = resolve_optional(store, *contents, max_depth);
        if (!resolved) return std::move(resolved).error();
        const PdfString* s = resolved->has_value() ? (*resolved)->as_string() : nullptr;
        // Contents that are missing, not a string, shorter than two bytes, or not readable as the
        // expected DER record produce no certificate or signer finding.
        if (s && s->bytes.size() >= 2) {
            std::span<const std::uint8_t> der(reinterpret_cast<const std::uint8_t*>(s->bytes.data()), s->bytes.size());
            if (auto parsed = read_pkcs7(der)) {
                if (!parsed->has_certificates) summary.invalid_signature_certificates.push_back(id);
                if (parsed->signer_count != 1) summary.invalid_signature_signer_counts.push_back(id);
            }
        }
    }
    return std::nullopt;
}

// Turns the Result from resolved_integer into an optional plus an out-parameter. An absent Length
// (nullopt with no error) can then be told apart from a failed resolution.
std::optional<std::int64_t> resolved_length(const ObjectStore& store, const PdfDict& dict, std::uint64_t max_depth,
                                            std::optional<PdfError>& error) {
    auto length = resolved_integer(store, dict, "Length", max_depth);
    if (!length) {
        error = std::move(length).error();
        return std::nullopt;
    }
    return *length;
}

void record_measurement(const RawStreamMeasurement& m, PdfObjectId id, StreamSafetySummary& summary) {
    if (m.invalid_length) summary.invalid_lengths.push_back(id);
    if (m.invalid_eol) summary.invalid_eol_markers.push_back(id);
}

}  // namespace

// Every object of the store is visited once. A reference that fails to resolve ends the walk and
// returns its error, dropping the findings gathered so far.
Result<StreamSafetySummary, PdfError> inspect_stream_safety(const ObjectStore& store, const SafetyLimits& limits,
                                                            std::span<const std::uint8_t> bytes,
                                                            const SyntaxSummary& syntax) {
    StreamSafetySummary summary;
    const std::uint64_t depth = limits.max_reference_depth;
    for (const auto& [id, value] : store.objects) {
        // Plain dictionaries matter only as signature dictionaries; all other dictionaries are
        // skipped.
        if (const PdfDict* dict = value.as_dict()) {
            auto type = resolved_name(store, *dict, "Type", depth);
            if (!type) return std::move(type).error();
            if (*type && **type == "Sig") {
                if (auto e = inspect_signature(store, *dict, id, bytes.size(), depth, summary)) return std::move(*e);
            }
            continue;
        }
        const PdfStreamObject* stream = value.as_stream();
        if (!stream) continue;
        const PdfDict& dict = stream->dict;
        // Type is read without resolving it, so only a direct XRef name counts.
        if (const PdfValue* type = dict.get("Type"); type && type->is_name("XRef")) summary.xref_streams.push_back(id);

        if (auto raw = syntax.raw_stream_locations.find(id); raw != syntax.raw_stream_locations.end()) {
            std::optional<PdfError> error;
            // The reader's resolved Length is measured here, not the value written in the raw
            // dictionary. A missing Length passes nullopt, which the measurement reports as
            // invalid once endstream is located.
            auto length = resolved_length(store, dict, depth, error);
            if (error) return std::move(*error);
            record_measurement(inspect_raw_stream_measurements(bytes, raw->second.data_start, raw->second.endstream,
                                                               length),
                               id, summary);
        }

        // Each of F, FFilter and FDecodeParms that is present is listed, with one failure entry
        // per stream.
        StreamFailure external{{}, id};
        for (std::string_view key : {"F", "FFilter", "FDecodeParms"}) {
            if (contains_key(dict, key)) external.keys.emplace_back(key);
        }
        if (!external.keys.empty()) summary.external_stream_entries.push_back(std::move(external));

        // A null Filter is treated as no Filter. Both filter tests run, so one stream can appear
        // in both lists.
        if (const PdfValue* filter = dict.get("Filter"); filter && !filter->is_null()) {
            auto lzw = filter_contains_lzw_decode(store, *filter, depth);
            if (!lzw) return std::move(lzw).error();
            if (*lzw) summary.lzw_filters.push_back(id);
            auto invalid = filter_contains_unlisted_filter(store, *filter, dict.get("DecodeParms"), depth);
            if (!invalid) return std::move(invalid).error();
            if (*invalid) summary.streams_with_unlisted_filters.push_back(id);
        }
    }
    // Streams the raw scan found that the reader's table does not hold as streams.
    for (const auto& [id, raw] : syntax.raw_stream_locations) {
        // Raw streams that the reader holds as streams were measured in the loop above. The rest
        // are measured with the Length as written, because no resolved value exists for them.
        const PdfValue* value = store.lookup(id);
        if (value && value->as_stream()) continue;
        record_measurement(inspect_raw_stream_measurements(bytes, raw.data_start, raw.endstream, raw.declared_length),
                           id, summary);
    }
    // The flags found by the raw syntax scan are passed through unchanged.
    summary.has_xref_stream = syntax.has_xref_stream;
    summary.has_odd_hex_string = syntax.has_odd_hex_string;
    summary.has_non_hex_character = syntax.has_non_hex_character;
    summary.has_invalid_xref_subsection_spacing = syntax.has_invalid_xref_subsection_spacing;
    summary.has_invalid_xref_eol = syntax.has_invalid_xref_eol;
    summary.has_invalid_indirect_object_syntax = syntax.has_invalid_indirect_object_syntax;
    return summary;
}

}  // namespace orlune
