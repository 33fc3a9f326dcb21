/*
 * Turns raw packet bytes into a parsed XML tree with byte positions, and holds the checks that run
 * around parsing. decode_xml_text picks UTF-32, UTF-16 or UTF-8 from the leading bytes. For bytes
 * that are not valid UTF-8 it falls back to Windows-1252 and then blanks forbidden control
 * characters. preflight_xml_depth scans the text lexically before parsing. parse_xml then drives
 * libxml2's SAX2 interface, whose callbacks build nodes through one XmlTreeBuilder; it tracks the
 * open elements, the current text node and the end of the last markup, from which node offsets are
 * recovered.
 */
#include "orlune/metadata/xml_safety.h"

#include <climits>
#include <cstring>
#include <exception>
#include <unordered_map>

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include "orlune/base/hex_digits.h"
#include "orlune/base/text_format.h"
#include "orlune/base/text_strings.h"

namespace orlune {

// ---------------------------------------------------------------------------
// Tree accessors

bool XmlNode::is_element(std::string_view ns, std::string_view local) const {
    // Namespace names are compared exactly, without the XMP legacy normalisation, and an element
    // with no namespace never matches.
    return kind == XmlNodeKind::Element && namespace_name && *namespace_name == ns && name == local;
}

const XmlAttribute* XmlNode::attribute(std::string_view ns, std::string_view local) const {
    // This is a linear search in which the first matching attribute wins; unqualified attributes
    // never match.
    for (const XmlAttribute& a : attributes) {
        if (a.namespace_name && *a.namespace_name == ns && a.local_name == local) return &a;
    }
    return nullptr;
}

const XmlNode* XmlNode::next_sibling() const {
    // Siblings come from index_in_parent, which add sets to the child's slot in its parent's list.
    // The root has no parent and so has no siblings.
    if (!parent || index_in_parent + 1 >= parent->children.size()) return nullptr;
    return parent->children[index_in_parent + 1];
}

const XmlNode* XmlNode::previous_sibling() const {
    if (!parent || index_in_parent == 0) return nullptr;
    return parent->children[index_in_parent - 1];
}

bool XmlNode::has_element_child() const {
    for (const XmlNode* c : children) {
        if (c->is_element()) return true;
    }
    return false;
}

// The root node is created first, so nodes_.front() is the root that XmlTreeBuilder::root_node
// returns and under which every parsed node hangs.
XmlDocument::XmlDocument() { nodes_.emplace_back(); }

// ---------------------------------------------------------------------------
// Decoding

namespace {

constexpr std::uint32_t REPLACEMENT = 0xFFFD;

bool is_surrogate(std::uint32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

// Windows-1252 for 0x80-0x9F; 0 marks the five positions the code page leaves
// undefined.
constexpr std::uint16_t WINDOWS_1252_HIGH[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

std::uint32_t windows_1252(unsigned char b) {
    // Bytes below 0x80 and from 0xA0 up map to the same code point, so 0xE9 gives U+00E9, and the
    // five undefined positions become a space.
    if (b < 0x80 || b >= 0xA0) return b;
    std::uint32_t cp = WINDOWS_1252_HIGH[b - 0x80];
    return cp == 0 ? 0x20 : cp;
}

// Number of leading one bits of a lead byte 0xC0 or above: the length of the
// sequence it announces (2 to 8).
std::size_t announced_length(unsigned char lead) {
    // Counts set bits from the top: 0xE2 (1110 0010) gives 3 and 0xFF gives 8, where the loop
    // stops because the byte has no more bits.
    std::size_t n = 0;
    while (n < 8 && (lead & (0x80u >> n))) ++n;
    return n;
}

}  // namespace

// Each full group of four bytes is one code point in the given byte order, so 00 00 00 41 read
// big-endian is U+0041. Values above U+10FFFF and surrogates become U+FFFD, and one to three
// trailing bytes add a single U+FFFD.
std::string decode_utf32(std::string_view bytes, bool big_endian) {
    std::string out;
    out.reserve(bytes.size() / 4 + 4);
    std::size_t i = 0;
    for (; i + 4 <= bytes.size(); i += 4) {
        auto b = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + k])); };
        std::uint32_t cp = big_endian ? (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3)
                                      : (b(3) << 24) | (b(2) << 16) | (b(1) << 8) | b(0);
        if (cp > 0x10FFFF || is_surrogate(cp)) cp = REPLACEMENT;
        append_utf8(out, cp);
    }
    if (i < bytes.size()) append_utf8(out, REPLACEMENT);
    return out;
}

