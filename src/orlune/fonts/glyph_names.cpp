/*
 * Answers glyph-name questions: Adobe Glyph List lookups by binary search over an included table,
 * "uniXXXX" and "uXXXX" names checked as Unicode scalar values, a Symbol-name list, and the set of
 * names found in the four predefined Latin encodings. differences_are_unicode_compliant combines
 * these lookups. It requires every /Differences element to be a code or a known name, with at
 * least one name, and, when the font's descriptor has an sfnt program, that the decoded program's
 * cmap has a platform 3, encoding 1 subtable.
 */
#include "orlune/fonts/glyph_names.h"

#include <algorithm>
#include <array>
#include <set>
#include <string>

#include "orlune/content/font_encodings.h"
#include "orlune/cos/object_resolution.h"
#include "orlune/fonts/font_programs.h"
#include "orlune/fonts/font_streams.h"

namespace orlune {

namespace {

// The Symbol font's glyph names that count as symbols, sorted for lookup.
constexpr std::array<std::string_view, 123> kSymbolGlyphNames = {
    "Alpha", "Beta", "Chi", "Delta", "Epsilon", "Eta", "Gamma", "Ifraktur",
    "Iota", "Kappa", "Lambda", "Mu", "Nu", "Omega", "Omicron", "Phi",
    "Pi", "Psi", "Rfraktur", "Rho", "Sigma", "Tau", "Theta", "Upsilon",
    "Xi", "Zeta", "aleph", "alpha", "angle", "angleleft", "approxequal", "arrowboth",
    "arrowdown", "arrowleft", "arrowright", "arrowup", "asteriskmath", "beta", "bracketleftbt", "bracketlefttp",
    "bracketrightbt", "bracketrighttp", "bullet", "chi", "circlemultiply", "circleplus", "club", "congruent",
    "copyrightsans", "copyrightserif", "degree", "delta", "diamond", "divide", "dotmath", "element",
    "ellipsis", "emptyset", "epsilon", "equivalence", "eta", "existential", "florin", "fraction",
    "gamma", "gradient", "greaterequal", "heart", "infinity", "intersection", "iota", "kappa",
    "lambda", "lessequal", "logicaland", "logicalnot", "logicalor", "lozenge", "minute", "mu",
    "multiply", "notelement", "notequal", "notsubset", "nu", "omega", "omicron", "parenrightbt",
    "parenrighttp", "partialdiff", "phi", "phi1", "pi", "plusminus", "product", "propersubset",
    "propersuperset", "proportional", "psi", "radical", "reflexsubset", "reflexsuperset", "registersans", "registerserif",
    "rho", "second", "sigma", "sigma1", "space", "spade", "suchthat", "summation",
    "tau", "theta", "theta1", "trademarksans", "trademarkserif", "union", "universal", "upsilon",
    "weierstrass", "xi", "zeta"};

// The lookup uses lower_bound, which relies on the included entries being sorted by name.
struct GlyphListEntry {
    std::string_view name;
    char32_t unicode;
};

constexpr GlyphListEntry kAdobeGlyphList[] = {
#include "orlune/fonts/adobe_glyph_list.inc"
};

// The value of upper-case hexadecimal digits (the Adobe Glyph List
// convention has no lower-case forms); nothing for any other character.
std::optional<char32_t> upper_hex_value(std::string_view digits) {
    // Callers pass at most six digits, so the value fits in char32_t; an empty string gives 0.
    char32_t value = 0;
    for (char c : digits) {
        int digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        value = value * 16 + static_cast<char32_t>(digit);
    }
    return value;
}

// Surrogates and values above 0x10FFFF are rejected.
bool is_scalar_value(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

}  // namespace

bool glyph_name_maps_to_unicode(std::string_view name) {
    // A name found in the Adobe Glyph List maps directly, before any prefix form is tried.
    if (adobe_glyph_unicode(name)) return true;
    if (name.starts_with("uni")) {
        const std::string_view digits = name.substr(3);
        // "uni" must be followed by whole groups of four digits, each a scalar value:
        // "uni00410042" passes, while "uni12345" fails here and never reaches the "u" form.
        if (digits.empty() || digits.size() % 4 != 0) return false;
        for (std::size_t at = 0; at < digits.size(); at += 4) {
            const auto value = upper_hex_value(digits.substr(at, 4));
            if (!value || !is_scalar_value(*value)) return false;
        }
        return true;
    }
    // "u" takes 4 to 6 upper-case digits, so "u1F600" passes and "u00e9" does not.
    if (name.starts_with("u")) {
        const std::string_view digits = name.substr(1);
        if (digits.size() < 4 || digits.size() > 6) return false;
        const auto value = upper_hex_value(digits);
        return value && is_scalar_value(*value);
    }
    return false;
}

std::optional<char32_t> adobe_glyph_unicode(std::string_view name) {
    auto it = std::lower_bound(std::begin(kAdobeGlyphList), std::end(kAdobeGlyphList), name,
                               [](const GlyphListEntry& e, std::string_view n) { return e.name < n; });
    // lower_bound only finds the first name not less than the key, so an exact match is checked.
    if (it == std::end(kAdobeGlyphList) || it->name != name) return std::nullopt;
    return it->unicode;
}

bool is_symbol_glyph_name(std::string_view name) {
    // binary_search is valid only because kSymbolGlyphNames is kept sorted.
    return std::binary_search(kSymbolGlyphNames.begin(), kSymbolGlyphNames.end(), name);
}

bool is_known_glyph_name(std::string_view name) {
    // Built once, then only read.
    static const std::set<std::string, std::less<>> predefined = [] {
        std::set<std::string, std::less<>> names;
        for (PredefinedEncoding e : {PredefinedEncoding::Standard, PredefinedEncoding::MacRoman,
                                     PredefinedEncoding::MacExpert, PredefinedEncoding::WinAnsi}) {
            for (unsigned code = 0; code < 256; ++code) {
                if (auto n = predefined_glyph_name(e, static_cast<std::uint8_t>(code))) names.emplace(*n);
            }
        }
        return names;
    }();
    return name == ".notdef" || predefined.contains(name) || is_symbol_glyph_name(name);
}

Result<bool, PdfError> differences_are_unicode_compliant(const ObjectStore& document, const PdfDict& encoding,
                                                         const PdfDict& font, const SafetyLimits& limits) {
    const std::uint64_t depth = limits.max_reference_depth;
    const PdfValue* differences = encoding.get("Differences");
    // An absent or null /Differences, or one resolving to nothing, has no names to judge and
    // counts as compliant.
    if (!differences || differences->is_null()) return true;
    auto resolved = resolve_optional(document, *differences, depth);
    if (!resolved) return std::move(resolved).error();
    if (!*resolved) return true;
    const PdfArray* items = (*resolved)->as_array();
    // A non-array or empty /Differences fails.
    if (!items || items->empty()) return false;
    bool named = false;
    for (const PdfValue& item : *items) {
        auto element = resolve_optional(document, item, depth);
        if (!element) return std::move(element).error();
        if (!*element) return false;
        // Integers are code positions and are skipped; every other element must be a known glyph
        // name.
        if ((*element)->as_integer()) continue;
        const std::string* name = (*element)->as_name();
        if (!name || !is_known_glyph_name(*name)) return false;
        named = true;
    }
    // An array made only of codes fails.
    if (!named) return false;

    const PdfValue* descriptor_entry = font.get("FontDescriptor");
    // Without a descriptor or an sfnt program, the names alone decide the result.
    if (!descriptor_entry) return true;
    auto descriptor = resolve_optional(document, *descriptor_entry, depth);
    if (!descriptor) return std::move(descriptor).error();
    const PdfDict* d = *descriptor ? (*descriptor)->as_dict() : nullptr;
    if (!d) return true;
    auto file = sfnt_program_entry(document, *d, depth);
    if (!file) return std::move(file).error();
    if (!*file) return true;
    const PdfStreamObject* stream = file->stream.as_stream();
    // A program its filters cannot decode is not read from its raw bytes:
    // it is no TrueType program.
    auto data = read_font_stream(*stream, limits.max_decoded_stream_size);
    if (!data) return std::move(data).error();
    // A stream whose filters could not decode it is not treated as a TrueType program.
    if (!data->decoded) return false;
    auto program = RawTrueType::parse(std::make_shared<const std::string>(std::move(data->bytes)));
    if (!program || !program->cmap) return false;
    const std::string_view cmap = *program->cmap;
    // If the record count cannot be read, it counts as zero records and the check fails.
    const std::uint16_t count = cmap_record_count(cmap).value_or(0);
    for (std::uint32_t i = 0; i < count; ++i) {
        auto record = cmap_encoding_record(cmap, i);
        if (!record) break;
        // Platform 3, encoding 1 is the Windows Unicode BMP cmap subtable.
        if (record->platform == 3 && record->encoding == 1) return true;
    }
    return false;
}

}  // namespace orlune
