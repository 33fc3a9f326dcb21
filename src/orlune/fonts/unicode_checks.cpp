/*
 * Runs the Unicode-mapping checks over every recorded font use in `scan.uses`.
 * inspect_rendered_unicode_mappings handles visible uses that showed bytes: it first asks
 * unicode_mapping_exception whether the font needs no ToUnicode, then checks that the CMap maps
 * every shown code. inspect_unicode_values handles all other uses, so each use is checked once for
 * reserved CMap values, and the `true`/`false` flag records which pass found them.
 * inspect_unicode_pua_actual_text flags uses whose text maps to private use characters outside
 * /ActualText. Parsed CMaps are shared through cached_unicode_cmap, keyed by object id, and any
 * PdfError stops a pass and is returned.
 */
#include "orlune/fonts/unicode_checks.h"

#include <algorithm>
#include <bitset>
#include <deque>
#include <limits>
#include <set>
#include <unordered_set>
#include <utility>

#include "orlune/base/big_endian.h"
#include "orlune/base/text_format.h"
#include "orlune/content/font_encodings.h"
#include "orlune/cos/object_resolution.h"
#include "orlune/fonts/cid_system_info.h"
#include "orlune/fonts/cmaps.h"
#include "orlune/fonts/font_scanner.h"
#include "orlune/fonts/glyph_names.h"