// ASCII bytes are copied. A lead byte of 0xC0 or more is copied with its announced continuation
// bytes only when all of them are present and lie in 0x80-0xBF. Otherwise, and for any stray
// 0x80-0xBF byte, the single byte is read as Windows-1252. For "caf" followed by a final 0xE9, the
// 0xE9 announces three bytes with none left after it, so it becomes U+00E9, written as C3 A9.
std::string decode_utf8_with_windows1252_fallback(std::string_view bytes) {
    std::string lenient;
    lenient.reserve(bytes.size() + bytes.size() / 8);
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            lenient.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        if (c >= 0xC0) {
            std::size_t n = announced_length(c);
            bool whole = n >= 2 && i + n <= bytes.size();
            for (std::size_t k = 1; whole && k < n; ++k) {
                auto d = static_cast<unsigned char>(bytes[i + k]);
                whole = d >= 0x80 && d <= 0xBF;
            }
            if (whole) {
                lenient.append(bytes.substr(i, n));
                i += n;
                continue;
            }
        }
        append_utf8(lenient, windows_1252(c));
        ++i;
    }
    // Sequences copied above may still be invalid (overlong forms, surrogates,
    // five- to eight-byte forms): those become U+FFFD.
    return utf8_lossy(lenient);
}

// Guesses from the first two bytes. A leading NUL means a wide encoding, and a high first byte is
// accepted only as 0xEF, the first byte of the UTF-8 byte order mark. An ASCII byte followed by
// NUL, such as '<' 00 in UTF-16LE, is not UTF-8, and fewer than two bytes always count as UTF-8.
bool actual_encoding_is_utf8(std::string_view bytes) {
    if (bytes.size() < 2) return true;
    auto first = static_cast<unsigned char>(bytes[0]);
    if (first == 0x00) return false;
    if (first >= 0x80) return first == 0xEF;
    return bytes[1] != '\0';
}

std::string decode_xml_text(std::string_view bytes) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const std::size_t n = bytes.size();
    // UTF-32 is tested before UTF-16 because the patterns overlap: FF FE 00 00 also begins with
    // the UTF-16 little-endian mark. Without a mark, three leading zero bytes mean big-endian, and
    // a non-zero byte before two zeros, as in '<' 00 00 00, means little-endian.
    if (n >= 4) {
        if (b(0) == 0x00 && b(1) == 0x00 && b(2) == 0xFE && b(3) == 0xFF) return decode_utf32(bytes.substr(4), true);
        if (b(0) == 0x00 && b(1) == 0x00 && b(2) == 0x00) return decode_utf32(bytes, true);
        if (b(0) == 0xFF && b(1) == 0xFE && b(2) == 0x00 && b(3) == 0x00) return decode_utf32(bytes.substr(4), false);
        if (b(0) != 0x00 && b(1) == 0x00 && b(2) == 0x00) return decode_utf32(bytes, false);
    }
    // Without a mark, a NUL in exactly one of the first two bytes gives the byte order, so 00 3C
    // is big-endian '<'.
    if (n >= 2) {
        if (b(0) == 0xFE && b(1) == 0xFF) return decode_utf16(bytes.substr(2), true);
        if (b(0) == 0x00 && b(1) != 0x00) return decode_utf16(bytes, true);
        if (b(0) == 0xFF && b(1) == 0xFE) return decode_utf16(bytes.substr(2), false);
        if (b(0) != 0x00 && b(1) == 0x00) return decode_utf16(bytes, false);
    }
    std::string_view body = bytes;
    // A UTF-8 byte order mark is dropped and valid UTF-8 is returned unchanged, so only text that
    // needed the Windows-1252 fallback passes through repair_xml_controls.
    if (n >= 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) body.remove_prefix(3);
    if (is_valid_utf8(body)) return std::string(body);
    return repair_xml_controls(decode_utf8_with_windows1252_fallback(body));
}

