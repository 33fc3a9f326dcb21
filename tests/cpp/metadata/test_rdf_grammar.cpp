/*
 * Tests the RDF grammar that parse_xmp applies after XML parsing, judged by its error messages.
 * Packets are built with rdf and description, which wrap fragments in rdf:RDF with fixed namespace
 * prefixes. verdict maps each result to its error text, or to an empty string when the packet is
 * accepted. One table pairs each grammar violation with its exact message, and another lists forms
 * that must be accepted. The last test calls rdf_term, validate_resource_property and RdfNodeState
 * directly to reach states that the element-list choice never produces.
 */
#include <gtest/gtest.h>

#include <string>

#include "orlune/metadata/metadata.h"
#include "orlune/metadata/metadata_model.h"
#include "orlune/metadata/rdf_grammar.h"
#include "orlune/metadata/xml_safety.h"

namespace orlune {
namespace {

// Namespace names compared against parser output. kDc is the namespace under which names in the
// olddc prefix's namespace are also reported.
const char* const kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
const char* const kDc = "http://purl.org/dc/elements/1.1/";

// rdf:RDF with the usual namespaces around `descriptions`.
std::string rdf(const std::string& descriptions) {
    // The olddc and iX prefixes are declared so cases can mix Dublin Core namespaces and use the
    // ignored iX:changes element.
    return "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'"
           " xmlns:dc='http://purl.org/dc/elements/1.1/' xmlns:olddc='http://purl.org/dc/1.1/'"
           " xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmlns:iX='http://ns.adobe.com/iX/1.0/'>" +
           descriptions + "</rdf:RDF>";
}

std::string description(const std::string& properties) {
    // The empty rdf:about lets several descriptions in one packet agree on their subject.
    return "<rdf:Description rdf:about=''>" + properties + "</rdf:Description>";
}

// The grammar's verdict through parse_xmp: the error, or "" when accepted.
std::string verdict(const std::string& packet) {
    // This runs the whole parse path, so a message could also come from the XML stage; every
    // packet here is well-formed XML so that the grammar decides.
    auto r = parse_xmp(packet);
    return r.ok() ? std::string() : r.error();
}

TEST(RdfGrammar, EveryViolationGivesItsMessage) {
    struct Case {
        std::string packet;
        std::string message;
    };
    // A duplicate across the two Dublin Core namespaces is reported under kDc, so one expected
    // message serves both mixed cases.
    const std::string dup_dc = std::string("XMP property {") + kDc + "}title is declared more than once";
    // Cases are grouped by production and each packet breaks one rule. Messages are compared
    // exactly, so rewording a message fails this test.
    const Case cases[] = {
        // Element lists and node elements.
        {rdf(description("stray text")), "expected RDF element"},
        {rdf("<?pi x?>" + description("")), "expected RDF element"},
        {rdf(description("<rdf:Description/>")), "invalid RDF property-element name"},
        {rdf(description("<rdf:RDF/>")), "invalid RDF property-element name"},
        {rdf("<rdf:li/>"), "node element must be rdf:Description or a typed node"},
        {rdf("<dc:Thing/>"), "top-level typed RDF node is not allowed"},
        {rdf("<rdf:Description rdf:resource='r'/>"), "invalid RDF node-element attribute"},
        {rdf("<rdf:Description rdf:bagID='b'/>"), "invalid RDF node-element attribute"},
        {rdf("<rdf:Description rdf:about='' rdf:ID='a'/>"),
         "mutually exclusive rdf:about, rdf:ID, or rdf:nodeID attributes"},
        {rdf("<rdf:Description about='a'/><rdf:Description rdf:about='b'/>"), "mismatched top-level rdf:about values"},
        {rdf("<rdf:Description rdf:about='' foo='bar'/>"), "property \"foo\" has no XML namespace"},
        // Production choice.
        {rdf(description("<dc:x rdf:parseType='Literal'>a</dc:x>")), "rdf:parseType Literal is not allowed in XMP"},
        {rdf(description("<dc:x xml:lang='en' rdf:parseType='Collection'/>")),
         "rdf:parseType Collection is not allowed in XMP"},
        {rdf(description("<dc:x rdf:parseType='Other'/>")), "unsupported rdf:parseType value"},
        // Literal properties.
        {rdf(description("<dc:x rdf:datatype='t' rdf:resource='r'>v</dc:x>")), "invalid literal-property attribute"},
        {rdf(description("<dc:x rdf:datatype='t'><dc:y/></dc:x>")), "invalid child of literal RDF property"},
        // Resource properties.
        {rdf(description("<dc:x><rdf:Bag/><rdf:Seq/></dc:x>")),
         "resource property must contain exactly one RDF node element"},
        {rdf(description("<dc:x>text<rdf:Bag/></dc:x>")),
         "resource property must contain exactly one RDF node element"},
        {rdf(description("<dc:x><?pi?></dc:x>")), "resource property must contain exactly one RDF node element"},
        // Parse-type resource properties.
        {rdf(description("<dc:x rdf:parseType='Resource' rdf:resource='r'/>")),
         "invalid rdf:parseType Resource attribute"},
        // Empty properties.
        {rdf(description("<dc:x rdf:resource='r'>text</dc:x>")),
         "nested content is not allowed on an empty RDF property"},
        {rdf(description("<dc:x rdf:about='a'/>")), "unrecognized empty-property attribute"},
        {rdf(description("<dc:x rdf:nodeID='n' rdf:resource='r'/>")),
         "conflicting rdf:resource, rdf:nodeID, or rdf:value"},
        {rdf(description("<dc:x rdf:value='v' rdf:resource='r'/>")),
         "conflicting rdf:resource, rdf:nodeID, or rdf:value"},
        {rdf(description("<dc:x rdf:resource='r' rdf:nodeID='n'/>")), "conflicting rdf:resource and rdf:nodeID"},
        {rdf(description("<dc:x rdf:resource='r' rdf:value='v'/>")), "conflicting rdf:value and rdf:resource"},
        {rdf(description("<dc:x rdf:value='v' foo='bar'/>")), "qualifier has no XML namespace"},
        {rdf(description("<dc:x xmp:a='1' foo='bar'/>")), "property \"foo\" has no XML namespace"},
        // Four attributes always make an empty property, parseType included.
        {rdf(description("<dc:x rdf:parseType='Literal' xmp:a='1' xmp:b='2' xmp:c='3'/>")),
         "unrecognized empty-property attribute"},
        // The data model.
        {rdf(description("<rdf:li>x</rdf:li>")), "misplaced rdf:li element"},
        {rdf(description("<dc:x rdf:parseType='Resource'><rdf:li>x</rdf:li></dc:x>")), "misplaced rdf:li element"},
        {rdf(description("<rdf:value>x</rdf:value>")), "misplaced rdf:value element"},
        {rdf(description("<dc:x><rdf:Seq><rdf:value>v</rdf:value></rdf:Seq></dc:x>")), "misplaced rdf:value element"},
        {rdf(description("<dc:title>a</dc:title>") + description("<olddc:title>b</olddc:title>")), dup_dc},
        {rdf("<rdf:Description rdf:about='' dc:title='a'><dc:title>b</dc:title></rdf:Description>"), dup_dc},
        {rdf(description("<dc:x rdf:parseType='Resource'><xmp:f>1</xmp:f><xmp:f>2</xmp:f></dc:x>")),
         "XMP property {http://ns.adobe.com/xap/1.0/}f is declared more than once"},
        {rdf(description("<dc:x rdf:value='v' dc:title='a' olddc:title='b'/>")),
         std::string("duplicate qualifier {") + kDc + "}title"},
        {rdf(description("<dc:x xml:lang='en'><rdf:Description><rdf:value xml:lang='de'>v</rdf:value>"
                         "</rdf:Description></dc:x>")),
         "duplicate qualifier on rdf:value property"},
        {rdf(description("<dc:x rdf:parseType='Resource'><rdf:value rdf:value='v' xmp:q='1'/><xmp:q>2</xmp:q></dc:x>")),
         "duplicate field and qualifier on rdf:value property"},
        // A typed node's rdf:type qualifier meets the value's own.
        {rdf(description("<dc:x><xmp:T><rdf:value rdf:value='v' rdf:type='t'/></xmp:T></dc:x>")),
         "duplicate qualifier on rdf:value property"},
    };
    // Printing the packet on a mismatch identifies the case, since the table entries have no
    // names.
    for (const Case& c : cases) EXPECT_EQ(verdict(c.packet), c.message) << c.packet;
}

// Each packet must pass both XML parsing and the grammar; an empty verdict means it was accepted.
TEST(RdfGrammar, AcceptsWhatXmpAllows) {
    const std::string accepted[] = {
        // An empty about beside a non-empty one; unqualified about on rdf:Description.
        rdf("<rdf:Description rdf:about=''/><rdf:Description about='uuid:1'/><rdf:Description rdf:about='uuid:1'/>"),
        // Arrays repeat rdf:li; comments and white space are passed over.
        rdf(description("<dc:subject> <!-- c --> <rdf:Bag><rdf:li>a</rdf:li><rdf:li>a</rdf:li></rdf:Bag>\n</dc:subject>")),
        // Qualified values: rdf:value in a structure, with qualifiers.
        rdf(description("<dc:x rdf:parseType='Resource'><rdf:value>v</rdf:value><xmp:q>1</xmp:q></dc:x>")),
        rdf(description("<dc:x><rdf:Description><rdf:value xml:lang='en'>v</rdf:value></rdf:Description></dc:x>")),
        rdf(description("<dc:x><rdf:Description><rdf:value rdf:value='v' rdf:type='t'/></rdf:Description></dc:x>")),
        // Empty properties: resource, struct of attributes, value with qualifiers.
        rdf(description("<dc:a rdf:resource='r' rdf:ID='i'/><dc:b xmp:f='1' xml:lang='en'/>"
                        "<dc:c rdf:value='v' xmp:q='1'/><dc:d rdf:nodeID='n'/>")),
        // Literals with datatype and language, typed nodes below the top level.
        rdf(description("<dc:a rdf:datatype='x' xml:lang='en'>v</dc:a><dc:b><xmp:Thing xmp:f='1'/></dc:b>")),
        // Property attributes on descriptions, the same name in different descriptions' structures.
        rdf("<rdf:Description rdf:about='' xmp:Rating='3'><dc:s rdf:parseType='Resource'><xmp:Rating>1</xmp:Rating>"
            "</dc:s></rdf:Description>"),
        // Ignored iX:changes at the top level.
        rdf(description("<iX:changes><rdf:li>not RDF</rdf:li></iX:changes><iX:changes><?old history?></iX:changes>")),
    };
    for (const std::string& packet : accepted) EXPECT_EQ(verdict(packet), "") << packet;
    // iX:changes below the top level is an ordinary property.
    EXPECT_EQ(verdict(rdf(description("<dc:s rdf:parseType='Resource'><iX:changes><rdf:li>x</rdf:li></iX:changes>"
                                      "</dc:s>"))),
              "node element must be rdf:Description or a typed node");
}

// rdf_term classifies a name by namespace and local name. Only names in the RDF namespace can be
// Old; the same local name in another namespace, or with no namespace, is Other.
TEST(RdfGrammar, TermsAndNodeState) {
    const std::optional<std::string> rdf_ns = std::string(kRdf);
    EXPECT_EQ(rdf_term(rdf_ns, "aboutEachPrefix"), RdfTerm::Old);
    EXPECT_EQ(rdf_term(rdf_ns, "Bag"), RdfTerm::Other);
    EXPECT_EQ(rdf_term(std::string(kDc), "about"), RdfTerm::Other);
    EXPECT_EQ(rdf_term(std::nullopt, "ID"), RdfTerm::Other);

    // A resource property accepts only xml:lang and rdf:ID; the element-list
    // choice never sends it anything else, so check the production directly.
    const std::string text = rdf(description("<dc:x rdf:nodeID='n'><rdf:Bag/></dc:x>"));
    auto doc = parse_xml(text);
    ASSERT_TRUE(doc.ok());
    // The helpers put no white space between elements, so the first child of rdf:RDF is the one
    // rdf:Description and its first child is dc:x.
    const XmlNode* property = find_xmp_root(*doc).rdf->children[0]->children[0];
    // A Schema parent stands for the top-level description that holds dc:x; about stays empty
    // because no description has set it here.
    RdfNodeState parent;
    parent.kind = RdfCompoundKind::Schema;
    std::optional<std::string> about;
    EXPECT_EQ(validate_resource_property(*property, parent, about, text), "invalid resource-property attribute");

    // A Struct state records its fields by namespace and local name. add_child yields true only
    // for rdf:value, which marks a qualified value, and false for an ordinary field.
    RdfNodeState s;
    s.kind = RdfCompoundKind::Struct;
    auto value = s.add_child(std::string(kRdf), "value");
    ASSERT_TRUE(value.ok());
    EXPECT_TRUE(*value);
    // The field is filed under kDc, so the check finds it under the current Dublin Core namespace.
    auto field = s.add_child(std::string("http://purl.org/dc/1.1/"), "title");
    ASSERT_TRUE(field.ok());
    EXPECT_FALSE(*field);
    EXPECT_TRUE(s.children.count({kDc, "title"}));
    // A field without a namespace is an error, and the message shows the name with its quote and
    // newline escaped.
    EXPECT_EQ(s.add_child(std::nullopt, "a\"b\n").error(), "property \"a\\\"b\\n\" has no XML namespace");
    // Without a value child, fields stay fields.
    EXPECT_EQ(s.fixup_qualified_value(), std::nullopt);
    EXPECT_TRUE(s.qualifiers.empty());
    // Once a value child exists, fixup_qualified_value treats the struct as a qualified value. The
    // value child's own qualifier and the struct's title field both end up in qualifiers.
    s.value_child = std::make_unique<RdfNodeState>();
    ASSERT_EQ(s.value_child->add_qualifier("urn:q", "lang"), std::nullopt);
    EXPECT_EQ(s.fixup_qualified_value(), std::nullopt);
    EXPECT_EQ(s.qualifiers, (std::set<RdfNodeState::Name>{{"urn:q", "lang"}, {kDc, "title"}}));
}

}  // namespace
}  // namespace orlune
