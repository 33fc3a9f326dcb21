/*
 * Checks XMP metadata packets: properties in predefined namespaces against their built-in value
 * types, the written prefixes of the pdfaid and pdfuaid identification properties, and
 * pdfaExtension:schemas declarations, which yield numbered failed tests. Every declared value type
 * text is first turned into a key by xmp_type_key: it is lower-cased, "choice" phrases are dropped
 * and a bare array word gains " text". matches_key then checks a property against a key, recursing
 * through array items and structure fields and using a TypeKeyCache so each type text is keyed
 * only once. extension_schema_property_definitions gathers the declared properties and value types
 * per namespace. inspect_undefined_extension_xmp_properties and inspect_extension_xmp_value_types
 * then check the properties of every other namespace against that result.
 */
#include "orlune/metadata/xmp_schemas.h"

#include <algorithm>
#include <array>
#include <deque>

#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <utf8proc.h>

#include "orlune/metadata/metadata_dates.h"
#include "orlune/base/text_format.h"

namespace orlune {

namespace {

// ---------------------------------------------------------------------------
// Value-type keys

// Unicode simple lower-casing, one code point at a time; bytes that are not
// UTF-8 are kept as they are.
std::string lower_case(std::string_view text) {
    // Built-in keys are lower case, so "Integer" and "integer" give the same key.
    return map_code_points(text, [](std::int32_t cp) { return utf8proc_tolower(cp); });
}

// Length of "open choice ", "closed choice " or "choice " at `at`, together
// with a following "of ", or 0.
std::size_t choice_phrase_length(std::string_view text, std::size_t at) {
    // Only a phrase followed by a space is found here; a "choice" at the very end of a text is
    // removed by the trailing loop in xmp_type_key.
    std::string_view rest = text.substr(at);
    for (std::string_view lead : {"open ", "closed ", ""}) {
        // For "closed choice of text" at 0, the lead "open " fails, "closed " and then "choice "
        // match.
        if (!rest.starts_with(lead) || !rest.substr(lead.size()).starts_with("choice ")) continue;
        // 7 is the length of "choice "; for the example this gives 7 + 7 = 14, and the following
        // "of " brings it to 17, leaving "text".
        std::size_t length = lead.size() + 7;
        if (rest.substr(length).starts_with("of ")) length += 3;
        return length;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Simple value types

bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

// A token is non-empty and made only of ASCII letters, digits and + - . _ characters.
bool mime_token(std::string_view part) {
    if (part.empty()) return false;
    return std::all_of(part.begin(), part.end(), [](char c) {
        return ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' || c == '-' ||
               c == '.' || c == '_';
    });
}

// The split is at the first slash, so a second slash falls in the subtype and fails the token
// test: "image/jpeg" passes, "text/" and "a/b/c" fail.
bool mime_type(std::string_view value) {
    std::size_t slash = value.find('/');
    if (slash == std::string_view::npos) return false;
    return mime_token(value.substr(0, slash)) && mime_token(value.substr(slash + 1));
}

// DD,MM,SSk or DD,MM.mmk with exactly two digits in each part.
bool gps_coordinate(std::string_view v) {
    // Only the layout is tested, not the ranges: "12,34,56N" and "12,34.56W" pass, and so does
    // "99,99,99N".
    return v.size() == 9 && ascii_digit(v[0]) && ascii_digit(v[1]) && v[2] == ',' && ascii_digit(v[3]) &&
           ascii_digit(v[4]) && (v[5] == ',' || v[5] == '.') && ascii_digit(v[6]) && ascii_digit(v[7]) &&
           (v[8] == 'N' || v[8] == 'S' || v[8] == 'E' || v[8] == 'W');
}

// Whether libxml2 compiles the value as an XPath 1.0 expression. Each call
// has its own XPath context whose error callback swallows the diagnostics, so
// nothing reaches libxml2's global error handlers.
bool xpath_expression(std::string_view value) {
    // The expression reaches libxml2 as a C string, so an embedded NUL would cut it short and a
    // different text would be compiled; such values are rejected instead.
    if (value.empty() || value.find('\0') != std::string_view::npos) return false;
    // A function-local static is initialised once, even when several threads call at the same
    // time, so xmlInitParser runs a single time.
    static const bool initialised = [] {
        xmlInitParser();
        return true;
    }();
    (void)initialised;
    // Compiling needs no document, so the context is created without one.
    xmlXPathContextPtr context = xmlXPathNewContext(nullptr);
    if (!context) return false;
    // The captureless lambda converts to the callback's function-pointer type; its auto parameter
    // is deduced from that type.
    context->error = [](void*, auto) {};
    context->userData = nullptr;
    // Copied so the text handed to libxml2 ends with a NUL.
    std::string expression(value);
    xmlXPathCompExprPtr compiled = xmlXPathCtxtCompile(context, reinterpret_cast<const xmlChar*>(expression.c_str()));
    bool ok = compiled != nullptr;
    // Only whether compilation succeeded is kept; the compiled expression is freed at once, before
    // its context.
    if (compiled) xmlXPathFreeCompExpr(compiled);
    xmlXPathFreeContext(context);
    return ok;
}

// An unknown key gives false, so a type with no rule here never matches a simple value.
bool simple_value_matches(std::string_view key, std::string_view value) {
    static constexpr std::array<std::string_view, 8> kAnyValue = {
        "text", "uri", "url", "rational", "locale", "agentname", "propername", "renditionclass",
    };
    // These types take any text, including an empty value.
    if (std::find(kAnyValue.begin(), kAnyValue.end(), key) != kAnyValue.end()) return true;
    if (key == "integer") return signed_decimal(value, false);
    if (key == "real") return signed_decimal(value, true);
    // Case-sensitive: "true" and "TRUE" fail.
    if (key == "boolean") return value == "True" || value == "False";
    if (key == "date") return ParsedDate::from_xmp(value).has_value();
    if (key == "mimetype") return mime_type(value);
    if (key == "gpscoordinate") return gps_coordinate(value);
    if (key == "xpath") return xpath_expression(value);
    return false;
}

// ---------------------------------------------------------------------------
// Matching values against value-type keys

// "bag ", "seq " or "alt " at the start of a key: the array kind it asks for.
std::optional<ArrayKind> array_kind_of_key(std::string_view key) {
    // The trailing space is part of the test; a bare array word never reaches here because
    // xmp_type_key turns "bag" into "bag text".
    if (key.starts_with("bag ")) return ArrayKind::Bag;
    if (key.starts_with("seq ")) return ArrayKind::Seq;
    if (key.starts_with("alt ")) return ArrayKind::Alt;
    return std::nullopt;
}

std::string property_key(std::string_view namespace_name, std::string_view local_name) {
    // The doubled braces produce literal braces, so namespace "urn:x" and name "Title" give
    // "{urn:x}Title".
    return format_text("{{{}}}{}", namespace_name, local_name);
}

// Keys of the value types one inspection meets. A declared type text can be
// as long as the packet, and the same text is met again for every item of an
// array and for every property of a namespace, so each key is computed once
// per text. Texts and keys are remembered by address: every text handed to
// the cache stays in place while the cache lives.
class TypeKeyCache {
public:
    // xmp_type_key of a type text.
    std::string_view key_of(std::string_view type_text) {
        // try_emplace adds an empty view on first sight of an address, and only then is the key
        // computed and stored.
        auto [it, inserted] = keys_.try_emplace(address(type_text));
        if (inserted) it->second = store(xmp_type_key(type_text));
        return it->second;
    }

    // The key the items of an array must match: xmp_type_key of what follows
    // the array word of `key` (itself a key).
    std::string_view item_key_of(std::string_view key) {
        auto [it, inserted] = item_keys_.try_emplace(address(key));
        // Skips the four characters of "bag ", "seq " or "alt "; only called with keys for which
        // array_kind_of_key found one.
        if (inserted) it->second = rest_key(key.substr(4));
        return it->second;
    }

private:
    using Address = std::pair<const char*, std::size_t>;
    // Pointer and length together, so a shorter view of the same characters is a separate entry.
    static Address address(std::string_view text) { return {text.data(), text.size()}; }

    // A deque keeps its elements in place as it grows, so views into earlier stored keys stay
    // valid.
    std::string_view store(std::string key) { return owned_.emplace_back(std::move(key)); }

    // xmp_type_key of the tail of a key. The tail is lower case, trimmed at
    // its end and ends the way a key ends, so without a "choice" phrase in it
    // only its leading white space can change.
    std::string_view rest_key(std::string_view tail) {
        // Removing a "choice" phrase depends on what surrounds it, so such a tail is keyed again
        // from scratch.
        if (tail.find("choice") != std::string_view::npos) return store(xmp_type_key(tail));
        while (!tail.empty() && static_cast<unsigned char>(tail.front()) <= 0x20) tail.remove_prefix(1);
        // The view points into the key passed in, which is itself stored; for "seq  integer" the
        // tail " integer" becomes "integer", and for an empty tail the key is "text".
        return tail.empty() ? std::string_view("text") : tail;
    }

    // Type text address to its key.
    std::map<Address, std::string_view> keys_;
    // Array key address to the key its items must match.
    std::map<Address, std::string_view> item_keys_;
    // Owns every key computed by this cache; the maps hold views into it.
    std::deque<std::string> owned_;
};

// Declared ahead because structure_matches and matches_key call each other.
bool matches_key(const XmpProperty& property, std::string_view key, const ExtensionTypes* extension_types,
                 TypeKeyCache& keys);

// A structure value whose fields all lie in `namespace_name` and each match
// the type `field_type` gives for their name (absent: not a field of the
// structure). A structure without fields matches.
template <class FieldType>
bool structure_matches(const XmpProperty& property, std::string_view namespace_name, FieldType field_type,
                       const ExtensionTypes* extension_types, TypeKeyCache& keys) {
    // A value that is not a structure fails at once.
    std::optional<std::vector<XmpProperty>> structure_fields = structured_xmp_fields(property);
    if (!structure_fields) return false;
    for (const XmpProperty& field : *structure_fields) {
        std::optional<std::string> field_namespace = field.namespace_name();
        // A field from another namespace, or one without a namespace, makes the whole structure
        // fail.
        if (!field_namespace || *field_namespace != namespace_name) return false;
        std::optional<std::string_view> type = field_type(field.local_name());
        // Field type texts live in the structure definitions, which outlast the cache, so keying
        // them by address holds.
        if (!type || !matches_key(field, keys.key_of(*type), extension_types, keys)) return false;
    }
    return true;
}

// Tried in order: array keys, "lang alt", "any", types declared by an extension schema, built-in
// structures, then simple value types.
bool matches_key(const XmpProperty& property, std::string_view key, const ExtensionTypes* extension_types,
                 TypeKeyCache& keys) {
    if (std::optional<ArrayKind> kind = array_kind_of_key(key)) {
        // An Alt value fails a "bag" key and a simple value fails every array key.
        if (property.array_kind() != kind) return false;
        std::vector<const XmlNode*> items = property.array_items();
        // An empty array matches whatever its item type.
        if (items.empty()) return true;
        // For "seq integer" the item key is "integer", and each item is checked as an element
        // property of its own.
        std::string_view item_key = keys.item_key_of(key);
        return std::all_of(items.begin(), items.end(), [&](const XmlNode* item) {
            return matches_key(XmpProperty::element(*item), item_key, extension_types, keys);
        });
    }
    // Not an array key by array_kind_of_key, since it begins with "lang".
    if (key == "lang alt") {
        if (property.array_kind() != ArrayKind::Alt) return false;
        std::vector<const XmlNode*> items = property.array_items();
        // Passes if the Alt is empty or at least one item carries xml:lang.
        return items.empty() || std::any_of(items.begin(), items.end(), [](const XmlNode* item) {
                   return item->attribute(xmp_ns::XML, "lang") != nullptr;
               });
    }
    if (key == "any") return true;

    // Declared types are looked up before built-in structures, so a schema's declaration wins over
    // a built-in type with the same key.
    if (extension_types) {
        if (auto found = extension_types->find(key); found != extension_types->end()) {
            // A declared type without fields accepts any simple value.
            if (std::holds_alternative<SimpleExtensionType>(found->second)) return property.is_simple();
            const auto& structure = std::get<StructuredExtensionType>(found->second);
            auto field_type = [&](std::string_view name) -> std::optional<std::string_view> {
                auto f = structure.fields.find(name);
                if (f == structure.fields.end()) return std::nullopt;
                // The view points into the definition's map, which outlives this call.
                return std::string_view(f->second);
            };
            return structure_matches(property, structure.namespace_name, field_type, extension_types, keys);
        }
    }
    if (const XmpStructureType* structure = builtin_xmp_structure_type(key)) {
        auto field_type = [&](std::string_view name) -> std::optional<std::string_view> {
            for (const XmpStructureField& f : structure->fields) {
                // The first field listed with this name gives the type.
                if (f.name == name) return f.type;
            }
            return std::nullopt;
        };
        return structure_matches(property, structure->namespace_name, field_type, extension_types, keys);
    }

    if (!property.is_simple()) return false;
    // An absent value is tested as the empty string, so "text" passes and "integer" fails.
    return simple_value_matches(key, property.value().value_or(std::string()));
}

// ---------------------------------------------------------------------------
// Extension schema declarations

// Allowed local names of each description kind.
constexpr std::string_view kSchemaFieldNames[] = {"schema", "namespaceURI", "prefix", "property", "valueType"};
// Allowed names of the items of a property list.
constexpr std::string_view kPropertyFieldNames[] = {"name", "valueType", "category", "description"};
// Allowed names of the items of a value-type list.
constexpr std::string_view kTypeFieldNames[] = {"type", "namespaceURI", "prefix", "description", "field"};
// Allowed names of the items of a field list; they are also all required there.
constexpr std::string_view kFieldFieldNames[] = {"name", "valueType", "description"};

// Required simple entries of the items of a definition sequence.
constexpr std::string_view kTypeRequiredNames[] = {"type", "namespaceURI", "prefix", "description"};

// Only the first of several same-named fields is used.
std::optional<XmpProperty> first_field(const XmlNode& element, std::string_view namespace_name,
                                       std::string_view local_name) {
    std::vector<XmpProperty> found = fields(element, namespace_name, local_name);
    if (found.empty()) return std::nullopt;
    return found.front();
}

// No field and a field without a value both give nullopt.
std::optional<std::string> first_field_value(const XmlNode& element, std::string_view namespace_name,
                                             std::string_view local_name) {
    std::optional<XmpProperty> field = first_field(element, namespace_name, local_name);
    if (!field) return std::nullopt;
    return field->value();
}

// The first such field exists, is simple and is written with exactly this
// lexical prefix.
bool passes_shape_test(const std::optional<XmpProperty>& field, std::string_view text, std::string_view prefix) {
    // A prefix that cannot be found in the text counts as a failure.
    if (!field || !field->is_simple()) return false;
    std::optional<std::string> written = field->prefix(text);
    return written && *written == prefix;
}

// The last field with this name whose value is an array.
std::optional<XmpProperty> last_array_field(const XmlNode& element, std::string_view namespace_name,
                                            std::string_view local_name) {
    // Later fields replace earlier ones, and non-array fields are passed over.
    std::optional<XmpProperty> last;
    for (const XmpProperty& field : fields(element, namespace_name, local_name)) {
        if (field.array_kind()) last = field;
    }
    return last;
}

// A property or value-type (or field) list of a definition: an rdf:Seq whose
// items use only the allowed fields and have each required field as a simple
// value, written without a prefix or with `expected_prefix`.
bool definition_sequence_is_valid(const XmpProperty& sequence, std::string_view text, std::string_view item_namespace,
                                  std::span<const std::string_view> allowed_names,
                                  std::span<const std::string_view> required_names,
                                  std::string_view expected_prefix) {
    // Any other array kind, or a non-array value, fails.
    if (sequence.array_kind() != ArrayKind::Seq) return false;
    for (const XmlNode* item : sequence.array_items()) {
        // Each item may hold only the allowed names in `item_namespace`.
        if (has_undefined_fields(*item, item_namespace, allowed_names)) return false;
        for (std::string_view name : required_names) {
            std::optional<XmpProperty> field = first_field(*item, item_namespace, name);
            // Each required name must be present with a simple value.
            if (!field || !field->is_simple()) return false;
        }
    }
    // Unlike passes_shape_test, a sequence whose written prefix is not found passes here.
    std::optional<std::string> written = sequence.prefix(text);
    return !written || *written == expected_prefix;
}

// A declared value type that is present and known to the schema definition.
bool declared_type_is_valid(const std::optional<XmpProperty>& value_type, std::string_view text,
                            std::string_view prefix, const XmpTypeKeys& known_types) {
    // The type must first be present, simple and written with `prefix`.
    if (!passes_shape_test(value_type, text, prefix)) return false;
    std::optional<std::string> value = value_type->value();
    return value && xmp_type_is_known(*value, known_types);
}

// The built-in type keys plus the types declared in this schema definition.
XmpTypeKeys known_types_of_schema(const XmlNode& schema) {
    // Every valueType field is read, not only the last array one.
    XmpTypeKeys known = builtin_xmp_type_keys();
    for (const XmpProperty& value_types : fields(schema, xmp_ns::PDFA_SCHEMA, "valueType")) {
        for (const XmlNode* item : value_types.array_items()) {
            // Types are added by key, so "Bag Text" and "bag text" count as one.
            if (auto type = first_field_value(*item, xmp_ns::PDFA_TYPE, "type")) known.insert(xmp_type_key(*type));
        }
    }
    return known;
}

// Failed tests: 1 for fields outside the allowed names, 8 name, 9 value type, 10 category, 11
// description.
void inspect_property_definition(const XmlNode& property, std::string_view text,
                                 const XmpTypeKeys& known_types, std::set<std::uint8_t>& failed) {
    const std::string_view ns = xmp_ns::PDFA_PROPERTY;
    if (has_undefined_fields(property, ns, kPropertyFieldNames)) failed.insert(1);
    if (!passes_shape_test(first_field(property, ns, "name"), text, "pdfaProperty")) failed.insert(8);
    if (!declared_type_is_valid(first_field(property, ns, "valueType"), text, "pdfaProperty", known_types)) {
        failed.insert(9);
    }
    std::optional<XmpProperty> category = first_field(property, ns, "category");
    // A missing field or value gives nullopt, which compares unequal to both words, so test 10
    // fails.
    std::optional<std::string> category_value = category ? category->value() : std::nullopt;
    if (!passes_shape_test(category, text, "pdfaProperty") ||
        (category_value != "internal" && category_value != "external")) {
        failed.insert(10);
    }
    if (!passes_shape_test(first_field(property, ns, "description"), text, "pdfaProperty")) failed.insert(11);
}

// Failed tests: 1 for undefined fields, 17 name, 18 value type, 19 description.
void inspect_field_definition(const XmlNode& field, std::string_view text, const XmpTypeKeys& known_types,
                              std::set<std::uint8_t>& failed) {
    const std::string_view ns = xmp_ns::PDFA_FIELD;
    if (has_undefined_fields(field, ns, kFieldFieldNames)) failed.insert(1);
    if (!passes_shape_test(first_field(field, ns, "name"), text, "pdfaField")) failed.insert(17);
    if (!declared_type_is_valid(first_field(field, ns, "valueType"), text, "pdfaField", known_types)) {
        failed.insert(18);
    }
    if (!passes_shape_test(first_field(field, ns, "description"), text, "pdfaField")) failed.insert(19);
}

// Failed tests: 1 for undefined fields, 12 to 15 for the four simple entries, 16 for the shape of
// the field list.
void inspect_type_definition(const XmlNode& type, std::string_view text, const XmpTypeKeys& known_types,
                             std::set<std::uint8_t>& failed) {
    const std::string_view ns = xmp_ns::PDFA_TYPE;
    if (has_undefined_fields(type, ns, kTypeFieldNames)) failed.insert(1);
    if (!passes_shape_test(first_field(type, ns, "type"), text, "pdfaType")) failed.insert(12);
    if (!passes_shape_test(first_field(type, ns, "namespaceURI"), text, "pdfaType")) failed.insert(13);
    if (!passes_shape_test(first_field(type, ns, "prefix"), text, "pdfaType")) failed.insert(14);
    if (!passes_shape_test(first_field(type, ns, "description"), text, "pdfaType")) failed.insert(15);
    std::vector<XmpProperty> field_lists = fields(type, ns, "field");
    // Only the first field list has its shape checked, and each field item must hold all three
    // field names.
    if (!field_lists.empty() && !definition_sequence_is_valid(field_lists.front(), text, xmp_ns::PDFA_FIELD,
                                                              kFieldFieldNames, kFieldFieldNames, "pdfaType")) {
        failed.insert(16);
    }
    // Items of every field list that is an array are inspected, not just the first list.
    for (const XmpProperty& field_list : field_lists) {
        if (!field_list.array_kind()) continue;
        for (const XmlNode* field : field_list.array_items()) {
            inspect_field_definition(*field, text, known_types, failed);
        }
    }
}

// The value types one schema definition declares, by type key. Type
// definitions without a type name are skipped, structures without a field
// namespace dropped; a later definition of a key replaces an earlier one.
ExtensionTypes declared_value_types(const XmlNode& schema) {
    // Built from the last valueType array only, while known_types_of_schema reads all of them.
    ExtensionTypes types;
    std::optional<XmpProperty> value_types = last_array_field(schema, xmp_ns::PDFA_SCHEMA, "valueType");
    if (!value_types) return types;
    for (const XmlNode* type : value_types->array_items()) {
        std::optional<std::string> type_name = first_field_value(*type, xmp_ns::PDFA_TYPE, "type");
        // A type definition without a type name is skipped.
        if (!type_name) continue;
        std::map<std::string, std::string, std::less<>> type_fields;
        if (std::optional<XmpProperty> field_list = last_array_field(*type, xmp_ns::PDFA_TYPE, "field")) {
            for (const XmlNode* field : field_list->array_items()) {
                std::optional<std::string> name = first_field_value(*field, xmp_ns::PDFA_FIELD, "name");
                std::optional<std::string> field_type = first_field_value(*field, xmp_ns::PDFA_FIELD, "valueType");
                // Both a name and a type are needed; a later field with the same name replaces the
                // earlier one.
                if (name && field_type) type_fields[*name] = *field_type;
            }
        }
        // A definition with no usable fields stays a simple type.
        ExtensionTypeDefinition definition = SimpleExtensionType{};
        if (!type_fields.empty()) {
            std::optional<std::string> field_namespace = first_field_value(*type, xmp_ns::PDFA_TYPE, "namespaceURI");
            // A structure without a namespaceURI is dropped altogether, not kept as a simple type.
            if (!field_namespace) continue;
            definition = StructuredExtensionType{std::move(*field_namespace), std::move(type_fields)};
        }
        // Keyed like every type text, so a later definition of the same key replaces the earlier
        // one.
        types.insert_or_assign(xmp_type_key(*type_name), std::move(definition));
    }
    return types;
}

}  // namespace

// ---------------------------------------------------------------------------
// Value types

std::string xmp_type_key(std::string_view value_type) {
    // Worked case: "Closed Choice of Text" lowers to "closed choice of text", the phrase at 0
    // takes 17 bytes, and "text" remains.
    std::string lowered = lower_case(value_type);
    std::string key;
    key.reserve(lowered.size());
    for (std::size_t i = 0; i < lowered.size();) {
        // Phrases are removed wherever they start, so "bag open choice of integer" becomes "bag
        // integer".
        if (std::size_t length = choice_phrase_length(lowered, i)) {
            i += length;
            continue;
        }
        // Other bytes are copied one at a time.
        key.push_back(lowered[i++]);
    }
    // "open choice" is tested before "choice" so the longer phrase wins; only one trailing phrase
    // is removed, so "seq choice" becomes "seq " and then "seq text".
    for (std::string_view trailing : {"open choice", "closed choice", "choice"}) {
        if (key.ends_with(trailing)) {
            key.resize(key.size() - trailing.size());
            break;
        }
    }
    std::size_t begin = 0;
    std::size_t end = key.size();
    while (begin < end && static_cast<unsigned char>(key[begin]) <= 0x20) ++begin;
    while (end > begin && static_cast<unsigned char>(key[end - 1]) <= 0x20) --end;
    key = key.substr(begin, end - begin);
    // A text that is empty or held only phrases or white space is treated as "text".
    if (key.empty()) return "text";
    // Returned as it is; otherwise the "alt" ending would gain " text".
    if (key.ends_with("lang alt")) return key;
    // A bare array word takes "text" as its item type: "bag" becomes "bag text".
    if (key.ends_with("bag") || key.ends_with("seq") || key.ends_with("alt")) key += " text";
    return key;
}

// A fresh cache per call, since the caller's type text need not outlive it.
bool value_type_matches(const XmpProperty& property, std::string_view value_type,
                        const ExtensionTypes* extension_types) {
    TypeKeyCache keys;
    return matches_key(property, keys.key_of(value_type), extension_types, keys);
}

std::optional<std::vector<XmpProperty>> structured_xmp_fields(const XmpProperty& property) {
    // An attribute cannot hold fields.
    if (property.is_attribute()) return std::nullopt;
    // A qualified value is judged by its inner value.
    if (std::optional<XmpProperty> qualified = property.qualified_value()) return structured_xmp_fields(*qualified);
    const XmlNode& element = *property.node();
    if (const XmlAttribute* parse_type = element.attribute(xmp_ns::RDF, "parseType");
        parse_type && parse_type->value == "Resource") {
        return child_properties(element);
    }
    const XmlNode* description = nullptr;
    // Non-element children such as white space text are ignored.
    for (const XmlNode* child : element.children) {
        if (!child->is_element()) continue;
        // A second element child means this is not a single nested description.
        if (description) return std::nullopt;
        description = child;
    }
    // The one element child must be rdf:Description; its children are the fields.
    if (!description || !description->is_element(xmp_ns::RDF, "Description")) return std::nullopt;
    return child_properties(*description);
}

bool signed_decimal(std::string_view value, bool allow_decimal_point) {
    // At most one leading sign is dropped.
    if (!value.empty() && (value.front() == '+' || value.front() == '-')) value.remove_prefix(1);
    std::size_t integer_digits = 0;
    while (integer_digits < value.size() && ascii_digit(value[integer_digits])) ++integer_digits;
    // An all-digit rest is valid if non-empty: "+12" passes, while "" and "-" fail.
    if (integer_digits == value.size()) return integer_digits > 0;
    // Anything else must be a decimal point, and only where one is allowed.
    if (!allow_decimal_point || value[integer_digits] != '.') return false;
    std::string_view fraction = value.substr(integer_digits + 1);
    // At least one digit must follow the point: ".5" and "-.5" pass as reals, "3." fails.
    return !fraction.empty() && std::all_of(fraction.begin(), fraction.end(), ascii_digit);
}

// ---------------------------------------------------------------------------
// Predefined properties

std::set<std::string> inspect_predefined_xmp_properties(const XmlNode& rdf, std::string_view text, bool pdfa_2_or_3) {
    // Reports, as "{namespace}name", properties in predefined namespaces that have no predefined
    // type.
    std::set<std::string> invalid;
    for (const XmpProperty& p : xmp_properties(rdf, text)) {
        std::optional<std::string> ns = p.namespace_name();
        if (!ns || !predefined_xmp2004_namespace(*ns, pdfa_2_or_3)) continue;
        if (!predefined_xmp2004_type(*ns, p.local_name(), pdfa_2_or_3)) {
            invalid.insert(property_key(*ns, p.local_name()));
        }
    }
    return invalid;
}

// A type mismatch is reported as "{namespace}name (type)"; a name missing from a predefined
// namespace as "{namespace}name (undefined)".
std::set<std::string> inspect_predefined_xmp_value_types(const XmlNode& rdf, std::string_view text, bool pdfa_2_or_3) {
    std::set<std::string> invalid;
    for (const XmpProperty& p : xmp_properties(rdf, text)) {
        std::optional<std::string> ns = p.namespace_name();
        if (!ns) continue;
        if (std::optional<std::string> type = predefined_xmp2004_type(*ns, p.local_name(), pdfa_2_or_3)) {
            // No extension types are passed, so only built-in types and structures apply.
            if (!value_type_matches(p, *type, nullptr)) {
                invalid.insert(format_text("{} ({})", property_key(*ns, p.local_name()), *type));
            }
        } else if (predefined_xmp2004_namespace(*ns, pdfa_2_or_3)) {
            invalid.insert(property_key(*ns, p.local_name()) + " (undefined)");
        }
    }
    return invalid;
}

// ---------------------------------------------------------------------------
// Identification prefixes

bool identification_property_has_wrong_prefix(const XmlNode& rdf, std::string_view text,
                                               std::string_view namespace_name, std::string_view local_name,
                                               std::string_view expected_prefix) {
    // Only the first top-level property with this name decides.
    for (const XmpProperty& p : top_level_properties(rdf, text)) {
        if (!p.is(namespace_name, local_name)) continue;
        std::optional<std::string> written = p.prefix(text);
        // A prefix that cannot be found in the text is not reported as wrong.
        return written && *written != expected_prefix;
    }
    return false;
}

std::set<std::uint8_t> inspect_identification_prefixes(const XmlNode& rdf, std::string_view text) {
    // Test number failed for each identification property written with another prefix.
    static constexpr std::pair<std::string_view, std::uint8_t> kTests[] = {
        {"part", 4}, {"conformance", 5}, {"amd", 6}, {"corr", 7}};
    std::set<std::uint8_t> failed;
    for (auto [name, test] : kTests) {
        if (identification_property_has_wrong_prefix(rdf, text, xmp_ns::PDFAID, name, "pdfaid")) failed.insert(test);
    }
    return failed;
}

std::set<std::uint8_t> inspect_pdfua_identification_prefixes(const XmlNode& rdf, std::string_view text) {
    // As above, for the pdfuaid properties and their own test numbers.
    static constexpr std::pair<std::string_view, std::uint8_t> kTests[] = {{"part", 3}, {"amd", 4}, {"corr", 5}};
    std::set<std::uint8_t> failed;
    for (auto [name, test] : kTests) {
        if (identification_property_has_wrong_prefix(rdf, text, xmp_ns::PDFUAID, name, "pdfuaid")) {
            failed.insert(test);
        }
    }
    return failed;
}

// ---------------------------------------------------------------------------
// Extension schemas

std::set<std::uint8_t> inspect_extension_schemas(const XmlNode& rdf, std::string_view text) {
    // Each pdfaExtension:schemas property is checked, and every item of it is inspected as a
    // schema definition.
    std::set<std::uint8_t> failed;
    for (const XmpProperty& p : top_level_properties(rdf, text)) {
        if (!p.is(xmp_ns::PDFA_EXTENSION, "schemas")) continue;
        std::optional<std::string> written = p.prefix(text);
        // Test 2 fails unless the value is a Bag written with the "pdfaExtension" prefix.
        if (p.array_kind() != ArrayKind::Bag || !written || *written != "pdfaExtension") failed.insert(2);
        // Items are inspected even when test 2 failed.
        for (const XmlNode* schema : p.array_items()) inspect_schema_definition(*schema, text, failed);
    }
    return failed;
}

// Failed tests: 1 for undefined fields, 3 to 5 for the simple entries, 6 and 7 for the list
// shapes, plus those of each nested definition.
void inspect_schema_definition(const XmlNode& schema, std::string_view text, std::set<std::uint8_t>& failed_tests) {
    const std::string_view ns = xmp_ns::PDFA_SCHEMA;
    if (has_undefined_fields(schema, ns, kSchemaFieldNames)) failed_tests.insert(1);
    if (!passes_shape_test(first_field(schema, ns, "schema"), text, "pdfaSchema")) failed_tests.insert(3);
    if (!passes_shape_test(first_field(schema, ns, "namespaceURI"), text, "pdfaSchema")) failed_tests.insert(4);
    if (!passes_shape_test(first_field(schema, ns, "prefix"), text, "pdfaSchema")) failed_tests.insert(5);

    // Computed once and shared by every property and type definition of this schema.
    const XmpTypeKeys known_types = known_types_of_schema(schema);
    std::vector<XmpProperty> property_lists = fields(schema, ns, "property");
    std::vector<XmpProperty> value_type_lists = fields(schema, ns, "valueType");
    // Only the first property list has its shape checked; each of its items must hold all four
    // property names.
    if (!property_lists.empty() &&
        !definition_sequence_is_valid(property_lists.front(), text, xmp_ns::PDFA_PROPERTY, kPropertyFieldNames,
                                      kPropertyFieldNames, "pdfaSchema")) {
        failed_tests.insert(6);
    }
    // Value-type items need their four simple entries, but "field" is optional.
    if (!value_type_lists.empty() &&
        !definition_sequence_is_valid(value_type_lists.front(), text, xmp_ns::PDFA_TYPE, kTypeFieldNames,
                                      kTypeRequiredNames, "pdfaSchema")) {
        failed_tests.insert(7);
    }
    // Lists that are not arrays are skipped; the items of all others are inspected.
    for (const XmpProperty& property_list : property_lists) {
        if (!property_list.array_kind()) continue;
        for (const XmlNode* property : property_list.array_items()) {
            inspect_property_definition(*property, text, known_types, failed_tests);
        }
    }
    for (const XmpProperty& value_type_list : value_type_lists) {
        if (!value_type_list.array_kind()) continue;
        for (const XmlNode* type : value_type_list.array_items()) {
            inspect_type_definition(*type, text, known_types, failed_tests);
        }
    }
}

// Schemas without a namespaceURI or without a property array are skipped and leave no types
// behind.
ExtensionSchemaDefinitions extension_schema_property_definitions(const XmlNode& rdf, std::string_view) {
    ExtensionSchemaDefinitions definitions;
    for (const XmlNode* container : property_nodes(rdf, xmp_ns::PDFA_EXTENSION, "schemas")) {
        for (const XmlNode* schema : XmpProperty::element(*container).array_items()) {
            std::optional<std::string> namespace_uri = first_field_value(*schema, xmp_ns::PDFA_SCHEMA, "namespaceURI");
            if (!namespace_uri) continue;
            std::optional<XmpProperty> property_list = last_array_field(*schema, xmp_ns::PDFA_SCHEMA, "property");
            if (!property_list) continue;

            // Known types here are the built-ins plus only the declared types that survived
            // declared_value_types.
            ExtensionTypes types = declared_value_types(*schema);
            XmpTypeKeys known_types = builtin_xmp_type_keys();
            for (const auto& [key, definition] : types) known_types.insert(key);

            // A later definition of a namespace replaces an earlier one.
            auto& properties = definitions.properties;
            // Keys are ordered by namespace and then name, and the empty name sorts first, so this
            // finds the first entry of the namespace.
            auto first = properties.lower_bound({*namespace_uri, std::string()});
            auto last = first;
            while (last != properties.end() && last->first.first == *namespace_uri) ++last;
            // Clears every entry the namespace already had before this schema's properties are
            // entered.
            properties.erase(first, last);
            std::set<std::string> entered;
            for (const XmlNode* property : property_list->array_items()) {
                std::optional<std::string> name = first_field_value(*property, xmp_ns::PDFA_PROPERTY, "name");
                std::optional<std::string> value_type =
                    first_field_value(*property, xmp_ns::PDFA_PROPERTY, "valueType");
                // A property with a missing name or type, or an unknown type, is left out and so
                // later counts as undefined.
                if (!name || !value_type || !xmp_type_is_known(*value_type, known_types)) continue;
                // Within one schema the first property with a name wins; repeats are ignored.
                if (!entered.insert(*name).second) continue;
                definitions.properties[{*namespace_uri, *name}] = *value_type;
            }
            // The declared types of the namespace are replaced as a whole.
            definitions.types[*namespace_uri] = std::move(types);
        }
    }
    return definitions;
}

// Reports, as "{namespace}name", each property outside the predefined namespaces with no entry in
// `properties`.
std::set<std::string> inspect_undefined_extension_xmp_properties(
    const XmlNode& rdf, std::string_view text,
    const std::map<std::pair<std::string, std::string>, std::string>& properties, bool pdfa_2_or_3) {
    std::set<std::string> undefined;
    for (const XmpProperty& p : xmp_properties(rdf, text)) {
        std::optional<std::string> ns = p.namespace_name();
        if (!ns || predefined_xmp2004_namespace(*ns, pdfa_2_or_3)) continue;
        std::string local(p.local_name());
        if (!properties.contains({*ns, local})) undefined.insert(property_key(*ns, local));
    }
    return undefined;
}

std::set<std::string> inspect_extension_xmp_value_types(const XmlNode& rdf, std::string_view text,
                                                        const ExtensionSchemaDefinitions& definitions,
                                                        bool pdfa_2_or_3) {
    std::set<std::string> invalid;
    // Declared type texts stay in `definitions`, so one cache serves every
    // property.
    TypeKeyCache keys;
    for (const XmpProperty& p : xmp_properties(rdf, text)) {
        std::optional<std::string> ns = p.namespace_name();
        if (!ns || predefined_xmp2004_namespace(*ns, pdfa_2_or_3)) continue;
        std::string local(p.local_name());
        // A property outside the predefined namespaces with no definition is reported as
        // undefined.
        auto declared = definitions.properties.find({*ns, local});
        if (declared == definitions.properties.end()) {
            invalid.insert(property_key(*ns, local) + " (undefined)");
            continue;
        }
        auto types = definitions.types.find(*ns);
        // Without declared types only built-in types and structures apply.
        const ExtensionTypes* namespace_types = types == definitions.types.end() ? nullptr : &types->second;
        // A mismatch is reported with the declared type text as written, not its key.
        if (!matches_key(p, keys.key_of(declared->second), namespace_types, keys)) {
            invalid.insert(format_text("{} ({})", property_key(*ns, local), declared->second));
        }
    }
    return invalid;
}

// Steps through array words: "bag seq integer" is not known, nor is "seq integer", but "integer"
// is, giving true.
bool xmp_type_is_known(std::string_view value_type, const XmpTypeKeys& known_types) {
    // Only a candidate as long as some known key can be one; comparing no
    // other keeps a long chain of array words linear.
    std::vector<std::size_t> lengths;
    lengths.reserve(known_types.size());
    // Sorted key lengths make a binary search a cheap filter before the string lookup in the set.
    for (const std::string& k : known_types) lengths.push_back(k.size());
    std::sort(lengths.begin(), lengths.end());

    // Each candidate is the key of what follows the array word of the
    // previous one. A tail without a "choice" phrase is its own key once its
    // leading white space is dropped (see TypeKeyCache::rest_key), so most
    // steps just move through one key.
    std::string key = xmp_type_key(value_type);
    // Position of the last "choice" in the key, used to tell whether a tail still needs a full
    // recomputation.
    std::size_t last_choice = key.rfind("choice");
    std::string_view candidate = key;
    while (true) {
        if (std::binary_search(lengths.begin(), lengths.end(), candidate.size()) &&
            known_types.contains(candidate)) {
            return true;
        }
        if (!array_kind_of_key(candidate)) return false;
        std::string_view tail = candidate.substr(4);
        // `candidate` always views into `key`, so this is the tail's position within it.
        std::size_t offset = static_cast<std::size_t>(tail.data() - key.data());
        // The tail contains a "choice", so its key is recomputed and the walk starts over on that
        // key.
        if (last_choice != std::string::npos && last_choice >= offset) {
            key = xmp_type_key(tail);
            last_choice = key.rfind("choice");
            candidate = key;
            continue;
        }
        while (!tail.empty() && static_cast<unsigned char>(tail.front()) <= 0x20) tail.remove_prefix(1);
        // An empty tail stands for "text", as in xmp_type_key.
        if (tail.empty()) {
            key = "text";
            last_choice = std::string::npos;
            candidate = key;
        } else {
            candidate = tail;
        }
    }
}

// True as soon as one child is in another namespace, has no namespace or uses a name outside
// `allowed_names`; an element without children gives false.
bool has_undefined_fields(const XmlNode& element, std::string_view namespace_name,
                          std::span<const std::string_view> allowed_names) {
    for (const XmpProperty& p : child_properties(element)) {
        std::optional<std::string> ns = p.namespace_name();
        if (!ns || *ns != namespace_name) return true;
        if (std::find(allowed_names.begin(), allowed_names.end(), p.local_name()) == allowed_names.end()) return true;
    }
    return false;
}

// Every matching child, in the order child_properties yields them.
std::vector<XmpProperty> fields(const XmlNode& element, std::string_view namespace_name,
                                std::string_view local_name) {
    std::vector<XmpProperty> found;
    for (const XmpProperty& p : child_properties(element)) {
        if (p.is(namespace_name, local_name)) found.push_back(p);
    }
    return found;
}

}  // namespace orlune