// ---------------------------------------------------------------------------
// Control-character repair

namespace {

bool is_forbidden_control(std::uint32_t cp) {
    // Covers the C0 controls except tab, line feed and carriage return, plus DEL (0x7F).
    return cp <= 0x08 || cp == 0x0B || cp == 0x0C || (cp >= 0x0E && cp <= 0x1F) || cp == 0x7F;
}

// Length of a short numeric character reference to a forbidden control
// character at text[i] ("&#" 1-5 decimal digits ";" or "&#x" 1-4 hex digits
// ";"), or 0.
std::size_t forbidden_reference_length(std::string_view text, std::size_t i) {
    // "&#x1F;" reads two hex digits, stands on ';' and gives 6, while "&#65;" refers to 'A' and
    // gives 0. Only a lower-case x marks hex. A missing ';' after at most 4 hex or 5 decimal
    // digits also gives 0, as with "&#000001;", which stops after five digits on a digit.
    if (text.compare(i, 2, "&#") != 0) return 0;
    std::size_t j = i + 2;
    bool hex = j < text.size() && text[j] == 'x';
    if (hex) ++j;
    const std::size_t max_digits = hex ? 4 : 5;
    std::uint32_t value = 0;
    std::size_t digits = 0;
    while (j < text.size() && digits < max_digits) {
        int d = hex ? hex_digit_value(text[j]) : (text[j] >= '0' && text[j] <= '9' ? text[j] - '0' : -1);
        if (d < 0) break;
        value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
        ++digits;
        ++j;
    }
    if (digits == 0 || j >= text.size() || text[j] != ';') return 0;
    return is_forbidden_control(value) ? j + 1 - i : 0;
}

}  // namespace

// Each raw forbidden control byte and each such reference becomes one space, and the text between
// them is copied in runs, so "a&#1;b" becomes "a b". Every byte of a multi-byte UTF-8 sequence is
// 0x80 or above, so only single ASCII bytes can match.
std::string repair_xml_controls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;  // text[copied, i) is still to be copied
    std::size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        std::size_t len = 0;
        if (c == '&') {
            len = forbidden_reference_length(text, i);
        } else if (is_forbidden_control(c)) {
            len = 1;
        }
        if (len == 0) {
            ++i;
            continue;
        }
        out.append(text.substr(copied, i - copied));
        out.push_back(' ');
        i += len;
        copied = i;
    }
    out.append(text.substr(copied));
    return out;
}

// ---------------------------------------------------------------------------
// Lexical preflight

namespace {

bool is_tag_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// Position of the ">" that ends the tag opened at `open`, skipping quoted
// attribute values, or npos.
std::size_t tag_close(std::string_view text, std::size_t open) {
    // A '>' inside a quoted attribute value does not end the tag. An unclosed quote gives npos, as
    // does reaching the end of text.
    std::size_t i = open + 1;
    while (i < text.size()) {
        char c = text[i];
        if (c == '>') return i;
        if (c == '"' || c == '\'') {
            std::size_t q = text.find(c, i + 1);
            if (q == std::string_view::npos) return q;
            i = q + 1;
            continue;
        }
        ++i;
    }
    return std::string_view::npos;
}

}  // namespace

