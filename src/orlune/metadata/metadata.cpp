/*
 * Turns the bytes of an XMP packet into the XmpMetadata summary the rules read, or into the text
 * of the reason it is refused. parse_xmp decodes the bytes and checks nesting depth before and
 * after parsing, retrying once after repairing control characters. It then finds the RDF element
 * and refuses the packet for CDATA outside ignored iX:changes properties or for RDF grammar
 * errors. summarize runs each inspector over that element and gathers property values into the
 * summary's fields. A packet with no RDF root gives an empty summary rather than an error.
 * xmp_integer_value parses XMP Integers, accepting decimal digits of any script.
 */
#include "orlune/metadata/metadata.h"

#include <limits>

#include <utf8proc.h>

#include "orlune/metadata/metadata_model.h"
#include "orlune/metadata/rdf_grammar.h"
#include "orlune/metadata/xml_safety.h"
#include "orlune/metadata/xmp_schemas.h"

namespace orlune {

namespace {

// CDATA sections are outside the XMP 2004 data model; the only place they are
// tolerated is inside the iX:changes properties old Adobe tools left behind.
std::optional<std::string> validate_cdata_usage(const XmlNode& rdf, std::string_view text) {
    // Offsets of the CDATA sections within the RDF element's span of the text; none means there is
    // nothing to check.
    std::vector<std::size_t> positions = cdata_positions(text, rdf.begin, rdf.end);
    if (positions.empty()) return std::nullopt;
    // Sibling ranges in document order: sorted and disjoint, like the
    // positions, so one merged walk decides every position.
    std::vector<const XmlNode*> ignored;
    for (const XmlNode* description : top_level_descriptions(rdf)) {
        for (const XmlNode* c : description->children) {
            if (c->is_element() && is_ignored_ix_changes_property(*c, text)) ignored.push_back(c);
        }
    }
    // r only moves forward: it skips ranges that end at or before pos, and pos is accepted only
    // inside the next range. With ranges [10,50) and [80,90), pos 60 moves r to the second range
    // and, being before 80, refuses the packet.
    std::size_t r = 0;
    for (std::size_t pos : positions) {
        while (r < ignored.size() && ignored[r]->end <= pos) ++r;
        if (r == ignored.size() || pos < ignored[r]->begin) {
            return std::string("CDATA nodes are not accepted by the XMP 2004 RDF parser");
        }
    }
    return std::nullopt;
}

// Some top-level array has two or more items, all carrying xml:lang, and none
// of them is the x-default alternative.
bool has_lang_alt_without_x_default(const std::vector<XmpProperty>& properties) {
    for (const XmpProperty& p : properties) {
        std::vector<const XmlNode*> items = p.array_items();
        // Arrays of fewer than two items are never reported, whatever their languages.
        if (items.size() < 2) continue;
        bool all_languages = true;
        bool x_default = false;
        for (const XmlNode* item : items) {
            const XmlAttribute* lang = item->attribute(xmp_ns::XML, "lang");
            // One item without xml:lang disqualifies the array, so only fully language-tagged
            // arrays count.
            if (!lang) {
                all_languages = false;
                break;
            }
            // The value is compared after normalize_xmp_language, not as written.
            x_default = x_default || normalize_xmp_language(lang->value) == "x-default";
        }
        if (all_languages && !x_default) return true;
    }
    return false;
}

XmpMetadata summarize(const XmlNode& rdf, std::string_view text, const std::optional<std::string>& packet_header,
                      bool actual_encoding_utf8) {
    XmpMetadata m;
    m.actual_encoding_is_utf8 = actual_encoding_utf8;

    m.pdfa_parts = property_values(rdf, text, xmp_ns::PDFAID, "part");
    bool pdfa_2_or_3 = false;
    // Set when any pdfaid:part value is "2" or "3"; several inspectors below take this flag.
    for (const std::string& part : m.pdfa_parts) pdfa_2_or_3 = pdfa_2_or_3 || part == "2" || part == "3";

    m.extension_schema_failed_tests = inspect_extension_schemas(rdf, text);
    m.invalid_predefined_xmp_properties = inspect_predefined_xmp_properties(rdf, text, pdfa_2_or_3);
    m.invalid_predefined_xmp_value_types = inspect_predefined_xmp_value_types(rdf, text, pdfa_2_or_3);
    // Read once and shared by the undefined-property and extension value-type inspections.
    ExtensionSchemaDefinitions definitions = extension_schema_property_definitions(rdf, text);
    m.undefined_extension_xmp_properties =
        inspect_undefined_extension_xmp_properties(rdf, text, definitions.properties, pdfa_2_or_3);
    m.invalid_extension_xmp_value_types = inspect_extension_xmp_value_types(rdf, text, definitions, pdfa_2_or_3);
    m.identification_prefix_failed_tests = inspect_identification_prefixes(rdf, text);
    m.pdfua_identification_prefix_failed_tests = inspect_pdfua_identification_prefixes(rdf, text);

    std::vector<XmpProperty> properties = xmp_properties(rdf, text);
    m.lang_alt_without_x_default = has_lang_alt_without_x_default(properties);

    m.pdfa_identification_present = contains_namespace_property(rdf, text, xmp_ns::PDFAID);
    m.pdfa_conformances = property_values(rdf, text, xmp_ns::PDFAID, "conformance");
    m.pdfua_identification_present = contains_namespace_property(rdf, text, xmp_ns::PDFUAID);
    m.pdfua_parts = property_values(rdf, text, xmp_ns::PDFUAID, "part");

    std::vector<const XmlNode*> titles = property_nodes(rdf, xmp_ns::DC, "title");
    m.dc_title_present = !titles.empty();
    for (const XmlNode* title : titles) {
        if (auto v = localized_text_value(*title)) m.title_x_default.push_back(std::move(*v));
    }
    std::vector<const XmlNode*> creators = property_nodes(rdf, xmp_ns::DC, "creator");
    // Counts dc:creator properties, not their entries; compare_author requires exactly one.
    m.creator_container_count = creators.size();
    for (const XmlNode* creator : creators) {
        XmpProperty p = XmpProperty::element(*creator);
        std::optional<ArrayKind> kind = p.array_kind();
        // Only Seq and Alt arrays contribute entries; any other kind, or no array at all, is
        // skipped while still counted above.
        if (kind != ArrayKind::Seq && kind != ArrayKind::Alt) continue;
        for (const XmlNode* item : p.array_items()) {
            XmpProperty entry = XmpProperty::element(*item);
            // Structured items are skipped, as are simple ones that give no value.
            if (!entry.is_simple()) continue;
            if (auto v = entry.value()) m.creators.push_back(std::move(*v));
        }
    }
    m.description_x_default = localized_text_values(rdf, xmp_ns::DC, "description");

    // When several pdfaid:part or conformance values exist, the first is the one recorded.
    if (!m.pdfa_parts.empty()) m.pdfa_part = m.pdfa_parts.front();
    if (!m.pdfa_conformances.empty()) m.pdfa_conformance = m.pdfa_conformances.front();

    m.keywords = property_values(rdf, text, xmp_ns::PDF, "Keywords");
    m.creator_tools = property_values(rdf, text, xmp_ns::XMP, "CreatorTool");
    m.producers = property_values(rdf, text, xmp_ns::PDF, "Producer");
    m.create_dates = property_values(rdf, text, xmp_ns::XMP, "CreateDate");
    m.modify_dates = property_values(rdf, text, xmp_ns::XMP, "ModifyDate");

    // Without a packet header both flags stay false.
    if (packet_header) {
        m.packet_header_has_bytes = has_quoted_assignment(*packet_header, "bytes");
        m.packet_header_has_encoding = has_quoted_assignment(*packet_header, "encoding");
    }
    return m;
}

}  // namespace

Result<XmpMetadata, std::string> parse_xmp(std::string_view bytes) {
    std::string text = decode_xml_text(bytes);
    // Depth is checked on the raw text before parsing, so deeply nested input is refused before a
    // tree is built for it.
    if (auto error = preflight_xml_depth(text)) return std::move(*error);
    Result<XmlDocument, std::string> parsed = parse_xml(text);
    if (!parsed) {
        // Stray control characters are the one defect repaired instead of
        // reported; a text that parses as it is stays untouched. When the
        // repair changes nothing, a second parse would fail the same way.
        std::string repaired = repair_xml_controls(text);
        if (repaired == text) return std::move(parsed).error();
        text = std::move(repaired);
        // The repaired text is a different text, so its depth is checked again before the second
        // parse.
        if (auto error = preflight_xml_depth(text)) return std::move(*error);
        parsed = parse_xml(text);
        if (!parsed) return std::move(parsed).error();
    }
    const XmlDocument& document = parsed.value();
    // The parsed tree is checked for depth as well as the text.
    if (auto error = validate_xml_depth(document)) return std::move(*error);
    XmpRoot root = find_xmp_root(document);
    if (!root.rdf) return XmpMetadata{};
    if (auto error = validate_cdata_usage(*root.rdf, text)) return std::move(*error);
    if (auto error = validate_rdf_grammar(*root.rdf, text)) return std::move(*error);
    // The encoding flag is judged on the original bytes, not on the decoded text.
    return summarize(*root.rdf, text, root.packet_header, actual_encoding_is_utf8(bytes));
}

namespace {

bool is_decimal_digit(utf8proc_int32_t cp) { return utf8proc_category(cp) == UTF8PROC_CATEGORY_ND; }

// A decimal digit's value: its distance from the first code point of its run
// of consecutive decimal digits, modulo 10 (Unicode lays digits out in runs of
// ten, 0 to 9).
int digit_value(utf8proc_int32_t cp) {
    utf8proc_int32_t first = cp;
    while (first > 0 && is_decimal_digit(first - 1)) --first;
    // Example: for ASCII '7' (0x37) the walk stops at 0x30 because 0x2F is not a digit, giving 7;
    // the modulo keeps runs longer than ten cycling through 0 to 9.
    return static_cast<int>((cp - first) % 10);
}

}  // namespace

std::optional<std::int32_t> xmp_integer_value(std::string_view value) {
    bool negative = false;
    // A lone sign leaves an empty value, which is refused just below.
    if (!value.empty() && (value.front() == '+' || value.front() == '-')) {
        negative = value.front() == '-';
        value.remove_prefix(1);
    }
    if (value.empty()) return std::nullopt;
    std::int64_t n = 0;
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(value.data());
    utf8proc_ssize_t remaining = static_cast<utf8proc_ssize_t>(value.size());
    while (remaining > 0) {
        utf8proc_int32_t cp = 0;
        utf8proc_ssize_t used = utf8proc_iterate(bytes, remaining, &cp);
        // Malformed UTF-8 or any non-digit, including a space or a second sign, refuses the whole
        // value.
        if (used <= 0 || !is_decimal_digit(cp)) return std::nullopt;
        bytes += used;
        remaining -= used;
        n = n * 10 + digit_value(cp);
        // The cap is one above INT32_MAX so that -2147483648 survives until the sign is applied;
        // "2147483648" passes here and is refused by the range check. The cap also keeps long
        // digit strings from overflowing n.
        if (n > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1) return std::nullopt;
    }
    if (negative) n = -n;
    if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(n);
}

}  // namespace orlune
