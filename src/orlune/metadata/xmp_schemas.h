// XMP schemas: the predefined XMP 2004 schemas and their value types, the
// PDF/A and PDF/UA identification prefixes, and PDF/A extension schemas
// (pdfaExtension:schemas) with the properties and value types they declare.
//
// All of these run inside parse_xmp over the rdf:RDF element of the packet and
// its decoded text.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "orlune/metadata/metadata_model.h"
#include "orlune/metadata/xml_safety.h"

namespace orlune {

// ---------------------------------------------------------------------------
// Extension schema declarations

// A value type declared in an extension schema (pdfaType): simple, or a
// structure with its field namespace and its fields (name -> declared type).
struct SimpleExtensionType {
    bool operator==(const SimpleExtensionType&) const = default;
};
struct StructuredExtensionType {
    std::string namespace_name;
    std::map<std::string, std::string, std::less<>> fields;
    bool operator==(const StructuredExtensionType&) const = default;
};
using ExtensionTypeDefinition = std::variant<SimpleExtensionType, StructuredExtensionType>;

// Extension types of one namespace, by value-type key.
using ExtensionTypes = std::map<std::string, ExtensionTypeDefinition, std::less<>>;

struct ExtensionSchemaDefinitions {
    // (namespace name, property name) -> declared value type, as written.
    std::map<std::pair<std::string, std::string>, std::string> properties;
    // namespace name -> value-type key -> definition.
    std::map<std::string, ExtensionTypes> types;
};

// ---------------------------------------------------------------------------
// Predefined schemas and value types

// A structure type of the XMP Specification: the namespace its fields must
// use and the value type of each field.
struct XmpStructureField {
    std::string_view name;
    std::string_view type;
};
struct XmpStructureType {
    std::string_view key;
    std::string_view namespace_name;
    std::span<const XmpStructureField> fields;
};
// The built-in structure type with this value-type key ("resourceevent",
// "dimensions", ...), or null.
const XmpStructureType* builtin_xmp_structure_type(std::string_view type_key);
// A set of value-type keys, searchable without building a string.
using XmpTypeKeys = std::set<std::string, std::less<>>;

// The value-type keys every extension schema may use without declaring them.
XmpTypeKeys builtin_xmp_type_keys();

bool predefined_xmp2004_namespace(std::string_view namespace_name, bool pdfa_2_or_3);
std::optional<std::string> predefined_xmp2004_type(std::string_view namespace_name, std::string_view local_name,
                                                   bool pdfa_2_or_3);
// The normalised value-type key ("Closed Choice of Text" -> "text",
// "bag ProperName" -> "bag propername", "Seq" -> "seq text").
std::string xmp_type_key(std::string_view value_type);
// Whether the property's value has this value type; `extension_types` are the
// types declared for the property's namespace (null for predefined ones).
bool value_type_matches(const XmpProperty& property, std::string_view value_type,
                        const ExtensionTypes* extension_types);
// The fields of a structure value, absent when the property is no structure.
std::optional<std::vector<XmpProperty>> structured_xmp_fields(const XmpProperty& property);
// An optional sign and decimal digits (with an optional decimal point).
bool signed_decimal(std::string_view value, bool allow_decimal_point);

std::set<std::string> inspect_predefined_xmp_properties(const XmlNode& rdf, std::string_view text, bool pdfa_2_or_3);
std::set<std::string> inspect_predefined_xmp_value_types(const XmlNode& rdf, std::string_view text, bool pdfa_2_or_3);

// Identification properties written with a lexical prefix other than the
// expected one.
bool identification_property_has_wrong_prefix(const XmlNode& rdf, std::string_view text,
                                               std::string_view namespace_name, std::string_view local_name,
                                               std::string_view expected_prefix);
std::set<std::uint8_t> inspect_identification_prefixes(const XmlNode& rdf, std::string_view text);
std::set<std::uint8_t> inspect_pdfua_identification_prefixes(const XmlNode& rdf, std::string_view text);

// ---------------------------------------------------------------------------
// Extension schemas

// Numbers (1 to 19) of the extension-schema tests that some declaration fails.
std::set<std::uint8_t> inspect_extension_schemas(const XmlNode& rdf, std::string_view text);
// Adds the failed tests of one schema definition (an item of the
// pdfaExtension:schemas array).
void inspect_schema_definition(const XmlNode& schema, std::string_view text, std::set<std::uint8_t>& failed_tests);
ExtensionSchemaDefinitions extension_schema_property_definitions(const XmlNode& rdf, std::string_view text);
std::set<std::string> inspect_undefined_extension_xmp_properties(
    const XmlNode& rdf, std::string_view text,
    const std::map<std::pair<std::string, std::string>, std::string>& properties, bool pdfa_2_or_3);
std::set<std::string> inspect_extension_xmp_value_types(const XmlNode& rdf, std::string_view text,
                                                        const ExtensionSchemaDefinitions& definitions,
                                                        bool pdfa_2_or_3);
// Whether a declared value type is a known type key (array forms included).
bool xmp_type_is_known(std::string_view value_type, const XmpTypeKeys& known_types);
// Whether some child property lies outside `namespace_name` or has a local
// name not in `allowed_names`.
bool has_undefined_fields(const XmlNode& element, std::string_view namespace_name,
                          std::span<const std::string_view> allowed_names);
// The child properties with this namespace and local name, in order.
std::vector<XmpProperty> fields(const XmlNode& element, std::string_view namespace_name,
                                std::string_view local_name);

}  // namespace orlune
