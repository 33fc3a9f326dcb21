/*
 * Decides whether a font carries a usable embedded program, and decodes a document's font streams
 * to surface decode-limit errors. FontRecorder::embedded_program tests the font files of a view's
 * descriptor through the recorder's decoded-stream cache and keeps one answer per descriptor.
 * font_is_embedded runs a similar test on a bare font dictionary, without any cache.
 * check_font_stream_limits decodes every /Encoding, /ToUnicode and font-file stream reached from
 * the given fonts and their first descendants, keeping only the first error. In all three, errors
 * are returned rather than read as "not embedded".
 */
#include "orlune/fonts/font_recorder.h"

#include <map>
#include <set>

#include "orlune/base/text_format.h"
#include "orlune/cos/object_resolution.h"
#include "orlune/fonts/font_inspection.h"
#include "orlune/fonts/font_programs.h"
#include "orlune/fonts/font_streams.h"

namespace orlune::fonts {

using Status = FontRecorder::Status;

// Without a descriptor the answer is false. Otherwise the first font-file key whose decoded bytes
// pass valid_font_program_bytes, checked against the stream's /Subtype when that is a name, makes
// it true.
Result<bool, PdfError> FontRecorder::embedded_program(FontView& font) {
    auto descriptor = font.descriptor();
    if (!descriptor) return std::move(descriptor).error();
    if (!*descriptor) return false;
    // A TrueType font and a Type 2 CIDFont ask twice (their own checks,
    // then the embedding test): the program is parsed once.
    if (auto known = embedded_by_descriptor_.find(*descriptor); known != embedded_by_descriptor_.end()) {
        return known->second;
    }
    bool embedded = false;
    for (FontFileKey key : kFontFileKeys) {
        auto file = font.font_file(key);
        if (!file) return std::move(file).error();
        const FontStreamEntry& stream = **file;
        if (!stream) continue;
        auto bytes = cached_font_program_stream(programs.decoded_font_streams, programs.total_decoded_stream_bytes,
                                                *stream.referring, *stream.stream(), limits.max_decoded_stream_size,
                                                limits.max_total_decoded_content_size);
        if (!bytes) return std::move(bytes).error();
        const PdfValue* sub = stream.stream()->dict.get("Subtype");
        std::optional<std::string_view> subtype;
        if (sub && sub->as_name()) subtype = *sub->as_name();
        if (valid_font_program_bytes(font_file_key_name(key), subtype, **bytes)) {
            embedded = true;
            break;
        }
    }
    // Errors return before this point, so only completed answers are stored; a later call after an
    // error tries again.
    embedded_by_descriptor_.emplace(*descriptor, embedded);
    return embedded;
}

// Resolves with max_reference_depth as the depth. /FontFile, /FontFile2 and /FontFile3 are tried
// in order, skipping entries that are missing or resolve to no stream; the first valid program
// gives true.
Result<bool, PdfError> font_is_embedded(const ObjectStore& document, const PdfDict& font, const SafetyLimits& limits) {
    const std::uint64_t depth = limits.max_reference_depth;
    const PdfValue* entry = font.get("FontDescriptor");
    if (!entry) return false;
    auto descriptor = resolve_optional(document, *entry, depth);
    if (!descriptor) return std::move(descriptor).error();
    const PdfDict* d = *descriptor ? (*descriptor)->as_dict() : nullptr;
    if (!d) return false;
    for (std::string_view key : {"FontFile", "FontFile2", "FontFile3"}) {
        const PdfValue* file = d->get(key);
        if (!file) continue;
        auto stream = resolve_optional(document, *file, depth);
        if (!stream) return std::move(stream).error();
        if (!*stream || !(*stream)->as_stream()) continue;
        auto valid = valid_font_program(key, *(*stream)->as_stream(), limits.max_decoded_stream_size);
        if (!valid) return std::move(valid).error();
        if (*valid) return true;
    }
    return false;
}

std::optional<PdfError> check_font_stream_limits(const ObjectStore& document, const std::vector<PdfValue>& fonts,
                                                 const SafetyLimits& limits) {
    const std::uint64_t depth = limits.max_reference_depth;
    std::set<PdfObjectId> decoded;
    auto check_stream = [&](const PdfValue* entry) -> std::optional<PdfError> {
        if (!entry) return std::nullopt;
        // A stream reached by reference is decoded at most once per call, while direct streams are
        // decoded each time they are met. The bytes are discarded, because only a decoding error
        // matters here.
        if (auto id = entry->as_reference(); id && !decoded.insert(*id).second) return std::nullopt;
        auto resolved = resolve_optional(document, *entry, depth);
        if (!resolved) return std::move(resolved).error();
        const PdfStreamObject* stream = *resolved ? (*resolved)->as_stream() : nullptr;
        if (!stream) return std::nullopt;
        auto bytes = decode_font_stream(*stream, limits.max_decoded_stream_size);
        if (!bytes) return std::move(bytes).error();
        return std::nullopt;
    };
    // Returns the resolved dictionary, or null for anything else, so the loop can go on to
    // /DescendantFonts without resolving the font again.
    auto check_font = [&](const PdfValue& value) -> Result<const PdfDict*, PdfError> {
        auto resolved = resolve_optional(document, value, depth);
        if (!resolved) return std::move(resolved).error();
        const PdfDict* font = *resolved ? (*resolved)->as_dict() : nullptr;
        if (!font) return font;
        if (auto e = check_stream(font->get("Encoding"))) return *e;
        if (auto e = check_stream(font->get("ToUnicode"))) return *e;
        if (const PdfValue* d = font->get("FontDescriptor")) {
            auto descriptor = resolve_optional(document, *d, depth);
            if (!descriptor) return std::move(descriptor).error();
            if (const PdfDict* dict = *descriptor ? (*descriptor)->as_dict() : nullptr) {
                for (std::string_view key : {"FontFile", "FontFile2", "FontFile3"}) {
                    if (auto e = check_stream(dict->get(key))) return *e;
                }
            }
        }
        return font;
    };
    for (const PdfValue& value : fonts) {
        auto font = check_font(value);
        if (!font) return std::move(font).error();
        if (!*font) continue;
        const PdfValue* descendants = (*font)->get("DescendantFonts");
        if (!descendants) continue;
        auto resolved = resolve_optional(document, *descendants, depth);
        if (!resolved) return std::move(resolved).error();
        const PdfArray* items = *resolved ? (*resolved)->as_array() : nullptr;
        // Only the first descendant is checked, and that descendant's own /DescendantFonts is not
        // followed.
        if (!items || items->empty()) continue;
        auto descendant = check_font((*items)[0]);
        if (!descendant) return std::move(descendant).error();
    }
    return std::nullopt;
}

}  // namespace orlune::fonts
