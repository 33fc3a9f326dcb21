// The RDF/XML grammar that XMP 2004 accepts, checked over the rdf:RDF element
// of a packet before any property is interpreted: node elements, literal,
// resource, empty and rdf:parseType="Resource" property elements; no
// parseType Literal or Collection; no obsolete RDF attributes. On the way it
// enforces the XMP data model: no property declared twice for the same
// subject, rdf:li only inside arrays, rdf:value only inside structures, no
// qualifier given twice.
//
// Every check returns the first error message, or nothing when accepted.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "orlune/vocabulary/error.h"
#include "orlune/metadata/xml_safety.h"

namespace orlune {

// The role of a name in the RDF namespace.
enum class RdfTerm : std::uint8_t {
    Other = 0,
    Rdf = 1,
    Id = 2,
    About = 3,
    ParseType = 4,
    Resource = 5,
    NodeId = 6,
    Datatype = 7,
    Description = 8,
    Li = 9,
    Old = 10,
};

RdfTerm rdf_term(const std::optional<std::string>& namespace_name, std::string_view local_name);
// An attribute's term; unqualified ID and about count as RDF attributes on
// elements of the RDF namespace.
RdfTerm rdf_attribute_term(const XmlNode& owner, const XmlAttribute& attribute);

enum class RdfCompoundKind : std::uint8_t { Schema = 0, Struct = 1, Array = 2 };

// What is known about the node whose properties are being read.
struct RdfNodeState {
    using Name = std::pair<std::string, std::string>;  // namespace name, local name

    std::optional<RdfCompoundKind> kind;
    std::set<Name> children;
    std::set<Name> qualifiers;
    std::unique_ptr<RdfNodeState> value_child;

    // Records a property (field) of this node. Gives whether it is rdf:value.
    Result<bool, std::string> add_child(const std::optional<std::string>& namespace_name, std::string_view local_name);
    std::optional<std::string> add_qualifier(std::string_view namespace_name, std::string_view local_name);
    // For a structure carrying rdf:value: the value's qualifiers and the
    // structure's other fields become qualifiers of the value.
    std::optional<std::string> fixup_qualified_value();
};

// The children of `parent`: node elements when `node_element_list` (the
// children of rdf:RDF), otherwise property elements of the node `state`
// describes. `package_about` is the first non-empty top-level rdf:about.
std::optional<std::string> validate_property_element_list(const XmlNode& parent, bool node_element_list,
                                                          bool properties_are_top_level, RdfNodeState& state,
                                                          std::optional<std::string>& package_about,
                                                          std::string_view text);
std::optional<std::string> validate_node_element(const XmlNode& element, bool top_level, RdfNodeState& state,
                                                 std::optional<std::string>& package_about, std::string_view text);
std::optional<std::string> validate_literal_property(const XmlNode& property, RdfNodeState& parent);
std::optional<std::string> validate_empty_property(const XmlNode& property, RdfNodeState& parent);
std::optional<std::string> validate_resource_property(const XmlNode& property, RdfNodeState& parent,
                                                      std::optional<std::string>& package_about,
                                                      std::string_view text);
std::optional<std::string> validate_parse_type_resource(const XmlNode& property, RdfNodeState& parent,
                                                        std::optional<std::string>& package_about,
                                                        std::string_view text);

// The whole check over an rdf:RDF element.
std::optional<std::string> validate_rdf_grammar(const XmlNode& rdf, std::string_view text);

}  // namespace orlune
