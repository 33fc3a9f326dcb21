/*
 * Scans every XObject that content execution recorded and collects findings into an
 * XObjectSummary: JPEG 2000 facts for drawn JPXDecode images, image dictionary entries, form
 * entries and PostScript XObjects. For a JPEG 2000 image, inspect gets its bytes through
 * jpeg2000_bytes, reads either a bare codestream with parse_codestream or a JP2 box tree with
 * walk_boxes into one Jpeg2000Facts, and judge_jpeg2000 turns those facts into failures. Each
 * finding carries the XObject's object id when it has one. Any resolution or decode error ends the
 * scan and is returned instead of a summary.
 */
#include "orlune/xobjects/xobject_inspection.h"

#include <algorithm>

#include "orlune/base/big_endian.h"
#include "orlune/base/text_format.h"
#include "orlune/cos/object_resolution.h"
#include "orlune/reader/pdf_reader.h"

namespace orlune::xobjects {

namespace {

using Status = std::optional<PdfError>;
using Bytes = std::span<const std::uint8_t>;


// The image size segment (SIZ) of a raw JPEG 2000 codestream: the component
// count and each component's bit depth.
void parse_codestream(Bytes data, Jpeg2000Facts& facts) {
    // Scans byte by byte for the SIZ marker FF 51; when none is found, marker stops at data.size()
    // - 1 (or 0 for empty data) and the check below returns with facts unchanged.
    std::size_t marker = 0;
    while (marker + 1 < data.size() && !(data[marker] == 0xFF && data[marker + 1] == 0x51)) ++marker;
    if (marker + 1 >= data.size()) return;
    if (marker + 4 > data.size()) return;
    // Lsiz counts the segment from its own first byte, not the two marker bytes, so the segment
    // ends at marker + 2 + lsiz.
    const std::uint32_t lsiz = *read_u16(data, marker + 2);
    // A segment with fewer than the 36 fixed bytes (Rsiz through Csiz) after Lsiz is ignored.
    if (marker + 2 + lsiz > data.size() || lsiz < 2 || lsiz - 2 <= 35) return;
    // Csiz, the declared component count, follows Rsiz and the eight four-byte size fields, 38
    // bytes past the marker.
    const std::uint32_t csiz = *read_u16(data, marker + 38);
    std::vector<unsigned> depths;
    // One three-byte record (Ssiz, XRsiz, YRsiz) per component follows Csiz, counted from what
    // Lsiz leaves after the 36 fixed bytes: lsiz 41 leaves 39 bytes, room for k = 0 only, so one
    // depth is read.
    for (std::uint32_t k = 0; 36 + 3 * k < lsiz - 2; ++k) {
        // The low seven bits of Ssiz hold depth minus one; the top bit marks signed samples and is
        // dropped, so 0x07 and 0x87 both give 8.
        depths.push_back((data[marker + 40 + 3 * k] & 0x7Fu) + 1);
    }
    facts.bit_depths.insert(facts.bit_depths.end(), depths.begin(), depths.end());
    // channels is taken from Csiz only when Lsiz holds a record for every declared component; the
    // depths are appended either way.
    if (depths.size() >= csiz) facts.channels = static_cast<std::uint16_t>(csiz);
}

// A box (ISO/IEC 15444-1, I.4): LBox, the big-endian length of the whole box,
// and TBox, its type. LBox 1 puts the length in the eight bytes (XLBox) after
// TBox; LBox 0 makes the box run to the end of the data that holds it. Any
// other LBox below 8, or a length shorter than its header or longer than the
// data, ends the walk.
void walk_boxes(Bytes data, Jpeg2000Facts& facts, unsigned nesting) {
    // at only moves by a length already checked against left, so it never passes data.size() and
    // the subtraction in the loop test cannot wrap.
    std::size_t at = 0;
    while (data.size() - at >= 8) {
        const std::size_t left = data.size() - at;
        const std::uint32_t lbox = *read_u32(data, at);
        std::size_t header = 8;
        std::uint64_t length = lbox;
        if (lbox == 1) {
            if (left < 16) return;
            header = 16;
            // XLBox is 64 bits wide; the check below rejects it unless it fits the remaining
            // bytes, so the size_t casts further on cannot lose bits.
            length = *read_u64(data, at + 8);
        } else if (lbox == 0) {
            // With LBox 0 the box takes all remaining bytes, so at reaches data.size() and the
            // walk ends after this box.
            length = left;
        }
        if (length < header || length > left) return;
        const std::string_view type(reinterpret_cast<const char*>(data.data() + at + 4), 4);
        const Bytes body = data.subspan(at + header, static_cast<std::size_t>(length) - header);
        // ihdr body: HEIGHT and WIDTH (four bytes each), then NC at 8 and BPC at 10, decoded like
        // Ssiz; a later ihdr overwrites channels but adds another depth.
        if (type == "ihdr" && body.size() > 10) {
            facts.channels = static_cast<std::uint16_t>(*read_u16(body, 8));
            facts.bit_depths.push_back((body[10] & 0x7Fu) + 1);
        } else if (type == "colr" && body.size() > 2) {
            const std::uint8_t method = body[0];
            facts.colour_methods.push_back(method);
            if (body[2] == 1) ++facts.approx_one_count;
            if (body.size() > 6 && method == 1) facts.enumerated_colour_space = *read_u32(body, 3);
        } else if ((type == "jp2h" || type == "jp2c") && nesting < 8) {
            // A superbox nests only one level in a well-formed file; the
            // bound keeps a crafted file from nesting without end.
            walk_boxes(body, facts, nesting + 1);
        }
        // Moving by the whole length skips unknown boxes and the body of any box already handled.
        at += static_cast<std::size_t>(length);
    }
}

// Filter may be a single name or an array; JPXDecode anywhere in the array counts.
bool is_jpx_filter(const PdfValue* filter) {
    if (!filter) return false;
    if (filter->is_name("JPXDecode")) return true;
    if (const PdfArray* items = filter->as_array()) {
        return std::any_of(items->begin(), items->end(), [](const PdfValue& v) { return v.is_name("JPXDecode"); });
    }
    return false;
}

// The JPEG 2000 data of an image stream: the raw content when JPXDecode is its
// only filter, otherwise what the filters before JPXDecode decode to.
Result<std::string, PdfError> jpeg2000_bytes(const ObjectStore& store, const PdfStreamObject& stream,
                                            const SafetyLimits& limits) {
    // Every branch measures against this per-stream cap and reports ContentDecodeLimit with the
    // cap as its limit.
    const std::uint64_t cap = limits.max_decoded_stream_size;
    const PdfValue* filter = stream.dict.get("Filter");
    const PdfArray* chain = filter ? filter->as_array() : nullptr;
    const bool only_jpx = filter->is_name("JPXDecode") || (chain && chain->size() == 1 && (*chain)[0].is_name("JPXDecode"));
    const bool jpx_last = chain && !chain->empty() && chain->back().is_name("JPXDecode");
    // Three cases: JPXDecode alone returns the undecoded content, JPXDecode last in an array
    // decodes only the filters before it, and any other setting is decoded in full by the reader.
    if (only_jpx || jpx_last) {
        auto raw = reader_raw_stream_bytes(stream);
        if (!raw) return PdfError::parse(std::move(raw).error());
        // The raw content is held to the cap even when no filter will run on it.
        if (raw->size() > cap) return PdfError::with_limit(PdfError::Kind::ContentDecodeLimit, cap);
        if (only_jpx) return std::move(raw).value();
        // The filters before JPXDecode, with their parameters.
        PdfArray filters(chain->begin(), chain->end() - 1);
        // Stays a default PdfValue when DecodeParms is absent or resolves to nothing.
        PdfValue parms_value;
        if (const PdfValue* parms = stream.dict.get("DecodeParms")) {
            auto resolved = resolve_optional(store, *parms, limits.max_reference_depth);
            if (!resolved) return std::move(resolved).error();
            if (*resolved) parms_value = std::move(**resolved);
        }
        // A DecodeParms array is cut to the kept filters so each entry still pairs with its
        // filter: Filter [/FlateDecode /JPXDecode] with DecodeParms [<<...>> null] becomes
        // [/FlateDecode] with [<<...>>].
        if (const PdfArray* p = parms_value.as_array()) {
            parms_value = PdfValue::array(PdfArray(p->begin(), p->begin() + std::min(p->size(), filters.size())));
        }
        DecodedStream decoded = reader_decode_bytes(*raw, PdfValue::array(std::move(filters)), parms_value, cap);
        if (decoded.status == DecodeStatus::CapExceeded) {
            return PdfError::with_limit(PdfError::Kind::ContentDecodeLimit, cap);
        }
        // Other decode failures become Parse errors not marked as the reader's decompression cap.
        if (decoded.status != DecodeStatus::Ok) return PdfError::parse(ReaderError{decoded.message, false});
        return std::move(decoded.bytes);
    }
    DecodedStream decoded = reader_decode_stream(stream, cap);
    if (decoded.status == DecodeStatus::CapExceeded) return PdfError::with_limit(PdfError::Kind::ContentDecodeLimit, cap);
    if (decoded.status != DecodeStatus::Ok) return PdfError::parse(ReaderError{decoded.message, false});
    return std::move(decoded.bytes);
}

// Each failed check appends one finding to the list indexed by its Jpeg2000Check, so one image
// adds up to five findings.
void judge_jpeg2000(const Jpeg2000Facts& facts, std::optional<PdfObjectId> id, XObjectSummary& out) {
    auto add = [&](Jpeg2000Check check, std::string text) {
        out.jpeg2000_failures[static_cast<std::size_t>(check)].push_back({std::move(text), id});
    };
    // Only a known channel count is judged; 1, 3 and 4 pass, so an NC or Csiz of 2 gives "has 2
    // colour channels".
    if (facts.channels && *facts.channels != 1 && *facts.channels != 3 && *facts.channels != 4) {
        add(Jpeg2000Check::Channels, format_text("has {} colour channels", unsigned{*facts.channels}));
    }
    // With several colr boxes exactly one must have APPROX 1: two boxes both with APPROX 0 fail,
    // as do two both with APPROX 1; a single box is not judged here.
    if (facts.colour_methods.size() > 1 && facts.approx_one_count != 1) {
        add(Jpeg2000Check::ColourSpecCount, "has an invalid number of APPROX=1 colour specifications");
    }
    // A METH outside 1..3 in any colr box fails, not only in the first.
    if (std::any_of(facts.colour_methods.begin(), facts.colour_methods.end(),
                    [](std::uint8_t m) { return m < 1 || m > 3; })) {
        add(Jpeg2000Check::ColourMethod, "has an invalid JPEG2000 colour method");
    }
    if (facts.enumerated_colour_space == 19u) add(Jpeg2000Check::EnumeratedColourSpace, "uses enumerated colour space 19 (CIEJab)");
    const auto& depths = facts.bit_depths;
    // adjacent_find with not_equal_to finds the first neighbouring pair that differs, so the check
    // fails unless all depths are equal and within 1..38: {8, 8, 16} fails, {8, 8, 8} passes.
    if (!depths.empty() &&
        (std::any_of(depths.begin(), depths.end(), [](unsigned d) { return d < 1 || d > 38; }) ||
         std::adjacent_find(depths.begin(), depths.end(), std::not_equal_to<>()) != depths.end())) {
        add(Jpeg2000Check::BitDepth, "has an invalid or inconsistent bit depth");
    }
}

}  // namespace

// walk_boxes recurses only while nesting is below 8, so boxes more than eight superbox levels down
// are not read.
void parse_jp2_boxes(std::span<const std::uint8_t> bytes, Jpeg2000Facts& facts) { walk_boxes(bytes, facts, 0); }

Result<XObjectSummary, PdfError> inspect(const ObjectStore& document, const ContentExecutionSummary& content,
                                         const SafetyLimits& limits, InspectionNeed need) {
    XObjectSummary out;
    // NotApplicable skips all work and returns an empty summary.
    if (need == InspectionNeed::NotApplicable) return out;
    const std::uint64_t max_depth = limits.max_reference_depth;
    for (const auto& [key, use] : content.xobjects) {
        const PdfDict* dict = dictionary_based(use.object);
        // Uses whose object yields no dictionary are skipped with no finding.
        if (!dict) continue;
        const std::optional<PdfObjectId> id = key.object_id();
        auto subtype = resolved_name(document, *dict, "Subtype", max_depth);
        // A failure resolving any entry ends inspect with that error, dropping the findings
        // gathered so far.
        if (!subtype) return std::move(subtype).error();
        // Use as an explicit mask alone is not drawn, so such an image gets the dictionary checks
        // below but no JPEG 2000 or image bit-depth check.
        const bool drawn = use.painted || use.alternate || use.soft_mask;

        if (*subtype == "Image") {
            const PdfStreamObject* stream = use.object.as_stream();
            if (drawn && stream && is_jpx_filter(dict->get("Filter"))) {
                auto bytes = jpeg2000_bytes(document, *stream, limits);
                if (!bytes) return std::move(bytes).error();
                Bytes data(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
                Jpeg2000Facts facts;
                // FF 4F is the JPEG 2000 start-of-codestream marker, so such bytes are read as a
                // bare codestream; anything else is read as JP2 boxes.
                if (data.size() >= 2 && data[0] == 0xFF && data[1] == 0x4F) {
                    parse_codestream(data, facts);
                } else {
                    parse_jp2_boxes(data, facts);
                }
                judge_jpeg2000(facts, id, out);
            }
            if (drawn || use.explicit_mask) {
                if (contains_key(*dict, "OPI")) out.image_opi.push_back({"image dictionary contains /OPI", id});
                if (contains_key(*dict, "Alternates")) {
                    out.image_alternates.push_back({"image dictionary contains /Alternates", id});
                }
                if (contains_key(*dict, "Interpolate")) {
                    auto interpolate = resolved_bool(document, *dict, "Interpolate", max_depth);
                    if (!interpolate) return std::move(interpolate).error();
                    // Only a value equal to true is reported; false or an empty result passes.
                    if (*interpolate == true) {
                        out.image_interpolate.push_back({"image dictionary /Interpolate is not false", id});
                    }
                }
                auto bits = resolved_integer(document, *dict, "BitsPerComponent", max_depth);
                if (!bits) return std::move(bits).error();
                const PdfValue* mask_flag = dict->get("ImageMask");
                // ImageMask is read from the dictionary without resolving a reference; it counts
                // only when as_bool gives true.
                const bool image_mask = mask_flag && mask_flag->as_bool() && *mask_flag->as_bool();
                // An explicit mask must declare 1 bit per component; a missing BitsPerComponent is
                // not reported.
                if (use.explicit_mask && *bits && **bits != 1) {
                    out.mask_bits_per_component.push_back(
                        {format_text("image mask dictionary has /BitsPerComponent {}", **bits), id});
                }
                // Stencil masks (ImageMask true) are left out; for other drawn images depths 1, 2,
                // 4 and 8 pass, and a value such as 16 is recorded together with the number.
                if (drawn && *bits && !image_mask) {
                    const std::int64_t b = **bits;
                    if (b != 1 && b != 2 && b != 4 && b != 8) {
                        out.unusual_image_bit_depths.push_back(
                            {{format_text("image dictionary has /BitsPerComponent {}", b), id}, b});
                    }
                }
            }
        }

        // Not an else branch of the Image case: an appearance is checked here whatever its
        // Subtype, so an image used as an appearance can be reported by both blocks.
        if (*subtype == "Form" || use.appearance) {
            if (contains_key(*dict, "OPI")) out.form_opi.push_back({"Form dictionary contains /OPI", id});
            auto subtype2 = resolved_name(document, *dict, "Subtype2", max_depth);
            if (!subtype2) return std::move(subtype2).error();
            // Subtype2 /PS is enough; otherwise a PS entry counts only when it resolves to a
            // stream, so /PS null or a dictionary passes.
            bool postscript = *subtype2 == "PS";
            if (!postscript) {
                if (const PdfValue* ps = dict->get("PS")) {
                    auto resolved = resolve_optional(document, *ps, max_depth);
                    if (!resolved) return std::move(resolved).error();
                    postscript = *resolved && (*resolved)->as_stream();
                }
            }
            if (postscript) out.form_postscript.push_back({"Form dictionary contains /PS or /Subtype2 /PS", id});
            if (contains_key(*dict, "Ref")) out.form_reference.push_back({"Form dictionary contains /Ref", id});
        }

        // A PostScript XObject used only in ways other than drawing or explicit masking is not
        // reported.
        if (*subtype == "PS" && (drawn || use.explicit_mask)) {
            out.postscript_xobject.push_back({"XObject has /Subtype /PS", id});
        }
    }
    return out;
}

}  // namespace orlune::xobjects