// Bounds nesting on the raw text before libxml2 sees it, without building a tree. Comments, CDATA
// sections and processing instructions, the XML declaration among them, are skipped whole, and any
// other "<!", such as a DOCTYPE, is refused.
std::optional<std::string> preflight_xml_depth(std::string_view text, std::size_t max_depth) {
    constexpr auto npos = std::string_view::npos;
    std::size_t depth = 0;
    std::size_t i = 0;
    while (true) {
        std::size_t open = text.find('<', i);
        if (open == npos) return std::nullopt;
        std::string_view rest = text.substr(open);
        auto skip_to = [&](std::string_view start, std::string_view terminator) -> std::optional<std::size_t> {
            std::size_t t = text.find(terminator, open + start.size());
            if (t == npos) return std::nullopt;
            return t + terminator.size();
        };
        if (rest.starts_with("<!--") || rest.starts_with("<![CDATA[") || rest.starts_with("<?")) {
            std::optional<std::size_t> next = rest.starts_with("<!--")       ? skip_to("<!--", "-->")
                                              : rest.starts_with("<![CDATA[") ? skip_to("<![CDATA[", "]]>")
                                                                               : skip_to("<?", "?>");
            if (!next) return std::string("unterminated XML construct");
            i = *next;
            continue;
        }
        if (rest.starts_with("<!")) return std::string("DTD and XML declarations other than comments or CDATA are disabled");
        std::size_t close = tag_close(text, open);
        if (close == npos) return std::string("unterminated XML tag");
        // The last non-space character before '>' marks a self-closing tag, which leaves the depth
        // unchanged. With max_depth 2, "<a><b><c/></b></a>" peaks at 2 and passes, while
        // "<a><b><c>" fails at c.
        std::size_t last = close;
        while (last > open + 1 && is_tag_space(text[last - 1])) --last;
        if (rest.starts_with("</")) {
            // A stray end tag at depth 0 does not take the count below zero; mismatched tags are
            // left for the parser to report.
            if (depth > 0) --depth;
        } else if (!(last > open + 1 && text[last - 1] == '/')) {
            if (++depth > max_depth) return format_text("XML nesting depth exceeds {}", max_depth);
        }
        i = close + 1;
    }
}

// ---------------------------------------------------------------------------
// Parsing

struct XmlTreeBuilder {
    std::string_view text;
    XmlDocument document;
    std::vector<XmlNode*> open;  // open elements, the root first
    // The text node that further character data or CDATA is appended to, until markup closes it.
    XmlNode* open_text = nullptr;
    std::size_t markup_end = 0;  // just past the last markup construct seen
    std::size_t max_nodes = MAX_XML_NODES;
    // The first error met; later ones are ignored.
    std::optional<std::string> error;
    // An exception raised inside a callback, kept until the parser has
    // returned: it must not unwind through libxml2's C frames.
    std::exception_ptr fault;
    // Valid only while xmlParseDocument runs; position and location read it.
    xmlParserCtxtPtr context = nullptr;

    XmlNode& root_node() { return document.nodes_.front(); }

    // Gives the parser's byte offset within text: bytes already discarded from earlier buffers
    // plus the offset in the current buffer, clamped to text's length.
    std::size_t position() const {
        const xmlParserInput* in = context->input;
        std::size_t p = static_cast<std::size_t>(in->consumed) + static_cast<std::size_t>(in->cur - in->base);
        return p < text.size() ? p : text.size();
    }

    std::string location() const {
        return format_text(" at line {}, column {}", context->input->line, context->input->col);
    }

    // Keeps only the first message, with the current line and column appended, and stops the
    // parser so no more of the tree is built.
    void fail(std::string message) {
        if (!error) error = std::move(message) + location();
        xmlStopParser(context);
    }

    // Ends the current text node at `at`, so the next character data opens a new one.
    void close_text(std::size_t at) {
        if (open_text) {
            open_text->end = at;
            open_text = nullptr;
        }
    }

    // Every node counts against max_nodes, the root included. Reaching the limit records the error
    // and returns null, which each caller checks. A new node hangs under the innermost open
    // element, and its end equals begin until a callback sets it.
    XmlNode* add(XmlNodeKind kind, std::size_t begin) {
        if (document.nodes_.size() >= max_nodes) {
            fail(format_text("document has more than {} nodes", max_nodes));
            return nullptr;
        }
        XmlNode& node = document.nodes_.emplace_back();
        XmlNode* parent = open.back();
        node.kind = kind;
        node.parent = parent;
        node.index_in_parent = parent->children.size();
        node.begin = begin;
        node.end = begin;
        parent->children.push_back(&node);
        return &node;
    }
};

