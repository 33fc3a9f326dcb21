/*
 * Turns a parsed XML tree, together with the source text it came from, into XMP metadata queries.
 * The legacy Dublin Core namespace is folded into the current one before any namespace comparison.
 * XmpProperty wraps either a property element or a property attribute and reads its simple value,
 * its rdf:value qualified form, or its Bag/Seq/Alt array items. The tree queries gather the
 * top-level properties of rdf:Description nodes and pick a localized text alternative.
 * find_xmp_root locates the rdf:RDF element and the xpacket header. Positions stored on nodes
 * index into the same text, so prefixes and iX:changes are judged by how names were written.
 */
#include "orlune/metadata/metadata_model.h"

#include "orlune/base/text_format.h"

#include <utf8proc.h>

#include "orlune/metadata/rdf_grammar.h"

namespace orlune {

std::string_view normalize_xmp_namespace(std::string_view namespace_name) {
    // Any other namespace is returned unchanged, so both Dublin Core URIs compare equal after this
    // call.
    return namespace_name == xmp_ns::DC_LEGACY ? xmp_ns::DC : namespace_name;
}

// An absent namespace stays absent; a present one comes back as a new string in normalized form.
std::optional<std::string> normalize_xmp_namespace(const std::optional<std::string>& namespace_name) {
    if (!namespace_name) return std::nullopt;
    return std::string(normalize_xmp_namespace(std::string_view(*namespace_name)));
}

namespace {

bool is_rdf(const XmlNode& node, std::string_view local) { return node.is_element(xmp_ns::RDF, local); }

// An absent namespace never matches. Only `ns` is normalized, so `expected` must already be in
// normalized form.
bool namespace_is(const std::optional<std::string>& ns, std::string_view expected) {
    return ns && normalize_xmp_namespace(std::string_view(*ns)) == expected;
}

// Characters that end a qualified name written after "<".
bool ends_element_name(char c) {
    // Vertical tab is not in this set, so it stays part of the name.
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '/' || c == '>';
}

// A position at the end counts as a boundary. A byte of the form 10xxxxxx is a UTF-8 continuation
// byte, so a name never starts inside a multi-byte sequence.
bool is_char_boundary(std::string_view text, std::size_t pos) {
    if (pos > text.size()) return false;
    if (pos == text.size()) return true;
    return (static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80;
}

// The qualified name written in `text` at `pos`, up to the first character
// for which `stop` holds.
template <class Stop>
std::optional<std::string_view> written_name(std::string_view text, std::size_t pos, Stop stop) {
    // Fails off a boundary or at the end. When the first character already stops the scan, the
    // result is an empty view, not absent; for "<x:a/>" from position 1 the result is "x:a".
    if (!is_char_boundary(text, pos) || pos >= text.size()) return std::nullopt;
    std::size_t end = pos;
    while (end < text.size() && !stop(text[end])) ++end;
    return text.substr(pos, end - pos);
}

std::optional<std::string_view> element_written_name(const XmlNode& element, std::string_view text) {
    // The element's begin offset must land on '<' in this text, which guards against text that
    // does not match the tree.
    if (element.begin >= text.size() || text[element.begin] != '<') return std::nullopt;
    return written_name(text, element.begin + 1, ends_element_name);
}

}  // namespace

// ---------------------------------------------------------------------------
// XmpProperty

std::optional<std::string> XmpProperty::namespace_name() const {
    // The element's namespace is used whenever element_ is set; attribute_ is read only when
    // element_ is null.
    return normalize_xmp_namespace(element_ ? element_->namespace_name : attribute_->namespace_name);
}

std::string_view XmpProperty::local_name() const { return element_ ? element_->name : attribute_->local_name; }

bool XmpProperty::is(std::string_view ns, std::string_view local) const {
    const std::optional<std::string>& own = element_ ? element_->namespace_name : attribute_->namespace_name;
    return local_name() == local && namespace_is(own, ns);
}

// Attribute properties never have a qualified form. An rdf:value child wins; otherwise only the
// first element child is searched one level deeper, e.g. an rdf:value inside a nested node.
std::optional<XmpProperty> XmpProperty::qualified_value() const {
    if (!element_) return std::nullopt;
    const XmlNode* first_element = nullptr;
    for (const XmlNode* c : element_->children) {
        if (!c->is_element()) continue;
        if (is_rdf(*c, "value")) return element(*c);
        if (!first_element) first_element = c;
    }
    if (first_element) {
        for (const XmlNode* c : first_element->children) {
            if (c->is_element() && is_rdf(*c, "value")) return element(*c);
        }
    }
    return std::nullopt;
}

// The order of precedence is: attribute text, qualified rdf:value, rdf:value attribute,
// rdf:resource attribute, then content. An element with no children reads as the empty string, as
// does one whose first child is neither text nor followed by child elements. Any element child
// makes the value absent.
std::optional<std::string> XmpProperty::value() const {
    if (attribute_) return attribute_->value;
    if (auto q = qualified_value()) return q->value();
    if (const XmlAttribute* a = element_->attribute(xmp_ns::RDF, "value")) return a->value;
    if (const XmlAttribute* a = element_->attribute(xmp_ns::RDF, "resource")) return a->value;
    if (element_->children.empty()) return std::string();
    const XmlNode* first = element_->children.front();
    // Only the first child is read, so text after a leading comment or similar node is not
    // returned.
    if (first->is_text()) return first->text;
    if (!element_->has_element_child()) return std::string();
    return std::nullopt;
}

bool XmpProperty::is_simple() const {
    if (attribute_) return true;
    if (auto q = qualified_value()) return q->is_simple();
    // parseType="Resource" marks a structure even without element children.
    if (const XmlAttribute* a = element_->attribute(xmp_ns::RDF, "parseType"); a && a->value == "Resource") return false;
    return !element_->has_element_child();
}

const XmlNode* XmpProperty::array_container() const {
    if (!element_) return nullptr;
    // A qualified property takes its array from its rdf:value node.
    if (auto q = qualified_value()) return q->array_container();
    for (const XmlNode* c : element_->children) {
        if (c->is_element() && (is_rdf(*c, "Bag") || is_rdf(*c, "Seq") || is_rdf(*c, "Alt"))) return c;
    }
    return nullptr;
}

std::optional<ArrayKind> XmpProperty::array_kind() const {
    const XmlNode* container = array_container();
    if (!container) return std::nullopt;
    // The container is one of the three rdf elements, so only the local name is checked, and any
    // name other than Bag or Seq is Alt.
    if (container->name == "Bag") return ArrayKind::Bag;
    if (container->name == "Seq") return ArrayKind::Seq;
    return ArrayKind::Alt;
}

// Every element child of the container is returned, including ones that are not rdf:li. Without a
// container the vector is empty.
std::vector<const XmlNode*> XmpProperty::array_items() const {
    std::vector<const XmlNode*> out;
    if (const XmlNode* container = array_container()) {
        for (const XmlNode* c : container->children) {
            if (c->is_element()) out.push_back(c);
        }
    }
    return out;
}

// Works on the written name rather than the resolved namespace. Attribute names stop at whitespace
// or '='. "<dc:title>" gives "dc"; an unprefixed name gives absent.
std::optional<std::string> XmpProperty::prefix(std::string_view text) const {
    std::optional<std::string_view> name;
    if (element_) {
        if (element_->begin >= text.size() || text[element_->begin] != '<') return std::nullopt;
        name = written_name(text, element_->begin + 1, ends_element_name);
    } else {
        name = written_name(text, attribute_->name_position, [](char c) {
            return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '=';
        });
    }
    if (!name) return std::nullopt;
    std::size_t colon = name->find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    return std::string(name->substr(0, colon));
}

// ---------------------------------------------------------------------------
// Tree queries

std::vector<const XmlNode*> top_level_descriptions(const XmlNode& rdf) {
    std::vector<const XmlNode*> out;
    for (const XmlNode* c : rdf.children) {
        if (c->is_element() && is_rdf(*c, "Description")) out.push_back(c);
    }
    return out;
}

// For each description in document order, attribute properties come before element properties.
std::vector<XmpProperty> top_level_properties(const XmlNode& rdf, std::string_view text) {
    std::vector<XmpProperty> out;
    for (const XmlNode* description : top_level_descriptions(rdf)) {
        for (const XmlAttribute& a : description->attributes) {
            RdfTerm term = rdf_attribute_term(*description, a);
            // rdf:ID, rdf:about and rdf:nodeID identify the description and are not properties.
            if (term == RdfTerm::Id || term == RdfTerm::About || term == RdfTerm::NodeId) continue;
            out.push_back(XmpProperty::attribute(*description, a));
        }
        for (const XmlNode* c : description->children) {
            if (c->is_element() && !is_ignored_ix_changes_property(*c, text)) out.push_back(XmpProperty::element(*c));
        }
    }
    return out;
}

std::vector<XmpProperty> xmp_properties(const XmlNode& rdf, std::string_view text) {
    std::vector<XmpProperty> out = top_level_properties(rdf, text);
    // Only this list drops pdfaExtension:schemas; top_level_properties keeps it.
    std::erase_if(out, [](const XmpProperty& p) { return p.is(xmp_ns::PDFA_EXTENSION, "schemas"); });
    return out;
}

// Unlike property_values, this reads element properties only and does not skip ignored iX:changes
// elements.
std::vector<const XmlNode*> property_nodes(const XmlNode& rdf, std::string_view ns, std::string_view local) {
    std::vector<const XmlNode*> out;
    for (const XmlNode* description : top_level_descriptions(rdf)) {
        for (const XmlNode* c : description->children) {
            if (c->is_element() && c->name == local && namespace_is(c->namespace_name, ns)) out.push_back(c);
        }
    }
    return out;
}

std::vector<std::string> property_values(const XmlNode& rdf, std::string_view text, std::string_view ns,
                                         std::string_view local) {
    std::vector<std::string> out;
    for (const XmpProperty& p : xmp_properties(rdf, text)) {
        if (!p.is(ns, local)) continue;
        if (auto v = p.value()) out.push_back(std::move(*v));
    }
    return out;
}

bool contains_namespace_property(const XmlNode& rdf, std::string_view text, std::string_view ns) {
    for (const XmpProperty& p : xmp_properties(rdf, text)) {
        // The comparison uses the normalized namespace, and an absent namespace never equals `ns`.
        if (p.namespace_name() == ns) return true;
    }
    return false;
}

std::vector<XmpProperty> child_properties(const XmlNode& element) {
    std::vector<XmpProperty> out;
    for (const XmlAttribute& a : element.attributes) {
        // Unqualified attributes and those in the rdf or xml namespaces are syntax, not
        // properties.
        if (!a.namespace_name || *a.namespace_name == xmp_ns::RDF || *a.namespace_name == xmp_ns::XML) continue;
        out.push_back(XmpProperty::attribute(element, a));
    }
    for (const XmlNode* c : element.children) {
        if (c->is_element()) out.push_back(XmpProperty::element(*c));
    }
    return out;
}

std::vector<std::string> localized_text_values(const XmlNode& rdf, std::string_view ns, std::string_view local) {
    std::vector<std::string> out;
    for (const XmlNode* node : property_nodes(rdf, ns, local)) {
        if (auto v = localized_text_value(*node)) out.push_back(std::move(*v));
    }
    return out;
}

// ---------------------------------------------------------------------------
// Text helpers

std::optional<std::string> localized_text_value(const XmlNode& element) {
    // Any item that is not a simple rdf:li with xml:lang makes the whole value absent. The choice
    // is the first "x-default", else the first language starting with 'x', else the first item;
    // for ["de", "x-repair"] the item at index 1 is chosen.
    XmpProperty property = XmpProperty::element(element);
    if (property.array_kind() != ArrayKind::Alt) return std::nullopt;
    std::vector<const XmlNode*> items = property.array_items();
    if (items.empty()) return std::nullopt;
    std::vector<std::string> languages;
    languages.reserve(items.size());
    for (const XmlNode* item : items) {
        const XmlAttribute* lang = item->attribute(xmp_ns::XML, "lang");
        if (!is_rdf(*item, "li") || !lang || !XmpProperty::element(*item).is_simple()) return std::nullopt;
        languages.push_back(normalize_xmp_language(lang->value));
    }
    std::size_t chosen = 0;
    bool found = false;
    for (std::size_t i = 0; i < items.size() && !found; ++i) {
        if (languages[i] == "x-default") chosen = i, found = true;
    }
    for (std::size_t i = 0; i < items.size() && !found; ++i) {
        if (languages[i].starts_with('x')) chosen = i, found = true;
    }
    return XmpProperty::element(*items[chosen]).value();
}

std::string normalize_xmp_language(std::string_view language) {
    // Returned verbatim because the subtag rule would otherwise turn it into "x-DEFAULT".
    if (language == "x-default") return std::string(language);
    // Spaces go, "_" becomes "-", the second subtag is upper case and every
    // other subtag lower case.
    std::size_t subtag = 0;
    // Each separator advances the subtag count, so "en_us" becomes "en-US" and "zh-hant-tw"
    // becomes "zh-HANT-tw".
    return map_code_points(language, [&subtag](std::int32_t cp) -> std::int32_t {
        if (cp == ' ') return -1;
        if (cp == '-' || cp == '_') {
            ++subtag;
            return '-';
        }
        return subtag == 1 ? utf8proc_toupper(cp) : utf8proc_tolower(cp);
    });
}

bool is_ignored_ix_changes_property(const XmlNode& element, std::string_view text) {
    if (!element.is_element()) return false;
    std::optional<std::string_view> name = element_written_name(element, text);
    // The match is on the exact written text "iX:changes", not on the resolved namespace.
    if (!name || *name != "iX:changes") return false;
    for (const XmlAttribute& a : element.attributes) {
        // Any attribute other than xml:lang keeps the element as a property.
        if (!(a.namespace_name && *a.namespace_name == xmp_ns::XML && a.local_name == "lang")) return false;
    }
    for (const XmlNode* c : element.children) {
        if (c->is_element() || c->kind == XmlNodeKind::ProcessingInstruction) return true;
    }
    // Without element or processing-instruction children, the element is ignored only when a CDATA
    // position lies within its span.
    return !cdata_positions(text, element.begin, element.end).empty();
}

// Looks for `name`, optional whitespace, '=', optional whitespace and an opening quote that occurs
// again later, e.g. `id="abc"` for "id".
bool has_quoted_assignment(std::string_view header, std::string_view name) {
    auto is_space = [](char c) { return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' '; };
    // An empty name would be found at every position, so it is rejected up front.
    if (name.empty()) return false;
    for (std::size_t at = header.find(name); at != std::string_view::npos; at = header.find(name, at + 1)) {
        std::size_t i = at + name.size();
        while (i < header.size() && is_space(header[i])) ++i;
        if (i >= header.size() || header[i] != '=') continue;
        ++i;
        while (i < header.size() && is_space(header[i])) ++i;
        if (i >= header.size() || (header[i] != '"' && header[i] != '\'')) continue;
        // Any later occurrence of the same quote character counts as the closing one; otherwise
        // the next occurrence of `name` is tried.
        if (header.find(header[i], i + 1) != std::string_view::npos) return true;
    }
    return false;
}

// Empty text is whitespace. An invalid UTF-8 sequence makes the result false. U+00A0, U+2007 and
// U+202F are not in the set.
bool java_text_is_whitespace(std::string_view text) {
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    utf8proc_ssize_t remaining = static_cast<utf8proc_ssize_t>(text.size());
    while (remaining > 0) {
        utf8proc_int32_t cp = 0;
        utf8proc_ssize_t used = utf8proc_iterate(bytes, remaining, &cp);
        if (used <= 0) return false;
        bytes += used;
        remaining -= used;
        bool space = (cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x20) || cp == 0x1680 ||
                     (cp >= 0x2000 && cp <= 0x2006) || (cp >= 0x2008 && cp <= 0x200A) || cp == 0x2028 ||
                     cp == 0x2029 || cp == 0x205F || cp == 0x3000;
        if (!space) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Locating the packet

namespace {

// Continue keeps scanning siblings, Found means root.rdf is set, and End stops the whole search
// without a result.
enum class SearchOutcome { Continue, Found, End };

// Recursion is bounded: the tree depth has been checked before the search.
SearchOutcome search_children(const XmlNode& node, XmpRoot& root) {
    for (const XmlNode* c : node.children) {
        switch (c->kind) {
            case XmlNodeKind::Element:
                if (is_rdf(*c, "RDF")) {
                    root.rdf = c;
                    return SearchOutcome::Found;
                }
                // The search is confined to the xmpmeta wrapper. If no rdf:RDF lies inside it, End
                // also stops the outer levels, so an rdf:RDF after the wrapper is never reached.
                if (c->is_element(xmp_ns::X, "xmpmeta") || c->is_element(xmp_ns::X, "xapmeta")) {
                    return search_children(*c, root) == SearchOutcome::Found ? SearchOutcome::Found
                                                                              : SearchOutcome::End;
                }
                if (SearchOutcome r = search_children(*c, root); r != SearchOutcome::Continue) return r;
                break;
            case XmlNodeKind::ProcessingInstruction:
                // Each xpacket instruction met before the rdf:RDF element overwrites the previous
                // one. The kept header is the last one seen in depth-first order before the search
                // stops.
                if (c->name == "xpacket") root.packet_header = c->text;
                break;
            default:
                break;
        }
    }
    return SearchOutcome::Continue;
}

}  // namespace

XmpRoot find_xmp_root(const XmlDocument& document) {
    XmpRoot root;
    search_children(document.root(), root);
    // The header is dropped when no rdf:RDF was found, so a header is only reported together with
    // rdf.
    if (!root.rdf) root.packet_header.reset();
    return root;
}

}  // namespace orlune
