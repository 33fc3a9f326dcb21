// The XMP data model over a parsed packet: namespace names, property
// occurrences (element and attribute forms), their values, arrays, qualified
// values and lexical prefixes, the queries over the top-level rdf:Description
// elements, and the language and text helpers the XMP checks share.
//
// Everything here reads the tree of one packet while it is being parsed; no
// result refers to the tree after parse_xmp returns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orlune/metadata/xml_safety.h"

namespace orlune {

// Namespace names, as published by the standards that define them.
namespace xmp_ns {
// W3C RDF/XML syntax and Namespaces in XML.
inline constexpr std::string_view RDF = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
inline constexpr std::string_view XML = "http://www.w3.org/XML/1998/namespace";
// XMP packet wrapper (x:xmpmeta, formerly x:xapmeta).
inline constexpr std::string_view X = "adobe:ns:meta/";
// Dublin Core elements 1.1, and the older name without "elements/" that some
// producers still write; the older name is read as the current one.
inline constexpr std::string_view DC = "http://purl.org/dc/elements/1.1/";
inline constexpr std::string_view DC_LEGACY = "http://purl.org/dc/1.1/";
// XMP Specification schemas.
inline constexpr std::string_view XMP = "http://ns.adobe.com/xap/1.0/";
inline constexpr std::string_view XMP_RIGHTS = "http://ns.adobe.com/xap/1.0/rights/";
inline constexpr std::string_view XMP_MM = "http://ns.adobe.com/xap/1.0/mm/";
inline constexpr std::string_view XMP_BJ = "http://ns.adobe.com/xap/1.0/bj/";
inline constexpr std::string_view XMP_TPG = "http://ns.adobe.com/xap/1.0/t/pg/";
inline constexpr std::string_view XMP_DM = "http://ns.adobe.com/xmp/1.0/DynamicMedia/";
inline constexpr std::string_view PDF = "http://ns.adobe.com/pdf/1.3/";
inline constexpr std::string_view PHOTOSHOP = "http://ns.adobe.com/photoshop/1.0/";
inline constexpr std::string_view TIFF = "http://ns.adobe.com/tiff/1.0/";
inline constexpr std::string_view EXIF = "http://ns.adobe.com/exif/1.0/";
inline constexpr std::string_view AUX = "http://ns.adobe.com/exif/1.0/aux/";
inline constexpr std::string_view CRS = "http://ns.adobe.com/camera-raw-settings/1.0/";
inline constexpr std::string_view IX = "http://ns.adobe.com/iX/1.0/";
// XMP structure types (field namespaces).
inline constexpr std::string_view ST_DIM = "http://ns.adobe.com/xap/1.0/sType/Dimensions#";
inline constexpr std::string_view ST_EVT = "http://ns.adobe.com/xap/1.0/sType/ResourceEvent#";
inline constexpr std::string_view ST_FNT = "http://ns.adobe.com/xap/1.0/sType/Font#";
inline constexpr std::string_view ST_JOB = "http://ns.adobe.com/xap/1.0/sType/Job#";
inline constexpr std::string_view ST_REF = "http://ns.adobe.com/xap/1.0/sType/ResourceRef#";
inline constexpr std::string_view ST_VER = "http://ns.adobe.com/xap/1.0/sType/Version#";
inline constexpr std::string_view XMP_G = "http://ns.adobe.com/xap/1.0/g/";
inline constexpr std::string_view XMP_G_IMG = "http://ns.adobe.com/xap/1.0/g/img/";
// ISO 19005-1 (PDF/A) identification and extension schemas, ISO 14289-1 (PDF/UA).
inline constexpr std::string_view PDFAID = "http://www.aiim.org/pdfa/ns/id/";
inline constexpr std::string_view PDFUAID = "http://www.aiim.org/pdfua/ns/id/";
inline constexpr std::string_view PDFA_EXTENSION = "http://www.aiim.org/pdfa/ns/extension/";
inline constexpr std::string_view PDFA_SCHEMA = "http://www.aiim.org/pdfa/ns/schema#";
inline constexpr std::string_view PDFA_PROPERTY = "http://www.aiim.org/pdfa/ns/property#";
inline constexpr std::string_view PDFA_TYPE = "http://www.aiim.org/pdfa/ns/type#";
inline constexpr std::string_view PDFA_FIELD = "http://www.aiim.org/pdfa/ns/field#";
}  // namespace xmp_ns

// A namespace name as compared everywhere in the XMP checks: the legacy Dublin
// Core name becomes the Dublin Core elements 1.1 name, others are unchanged.
std::string_view normalize_xmp_namespace(std::string_view namespace_name);
std::optional<std::string> normalize_xmp_namespace(const std::optional<std::string>& namespace_name);

enum class ArrayKind : std::uint8_t { Bag = 0, Seq = 1, Alt = 2 };

// One occurrence of an XMP property: an element, or an attribute of an
// rdf:Description element (a simple property in attribute form). Refers into
// the tree; copy freely while the tree lives.
class XmpProperty {
public:
    static XmpProperty element(const XmlNode& element) { return XmpProperty(&element, nullptr, nullptr); }
    static XmpProperty attribute(const XmlNode& owner, const XmlAttribute& attribute) {
        return XmpProperty(nullptr, &owner, &attribute);
    }

