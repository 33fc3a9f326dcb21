/*
 * Tests the XMP reading path from raw bytes to summary. parse_xml builds a node tree whose nodes
 * and attributes keep exact byte offsets into the input, under limits on node count and nesting,
 * and preflight_xml_depth scans the raw text before any tree exists. parse_xmp detects the text
 * encoding, decodes invalid UTF-8 with a Windows-1252 fallback, and repairs control characters
 * when the first parse fails. It then finds rdf:RDF, checks the RDF grammar and fills XmpMetadata.
 * The tests cover each stage, packets from the support fixtures, size limits with CPU-time checks,
 * and identical results from concurrent parses.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/time_bounds.h"
#include "support/xmp_packets.h"
#include "orlune/metadata/metadata.h"
#include "orlune/metadata/metadata_model.h"
#include "orlune/metadata/xml_safety.h"

namespace orlune {
namespace {

using namespace orlune::testing;

// Every prefix the packets use is declared, so a case fails only for the reason it tests.
const std::string kNamespaces =
    " xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\""
    " xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
    " xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\""
    " xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\""
    " xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\""
    " xmlns:pdfuaid=\"http://www.aiim.org/pdfua/ns/id/\""
    " xmlns:iX=\"http://ns.adobe.com/iX/1.0/\"";

// A packet whose only rdf:Description holds `properties`.
std::string packet(const std::string& properties) {
    // The packet adds three wrapper levels (x:xmpmeta, rdf:RDF and rdf:Description), and these
    // count toward the nesting limit.
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF" + kNamespaces +
           "><rdf:Description rdf:about=\"\">" + properties + "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

XmpMetadata parsed(const std::string& bytes) {
    // A refused packet fails the calling test with its message, and an empty summary is returned
    // so that the test can continue.
    auto r = parse_xmp(bytes);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
    return r.ok() ? r.value() : XmpMetadata{};
}

std::string parse_error(const std::string& bytes) {
    // The "<accepted>" marker cannot be mistaken for an empty error message.
    auto r = parse_xmp(bytes);
    return r.ok() ? std::string("<accepted>") : r.error();
}

// The e elements have no namespace, so once the depth checks pass, the grammar rejects them inside
// an RDF property.
std::string nested(std::size_t depth) {
    std::string s;
    for (std::size_t i = 0; i < depth; ++i) s += "<e>";
    for (std::size_t i = 0; i < depth; ++i) s += "</e>";
    return s;
}

// ---------------------------------------------------------------------------
// Tree and byte ranges

std::string_view range_of(std::string_view text, const XmlNode& n) { return text.substr(n.begin, n.end - n.begin); }

TEST(XmpXmlTree, NodesKnowTheirExactByteRanges) {
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"
        "<!-- lead --><?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
        "<a xmlns=\"urn:d\" xmlns:q=\"urn:q\" q:x='1&amp;2&#38;3' y = \"&lt;&quot;\"  >"
        "t1<![CDATA[c<d]]>t&amp;2<!--c2--><?p  v<?w?><b/><q:c  ></q:c   >\r\ntail</a  >"
        "<!--after-->";
    auto doc = parse_xml(text);
    ASSERT_TRUE(doc.ok()) << doc.error();
    const XmlNode& root = doc->root();
    EXPECT_EQ(root.kind, XmlNodeKind::Root);
    // The XML declaration is not a node. The root holds the leading comment, the xpacket PI, the
    // element and the trailing comment.
    ASSERT_EQ(root.children.size(), 4u);
    EXPECT_EQ(range_of(text, *root.children[0]), "<!-- lead -->");
    EXPECT_EQ(root.children[0]->text, " lead ");
    const XmlNode& header = *root.children[1];
    EXPECT_EQ(header.kind, XmlNodeKind::ProcessingInstruction);
    EXPECT_EQ(header.name, "xpacket");
    // A PI's text begins after its name and the white space that follows it.
    EXPECT_EQ(header.text, "begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"");
    EXPECT_EQ(range_of(text, header), "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>");
    EXPECT_EQ(range_of(text, *root.children[3]), "<!--after-->");

    const XmlNode& a = *root.children[2];
    EXPECT_TRUE(a.is_element("urn:d", "a"));
    EXPECT_TRUE(range_of(text, a).starts_with("<a xmlns"));
    EXPECT_TRUE(range_of(text, a).ends_with("tail</a  >"));
    // Namespace declarations are not attributes; values are decoded; each
    // attribute knows where its qualified name is written.
    ASSERT_EQ(a.attributes.size(), 2u);
    EXPECT_EQ(a.attributes[0].value, "1&2&3");
    EXPECT_EQ(a.attributes[0].namespace_name, "urn:q");
    // name_position is the offset of the qualified name as written, so the four bytes from there
    // are q:x=.
    EXPECT_EQ(text.substr(a.attributes[0].name_position, 4), "q:x=");
    EXPECT_EQ(a.attributes[1].value, "<\"");
    // An unprefixed attribute takes no namespace even though a default xmlns is in scope, as the
    // XML namespaces rules require.
    EXPECT_FALSE(a.attributes[1].namespace_name.has_value());
    EXPECT_EQ(text.substr(a.attributes[1].name_position, 3), "y =");

    // Children: text and CDATA merged into one text node, comment, PI, the
    // empty element, the element with spaced tags, and the trailing text.
    ASSERT_EQ(a.children.size(), 6u);
    const XmlNode& t = *a.children[0];
    EXPECT_EQ(t.kind, XmlNodeKind::Text);
    // The decoded text joins the plain text, the CDATA content and the expanded reference into one
    // string, while the range still covers the raw markup of all three.
    EXPECT_EQ(t.text, "t1c<dt&2");
    EXPECT_EQ(range_of(text, t), "t1<![CDATA[c<d]]>t&amp;2");
    EXPECT_EQ(range_of(text, *a.children[1]), "<!--c2-->");
    EXPECT_EQ(a.children[2]->name, "p");
    // A PI ends at the first ?>, so the inner <? is plain content.
    EXPECT_EQ(a.children[2]->text, "v<?w");
    EXPECT_EQ(range_of(text, *a.children[2]), "<?p  v<?w?>");
    EXPECT_EQ(range_of(text, *a.children[3]), "<b/>");
    EXPECT_TRUE(a.children[3]->is_element("urn:d", "b"));
    EXPECT_EQ(range_of(text, *a.children[4]), "<q:c  ></q:c   >");
    EXPECT_TRUE(a.children[4]->children.empty());
    // The two spaces in the empty element's tags are kept inside its range, and it has no
    // children.
    EXPECT_EQ(a.children[5]->text, "\ntail");  // line ends normalised in the data
    EXPECT_EQ(range_of(text, *a.children[5]), "\r\ntail");

    EXPECT_EQ(a.children[3]->parent, &a);

    // A byte-order mark left in the text is skipped without shifting
    // positions; namespace warnings (a relative URI) are not errors.
    auto bom = parse_xml("\xEF\xBB\xBF<r:a xmlns:r='relative'/>");
    ASSERT_TRUE(bom.ok()) << bom.error();
    EXPECT_EQ(bom->root().children[0]->begin, 3u);
    EXPECT_EQ(bom->root().children[0]->namespace_name, "relative");
    // Empty input is refused with its own message rather than a parser error.
    EXPECT_EQ(parse_xml("").error(), "XML document is empty");
    EXPECT_EQ(a.children[3]->next_sibling(), a.children[4]);
    EXPECT_EQ(a.children[3]->previous_sibling(), a.children[2]);
}

// The parser reads large inputs in chunks and discards what it has consumed;
// positions must stay exact to the end of a big document.
TEST(XmpXmlTree, RangesStayExactThroughLargeDocuments) {
    // Each of the 20000 rounds adds three children to r: the item, a newline text node and an e
    // element. That makes 60000 children, with item i at child 3i.
    std::string text = "<r xmlns:n='urn:n'>";
    for (int i = 0; i < 20000; ++i) {
        text += "<n:item k='" + std::to_string(i) + "'>" + std::string(static_cast<std::size_t>(i % 37), 'x') +
                "<![CDATA[" + std::to_string(i) + "]]></n:item>\n<e" + std::to_string(i % 7) + "/>";
    }
    text += "</r>";
    auto doc = parse_xml(text);
    ASSERT_TRUE(doc.ok()) << doc.error();
    const XmlNode& r = *doc->root().children[0];
    ASSERT_EQ(r.children.size(), 60000u);
    for (std::size_t i = 0; i < r.children.size(); i += 3) {
        const XmlNode& item = *r.children[i];
        std::string n = std::to_string(i / 3);
        ASSERT_EQ(range_of(text, item), "<n:item k='" + n + "'>" + std::string((i / 3) % 37, 'x') + "<![CDATA[" + n +
                                            "]]></n:item>")
            << i;
        ASSERT_EQ(text.substr(item.attributes[0].name_position, 2), "k=");
        // The item's single text child joins its run of x's with the CDATA number.
        ASSERT_EQ(item.children[0]->text, std::string((i / 3) % 37, 'x') + n);
        ASSERT_EQ(range_of(text, *r.children[i + 1]), "\n");
        ASSERT_EQ(range_of(text, *r.children[i + 2]), "<e" + std::to_string((i / 3) % 7) + "/>");
    }
}

TEST(XmpXmlTree, RefusesDtdsEntitiesAndUnboundPrefixesAndCountsNodes) {
    struct Case {
        const char* text;
        const char* message_start;
    };
    // Each refusal keeps the parser's message, checked only at its start, and must carry a line
    // and column suffix.
    const Case cases[] = {
        {"<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", "document type declarations are not allowed"},
        {"<!DOCTYPE a SYSTEM \"file:///etc/passwd\"><a/>", "document type declarations are not allowed"},
        {"<a>&e;</a>", "Entity 'e' not defined"},
        {"<a><p:b/></a>", "Namespace prefix p on b is not defined"},
        {"<a></b>", "Opening and ending tag mismatch"},
        {"<a>", "Premature end of data"},
    };
    for (const Case& c : cases) {
        auto doc = parse_xml(c.text);
        ASSERT_FALSE(doc.ok()) << c.text;
        EXPECT_TRUE(doc.error().starts_with(c.message_start)) << c.text << " -> " << doc.error();
        EXPECT_NE(doc.error().find(" at line 1, column "), std::string::npos) << doc.error();
    }
    // The root counts as a node: root, a, b, text, comment.
    EXPECT_TRUE(parse_xml("<a><b/>t<!--c--></a>", 5).ok());
    auto over = parse_xml("<a><b/>t<!--c--></a>", 4);
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error(), "document has more than 4 nodes at line 1, column 17");
}

TEST(XmpXmlTree, DepthChecksCountElementsOnly) {
    // The default limit is 128 elements: 128 nested e's pass and 129 fail.
    EXPECT_EQ(preflight_xml_depth(nested(128)), std::nullopt);
    EXPECT_EQ(preflight_xml_depth(nested(129)), "XML nesting depth exceeds 128");
    // Empty-element tags, end tags and quoted ">" do not count as opening.
    EXPECT_EQ(preflight_xml_depth("<a x='>'/><a x=\"/\" / ><b></b>", 1), std::nullopt);
    // Stray end tags build no headroom. If they took the count below zero, <a><b> would end at
    // zero and pass; instead the count reaches 2 and exceeds 1.
    EXPECT_EQ(preflight_xml_depth("</a></a><a><b>", 1), "XML nesting depth exceeds 1");
    // An unclosed quote inside a tag, or an unclosed PI, is reported instead of a depth result.
    EXPECT_EQ(preflight_xml_depth("<a x='>"), "unterminated XML tag");
    EXPECT_EQ(preflight_xml_depth("<a><?pi "), "unterminated XML construct");
    // The preflight refuses ENTITY and similar declarations with the message parse_xmp gives for a
    // doctype.
    EXPECT_EQ(preflight_xml_depth("<!ENTITY x 'y'>"), "DTD and XML declarations other than comments or CDATA are disabled");

    // The tree check, behind the parser (which would allow more).
    auto deep = parse_xml(nested(129));
    ASSERT_TRUE(deep.ok()) << deep.error();
    EXPECT_EQ(validate_xml_depth(*deep), "XML nesting depth exceeds 128");
    // Without the preflight, the parser still refuses unbounded nesting.
    EXPECT_FALSE(parse_xml(nested(100000)).ok());
    // Trace: 127 e's under a make 128 levels, and the text and comment at the deepest level add
    // none, so the tree check passes.
    auto ok = parse_xml("<a>" + nested(127) + "text<!--c--></a>");
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(validate_xml_depth(*ok), std::nullopt);
}

// ---------------------------------------------------------------------------
// Encodings and repair

std::string utf16le(std::string_view ascii, bool bom) {
    // Each byte is paired with a zero byte, which is only correct for ASCII input.
    std::string out = bom ? std::string("\xFF\xFE", 2) : std::string();
    for (char c : ascii) out += std::string{c, '\0'};
    return out;
}

TEST(XmpEncoding, DetectsTheEncodingFromTheFirstBytes) {
    const std::string body = packet("<dc:format>application/pdf</dc:format><pdfaid:part>2</pdfaid:part>");
    // Each byte is widened to four, with the three zero bytes after it for little endian or before
    // it for big endian; body is ASCII.
    auto utf32 = [&](bool big_endian, bool bom) {
        std::string out;
        if (bom) out = big_endian ? std::string("\0\0\xFE\xFF", 4) : std::string("\xFF\xFE\0\0", 4);
        for (char c : body) out += big_endian ? std::string{'\0', '\0', '\0', c} : std::string{c, '\0', '\0', '\0'};
        return out;
    };
    std::string utf16be;
    for (char c : body) utf16be += std::string{'\0', c};
    struct Case {
        const char* name;
        std::string bytes;
        bool actual_utf8;
    };
    // Every encoding must give the same pdfa_part. actual_encoding_is_utf8 is true only for the
    // two UTF-8 forms, with or without BOM.
    const Case cases[] = {
        {"UTF-16LE with BOM", utf16le("<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + body, true), false},
        {"UTF-16LE without BOM", utf16le(body, false), false},
        {"UTF-16BE without BOM", utf16be, false},
        {"UTF-32LE without BOM", utf32(false, false), false},
        {"UTF-32LE with BOM", utf32(false, true), false},
        {"UTF-32BE with BOM", utf32(true, true), false},
        {"UTF-32BE without BOM", utf32(true, false), false},
        {"UTF-8 with BOM", "\xEF\xBB\xBF" + body, true},
        {"UTF-8", body, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmpMetadata m = parsed(c.bytes);
        EXPECT_EQ(m.pdfa_part, "2");
        EXPECT_EQ(m.actual_encoding_is_utf8, c.actual_utf8);
    }
    // The UTF-8 test looks at the second byte for an ASCII first byte.
    EXPECT_TRUE(actual_encoding_is_utf8("<"));
    EXPECT_TRUE(actual_encoding_is_utf8("\xEF\xBB\xBF<"));
    // A non-ASCII first byte that is not a BOM gives false.
    EXPECT_FALSE(actual_encoding_is_utf8("\xC3\xA9"));

    // 3C 00 00 00 is UTF-32LE, not UTF-16LE followed by a NUL.
    EXPECT_EQ(decode_xml_text(std::string("<\0\0\0a\0\0\0", 8)), "<a");
}

TEST(XmpEncoding, DecodersReplaceWhatTheyCannotRead) {
    // The ten bytes hold two whole little-endian units and a two-byte tail. Each of the three
    // yields one replacement character and nothing else.
    EXPECT_EQ(decode_utf32(std::string("\x00\xD8\x00\x00\x00\x00\x11\x00" "a\0", 10), false),
              "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    // Invalid UTF-8: stray bytes are Windows-1252 (undefined positions become
    // spaces), plausible sequences are kept and then validated.
    EXPECT_EQ(decode_utf8_with_windows1252_fallback("\x93q\x94 \x81\x8D\x8F\x90\x9D \x80\xE9"),
              "\xE2\x80\x9Cq\xE2\x80\x9D" + std::string(7, ' ') + "\xE2\x82\xAC\xC3\xA9");
    // The valid two-byte character is kept. A two-byte and a five-byte sequence then fail
    // validation and are replaced byte by byte, giving seven replacement characters.
    EXPECT_EQ(decode_utf8_with_windows1252_fallback("\xC3\xA9\xC0\x80\xF8\x88\x80\x80\x80"),
              "\xC3\xA9\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(XmpEncoding, InvalidUtf8AndControlCharactersAreRepairedNotReported) {
    // 0x93 in otherwise UTF-8 text is a Windows-1252 left double quote; 0x81
    // is undefined there and becomes a space.
    XmpMetadata quote = parsed(packet("<pdf:Producer>\x93Quoted\x94 x\x81y</pdf:Producer>"));
    EXPECT_EQ(quote.producers, std::vector<std::string>{"\xE2\x80\x9CQuoted\xE2\x80\x9D x y"});

    // A reference to U+0001 fails the first parse; the repaired text parses.
    // A reference to a tab is legal and stays a tab.
    XmpMetadata refs = parsed(packet("<pdf:Producer>a&#x1;b&#9;c&#00031;d</pdf:Producer>"));
    // Trace: the two control references become spaces and the tab reference stays a tab, giving a,
    // space, b, tab, c, space, d.
    EXPECT_EQ(refs.producers, std::vector<std::string>{"a b\tc d"});
    XmpMetadata raw = parsed(packet(std::string("<pdf:Keywords>a\x01\x7F\0b</pdf:Keywords>", 34)));
    // Once the raw 0x01 triggers repair, the DEL and NUL beside it also become spaces, so three
    // controls give three spaces; compare the next case, where DEL alone parses and is kept.
    EXPECT_EQ(raw.keywords, std::vector<std::string>{"a   b"});
    // Text that parses as it is is not repaired: U+007F is legal XML.
    XmpMetadata del = parsed(packet("<pdf:Keywords>a\x7F" "b</pdf:Keywords>"));
    EXPECT_EQ(del.keywords, std::vector<std::string>{"a\x7F" "b"});

    // &#x1;, &#x0001;, &#1;, &#x1F; and &#127; become spaces, and so does the raw vertical tab.
    // The capital-X form, the longer padded &#x00001; and &#000001;, the legal &#10; and the raw
    // tab stay as written.
    EXPECT_EQ(repair_xml_controls("&#x1;&#X1;&#x0001;&#x00001;&#1;&#000001;&#10;&#x1F;&#127;\x0B\t"),
              " &#X1; &#x00001; &#000001;&#10;   \t");
}

// ---------------------------------------------------------------------------
// Failures

TEST(XmpParse, EachFailureClassGivesItsMessage) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string message;
    };
    // The doctype case gets the preflight wording shown in the depth test, not parse_xml's own
    // doctype message.
    const Case cases[] = {
        {"doctype", "<!DOCTYPE x:xmpmeta>" + packet(""),
         "DTD and XML declarations other than comments or CDATA are disabled"},
        {"depth", packet(nested(129)), "XML nesting depth exceeds 128"},
        {"unterminated comment", packet("") + "<!-- never closed", "unterminated XML construct"},
        {"unterminated CDATA", packet("<![CDATA[ never closed"), "unterminated XML construct"},
        {"unterminated tag", packet("<dc:format x='a>b"), "unterminated XML tag"},
        {"CDATA in a property", packet("<dc:format><![CDATA[application/pdf]]></dc:format>"),
         "CDATA nodes are not accepted by the XMP 2004 RDF parser"},
        {"CDATA in iX:changes with an attribute", packet("<iX:changes rdf:ID='x'><![CDATA[old]]></iX:changes>"),
         "CDATA nodes are not accepted by the XMP 2004 RDF parser"},
        {"grammar", packet("<rdf:li>x</rdf:li>"), "misplaced rdf:li element"},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_error(c.bytes), c.message) << c.name;

    // Parser errors pass through with the parser's own text.
    std::string mismatch = parse_error(packet("<dc:format>x</dc:title>"));
    EXPECT_TRUE(mismatch.starts_with("Opening and ending tag mismatch: format")) << mismatch;

    // 128 levels in total (x:xmpmeta, rdf:RDF and rdf:Description included) parse.
    EXPECT_EQ(parse_error(packet("<dc:format>" + nested(124) + "</dc:format>")), "property \"e\" has no XML namespace");
    EXPECT_EQ(parse_error(packet("<dc:format>" + nested(125) + "</dc:format>")), "XML nesting depth exceeds 128");
}

// xml:lang on iX:changes still lets it be ignored with its CDATA, whereas the rdf:ID attribute in
// the failure table does not.
TEST(XmpParse, CdataIsAcceptedOnlyInsideIgnoredIxChanges) {
    XmpMetadata m = parsed(packet(
        "<iX:changes><![CDATA[<old>history</old>]]></iX:changes>"
        "<iX:changes xml:lang='en'><!-- kept --><![CDATA[more]]></iX:changes>"
        "<dc:format>application/pdf</dc:format>"));
    // The packet parsed, and the ignored elements add nothing to the summary.
    EXPECT_FALSE(m.dc_title_present);
    // A CDATA anywhere outside an ignored iX:changes fails the whole packet, even when it sits
    // between ignored ones.
    EXPECT_EQ(parse_error(packet("<iX:changes><![CDATA[a]]></iX:changes><dc:format><![CDATA[b]]></dc:format>"
                                 "<iX:changes><![CDATA[c]]></iX:changes>")),
              "CDATA nodes are not accepted by the XMP 2004 RDF parser");
    // Ignored iX:changes are no properties: nothing in the iX namespace.
    auto doc = parse_xml(packet("<iX:changes><![CDATA[x]]></iX:changes><iX:other>y</iX:other>"));
    ASSERT_TRUE(doc.ok());
    XmpRoot root = find_xmp_root(*doc);
    ASSERT_NE(root.rdf, nullptr);
    // top_level_properties takes the source text beside the tree, so the same bytes that were
    // parsed are rebuilt here.
    std::string text = packet("<iX:changes><![CDATA[x]]></iX:changes><iX:other>y</iX:other>");
    auto props = top_level_properties(*root.rdf, text);
    ASSERT_EQ(props.size(), 1u);
    EXPECT_EQ(props[0].local_name(), "other");
}

TEST(XmpParse, RefusesMoreThanTheNodeLimit) {
    auto flat = [](std::size_t n) {
        std::string body;
        body.reserve(n * 20);
        for (std::size_t i = 0; i < n; ++i) body += "<rdf:li>v</rdf:li>";
        return packet("<dc:subject><rdf:Bag>" + body + "</rdf:Bag></dc:subject>");
    };
    // Each item is an element and a text node; the root and the five frame
    // elements make six more: 6 + 2 * 49997 = 100000.
    EXPECT_EQ(parse_error(flat(49997)), "<accepted>");
    std::string over = parse_error(flat(49998));
    // One more item goes over the limit by two nodes.
    EXPECT_TRUE(over.starts_with("document has more than 100000 nodes at line 1, column ")) << over;
}

// ---------------------------------------------------------------------------
// The packet and the summary

TEST(XmpParse, PacketLocationAndHeader) {
    // rdf:RDF is found wherever it is, and the last xpacket before it is the header.
    XmpMetadata two = parsed("<?xpacket begin='' bytes='12'?><?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'"
                             " encoding = \"utf-8\"?><wrapper>" +
                             packet("<pdfaid:part>1</pdfaid:part>") + "</wrapper><?xpacket end='w'?>");
    // The header flags come from the second xpacket, the last one before rdf:RDF. It has an
    // encoding but no bytes, although the first one has bytes.
    EXPECT_EQ(two.pdfa_part, "1");
    EXPECT_FALSE(two.packet_header_has_bytes);
    EXPECT_TRUE(two.packet_header_has_encoding);

    // An x:xmpmeta without rdf:RDF ends the search, even with a packet after it.
    XmpMetadata none = parsed("<w><x:xmpmeta xmlns:x='adobe:ns:meta/'/>" + packet("<pdfaid:part>1</pdfaid:part>") +
                              "</w>");
    // The empty x:xmpmeta stops the search before the later packet, yet parsing succeeds and
    // yields an empty summary.
    EXPECT_FALSE(none.pdfa_part.has_value());
    EXPECT_FALSE(none.actual_encoding_is_utf8);  // the empty summary

    // Bare rdf:RDF without a wrapper, and the old x:xapmeta wrapper.
    std::string bare = "<rdf:RDF" + kNamespaces + "><rdf:Description><pdfaid:part>3</pdfaid:part></rdf:Description></rdf:RDF>";
    EXPECT_EQ(parsed(bare).pdfa_part, "3");
    EXPECT_EQ(parsed("<x:xapmeta xmlns:x='adobe:ns:meta/'>" + bare + "</x:xapmeta>").pdfa_part, "3");

    // The name is found even inside xbytes, and white space around = is allowed. An unclosed quote
    // or an unquoted value does not count.
    EXPECT_TRUE(has_quoted_assignment("begin='' xbytes  =\t'1'", "bytes"));
    EXPECT_FALSE(has_quoted_assignment("bytes='1", "bytes"));
    EXPECT_FALSE(has_quoted_assignment("bytes=1 encoding", "bytes"));
}

TEST(XmpParse, SummaryValues) {
    // Each property reaches its value through a different form: language alternative, Bag, struct
    // with rdf:value, rdf:resource, and nested description with rdf:value.
    XmpMetadata m = parsed(packet(
        "<dc:title><rdf:Alt><rdf:li xml:lang='de'>Titel</rdf:li><rdf:li xml:lang='X-Klingon'>tlh</rdf:li>"
        "</rdf:Alt></dc:title>"
        "<dc:description><rdf:Alt><rdf:li xml:lang='en-US'>first</rdf:li></rdf:Alt></dc:description>"
        "<dc:creator><rdf:Bag><rdf:li>In a bag</rdf:li></rdf:Bag></dc:creator>"
        "<pdf:Keywords rdf:parseType='Resource'><rdf:value>qualified</rdf:value><xmp:note>q</xmp:note></pdf:Keywords>"
        "<xmp:CreateDate rdf:resource='2020-01-01'/>"
        "<xmp:CreatorTool><rdf:Description><rdf:value>nested value</rdf:value></rdf:Description></xmp:CreatorTool>"));
    // No x-default: the first language starting with "x" wins.
    EXPECT_EQ(m.title_x_default, std::vector<std::string>{"tlh"});
    EXPECT_TRUE(m.dc_title_present);
    EXPECT_EQ(m.description_x_default, std::vector<std::string>{"first"});
    // A Bag of creators is counted but contributes no names.
    EXPECT_EQ(m.creator_container_count, 1u);
    EXPECT_TRUE(m.creators.empty());
    EXPECT_EQ(m.keywords, std::vector<std::string>{"qualified"});
    EXPECT_EQ(m.create_dates, std::vector<std::string>{"2020-01-01"});
    EXPECT_EQ(m.creator_tools, std::vector<std::string>{"nested value"});
    // Two items, all with languages and none of them x-default, set this flag.
    EXPECT_TRUE(m.lang_alt_without_x_default);
    EXPECT_FALSE(m.pdfa_identification_present);

    // The legacy Dublin Core namespace counts as Dublin Core.
    XmpMetadata legacy = parsed("<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                                "<rdf:Description xmlns:dc='http://purl.org/dc/1.1/'><dc:title><rdf:Alt>"
                                "<rdf:li xml:lang='x-default'>Old</rdf:li></rdf:Alt></dc:title>"
                                "<dc:creator><rdf:Seq><rdf:li>A</rdf:li><rdf:li><rdf:Bag/></rdf:li>"
                                "<rdf:li>B</rdf:li></rdf:Seq></dc:creator></rdf:Description></rdf:RDF>");
    EXPECT_EQ(legacy.title_x_default, std::vector<std::string>{"Old"});
    // The Seq item holding a nested Bag gives no name, so only A and B remain.
    EXPECT_EQ(legacy.creators, (std::vector<std::string>{"A", "B"}));
    EXPECT_FALSE(legacy.lang_alt_without_x_default);
}

TEST(XmpParse, LanguageAlternativesAndNormalisation) {
    struct Case {
        const char* language;
        const char* normalized;
    };
    const Case cases[] = {
        {"EN_us", "en-US"}, {"zh-hant-tw", "zh-HANT-tw"}, {"x-default", "x-default"},
        {"X-Default", "x-DEFAULT"}, {" de - ch ", "de-CH"}, {"\xC3\x89N-\xC3\xA9s", "\xC3\xA9n-\xC3\x89S"},
    };
    // In these cases white space is dropped, underscore becomes hyphen, the first subtag is
    // lowercased, the second uppercased and later ones kept as written. Only the exact lowercase
    // x-default escapes the uppercasing, and non-ASCII letters are case-mapped too.
    for (const Case& c : cases) EXPECT_EQ(normalize_xmp_language(c.language), c.normalized) << c.language;

    struct Summary {
        const char* items;
        bool without_x_default;
    };
    const Summary summaries[] = {
        {"<rdf:li xml:lang='en'>a</rdf:li><rdf:li xml:lang='de'>b</rdf:li>", true},
        {"<rdf:li xml:lang='en'>a</rdf:li><rdf:li xml:lang='x-default'>b</rdf:li>", false},
        {"<rdf:li xml:lang='en'>a</rdf:li><rdf:li>b</rdf:li>", false},  // not all with languages
        {"<rdf:li xml:lang='en'>a</rdf:li>", false},                     // one item never counts
    };
    for (const Summary& s : summaries) {
        // The array kind does not matter.
        XmpMetadata m = parsed(packet(std::string("<dc:subject><rdf:Bag>") + s.items + "</rdf:Bag></dc:subject>"));
        EXPECT_EQ(m.lang_alt_without_x_default, s.without_x_default) << s.items;
    }
}

TEST(XmpParse, PropertyModel) {
    const std::string text = packet(
        "<dc:format>application/pdf</dc:format>"
        "<dc:rights xml:lang='en' rdf:parseType='Resource'><rdf:value>v</rdf:value></dc:rights>"
        "<xmp:Thumbnails><rdf:Alt><rdf:li rdf:parseType='Resource'><xmp:a>1</xmp:a></rdf:li></rdf:Alt></xmp:Thumbnails>"
        "<xmp:Empty/><xmp:Mixed>t<xmp:in>x</xmp:in></xmp:Mixed>");
    auto doc = parse_xml(text);
    ASSERT_TRUE(doc.ok());
    XmpRoot root = find_xmp_root(*doc);
    ASSERT_NE(root.rdf, nullptr);
    auto props = top_level_properties(*root.rdf, text);
    // prefix reads the prefix as written in text, so text must be the parsed bytes.
    ASSERT_EQ(props.size(), 5u);  // rdf:about is not a property
    EXPECT_EQ(props[0].prefix(text), "dc");
    EXPECT_EQ(props[0].value(), "application/pdf");
    EXPECT_TRUE(props[0].is_simple());
    EXPECT_EQ(props[1].qualified_value()->local_name(), "value");
    EXPECT_EQ(props[1].value(), "v");
    EXPECT_TRUE(props[1].is_simple());  // follows the qualified value
    EXPECT_EQ(props[2].array_kind(), ArrayKind::Alt);
    EXPECT_FALSE(props[2].value().has_value());
    // An rdf:li with parseType Resource is a struct item, not a simple value.
    EXPECT_FALSE(XmpProperty::element(*props[2].array_items()[0]).is_simple());  // parseType Resource
    EXPECT_EQ(props[3].value(), "");
    // In mixed content, value gives the leading text while is_simple stays false.
    EXPECT_EQ(props[4].value(), "t");
    EXPECT_FALSE(props[4].is_simple());
    auto children = child_properties(*props[1].node());  // xml:lang and rdf:parseType are not fields
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0].prefix(text), "rdf");
    // property_nodes looks properties up by namespace and local name.
    EXPECT_EQ(property_nodes(*root.rdf, "http://purl.org/dc/elements/1.1/", "rights").size(), 1u);
}

// ---------------------------------------------------------------------------
// Packets as producers write them

struct ProducerCase {
    // Expected identification and summary fields for one fixture packet. part and conformance are
    // empty when the packet has no PDF/A identification.
    const char* name;
    std::string bytes;
    std::optional<std::string> part;
    std::optional<std::string> conformance;
    std::vector<std::string> titles;
    std::vector<std::string> creators;
    std::vector<std::string> producers;
    std::vector<std::string> creator_tools;
    std::vector<std::string> create_dates;
    bool header_has_bytes;
};

// The early packet has a dc:title without an x-default value that yields a title, yet still counts
// as present, and its header carries the bytes attribute.
std::vector<ProducerCase> producer_cases() {
    return {
        {"toolkit", kAdobeToolkit, "1", "B", {"Annual Report 2020"}, {"Jane Doe", "John Roe"},
         {"Adobe PDF Library 15.0"}, {"Adobe InDesign 16.1 (Windows)"}, {"2021-03-04T10:15:30+01:00"}, false},
        {"toolkit with UTF-8 BOM", "\xEF\xBB\xBF" + kAdobeToolkit, "1", "B", {"Annual Report 2020"},
         {"Jane Doe", "John Roe"}, {"Adobe PDF Library 15.0"}, {"Adobe InDesign 16.1 (Windows)"},
         {"2021-03-04T10:15:30+01:00"}, false},
        {"office suite", kOfficeSuite, "2", "B", {"Budget 2024"}, {"Erika Mustermann"}, {"LibreOffice 7.5"},
         {"Writer"}, {"2023-05-17T09:41:12+02:00"}, false},
        {"interpreter", kInterpreter, "2", "B", {"report.ps"}, {}, {"GPL Ghostscript 10.00.0"},
         {"UnknownApplication"}, {"2023-06-20T14:03:11+02:00"}, false},
        {"tex engine", kTexEngine, "1", "A", {"On the Theory of Packets"}, {"A. Author", "B. Author"},
         {"pdfTeX-1.40.25"}, {"LaTeX with hyperref"}, {"2024-02-29T12:00:00Z"}, false},
        {"java library", kJavaLibrary, "3", "A", {"Invoice 4711"}, {"Billing System"}, {"Example PDF Library 3.0"},
         {"Billing System 3.2"}, {"2022-11-30T08:00:00+00:00"}, false},
        {"early packet", kEarlyPacket, std::nullopt, std::nullopt, {}, {"jsmith"},
         {"Acrobat Distiller 5.0.5 (Windows)"}, {"PScript5.dll Version 5.2"}, {"2003-07-11T16:20:33+02:00"}, true},
    };
}

TEST(XmpProducers, RealWorldPacketsParseWithTheirIdentification) {
    for (const ProducerCase& c : producer_cases()) {
        SCOPED_TRACE(c.name);
        XmpMetadata m = parsed(c.bytes);
        EXPECT_EQ(m.pdfa_part, c.part);
        EXPECT_EQ(m.pdfa_conformance, c.conformance);
        EXPECT_EQ(m.pdfa_identification_present, c.part.has_value());
        EXPECT_EQ(m.title_x_default, c.titles);
        EXPECT_TRUE(m.dc_title_present);
        EXPECT_EQ(m.creators, c.creators);
        // There is one container exactly when the fixture lists any creators.
        EXPECT_EQ(m.creator_container_count, c.creators.empty() ? 0u : 1u);
        EXPECT_EQ(m.producers, c.producers);
        EXPECT_EQ(m.creator_tools, c.creator_tools);
        EXPECT_EQ(m.create_dates, c.create_dates);
        EXPECT_EQ(m.packet_header_has_bytes, c.header_has_bytes);
        EXPECT_FALSE(m.packet_header_has_encoding);
        EXPECT_TRUE(m.actual_encoding_is_utf8);
        EXPECT_FALSE(m.lang_alt_without_x_default);
    }
    XmpMetadata java = parsed(kJavaLibrary);
    EXPECT_TRUE(java.pdfua_identification_present);
    EXPECT_EQ(java.pdfua_parts, std::vector<std::string>{"1"});
    // Keywords that are present but empty give one empty string, not an empty list.
    EXPECT_EQ(java.keywords, std::vector<std::string>{""});
    XmpMetadata office = parsed(kOfficeSuite);
    EXPECT_EQ(office.description_x_default, std::vector<std::string>{"Planning figures"});
    EXPECT_EQ(office.keywords, std::vector<std::string>{"budget, planning"});
    // The same packet transcoded to UTF-16 parses the same.
    std::string wide = "\xFF\xFE";
    for (char c : std::string(kOfficeSuite)) {
        // The fixture is ASCII apart from the U+FEFF in the header.
        if (static_cast<unsigned char>(c) >= 0x80) continue;
        wide += std::string{c, '\0'};
    }
    XmpMetadata utf16 = parsed(wide);
    EXPECT_EQ(utf16.pdfa_part, "2");
    EXPECT_EQ(utf16.title_x_default, std::vector<std::string>{"Budget 2024"});
    EXPECT_FALSE(utf16.actual_encoding_is_utf8);
}

// ---------------------------------------------------------------------------
// Limits and threads

TEST(XmpLimits, HugePacketsAreRefusedQuickly) {
    // 32 << 20 is 33554432 bytes, which is 32 MiB.
    const std::size_t size = 32u << 20;
    struct Case {
        const char* name;
        std::string bytes;
        std::string message_start;
    };
    std::vector<Case> cases;
    {
        // Nothing but nesting: stopped by the lexical preflight.
        std::string deep;
        deep.reserve(size);
        while (deep.size() < size) deep += "<e>";
        // This input reaches only the preflight, which refuses it long before the tree would grow.
        cases.push_back({"nested", std::move(deep), "XML nesting depth exceeds 128"});
    }
    {
        // Nesting kept within bounds, repeated: the parser stops at the node limit.
        std::string wide = "<r>";
        wide.reserve(size + 64);
        // Each unit is 100 nested elements, so with r the depth is 101, within the limit. Each
        // unit adds 100 nodes, so the 100000-node limit is crossed after about a thousand units,
        // long before the end of the input.
        const std::string unit = nested(100);
        while (wide.size() < size) wide += unit;
        wide += "</r>";
        cases.push_back({"wide", std::move(wide), "document has more than 100000 nodes"});
    }
    for (const Case& c : cases) {
        // The timer starts just before the parse, so building the input is not measured.
        const ThreadCpuTimer timer;
        std::string error = parse_error(c.bytes);
        auto elapsed = timer.elapsed().count();
        EXPECT_TRUE(error.starts_with(c.message_start)) << c.name << ": " << error.substr(0, 200);
        // The time bound is asserted only when kTimedBuild is set, and the timing line is printed
        // either way.
        if (kTimedBuild) {
            EXPECT_LT(elapsed, 1.0) << c.name;
        }
        std::printf("[ timing   ] %s 32 MiB packet refused in %.3f s\n", c.name, elapsed);
    }
}

TEST(XmpLimits, ConcurrentParsesGiveIdenticalResults) {
    std::vector<std::string> inputs;
    for (const ProducerCase& c : producer_cases()) inputs.push_back(c.bytes);
    // The extra inputs cover a refused CDATA, a parser tag mismatch and the repair and fallback
    // path.
    inputs.push_back(packet("<dc:format><![CDATA[x]]></dc:format>"));
    inputs.push_back(packet("<dc:format>x</dc:title>"));
    inputs.push_back(packet("<pdf:Producer>a&#x1;b\x93</pdf:Producer>"));
    // describe flattens a result, whether error or summary, into one string so results can be
    // compared across threads; "-" marks a missing part or conformance.
    auto describe = [](const Result<XmpMetadata, std::string>& r) {
        if (!r.ok()) return "error: " + r.error();
        std::string out = r->pdfa_part.value_or("-") + "|" + r->pdfa_conformance.value_or("-");
        for (const auto& v : r->producers) out += "|" + v;
        for (const auto& v : r->title_x_default) out += "|" + v;
        for (const auto& v : r->creators) out += "|" + v;
        return out;
    };
    auto run = [&](std::vector<std::string>& out) {
        for (const std::string& in : inputs) out.push_back(describe(parse_xmp(in)));
    };
    std::vector<std::string> expected;
    run(expected);
    // Eight threads each parse every input 20 times.
    std::vector<std::vector<std::string>> results(8);
    std::vector<std::thread> threads;
    for (auto& result : results) {
        // Each thread keeps its first round and appends "diverged" whenever a later round differs,
        // so any disagreement, within a thread or with the single-threaded run, fails the final
        // check.
        threads.emplace_back([&, out = &result] {
            for (int round = 0; round < 20; ++round) {
                std::vector<std::string> one;
                run(one);
                if (round == 0) *out = one;
                if (one != *out) out->push_back("diverged");
            }
        });
    }
    for (auto& t : threads) t.join();
    for (const auto& r : results) EXPECT_EQ(r, expected);
}

}  // namespace
}  // namespace orlune