namespace orlune {

namespace fonts {

namespace {

using Status = std::optional<PdfError>;

// Type1 and MMType1 are treated alike; only these fonts have their descriptor, /CharSet and
// embedded FontFile read in unicode_mapping_exception.
bool is_simple_type1(const RecordedFont& use) { return use.subtype == "Type1" || use.subtype == "MMType1"; }

// The glyph names of StandardEncoding.
bool is_standard_glyph_name(std::string_view name) {
    // Built once, then only read.
    static const std::set<std::string, std::less<>> names = [] {
        // Codes that StandardEncoding leaves unassigned give no name and are skipped.
        // `std::less<>` lets `contains` look up a string_view without building a string.
        std::set<std::string, std::less<>> out;
        for (unsigned code = 0; code < 256; ++code) {
            if (auto n = predefined_glyph_name(PredefinedEncoding::Standard, static_cast<std::uint8_t>(code))) {
                out.emplace(*n);
            }
        }
        return out;
    }();
    return names.contains(name);
}

// The names a Type 1 /CharSet string lists ("/A/B/space"): the text after
// each solidus up to white space. Nothing when the text is not UTF-8.
std::vector<std::string_view> charset_glyph_names(std::string_view text) {
    std::vector<std::string_view> names;
    // An empty result makes the `all` test in unicode_mapping_exception fail, because that test
    // requires at least one name.
    if (!is_valid_utf8(text)) return names;
    constexpr std::string_view kWhiteSpace = " \t\r\n\f\v";
    std::size_t slash = text.find('/');
    while (slash != std::string_view::npos) {
        // Each part is the text between one solidus and the next. For "/A /B/space" the parts are
        // "A ", "B" and "space", and trimming gives A, B and space. A part of only white space, as
        // in "// A", is dropped.
        const std::size_t next = text.find('/', slash + 1);
        std::string_view part = text.substr(slash + 1, next == std::string_view::npos ? std::string_view::npos
                                                                                      : next - slash - 1);
        const std::size_t start = part.find_first_not_of(kWhiteSpace);
        if (start != std::string_view::npos) {
            part.remove_prefix(start);
            names.push_back(part.substr(0, part.find_first_of(kWhiteSpace)));
        }
        slash = next;
    }
    return names;
}

// Whether the PDF reader could name the encoding of a font dictionary: its
// /Type is the name Font and its /Encoding, when there is one, is a name, a
// reference, or a dictionary of the encoding-dictionary form.
bool font_encoding_is_readable(const PdfDict& font) {
    const std::string* type = font.type();
    // A dictionary without a /Type name of Font is never readable.
    if (!type || *type != "Font") return false;
    const PdfValue* encoding = font.get("Encoding");
    // An absent or null /Encoding counts as readable, as does any name or reference; references
    // are not followed.
    if (!encoding || encoding->is_null() || encoding->as_name() || encoding->as_reference()) return true;
    const PdfDict* dict = encoding->as_dict();
    if (!dict) return false;
    const PdfValue* base = dict->get("BaseEncoding");
    // A /BaseEncoding that is present must be a name or a reference.
    if (base && !base->as_name() && !base->as_reference()) return false;
    const PdfValue* differences = dict->get("Differences");
    if (!differences || differences->as_reference()) return true;
    const PdfArray* items = differences->as_array();
    if (!items) return false;
    // Each /Differences element must be an integer, a name or a reference. An empty array passes.
    return std::all_of(items->begin(), items->end(), [](const PdfValue& v) {
        return v.as_integer() || v.as_name() || v.as_reference();
    });
}

// Whether PDF/A-2 and PDF/A-3 let a Type 3 font's rendered text go without
// (some of) its ToUnicode entries: every shown byte that `cmap` does not map
// (every shown byte without a CMap) selects a glyph whose name gives its
// Unicode text by itself. Only fonts whose encoding the PDF reader can name
// qualify.
Result<bool, PdfError> type3_glyph_names_map_to_unicode(RecordedFont& use, const UnicodeCmap* cmap) {
    // Every other subtype answers false without an error.
    if (use.subtype != "Type3" || !font_encoding_is_readable(*use.view.font())) return false;
    auto encoding = use.view.simple_encoding();
    if (!encoding) return std::move(encoding).error();
    for (std::uint8_t byte : use.unique_shown_bytes) {
        // Each shown byte is tried as a one-byte code. Bytes the CMap maps need no glyph name.
        if (cmap && cmap->destination(std::string(1, static_cast<char>(byte)))) continue;
        const std::optional<std::string> name = (*encoding)->glyph_name(byte);
        // One byte whose glyph is unnamed, or whose name gives no Unicode text, rejects the whole
        // font.
        if (!name || !glyph_name_maps_to_unicode(*name)) return false;
    }
    return true;
}

void invalid_unicode_mapping(FontScan& scan, const RecordedFont& use, std::string_view message, bool exempt) {
    // When `exempt` is set, the entry at the back of invalid_unicode_mappings is also copied to
    // the Type 3 exemption list. That entry is the one this scan.fail call appended, so the
    // failure is listed in both places.
    scan.fail(scan.out.invalid_unicode_mappings, use, message);
    if (exempt) scan.out.unicode_mapping_type3_exemptions.push_back(scan.out.invalid_unicode_mappings.back());
}

// The ToUnicode CMap of a font whose /ToUnicode resolves to a stream; null
// otherwise, and for a malformed CMap.
Result<std::shared_ptr<const UnicodeCmap>, PdfError> font_unicode_cmap(FontScan& scan, FontView& font) {
    auto to_unicode = font.to_unicode();
    if (!to_unicode) return std::move(to_unicode).error();
    // An absent /ToUnicode, or one that is not a stream, gives a null CMap and no error.
    if (!**to_unicode) return std::shared_ptr<const UnicodeCmap>{};
    return cached_unicode_cmap(scan, *(*to_unicode)->referring, *(*to_unicode)->stream());
}

// The Type0 font's decoder for splitting shown bytes into codes; absent
// without /Encoding.
Result<std::optional<CmapDecoder>, PdfError> code_decoder(FontScan& scan, const PdfDict& font) {
    const PdfValue* encoding = font.get("Encoding");
    if (!encoding) return std::optional<CmapDecoder>{};
    auto decoder = scan.cmap_decoders.get(scan.document, *encoding, scan.limits.max_decoded_stream_size, scan.limits);
    if (!decoder) return std::move(decoder).error();
    return std::optional<CmapDecoder>{std::move(decoder).value()};
}

// U+E000-U+F8FF and the supplementary private use planes 15 and 16.
bool is_private_use(std::uint32_t c) {
    // Covers three ranges: the BMP area E000-F8FF, and planes 15 and 16. The last two code points
    // of each plane (FFFFE-FFFFF, 10FFFE-10FFFF) are left out.
    return (c >= 0xE000 && c <= 0xF8FF) || (c >= 0xF0000 && c <= 0xFFFFD) || (c >= 0x100000 && c <= 0x10FFFD);
}

// Destination text that decodes as UTF-16 (a trailing odd byte dropped) and
// holds a private use character.
bool maps_to_private_use(std::string_view destination) {
    std::optional<std::uint32_t> high;
    bool found = false;
    // Code units are read in pairs of bytes, high byte first. The loop condition `i + 1 < size`
    // drops a trailing odd byte.
    for (std::size_t i = 0; i + 1 < destination.size(); i += 2) {
        const std::uint32_t unit = *read_u16(destination, i);
        if (high) {
            // A high surrogate must be followed by a low one; otherwise the whole destination
            // counts as not private use.
            if (unit < 0xDC00 || unit > 0xDFFF) return false;
            // For example, DB80 DC00 gives 0x10000 + (0x380 << 10) + 0 = U+F0000, the first code
            // point of plane 15.
            found = found || is_private_use(0x10000 + ((*high - 0xD800) << 10) + (unit - 0xDC00));
            high.reset();
        } else if (unit >= 0xD800 && unit <= 0xDBFF) {
            high = unit;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            // A low surrogate with no high surrogate before it rejects the destination.
            return false;
        } else {
            found = found || is_private_use(unit);
        }
    }
    // A destination ending in an unpaired high surrogate is rejected even if an earlier character
    // was private use.
    return found && !high;
}

// (page object, marked-content id) pairs whose text a structure element's
// /ActualText replaces.
struct CoveredContent {
    PdfObjectId page;
    std::int64_t mcid = 0;
    bool operator==(const CoveredContent&) const = default;
};
struct CoveredContentHash {
    std::size_t operator()(const CoveredContent& c) const noexcept {
        // Equal pairs give equal hashes, which unordered_set requires; the multiply by 31 mixes
        // the page hash with the MCID hash.
        return PdfObjectIdHash{}(c.page) * 31 + std::hash<std::int64_t>{}(c.mcid);
    }
};
using ActualTextCoverage = std::unordered_set<CoveredContent, CoveredContentHash>;

// The MCIDs a structure element's /K names directly: integers, integers in
// (nested) arrays and marked-content reference dictionaries with an integer
// /MCID. References are not followed.
void collect_marked_content_ids(const PdfValue& kids, std::vector<std::int64_t>& out) {
    // An explicit work list walks nested arrays instead of recursion, so deep nesting does not
    // grow the call stack.
    std::vector<const PdfValue*> pending{&kids};
    while (!pending.empty()) {
        const PdfValue* v = pending.back();
        pending.pop_back();
        if (const std::int64_t* n = v->as_integer()) {
            out.push_back(*n);
        } else if (const PdfArray* items = v->as_array()) {
            // Reversed so the elements come out in array order.
            for (auto it = items->rbegin(); it != items->rend(); ++it) pending.push_back(&*it);
        } else if (const PdfDict* d = v->as_dict()) {
            const PdfValue* mcid = d->get("MCID");
            // A dictionary without an integer /MCID contributes nothing.
            if (mcid && mcid->as_integer()) out.push_back(*mcid->as_integer());
        }
    }
}

ActualTextCoverage actual_text_mcid_coverage(const ObjectStore& document) {
    ActualTextCoverage coverage;
    std::vector<std::int64_t> mcids;
    // Every object in the store is examined, not just those reached through a structure tree. Any
    // dictionary qualifies if it has /Type StructElem, a string /ActualText, a reference /Pg and a
    // /K.
    for (const auto& [id, value] : document.objects) {
        const PdfDict* element = value.as_dict();
        if (!element) continue;
        const PdfValue* type = element->get("Type");
        const PdfValue* actual_text = element->get("ActualText");
        const PdfValue* page = element->get("Pg");
        const PdfValue* kids = element->get("K");
        if (!type || !type->is_name("StructElem") || !actual_text || !actual_text->as_string() || !page ||
            !page->as_reference() || !kids) {
            continue;
        }
        // The buffer is reused across elements. Each found MCID is paired with the element's own
        // /Pg reference.
        mcids.clear();
        collect_marked_content_ids(*kids, mcids);
        for (std::int64_t mcid : mcids) coverage.insert({*page->as_reference(), mcid});
    }
    return coverage;
}

}  // namespace

Result<std::shared_ptr<const UnicodeCmap>, PdfError> cached_unicode_cmap(FontScan& scan, const PdfValue& referring,
                                                                         const PdfStreamObject& stream) {
    // Only a ToUnicode given by reference is cached. A direct stream is decoded and parsed again
    // on every call.
    const std::optional<PdfObjectId> id = referring.as_reference();
    if (id) {
        if (auto found = scan.unicode_cmaps.find(*id); found != scan.unicode_cmaps.end()) return found->second;
    }
    // The decoded bytes count against both the per-stream limit and the total decoded-content
    // limit.
    auto bytes = cached_font_stream(scan.programs.decoded_font_streams, scan.programs.total_decoded_stream_bytes,
                                    referring, stream, scan.limits.max_decoded_stream_size,
                                    scan.limits.max_total_decoded_content_size);
    if (!bytes) return std::move(bytes).error();
    // A parse error is returned as an error. A successful parse with an empty result means the
    // CMap is malformed.
    auto parsed = UnicodeCmap::parse(**bytes, scan.limits.max_unicode_cmap_mappings);
    if (!parsed) return std::move(parsed).error();
    std::shared_ptr<const UnicodeCmap> cmap;
    if (*parsed) cmap = std::make_shared<const UnicodeCmap>(std::move(**parsed));
    // A malformed CMap is remembered as null, so fonts sharing it do not
    // parse it again.
    if (id) scan.unicode_cmaps.emplace(*id, cmap);
    return cmap;
}

Result<bool, PdfError> unicode_mapping_exception(FontScan& scan, RecordedFont& use) {
    // Bounds reference following when cid_system_info resolves the descendant's /CIDSystemInfo.
    const std::uint64_t depth = scan.limits.max_reference_depth;
    const std::string subtype = use.subtype.value_or("");

    // The embedded Type 1 program, for its built-in encoding.
    std::shared_ptr<const CachedType1Program> program;
    const PdfDict* descriptor = nullptr;
    // The embedded program is loaded only for Type 1 fonts that have a descriptor with a FontFile
    // stream. Otherwise `program` stays null and only the PDF encoding names glyphs.
    if (is_simple_type1(use)) {
        auto d = use.view.descriptor();
        if (!d) return std::move(d).error();
        descriptor = *d;
        if (descriptor) {
            auto file = use.view.font_file(FontFileKey::FontFile);
            if (!file) return std::move(file).error();
            if (**file) {
                auto p = cached_type1_program(scan.programs, *(*file)->referring, *(*file)->stream(),
                                              scan.limits.max_decoded_stream_size,
                                              scan.limits.max_total_decoded_content_size);
                if (!p) return std::move(p).error();
                program = std::move(*p);
            }
        }
    }

    if (is_simple_type1(use) || subtype == "TrueType" || subtype == "Type3") {
        auto encoding = use.view.simple_encoding();
        if (!encoding) return std::move(encoding).error();
        // A predefined base other than Standard, with no /Differences, exempts the font. For
        // example, WinAnsiEncoding with no differences returns true.
        if ((*encoding)->base && *(*encoding)->base != PredefinedEncoding::Standard &&
            (*encoding)->differences.empty()) {
            return true;
        }
        // TrueType and Type 3 fonts are only exempted by the base-encoding rule above.
        if (!is_simple_type1(use)) return false;

        if (descriptor) {
            auto charset = use.view.charset();
            if (!charset) return std::move(charset).error();
            if (const PdfString* text = (*charset)->value.as_string()) {
                const auto names = charset_glyph_names(text->bytes);
                // Both lambda calls take a plain function test. A /CharSet whose names are all
                // standard, or all symbol names, exempts the font.
                const auto all = [&](bool (*test)(std::string_view)) {
                    return !names.empty() && std::all_of(names.begin(), names.end(), test);
                };
                if (all(is_standard_glyph_name) || all(is_symbol_glyph_name)) return true;
            }
        }

        // Every shown glyph a symbol. Which bytes were shown matters, not how
        // often or in which order.
        bool named = false;
        for (std::uint8_t byte : use.unique_shown_bytes) {
            // Names are found in order: the PDF encoding first, then the program's built-in code
            // table, then StandardEncoding when the built-in encoding declares it as its base.
            std::optional<std::string> name = (*encoding)->glyph_name(byte);
            if (!name && program) {
                const Type1ProgramEncoding& builtin = program->encoding();
                if (auto n = builtin.names.find(byte); n != builtin.names.end()) {
                    name = n->second;
                } else if (builtin.standard_base) {
                    if (auto s = predefined_glyph_name(PredefinedEncoding::Standard, byte)) name = std::string(*s);
                }
            }
            // Bytes that get no name from any source are ignored. Any named non-symbol glyph ends
            // the test with false.
            if (!name) continue;
            if (!is_symbol_glyph_name(*name)) return false;
            named = true;
        }
        // When no shown byte got a name, this is false, so a font whose bytes are all unnamed is
        // not exempt.
        return named;
    }

    if (subtype == "Type0") {
        auto descendant = use.view.descendant();
        if (!descendant) return std::move(descendant).error();
        // A Type0 font without a descendant is not exempt.
        if (!*descendant) return false;
        auto info = cid_system_info(scan.document, **descendant, depth);
        if (!info) return std::move(info).error();
        if (!*info || (*info)->registry != "Adobe") return false;
        const std::string& ordering = (*info)->ordering;
        // Only an Adobe registry with the GB1, CNS1, Japan1 or Korea1 ordering exempts a Type0
        // font.
        return ordering == "GB1" || ordering == "CNS1" || ordering == "Japan1" || ordering == "Korea1";
    }
    return false;
}

Status inspect_rendered_unicode_mappings(FontScan& scan) {
    for (auto& [key, use] : scan.uses) {
        // Uses that are not visible, or that showed no bytes, are left to inspect_unicode_values.
        if (!use.visible || use.shown_bytes.empty()) continue;
        if (!use.view.font()) continue;
        const PdfDict& font = *use.view.font();
        // An exempt font is skipped before its /ToUnicode is even looked at.
        auto exempt = unicode_mapping_exception(scan, use);
        if (!exempt) return std::move(exempt).error();
        if (*exempt) continue;

        const PdfValue* to_unicode = font.get("ToUnicode");
        if (!to_unicode) {
            // With no CMap at all, every shown byte must have a glyph name that maps to Unicode
            // for the failure to count as a Type 3 exemption.
            auto by_name = type3_glyph_names_map_to_unicode(use, nullptr);
            if (!by_name) return std::move(by_name).error();
            invalid_unicode_mapping(scan, use, "does not define a ToUnicode CMap for rendered text", *by_name);
            continue;
        }
        auto target = use.view.to_unicode();
        if (!target) return std::move(target).error();
        if (!(*target)->resolved) {
            scan.fail(scan.out.invalid_unicode_mappings, use, "has an unresolved ToUnicode entry");
            continue;
        }
        if (!(*target)->stream()) {
            scan.fail(scan.out.invalid_unicode_mappings, use, "has a ToUnicode entry that is not a CMap stream");
            continue;
        }
        // The raw /ToUnicode value is passed so that a reference keys the shared CMap cache.
        auto cmap = cached_unicode_cmap(scan, *to_unicode, *(*target)->stream());
        if (!cmap) return std::move(cmap).error();
        if (!*cmap) {
            scan.fail(scan.out.invalid_unicode_mappings, use, "has a malformed ToUnicode CMap");
            continue;
        }
        if ((*cmap)->has_reserved_values()) {
            // The `true` flag marks reserved values found in a font that rendered text.
            scan.out.reserved_unicode_values.push_back({scan.ref(use), true});
        }

        // Every destination of a parsed CMap is well-formed UTF-16, so a
        // code fails only by being unmapped.
        constexpr std::string_view unmapped = "has rendered character codes missing from or invalid in its ToUnicode CMap";
        if (use.subtype == "Type0") {
            // If a Type0 font has no /Encoding, or its shown bytes cannot be split into codes, no
            // failure is recorded.
            auto decoder = code_decoder(scan, font);
            if (!decoder) return std::move(decoder).error();
            if (!*decoder) continue;
            const auto codes = (*decoder)->codes(use.shown_bytes);
            if (!codes) continue;
            for (std::string_view code : *codes) {
                // The first unmapped code records one failure and stops the scan of this use.
                // Type0 failures are never Type 3 exemptions.
                if (!(*cmap)->destination(code)) {
                    invalid_unicode_mapping(scan, use, unmapped, false);
                    break;
                }
            }
        } else {
            for (std::uint8_t byte : use.unique_shown_bytes) {
                if (!(*cmap)->destination(std::string(1, static_cast<char>(byte)))) {
                    // At the first unmapped byte, the Type 3 test is run against the CMap, so only
                    // the bytes the CMap leaves unmapped need mappable glyph names.
                    auto by_name = type3_glyph_names_map_to_unicode(use, cmap->get());
                    if (!by_name) return std::move(by_name).error();
                    invalid_unicode_mapping(scan, use, unmapped, *by_name);
                    break;
                }
            }
        }
    }
    return std::nullopt;
}

Status inspect_unicode_values(FontScan& scan) {
    for (auto& [key, use] : scan.uses) {
        // This is the exact complement of the filter in inspect_rendered_unicode_mappings, so each
        // use is checked for reserved values by only one of the two passes.
        if (use.visible && !use.shown_bytes.empty()) continue;
        if (!use.view.font()) continue;
        auto cmap = font_unicode_cmap(scan, use.view);
        if (!cmap) return std::move(cmap).error();
        // The `false` flag marks reserved values found in a font that rendered no text.
        if (*cmap && (*cmap)->has_reserved_values()) {
            scan.out.reserved_unicode_values.push_back({scan.ref(use), false});
        }
    }
    return std::nullopt;
}

Status inspect_unicode_pua_actual_text(FontScan& scan) {
    // The coverage set scans the whole object store, so it is built at most once per call, and
    // only when a run carries both a page id and an MCID.
    std::optional<ActualTextCoverage> coverage;  // built when first needed
    for (auto& [key, use] : scan.uses) {
        if (use.shown_text_actual_text.empty()) continue;
        if (!use.view.font()) continue;
        const PdfDict& font = *use.view.font();
        auto cmap = font_unicode_cmap(scan, use.view);
        if (!cmap) return std::move(cmap).error();
        if (!*cmap) continue;

        const bool composite = use.subtype == "Type0";
        // The outer optional stays empty until a run needs codes. The inner optional is empty when
        // the font has no /Encoding, and such runs are then skipped.
        std::optional<std::optional<CmapDecoder>> decoder;  // Type0: obtained at the first run that needs it
        // Shared across all runs of the use, so each byte value is looked up in the CMap at most
        // once.
        std::bitset<256> checked;                           // simple fonts: bytes already looked at
        bool found = false;
        for (const FontTextRun& run : use.shown_text_actual_text) {
            // One finding is enough; each use records at most one failure.
            if (found) break;
            if (run.actual_text_present) continue;
            // A run inside marked content whose MCID a structure element's /ActualText covers is
            // treated like a run that has /ActualText.
            if (run.page_object_id && run.marked_content_id) {
                if (!coverage) coverage = actual_text_mcid_coverage(scan.document);
                if (coverage->contains({*run.page_object_id, *run.marked_content_id})) continue;
            }
            const auto private_use = [&](std::string_view code) {
                auto destination = (*cmap)->destination(code);
                return destination && maps_to_private_use(*destination);
            };
            if (composite) {
                if (!decoder) {
                    auto d = code_decoder(scan, font);
                    if (!d) return std::move(d).error();
                    decoder = std::move(*d);
                }
                if (!*decoder) continue;
                const auto codes = (**decoder).codes(run.shown_bytes);
                if (!codes) continue;
                // A single code whose destination holds a private use character marks the use.
                found = std::any_of(codes->begin(), codes->end(), private_use);
            } else {
                for (char byte : run.shown_bytes) {
                    const auto b = static_cast<unsigned char>(byte);
                    if (checked[b]) continue;
                    checked[b] = true;
                    if (private_use(std::string_view(&byte, 1))) {
                        found = true;
                        break;
                    }
                }
            }
        }
        if (found) {
            scan.fail(scan.out.unicode_pua_without_actual_text, use,
                      "maps rendered text to the Unicode Private Use Area without enclosing /ActualText");
        }
    }
    return std::nullopt;
}

}  // namespace fonts

}  // namespace orlune