    bool is_element() const { return element_ != nullptr; }
    bool is_attribute() const { return attribute_ != nullptr; }
    // The element (element form) or null.
    const XmlNode* node() const { return element_; }
    // The attribute and its owner element (attribute form) or null.
    const XmlAttribute* xml_attribute() const { return attribute_; }
    const XmlNode* owner() const { return owner_; }

    // The normalised namespace name of the element or attribute.
    std::optional<std::string> namespace_name() const;
    std::string_view local_name() const;
    // Namespace (normalised) and local name equal to these.
    bool is(std::string_view namespace_name, std::string_view local_name) const;

    // For an element written in qualified form: the rdf:value element that
    // carries its value (a child, or a child of its first element child).
    std::optional<XmpProperty> qualified_value() const;
    // The simple value, absent for structures and arrays.
    std::optional<std::string> value() const;
    bool is_simple() const;
    std::optional<ArrayKind> array_kind() const;
    // The element children of the array container (empty without one).
    std::vector<const XmlNode*> array_items() const;
    // The lexical prefix of the qualified name as written in `text`.
    std::optional<std::string> prefix(std::string_view text) const;

private:
    XmpProperty(const XmlNode* element, const XmlNode* owner, const XmlAttribute* attribute)
        : element_(element), owner_(owner), attribute_(attribute) {}
    // The container element (rdf:Bag, rdf:Seq or rdf:Alt) of an array.
    const XmlNode* array_container() const;

    const XmlNode* element_;
    const XmlNode* owner_;
    const XmlAttribute* attribute_;
};

// The element children of rdf:RDF that are rdf:Description elements.
std::vector<const XmlNode*> top_level_descriptions(const XmlNode& rdf);

// For each top-level description: its attributes other than rdf:about,
// rdf:ID and rdf:nodeID, then its element children that are not ignored
// iX:changes properties.
std::vector<XmpProperty> top_level_properties(const XmlNode& rdf, std::string_view text);
// top_level_properties without the pdfaExtension:schemas property.
std::vector<XmpProperty> xmp_properties(const XmlNode& rdf, std::string_view text);
// Element children of the top-level descriptions with this (normalised)
// namespace name and local name.
std::vector<const XmlNode*> property_nodes(const XmlNode& rdf, std::string_view namespace_name,
                                           std::string_view local_name);
// The present values of the matching xmp_properties, both forms.
std::vector<std::string> property_values(const XmlNode& rdf, std::string_view text, std::string_view namespace_name,
                                         std::string_view local_name);
bool contains_namespace_property(const XmlNode& rdf, std::string_view text, std::string_view namespace_name);
// An element's attributes outside the rdf and xml namespaces (and not
// unqualified), then its element children.
std::vector<XmpProperty> child_properties(const XmlNode& element);
// localized_text_value of each property_nodes match that has one.
std::vector<std::string> localized_text_values(const XmlNode& rdf, std::string_view namespace_name,
                                               std::string_view local_name);

// The value of a language alternative (an rdf:Alt of simple rdf:li items, each
// with xml:lang): the x-default item, else the first whose language starts
// with "x", else the first.
std::optional<std::string> localized_text_value(const XmlNode& element);
// A language value re-cased by subtag (first lower, second upper, later
// lower), spaces removed, "_" read as "-"; "x-default" is kept as it is.
std::string normalize_xmp_language(std::string_view language);

// An iX:changes element left behind by old Adobe tools (its contents are not
// RDF): written exactly as "iX:changes", no attributes but xml:lang, and with
// element or processing-instruction children or a CDATA section.
bool is_ignored_ix_changes_property(const XmlNode& element, std::string_view text);

// Whether `name` occurs in `header` followed by "=" and an opening quote that
// is closed again later in the header (white space allowed around "=").
bool has_quoted_assignment(std::string_view header, std::string_view name);

// Whether every character is white space in the sense of Java's
// Character.isWhitespace (the empty text counts).
bool java_text_is_whitespace(std::string_view text);

// The rdf:RDF element of a packet and the value of the last xpacket
// processing instruction met before it.
struct XmpRoot {
    const XmlNode* rdf = nullptr;
    std::optional<std::string> packet_header;
};
// Searches depth first in document order; an x:xmpmeta (or x:xapmeta) element
// is final: without rdf:RDF inside it there is no packet.
XmpRoot find_xmp_root(const XmlDocument& document);

}  // namespace orlune
