/*
 * Checks the rdf:RDF tree of an XMP packet against the RDF/XML grammar by recursive descent over
 * node elements and property elements. validate_rdf_grammar starts from rdf:RDF with a Schema-kind
 * RdfNodeState. validate_property_element_list chooses a production for each property element and
 * calls the matching validate_* function. That function records the property in its parent's state
 * through add_child and, for structures and arrays, recurses with a fresh child state. Every
 * top-level description shares the one Schema state, so a property declared in two descriptions is
 * reported as a duplicate; package_about is threaded through every call so each top-level
 * rdf:about can be compared with the first.
 */
#include "orlune/metadata/rdf_grammar.h"

#include "orlune/metadata/metadata_model.h"
#include "orlune/base/text_format.h"

namespace orlune {

// Only the exact, unnormalised RDF namespace name yields an RDF term; a null namespace or any
// other name gives Other. rdf:value, rdf:type, rdf:Bag and the like are not listed, so they come
// back as Other and the callers handle them as ordinary names.
RdfTerm rdf_term(const std::optional<std::string>& ns, std::string_view local) {
    if (!ns || *ns != xmp_ns::RDF) return RdfTerm::Other;
    if (local == "RDF") return RdfTerm::Rdf;
    if (local == "ID") return RdfTerm::Id;
    if (local == "about") return RdfTerm::About;
    if (local == "parseType") return RdfTerm::ParseType;
    if (local == "resource") return RdfTerm::Resource;
    if (local == "nodeID") return RdfTerm::NodeId;
    if (local == "datatype") return RdfTerm::Datatype;
    if (local == "Description") return RdfTerm::Description;
    if (local == "li") return RdfTerm::Li;
    // The three obsolete RDF attributes share the term Old, which none of the validate_* functions
    // accepts.
    if (local == "aboutEach" || local == "aboutEachPrefix" || local == "bagID") return RdfTerm::Old;
    return RdfTerm::Other;
}

// A namespaced attribute is classified like an element name. An unqualified attribute counts only
// as rdf:ID or rdf:about, and only when its owner is in the RDF namespace: about="x" on
// rdf:Description is About, while the same attribute on dc:title is Other.
RdfTerm rdf_attribute_term(const XmlNode& owner, const XmlAttribute& attribute) {
    if (attribute.namespace_name) return rdf_term(attribute.namespace_name, attribute.local_name);
    if (owner.namespace_name && *owner.namespace_name == xmp_ns::RDF) {
        if (attribute.local_name == "ID") return RdfTerm::Id;
        if (attribute.local_name == "about") return RdfTerm::About;
    }
    return RdfTerm::Other;
}

namespace {

bool is_xml_lang(const XmlAttribute& a) {
    return a.namespace_name && *a.namespace_name == xmp_ns::XML && a.local_name == "lang";
}

bool is_rdf_name(const std::optional<std::string>& ns, std::string_view local, std::string_view expected) {
    return ns && *ns == xmp_ns::RDF && local == expected;
}

}  // namespace

// ---------------------------------------------------------------------------
// Node state

Result<bool, std::string> RdfNodeState::add_child(const std::optional<std::string>& ns, std::string_view local) {
    // A property with no namespace is an error before either set is touched.
    if (!ns) return format_text("property {} has no XML namespace", debug_quoted(local));
    std::string normalized(normalize_xmp_namespace(std::string_view(*ns)));
    bool is_value = false;
    // rdf:li is never stored in children, so an array may hold any number of items. Outside an
    // Array-kind node, including the top-level Schema node and a node whose kind is unset, it is
    // an error.
    if (normalized == xmp_ns::RDF && local == "li") {
        if (kind != RdfCompoundKind::Array) return std::string("misplaced rdf:li element");
        return false;  // array items may repeat
    }
    // rdf:value is accepted only in a Struct node and is then recorded like any field, so a second
    // rdf:value is a duplicate.
    if (normalized == xmp_ns::RDF && local == "value") {
        if (kind != RdfCompoundKind::Struct) return std::string("misplaced rdf:value element");
        is_value = true;
    }
    // Names are compared after namespace normalisation, so a dc:title written once under the
    // legacy Dublin Core name and once under the current name counts as declared twice.
    if (!children.emplace(normalized, std::string(local)).second) {
        return format_text("XMP property {{{}}}{} is declared more than once", normalized, local);
    }
    // true tells the caller that this property is the structure's rdf:value, so the caller keeps
    // its child state in value_child.
    return is_value;
}

std::optional<std::string> RdfNodeState::add_qualifier(std::string_view ns, std::string_view local) {
    std::string normalized(normalize_xmp_namespace(ns));
    // Qualifier names are normalised the same way, and repeating one on the same node is an error.
    if (!qualifiers.emplace(normalized, std::string(local)).second) {
        return format_text("duplicate qualifier {{{}}}{}", normalized, local);
    }
    return std::nullopt;
}

// Runs after a structure's fields have been read; without an rdf:value field nothing changes.
// Otherwise the value's own qualifiers, then every field except rdf:value itself, are merged into
// this node's qualifier set. Any overlap is an error, for example xml:lang on both the rdf:value
// and the enclosing resource property.
std::optional<std::string> RdfNodeState::fixup_qualified_value() {
    if (!value_child) return std::nullopt;
    for (const Name& q : value_child->qualifiers) {
        if (!qualifiers.insert(q).second) return std::string("duplicate qualifier on rdf:value property");
    }
    for (const Name& field : children) {
        if (field.first == xmp_ns::RDF && field.second == "value") continue;
        if (!qualifiers.insert(field).second) return std::string("duplicate field and qualifier on rdf:value property");
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Productions

namespace {

// The four forms of property element that the grammar distinguishes.
enum class Production { Literal, Resource, ParseTypeResource, Empty };

// Chooses the production of a property element from its attributes and
// content, or gives the error for a forbidden rdf:parseType.
Result<Production, std::string> choose_production(const XmlNode& property) {
    // A property element with more than three attributes goes straight to the empty-property
    // checks, whatever its content.
    if (property.attributes.size() > 3) return Production::Empty;
    // The first attribute other than xml:lang decides. rdf:parseType selects by its value,
    // rdf:datatype means a literal, and any other attribute means an empty property element.
    for (const XmlAttribute& a : property.attributes) {
        if (is_xml_lang(a)) continue;
        switch (rdf_attribute_term(property, a)) {
            case RdfTerm::ParseType:
                if (a.value == "Literal") return std::string("rdf:parseType Literal is not allowed in XMP");
                if (a.value == "Resource") return Production::ParseTypeResource;
                if (a.value == "Collection") return std::string("rdf:parseType Collection is not allowed in XMP");
                return std::string("unsupported rdf:parseType value");
            case RdfTerm::Datatype:
                return Production::Literal;
            default:
                return Production::Empty;
        }
    }
    // With no attributes besides xml:lang, the content decides. No children at all means empty,
    // and any element or processing-instruction child means a resource. Text, CDATA or comments
    // alone mean a literal.
    if (property.children.empty()) return Production::Empty;
    for (const XmlNode* c : property.children) {
        if (c->is_element() || c->kind == XmlNodeKind::ProcessingInstruction) return Production::Resource;
    }
    return Production::Literal;
}

}  // namespace

std::optional<std::string> validate_property_element_list(const XmlNode& parent, bool node_element_list,
                                                          bool properties_are_top_level, RdfNodeState& state,
                                                          std::optional<std::string>& package_about,
                                                          std::string_view text) {
    // Comments and white-space-only text between elements are skipped. Any other non-element
    // child, such as non-blank text or a processing instruction, ends the check.
    for (const XmlNode* child : parent.children) {
        if (child->kind == XmlNodeKind::Comment) continue;
        if (child->is_text() && java_text_is_whitespace(child->text)) continue;
        if (!child->is_element()) return std::string("expected RDF element");
        if (node_element_list) {
            if (auto e = validate_node_element(*child, true, state, package_about, text)) return e;
            continue;
        }
        // The iX:changes exemption applies only to properties that sit directly inside a top-level
        // description.
        if (properties_are_top_level && is_ignored_ix_changes_property(*child, text)) continue;
        RdfTerm term = rdf_term(child->namespace_name, child->name);
        // rdf:li passes here and is then judged by add_child against the node's kind. Every other
        // RDF name, such as rdf:Description used as a property, is rejected; rdf:value passes as
        // Other.
        if (term != RdfTerm::Other && term != RdfTerm::Li) return std::string("invalid RDF property-element name");
        auto production = choose_production(*child);
        // A forbidden rdf:parseType ends the whole check with its message.
        if (!production) return std::move(production).error();
        std::optional<std::string> e;
        switch (*production) {
            case Production::Literal: e = validate_literal_property(*child, state); break;
            case Production::Resource: e = validate_resource_property(*child, state, package_about, text); break;
            case Production::ParseTypeResource:
                e = validate_parse_type_resource(*child, state, package_about, text);
                break;
            case Production::Empty: e = validate_empty_property(*child, state); break;
        }
        if (e) return e;
    }
    return std::nullopt;
}

std::optional<std::string> validate_node_element(const XmlNode& element, bool top_level, RdfNodeState& state,
                                                 std::optional<std::string>& package_about, std::string_view text) {
    // A node element must be rdf:Description or an element that is not a listed RDF term (a typed
    // node). At top level, only rdf:Description is accepted.
    RdfTerm term = rdf_term(element.namespace_name, element.name);
    if (term != RdfTerm::Other && term != RdfTerm::Description) {
        return std::string("node element must be rdf:Description or a typed node");
    }
    if (top_level && term == RdfTerm::Other) return std::string("top-level typed RDF node is not allowed");
    bool identified = false;
    // At most one of rdf:about, rdf:ID and rdf:nodeID may appear. Other attributes are recorded in
    // state as fields, and any remaining RDF term is rejected.
    for (const XmlAttribute& a : element.attributes) {
        switch (rdf_attribute_term(element, a)) {
            case RdfTerm::Id:
            case RdfTerm::About:
            case RdfTerm::NodeId:
                if (identified) return std::string("mutually exclusive rdf:about, rdf:ID, or rdf:nodeID attributes");
                identified = true;
                // Only the non-empty rdf:about values of top-level descriptions are compared. The
                // first becomes package_about and each later one must equal it, so "" with "a"
                // passes but "a" with "b" fails.
                if (top_level && rdf_attribute_term(element, a) == RdfTerm::About && !a.value.empty()) {
                    if (!package_about) {
                        package_about = a.value;
                    } else if (*package_about != a.value) {
                        return std::string("mismatched top-level rdf:about values");
                    }
                }
                break;
            case RdfTerm::Other: {
                auto added = state.add_child(a.namespace_name, a.local_name);
                if (!added) return std::move(added).error();
                break;
            }
            default:
                return std::string("invalid RDF node-element attribute");
        }
    }
    // The element children are read into the same state, so an attribute and a child element with
    // the same name count as declared twice.
    return validate_property_element_list(element, false, top_level, state, package_about, text);
}

std::optional<std::string> validate_literal_property(const XmlNode& property, RdfNodeState& parent) {
    // The property is recorded first, so a duplicate is reported before its attributes are
    // checked.
    auto added = parent.add_child(property.namespace_name, property.name);
    if (!added) return std::move(added).error();
    // The leaf state only collects an xml:lang qualifier. It is kept only when this literal is an
    // rdf:value, so that fixup_qualified_value can merge it into the enclosing structure's
    // qualifiers.
    auto leaf = std::make_unique<RdfNodeState>();
    for (const XmlAttribute& a : property.attributes) {
        if (is_xml_lang(a)) {
            if (auto e = leaf->add_qualifier(xmp_ns::XML, "lang")) return e;
            continue;
        }
        RdfTerm term = rdf_attribute_term(property, a);
        if (term == RdfTerm::Id || term == RdfTerm::Datatype) continue;
        return std::string("invalid literal-property attribute");
    }
    // Only text, CDATA and comments may appear as children; the text itself is not checked here.
    for (const XmlNode* c : property.children) {
        if (c->is_element() || c->kind == XmlNodeKind::ProcessingInstruction) {
            return std::string("invalid child of literal RDF property");
        }
    }
    if (*added) parent.value_child = std::move(leaf);
    return std::nullopt;
}

std::optional<std::string> validate_resource_property(const XmlNode& property, RdfNodeState& parent,
                                                      std::optional<std::string>& package_about,
                                                      std::string_view text) {
    auto added = parent.add_child(property.namespace_name, property.name);
    if (!added) return std::move(added).error();
    // Only xml:lang and rdf:ID are allowed on the property element, and xml:lang becomes a
    // qualifier of the node below.
    bool has_lang = false;
    for (const XmlAttribute& a : property.attributes) {
        if (is_xml_lang(a)) {
            has_lang = true;
        } else if (rdf_attribute_term(property, a) != RdfTerm::Id) {
            return std::string("invalid resource-property attribute");
        }
    }
    const XmlNode* node = nullptr;
    std::size_t remaining = 0;
    // Comments and blank text are not counted; node ends as the last counted child.
    for (const XmlNode* c : property.children) {
        if (c->kind == XmlNodeKind::Comment) continue;
        if (c->is_text() && java_text_is_whitespace(c->text)) continue;
        ++remaining;
        node = c;
    }
    // When nothing is counted node is still null, but the count test comes first, so node is never
    // dereferenced then.
    if (remaining != 1 || !node->is_element()) {
        return std::string("resource property must contain exactly one RDF node element");
    }
    auto state = std::make_unique<RdfNodeState>();
    // The child is an array when it is rdf:Bag, rdf:Seq or rdf:Alt in the exact RDF namespace,
    // otherwise a structure. The kind decides later whether rdf:li or rdf:value may appear inside
    // it.
    const bool is_array = node->is_element(xmp_ns::RDF, "Bag") || node->is_element(xmp_ns::RDF, "Seq") ||
                          node->is_element(xmp_ns::RDF, "Alt");
    state->kind = is_array ? RdfCompoundKind::Array : RdfCompoundKind::Struct;
    if (has_lang) {
        if (auto e = state->add_qualifier(xmp_ns::XML, "lang")) return e;
    }
    const bool in_rdf = node->namespace_name && *node->namespace_name == xmp_ns::RDF;
    // A typed node element, one neither in the RDF namespace nor named Description, counts as
    // carrying an rdf:type qualifier.
    if (!is_array && !in_rdf && node->name != "Description") {
        if (auto e = state->add_qualifier(xmp_ns::RDF, "type")) return e;
    }
    // The node element's attributes and children go into the new state, not into parent, so its
    // fields are checked for duplicates only among themselves.
    if (auto e = validate_node_element(*node, false, *state, package_about, text)) return e;
    if (auto e = state->fixup_qualified_value()) return e;
    if (*added) parent.value_child = std::move(state);
    return std::nullopt;
}

std::optional<std::string> validate_parse_type_resource(const XmlNode& property, RdfNodeState& parent,
                                                        std::optional<std::string>& package_about,
                                                        std::string_view text) {
    auto added = parent.add_child(property.namespace_name, property.name);
    if (!added) return std::move(added).error();
    // rdf:parseType="Resource" always makes a structure whose fields are the property element's
    // own children.
    auto state = std::make_unique<RdfNodeState>();
    state->kind = RdfCompoundKind::Struct;
    for (const XmlAttribute& a : property.attributes) {
        if (is_xml_lang(a)) {
            if (auto e = state->add_qualifier(xmp_ns::XML, "lang")) return e;
            continue;
        }
        RdfTerm term = rdf_attribute_term(property, a);
        // rdf:ID and the rdf:parseType attribute itself are allowed, xml:lang becomes a qualifier,
        // and any other attribute is an error.
        if (term == RdfTerm::Id || term == RdfTerm::ParseType) continue;
        return std::string("invalid rdf:parseType Resource attribute");
    }
    // properties_are_top_level is false here, so an iX:changes child is checked like any other
    // property.
    if (auto e = validate_property_element_list(property, false, false, *state, package_about, text)) return e;
    if (auto e = state->fixup_qualified_value()) return e;
    if (*added) parent.value_child = std::move(state);
    return std::nullopt;
}

std::optional<std::string> validate_empty_property(const XmlNode& property, RdfNodeState& parent) {
    // Only comments may appear inside. choose_production also sends elements with more than three
    // attributes here, so such an element that has content fails at this point.
    for (const XmlNode* c : property.children) {
        if (c->kind != XmlNodeKind::Comment) return std::string("nested content is not allowed on an empty RDF property");
    }
    bool resource_seen = false;
    bool node_id_seen = false;
    bool property_attribute_seen = false;
    const XmlAttribute* value_attribute = nullptr;
    // The first pass finds conflicting RDF attributes before anything is recorded, and the answer
    // depends on order. rdf:resource conflicts with an earlier rdf:nodeID or rdf:value, rdf:nodeID
    // with an earlier rdf:resource, and rdf:value with an earlier rdf:resource; rdf:resource
    // followed by rdf:nodeID fails at the nodeID.
    for (const XmlAttribute& a : property.attributes) {
        switch (rdf_attribute_term(property, a)) {
            case RdfTerm::Id:
                break;
            case RdfTerm::Resource:
                if (node_id_seen || value_attribute) {
                    return std::string("conflicting rdf:resource, rdf:nodeID, or rdf:value");
                }
                resource_seen = true;
                break;
            case RdfTerm::NodeId:
                if (resource_seen) return std::string("conflicting rdf:resource and rdf:nodeID");
                node_id_seen = true;
                break;
            // rdf:value arrives as Other because rdf_term does not list it, and it is remembered.
            // Any other attribute classified as Other, except xml:lang, marks a property
            // attribute.
            case RdfTerm::Other:
                if (is_xml_lang(a)) break;
                if (is_rdf_name(a.namespace_name, a.local_name, "value")) {
                    if (resource_seen) return std::string("conflicting rdf:value and rdf:resource");
                    value_attribute = &a;
                } else {
                    property_attribute_seen = true;
                }
                break;
            // rdf:parseType, rdf:datatype, rdf:about, the obsolete names and the remaining RDF
            // terms are refused on an empty property.
            default:
                return std::string("unrecognized empty-property attribute");
        }
    }
    auto added = parent.add_child(property.namespace_name, property.name);
    if (!added) return std::move(added).error();
    auto state = std::make_unique<RdfNodeState>();
    // Property attributes without rdf:value make the empty element a structure whose fields are
    // those attributes, as in an element with x:a="1" and x:b="2". With rdf:value they become
    // qualifiers of the simple value instead, and the kind stays unset.
    if (property_attribute_seen && !value_attribute) state->kind = RdfCompoundKind::Struct;
    for (const XmlAttribute& a : property.attributes) {
        // The rdf:value attribute itself is neither a field nor a qualifier.
        if (&a == value_attribute) continue;
        switch (rdf_attribute_term(property, a)) {
            case RdfTerm::Resource:
                if (auto e = state->add_qualifier(xmp_ns::RDF, "resource")) return e;
                break;
            case RdfTerm::Other:
                if (state->kind == RdfCompoundKind::Struct) {
                    if (is_xml_lang(a)) {
                        if (auto e = state->add_qualifier(xmp_ns::XML, "lang")) return e;
                    } else {
                        auto field = state->add_child(a.namespace_name, a.local_name);
                        if (!field) return std::move(field).error();
                    }
                } else {
                    // In the qualifier branch an unqualified attribute has no name to record and
                    // fails, while xml:lang lands here as an ordinary qualifier.
                    if (!a.namespace_name) return std::string("qualifier has no XML namespace");
                    if (auto e = state->add_qualifier(*a.namespace_name, a.local_name)) return e;
                }
                break;
            default:  // rdf:ID and rdf:nodeID
                break;
        }
    }
    if (*added) parent.value_child = std::move(state);
    return std::nullopt;
}

std::optional<std::string> validate_rdf_grammar(const XmlNode& rdf, std::string_view text) {
    RdfNodeState state;
    // The Schema kind stands for the packet's subject, where rdf:li and rdf:value are both
    // misplaced; the first error anywhere in the tree is returned.
    state.kind = RdfCompoundKind::Schema;
    std::optional<std::string> package_about;
    return validate_property_element_list(rdf, true, false, state, package_about, text);
}

}  // namespace orlune
