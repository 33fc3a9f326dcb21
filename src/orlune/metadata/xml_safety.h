// Untrusted XML: character-encoding detection and decoding, repair of control
// characters, a lexical nesting preflight, and a read-only tree built by a
// parser that refuses document type declarations, never expands external
// entities, never touches the network and stops at a node limit.
//
// Every node of the tree carries its byte range in the decoded text, and every
// attribute the byte position of its qualified name, so that callers can look
// at how a name was written (its lexical prefix) and at the raw markup inside a
// node (CDATA sections).
//
// The tree owns its nodes in one flat container: destroying it, and walking it
// with explicit stacks, never recurses however deep the document is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orlune/vocabulary/error.h"

namespace orlune {

// Nesting and size bounds for untrusted XML (metadata packets, XFA).
inline constexpr std::size_t MAX_XML_DEPTH = 128;
inline constexpr std::size_t MAX_XML_NODES = 100000;

enum class XmlNodeKind : std::uint8_t { Root, Element, ProcessingInstruction, Comment, Text };

struct XmlAttribute {
    std::optional<std::string> namespace_name;
    std::string local_name;
    std::string value;
    // Byte offset, in the parsed text, of the attribute's qualified name.
    std::size_t name_position = 0;
};

struct XmlNode {
    XmlNodeKind kind = XmlNodeKind::Root;
    // Elements: namespace name (absent when the element is in no namespace).
    std::optional<std::string> namespace_name;
    // Elements: local name. Processing instructions: target.
    std::string name;
    // Text nodes: character data (CDATA sections and adjacent text merged).
    // Processing instructions: value. Comments: content.
    std::string text;
    std::vector<XmlAttribute> attributes;  // elements, in document order
    std::vector<const XmlNode*> children;
    const XmlNode* parent = nullptr;
    std::size_t index_in_parent = 0;
    // Byte range [begin, end) in the parsed text. For an element: from the "<"
    // of its start tag to just past its end tag (or its empty-element tag).
    std::size_t begin = 0;
    std::size_t end = 0;

    bool is_element() const { return kind == XmlNodeKind::Element; }
    bool is_text() const { return kind == XmlNodeKind::Text; }
    // An element with this namespace name and local name.
    bool is_element(std::string_view namespace_name, std::string_view local_name) const;
    // The attribute with this namespace name and local name, if any.
    const XmlAttribute* attribute(std::string_view namespace_name, std::string_view local_name) const;
    const XmlNode* first_child() const { return children.empty() ? nullptr : children.front(); }
    const XmlNode* next_sibling() const;
    const XmlNode* previous_sibling() const;
    bool has_element_child() const;
};

// A parsed document. The root node (kind Root) holds the top-level nodes. The
// tree is read-only once built; nodes keep their addresses when the document
// is moved.
class XmlDocument {
public:
    XmlDocument();
    XmlDocument(XmlDocument&&) noexcept = default;
    XmlDocument& operator=(XmlDocument&&) noexcept = default;
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    const XmlNode& root() const { return nodes_.front(); }
    std::size_t node_count() const { return nodes_.size(); }

private:
    friend struct XmlTreeBuilder;
    std::deque<XmlNode> nodes_;
};

// Detects the encoding from the first bytes (UTF-32 and UTF-16 in either byte
// order, with or without a byte-order mark; otherwise UTF-8, with or without a
// byte-order mark) and decodes to UTF-8. Invalid sequences never fail: they
// become U+FFFD, and invalid UTF-8 is read byte by byte with Windows-1252 for
// stray bytes; text read that way has its control characters repaired at
// once (see repair_xml_controls).
std::string decode_xml_text(std::string_view bytes);

// UTF-32 to UTF-8, with U+FFFD for surrogates, out-of-range values and an
// incomplete trailing unit (UTF-16: decode_utf16 of base/text_strings.h).
std::string decode_utf32(std::string_view bytes, bool big_endian);

// Invalid UTF-8 read leniently: well-formed-looking multi-byte sequences are
// kept, every other byte is a Windows-1252 character (the five positions that
// table leaves undefined become spaces); the result is then made valid UTF-8.
std::string decode_utf8_with_windows1252_fallback(std::string_view bytes);

// Whether the raw bytes start the way UTF-8 text starts (no NUL in the first
// two bytes; a UTF-8 byte-order mark for a first byte of 0x80 or above).
bool actual_encoding_is_utf8(std::string_view bytes);

// Replaces the control characters XML 1.0 forbids (U+0000-U+0008, U+000B,
// U+000C, U+000E-U+001F, and U+007F) by spaces, and likewise every short
// numeric character reference (&#NNNNN; or &#xHHHH;) to one of them.
std::string repair_xml_controls(std::string_view text);

// A lexical scan that bounds element nesting before any parser sees the text,
// and refuses document type declarations and unterminated markup. Returns the
// error message, or nothing when the text passes.
std::optional<std::string> preflight_xml_depth(std::string_view text, std::size_t max_depth = MAX_XML_DEPTH);

// Parses UTF-8 text into a tree: namespaces resolved, no document type
// declaration, no entities beyond the predefined ones and character
// references, no network, at most `max_nodes` nodes (the root included), and
// no nesting beyond the parser's own bound of about 256 elements. An encoding
// named in the XML declaration is ignored. Returns the tree, or the parser's
// error message. Safe to call from several threads at once.
Result<XmlDocument, std::string> parse_xml(std::string_view text, std::size_t max_nodes = MAX_XML_NODES);

// Every node's count of element ancestors-or-self must stay within
// `max_depth`. Walks an explicit stack.
std::optional<std::string> validate_xml_depth(const XmlDocument& document, std::size_t max_depth = MAX_XML_DEPTH);

// Start positions of the CDATA sections written in text[begin, end), found
// lexically: comments are skipped, tags are skipped to the next ">" outside
// quoted values; an unterminated construct ends the scan.
std::vector<std::size_t> cdata_positions(std::string_view text, std::size_t begin, std::size_t end);

}  // namespace orlune