namespace {

XmlTreeBuilder& builder_of(void* user_data) { return *static_cast<XmlTreeBuilder*>(user_data); }

// Runs the body of a callback libxml2 makes. Nothing may be thrown through
// libxml2 (C code, which would leak its parser and leave it inconsistent),
// so an exception (an allocation failure while a text grows, say) stops the
// parser and is kept for parse_xml to report; later callbacks do nothing.
template <class F>
void from_parser(void* user_data, F&& body) noexcept {
    XmlTreeBuilder& b = builder_of(user_data);
    if (b.fault) return;
    try {
        body(b);
    } catch (...) {
        b.fault = std::current_exception();
        xmlStopParser(b.context);
    }
}

std::string_view view(const xmlChar* s) {
    // A null libxml2 string becomes an empty view.
    return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Attribute values reach the callbacks with every "&" written as "&#38;" (the
// parser keeps references for a later pass when entities are not replaced);
// turn those back into "&".
std::string attribute_value(const xmlChar* begin, const xmlChar* end) {
    std::string_view raw(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin));
    std::string out;
    out.reserve(raw.size());
    std::size_t i = 0;
    while (i < raw.size()) {
        if (raw[i] == '&' && raw.compare(i, 5, "&#38;") == 0) {
            out.push_back('&');
            i += 5;
        } else {
            out.push_back(raw[i++]);
        }
    }
    return out;
}

struct LexedAttribute {
    // position is the offset in text of the attribute's name.
    std::string_view qualified_name;
    std::size_t position;
};

// The attributes written in the (well-formed) start tag text[open, close),
// namespace declarations left out, in document order.
std::vector<LexedAttribute> lex_start_tag(std::string_view text, std::size_t open, std::size_t close) {
    // Finds each attribute's byte offset, which the SAX2 callback does not report. After the
    // element name, each attribute is read as a name up to white space or '=', then its value is
    // skipped to the matching quote. A value with no closing quote before close ends the list.
    std::vector<LexedAttribute> out;
    std::size_t i = open + 1;
    auto at_end = [&] { return i >= close || text[i] == '/' || text[i] == '>'; };
    while (!at_end() && !is_xml_space(text[i])) ++i;  // element name
    while (true) {
        while (i < close && is_xml_space(text[i])) ++i;
        if (at_end()) break;
        std::size_t name = i;
        while (i < close && !is_xml_space(text[i]) && text[i] != '=') ++i;
        std::string_view qname = text.substr(name, i - name);
        while (i < close && text[i] != '"' && text[i] != '\'') ++i;
        if (i >= close) break;
        std::size_t q = text.find(text[i], i + 1);
        if (q == std::string_view::npos || q > close) break;
        i = q + 1;
        // Namespace declarations are dropped because libxml2 reports them apart from
        // nb_attributes, so the two lists can be compared one for one.
        if (qname == "xmlns" || qname.starts_with("xmlns:")) continue;
        out.push_back({qname, name});
    }
    return out;
}

void on_start_document(void* user_data) {
    from_parser(user_data, [&](XmlTreeBuilder& b) {
        // markup_end starts at the parser's position when the document begins, and serves as the
        // begin of a first node found before any markup.
        b.markup_end = b.position();
    });
}

void on_start_element(void* user_data, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                      int, const xmlChar**, int nb_attributes, int, const xmlChar** attributes) {
    from_parser(user_data, [&](XmlTreeBuilder& b) {
        if (b.error) return;
        // The parser stands on the ">" or "/" that ends the start tag; a start tag
        // holds no other "<", so the element opens at the last "<" before it.
        std::size_t pos = b.position();
        std::size_t begin = b.text.rfind('<', pos);
        if (begin == std::string_view::npos) begin = b.markup_end;
        b.close_text(begin);
        XmlNode* node = b.add(XmlNodeKind::Element, begin);
        if (!node) return;
        // A null uri means the element is in no namespace, so namespace_name stays empty.
        if (uri) node->namespace_name.emplace(view(uri));
        node->name = view(localname);
        (void)prefix;

        std::vector<LexedAttribute> lexed = lex_start_tag(b.text, begin, pos);
        node->attributes.reserve(static_cast<std::size_t>(nb_attributes));
        // libxml2 passes five pointers per attribute: local name, prefix, namespace, and the start
        // and end of the value. Positions are taken by index only when the lexed names match the
        // parser's qualified names one for one. The size test comes first, so lexed[i] is read
        // only when it exists.
        bool in_order = lexed.size() == static_cast<std::size_t>(nb_attributes);
        for (int i = 0; i < nb_attributes; ++i) {
            const xmlChar** a = attributes + 5 * i;
            XmlAttribute& attr = node->attributes.emplace_back();
            attr.local_name = view(a[0]);
            if (a[2]) attr.namespace_name.emplace(view(a[2]));
            attr.value = attribute_value(a[3], a[4]);
            std::string qname = a[1] ? std::string(view(a[1])) + ":" + attr.local_name : attr.local_name;
            in_order = in_order && lexed[static_cast<std::size_t>(i)].qualified_name == qname;
        }
        if (in_order) {
            for (std::size_t i = 0; i < lexed.size(); ++i) node->attributes[i].name_position = lexed[i].position;
        } else {
            // Not expected from a well-formed tag; match by qualified name.
            std::unordered_map<std::string_view, std::size_t> by_name;
            for (const LexedAttribute& l : lexed) by_name.emplace(l.qualified_name, l.position);
            for (int i = 0; i < nb_attributes; ++i) {
                const xmlChar** a = attributes + 5 * i;
                std::string qname =
                    a[1] ? std::string(view(a[1])) + ":" + std::string(view(a[0])) : std::string(view(a[0]));
                auto it = by_name.find(qname);
                // An attribute that the lexer did not find gets the element's begin as its
                // position.
                node->attributes[static_cast<std::size_t>(i)].name_position = it != by_name.end() ? it->second : begin;
            }
        }
        // For a self-closing tag the parser stands on '/', so the markup ends two bytes on, past
        // "/>"; otherwise it ends one past '>'.
        b.markup_end = pos < b.text.size() && b.text[pos] == '/' ? pos + 2 : pos + 1;
        b.open.push_back(node);
    });
}

void on_end_element(void* user_data, const xmlChar*, const xmlChar*, const xmlChar*) {
    from_parser(user_data, [&](XmlTreeBuilder& b) {
        // Ignored after an error, or when only the root is open and there is no element to close.
        if (b.error || b.open.size() < 2) return;
        // The parser stands just past the end tag (or past "/>").
        std::size_t pos = b.position();
        if (b.open_text) {
            // An open text node ends at the '<' of this end tag, found by searching back from just
            // before the parser's position.
            std::size_t tag = pos > 0 ? b.text.rfind('<', pos - 1) : 0;
            b.close_text(tag == std::string_view::npos ? pos : tag);
        }
        b.open.back()->end = pos;
        b.open.pop_back();
        b.markup_end = pos;
    });
}

void on_characters(void* user_data, const xmlChar* chars, int len) {
    // The parser may split character data across calls, and ignorable white space arrives here
    // too; all of it appends to one text node that begins at the end of the last markup. Text
    // outside the document element is dropped, since only the root is open then.
    from_parser(user_data, [&](XmlTreeBuilder& b) {
        if (b.error || b.open.size() < 2) return;
        if (!b.open_text) {
            b.open_text = b.add(XmlNodeKind::Text, b.markup_end);
            if (!b.open_text) return;
        }
        b.open_text->text.append(reinterpret_cast<const char*>(chars), static_cast<std::size_t>(len));
    });
}

void on_cdata(void* user_data, const xmlChar* chars, int len) {
    // A CDATA section joins the current text node, so text, CDATA and further text form one Text
    // node. A new node begins at the first "<![CDATA[" after the last markup.
    from_parser(user_data, [&](XmlTreeBuilder& b) {
        if (b.error || b.open.size() < 2) return;
        // Called once the section has been read: the parser is past "]]>", and
        // only character data lies between the previous markup and the section.
        std::size_t pos = b.position();
        if (!b.open_text) {
            std::size_t begin = b.text.find("<![CDATA[", b.markup_end);
            b.open_text = b.add(XmlNodeKind::Text, begin == std::string_view::npos ? b.markup_end : begin);
            if (!b.open_text) return;
        }
        b.open_text->text.append(reinterpret_cast<const char*>(chars), static_cast<std::size_t>(len));
        b.markup_end = pos;
    });
}

void on_comment(void* user_data, const xmlChar* value) {
    // Comments are kept even outside the document element, as children of the root node.
    from_parser(user_data, [&](XmlTreeBuilder& b) {
        if (b.error) return;
        // The parser is past "-->"; a comment cannot contain "--", so it opens at
        // the last "<!--".
        std::size_t pos = b.position();
        std::size_t begin = b.text.rfind("<!--", pos);
        if (begin == std::string_view::npos) begin = b.markup_end;
        b.close_text(begin);
        XmlNode* node = b.add(XmlNodeKind::Comment, begin);
        if (!node) return;
        node->text = view(value);
        node->end = pos;
        b.markup_end = pos;
    });
}

void on_processing_instruction(void* user_data, const xmlChar* target, const xmlChar* data) {
    // Processing instructions before or after the document element, such as an xpacket header,
    // become children of the root node.
    from_parser(user_data, [&](XmlTreeBuilder& b) {
        if (b.error) return;
        // The parser is past "?>". The instruction's value may itself hold "<?",
        // so search forward from the previous markup instead.
        std::size_t pos = b.position();
        std::size_t begin = b.text.find("<?", b.markup_end);
        // A hit beyond the parser's position cannot be this instruction, so the end of the last
        // markup is used instead.
        if (begin == std::string_view::npos || begin > pos) begin = b.markup_end;
        b.close_text(begin);
        XmlNode* node = b.add(XmlNodeKind::ProcessingInstruction, begin);
        if (!node) return;
        node->name = view(target);
        node->text = view(data);
        node->end = pos;
        b.markup_end = pos;
    });
}

void on_internal_subset(void* user_data, const xmlChar*, const xmlChar*, const xmlChar*) {
    from_parser(user_data, [&](XmlTreeBuilder& b) {
        // Any document type declaration fails the parse through fail, which also stops the parser.
        b.fail("document type declarations are not allowed");
    });
}

void on_structured_error(void* user_data, xmlErrorPtr error) {
    from_parser(user_data, [&](XmlTreeBuilder& b) {
        // Warnings are ignored and only the first error is kept. Its message is trimmed of
        // trailing line breaks and spaces and given the line and the column that libxml2 reports
        // in int2. Unlike fail, this does not call xmlStopParser.
        if (!error || error->level < XML_ERR_ERROR || b.error) return;
        std::string message = error->message ? error->message : "malformed XML";
        while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
        b.error = format_text("{} at line {}, column {}", message, error->line, error->int2);
    });
}

// The error a callback's exception becomes, now that the parser is gone.
std::string parse_failure(const std::exception_ptr& fault) {
    // Rethrowing is the only way to read the kept exception. A standard exception contributes its
    // what() text, and any other gives the plain message.
    try {
        std::rethrow_exception(fault);
    } catch (const std::exception& e) {
        return format_text("XML parsing failed: {}", e.what());
    } catch (...) {
        return std::string("XML parsing failed");
    }
}

void init_parser_once() {
    // xmlInitParser runs once per process, since a function-local static is initialised exactly
    // once even with concurrent callers.
    static const bool initialised = [] {
        xmlInitParser();
        return true;
    }();
    (void)initialised;
}

}  // namespace

Result<XmlDocument, std::string> parse_xml(std::string_view text, std::size_t max_nodes) {
    init_parser_once();
    if (text.empty()) return std::string("XML document is empty");
    // libxml2 takes the buffer length as an int, hence the INT_MAX bound.
    if (text.size() > static_cast<std::size_t>(INT_MAX)) return std::string("XML document is too large to parse");

    XmlTreeBuilder builder;
    builder.text = text;
    // A limit of 0 becomes 1, which the root node alone fills, so the first node of any document
    // fails.
    builder.max_nodes = max_nodes == 0 ? 1 : max_nodes;
    // The root is the bottom of the open stack and spans the whole text.
    builder.open.push_back(&builder.root_node());
    builder.root_node().end = text.size();

    xmlParserCtxtPtr context = xmlCreateMemoryParserCtxt(text.data(), static_cast<int>(text.size()));
    if (!context) return std::string("XML parser could not be created");
    builder.context = context;

    xmlSAXHandler handler;
    // Zeroing leaves every callback not set here null, and the SAX2 magic value makes libxml2 call
    // the namespace-aware startElementNs and endElementNs.
    std::memset(&handler, 0, sizeof handler);
    handler.initialized = XML_SAX2_MAGIC;
    handler.startDocument = on_start_document;
    handler.startElementNs = on_start_element;
    handler.endElementNs = on_end_element;
    handler.characters = on_characters;
    handler.ignorableWhitespace = on_characters;
    handler.cdataBlock = on_cdata;
    handler.comment = on_comment;
    handler.processingInstruction = on_processing_instruction;
    handler.internalSubset = on_internal_subset;
    handler.serror = on_structured_error;
    // The context owns its handler block; replace its contents, and route
    // every callback (errors included) to this builder.
    *context->sax = handler;
    context->userData = &builder;
    // The text is already UTF-8: an encoding named in the XML declaration
    // must not make the parser transcode it again.
    xmlCtxtUseOptions(context, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_IGNORE_ENC);

    xmlParseDocument(context);
    // The well-formedness flags are read before the context is freed, and builder.context is
    // cleared so nothing reads the freed context.
    bool well_formed = context->wellFormed && context->nsWellFormed;
    xmlFreeParserCtxt(context);
    builder.context = nullptr;

    // Problems are reported in this order: a kept exception, the first callback or parser error, a
    // bare well-formedness failure, then an element still open at the end.
    if (builder.fault) return parse_failure(builder.fault);
    if (builder.error) return std::move(*builder.error);
    if (!well_formed) return std::string("malformed XML document");
    if (builder.open.size() != 1) return std::string("unexpected end of XML document");
    return std::move(builder.document);
}

std::optional<std::string> validate_xml_depth(const XmlDocument& document, std::size_t max_depth) {
    // Walks the finished tree with an explicit stack instead of recursion. Only elements add
    // depth: the document element is at 1, and text, comments and instructions take their parent's
    // depth. With max_depth 1, an element a holding an element b fails at b, depth 2.
    std::vector<std::pair<const XmlNode*, std::size_t>> stack;
    stack.emplace_back(&document.root(), 0);
    while (!stack.empty()) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        for (const XmlNode* child : node->children) {
            std::size_t d = depth + (child->is_element() ? 1 : 0);
            if (d > max_depth) return format_text("XML nesting depth exceeds {}", max_depth);
            stack.emplace_back(child, d);
        }
    }
    return std::nullopt;
}

// Gives the offset in text of each "<![CDATA[" between begin and end. Comments and tags, quoted
// values included, are skipped, so the same characters inside a comment or attribute value are not
// counted. An end past text's length is cut to it, and an unterminated construct ends the scan
// with what was found so far.
std::vector<std::size_t> cdata_positions(std::string_view text, std::size_t begin, std::size_t end) {
    constexpr auto npos = std::string_view::npos;
    std::vector<std::size_t> out;
    if (begin >= end || begin >= text.size()) return out;
    std::string_view range = text.substr(begin, end - begin);
    std::size_t i = 0;
    while (true) {
        std::size_t open = range.find('<', i);
        if (open == npos) break;
        std::string_view rest = range.substr(open);
        std::size_t next;
        if (rest.starts_with("<!--")) {
            next = range.find("-->", open + 4);
            if (next == npos) break;
            next += 3;
        } else if (rest.starts_with("<![CDATA[")) {
            // Offsets found in range are relative to begin, which is added back.
            out.push_back(begin + open);
            next = range.find("]]>", open + 9);
            if (next == npos) break;
            next += 3;
        } else {
            next = tag_close(range, open);
            if (next == npos) break;
            next += 1;
        }
        i = next;
    }
    return out;
}

}  // namespace orlune
