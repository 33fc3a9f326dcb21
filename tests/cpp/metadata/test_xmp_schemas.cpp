/*
 * Tests the XMP schema checks of the metadata parser: type-text keying, signed decimals, value
 * shapes of properties in predefined XMP 2004 namespaces, lexical prefixes of PDF/A and PDF/UA
 * identification properties, and PDF/A extension schema declarations. Most tests build a packet
 * with `packet`, parse it with `parsed` and compare the finding sets of XmpMetadata with exact
 * expected sets. Key sets hold an expanded name (namespace in braces, then the local name);
 * value-type sets add the expected type in parentheses, or "(undefined)". Extension tests derive
 * variants of kExampleExtension through `edited`. The tests end with a CPU-time bound on very long
 * declared types and with whole producer packets.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/time_bounds.h"
#include "support/xmp_packets.h"
#include "orlune/metadata/metadata.h"
#include "orlune/metadata/xmp_schemas.h"

namespace orlune {
namespace {

using namespace orlune::testing;

// Expanded-name prefixes in the form the finding sets use. A key is one of these followed directly
// by the local name, e.g. kDc + "title".
const std::string kDc = "{http://purl.org/dc/elements/1.1/}";
const std::string kXmp = "{http://ns.adobe.com/xap/1.0/}";
const std::string kXmpMM = "{http://ns.adobe.com/xap/1.0/mm/}";
const std::string kXmpDM = "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}";
const std::string kExif = "{http://ns.adobe.com/exif/1.0/}";
const std::string kPhotoshop = "{http://ns.adobe.com/photoshop/1.0/}";
// kEx is the namespace that kExampleExtension declares; kEx2 is bound to a prefix but is declared
// only where a test builds its own schema definition.
const std::string kEx = "{http://example.com/ns/ex/}";
const std::string kEx2 = "{http://example.com/ns/ex2/}";

// Namespace bindings placed on rdf:RDF in every packet, so property text can use these prefixes
// without binding them itself. The text starts with a space so it can follow "<rdf:RDF" directly.
// Binding a prefix here declares no schema: ex, ex2 and exSize properties still need an extension
// schema, as UndeclaredNamespaceLandsInBothSets shows.
const std::string kNamespaces =
    " xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\""
    " xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
    " xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\""
    " xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\""
    " xmlns:stEvt=\"http://ns.adobe.com/xap/1.0/sType/ResourceEvent#\""
    " xmlns:stRef=\"http://ns.adobe.com/xap/1.0/sType/ResourceRef#\""
    " xmlns:stDim=\"http://ns.adobe.com/xap/1.0/sType/Dimensions#\""
    " xmlns:xmpTPg=\"http://ns.adobe.com/xap/1.0/t/pg/\""
    " xmlns:xmpG=\"http://ns.adobe.com/xap/1.0/g/\""
    " xmlns:xmpGImg=\"http://ns.adobe.com/xap/1.0/g/img/\""
    " xmlns:xmpRights=\"http://ns.adobe.com/xap/1.0/rights/\""
    " xmlns:xmpDM=\"http://ns.adobe.com/xmp/1.0/DynamicMedia/\""
    " xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\""
    " xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\""
    " xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\""
    " xmlns:exif=\"http://ns.adobe.com/exif/1.0/\""
    " xmlns:crs=\"http://ns.adobe.com/camera-raw-settings/1.0/\""
    " xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\""
    " xmlns:pdfuaid=\"http://www.aiim.org/pdfua/ns/id/\""
    " xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\""
    " xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\""
    " xmlns:pdfaProperty=\"http://www.aiim.org/pdfa/ns/property#\""
    " xmlns:pdfaType=\"http://www.aiim.org/pdfa/ns/type#\""
    " xmlns:pdfaField=\"http://www.aiim.org/pdfa/ns/field#\""
    " xmlns:ex=\"http://example.com/ns/ex/\""
    " xmlns:ex2=\"http://example.com/ns/ex2/\""
    " xmlns:exSize=\"http://example.com/ns/size/\"";

// A packet with one rdf:Description holding `properties`, declaring
// pdfaid:part `part` in a second one when `part` is not empty.
std::string packet(const std::string& properties, const std::string& part = "") {
    // With an empty `part` this stays empty and the packet has no pdfaid identification at all;
    // when a part is given, the conformance is always B.
    std::string identification;
    if (!part.empty()) {
        identification = "<rdf:Description rdf:about=\"\"><pdfaid:part>" + part +
                         "</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance></rdf:Description>";
    }
    // The identification description comes before the property description. Both use rdf:about="",
    // so they describe the same resource. Tests that edit the first `<rdf:Description
    // rdf:about="">` rely on calling packet without a part, so that the first match is the
    // property description.
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF" + kNamespaces + ">" + identification +
           "<rdf:Description rdf:about=\"\">" + properties + "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

// Parses a packet and records a nonfatal failure, with the parser's error text, when parsing
// fails. It then returns a default XmpMetadata, so the caller's set checks still run.
XmpMetadata parsed(const std::string& bytes) {
    auto r = parse_xmp(bytes);
    // The ternary makes sure error() is read only on failure, and r.value() on the next line is
    // read only on success.
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
    return r.ok() ? r.value() : XmpMetadata{};
}

using Keys = std::set<std::string>;
using Tests = std::set<std::uint8_t>;

// Asserts that all seven finding sets are empty, which is what a conforming packet must give.
// Tests holds the numbers of failed checks as std::uint8_t; Keys holds expanded names.
void expect_clean(const XmpMetadata& m) {
    EXPECT_EQ(m.extension_schema_failed_tests, Tests{});
    EXPECT_EQ(m.invalid_predefined_xmp_properties, Keys{});
    EXPECT_EQ(m.invalid_predefined_xmp_value_types, Keys{});
    EXPECT_EQ(m.undefined_extension_xmp_properties, Keys{});
    EXPECT_EQ(m.invalid_extension_xmp_value_types, Keys{});
    EXPECT_EQ(m.identification_prefix_failed_tests, Tests{});
    EXPECT_EQ(m.pdfua_identification_prefix_failed_tests, Tests{});
}

// ---------------------------------------------------------------------------
// Value-type keys and numbers

TEST(XmpSchemaTypes, TypeKeysNormaliseChoicesCaseAndBareArrays) {
    // Each pair is a type text and its expected key. The cases show the rules: the "Closed Choice
    // of" and "Open Choice of" phrases are dropped; a bare choice or an empty text becomes "text";
    // case is lowered; outer white space, tabs included, is trimmed; and a bare array word gets
    // "text" appended, so "Seq" becomes "seq text". "Lang Alt" stays one unit, both alone and
    // after an array word.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Closed Choice of Text", "text"},
        {"Open Choice of Integer", "integer"},
        {"Open Choice", "text"},
        {"closed choice", "text"},
        {"bag ProperName", "bag propername"},
        {"Bag Closed Choice of Text", "bag text"},
        {"seq Open Choice of Integer", "seq integer"},
        {"Seq", "seq text"},
        {"Alt", "alt text"},
        {"Lang Alt", "lang alt"},
        {"seq Lang Alt", "seq lang alt"},
        {"  Integer \t", "integer"},
        {"", "text"},
        {"ResourceRef", "resourceref"},
        {"MIMEType", "mimetype"},
    };
    // On failure the type text is streamed into the message, so the failing case is named.
    for (const auto& [type, key] : cases) EXPECT_EQ(xmp_type_key(type), key) << type;
}

// Array words (bag, seq, alt) may prefix any known key, including other array words, as in "bag
// seq Integer". Rejected cases: an unknown key after an array word ("Seq Bar"), "lang" alone, an
// array word after the type ("text bag"), "Struct", and "Time", even though `time` names a
// built-in structure below.
TEST(XmpSchemaTypes, KnownTypesAcceptArrayFormsOfKnownKeys) {
    XmpTypeKeys known = builtin_xmp_type_keys();
    // The built-in set has exactly 28 keys, so adding or removing a built-in type must change this
    // count.
    EXPECT_EQ(known.size(), 28u);
    // The set holds keyed forms. Inserting lower-case "foo" makes the declared text "Foo" known
    // only because the text is keyed before the lookup.
    known.insert("foo");
    for (const char* type : {"Bag ProperName", "seq lang alt", "Alt Text", "Seq", "bag seq Integer", "Foo",
                             "Closed Choice of Integer", "XPath", "oecf/sfr"}) {
        EXPECT_TRUE(xmp_type_is_known(type, known)) << type;
    }
    for (const char* type : {"Seq Bar", "lang", "Struct", "text bag", "Time"}) {
        EXPECT_FALSE(xmp_type_is_known(type, known)) << type;
    }
    // Each dropped array word leaves a text that is keyed again: white space
    // and choice phrases after the word go too.
    EXPECT_TRUE(xmp_type_is_known("bag  ProperName", known));
    // After "seq" is dropped, the rest "Closed Choice of seq Integer" is keyed again. That drops
    // the choice phrase and exposes a second "seq", which is dropped in turn, leaving "integer".
    EXPECT_TRUE(xmp_type_is_known("seq Closed Choice of seq Integer", known));
    EXPECT_TRUE(xmp_type_is_known("seq chchoice oice Integer", known));
}

// The field types of the built-in structures are used as keys as they are.
TEST(XmpSchemaTypes, BuiltinStructureFieldTypesAreKeys) {
    // The counter is checked after the loop, so the test proves that all 20 names resolve;
    // ASSERT_NE ends the test at the first name that does not.
    std::size_t structures = 0;
    for (const char* key : {"job", "font", "colorant", "dimensions", "thumbnail", "version", "resourceref",
                            "resourceevent", "flash", "oecf/sfr", "cfapattern", "devicesettings", "time", "timecode",
                            "media", "marker", "projectlink", "beatsplicestretch", "resamplestretch",
                            "timescalestretch"}) {
        const XmpStructureType* type = builtin_xmp_structure_type(key);
        ASSERT_NE(type, nullptr) << key;
        ++structures;
        for (const XmpStructureField& field : type->fields) {
            // Keying a field type must leave it unchanged. A table entry written as, say,
            // "Integer" in upper case would fail here, because field types are compared as keys
            // without being keyed again.
            EXPECT_EQ(xmp_type_key(field.type), field.type) << key << " " << field.name;
        }
    }
    EXPECT_EQ(structures, 20u);
    // "text" is a simple type key with no structure table, so the lookup returns null.
    EXPECT_EQ(builtin_xmp_structure_type("text"), nullptr);
}

// Each tuple is a value, whether a decimal point is allowed, and the expected result. Traced
// rules: an optional sign, then digits. With decimals allowed, one point may follow with at least
// one digit after it (".5" and "-.5" pass, "1." fails). Multiple points, an exponent, a leading
// space, a lone sign, an empty text and non-ASCII bytes all fail. "-0" passes.
TEST(XmpSchemaTypes, SignedDecimals) {
    const std::vector<std::tuple<std::string, bool, bool>> cases = {
        {"12", false, true},   {"+12", false, true}, {"-0", false, true},    {"1.5", false, false},
        {"1.5", true, true},   {"-.5", true, true},  {".5", true, true},     {"1.", true, false},
        {"1.2.3", true, false}, {"", true, false},   {"+", true, false},     {"-", false, false},
        {"1e3", true, false},  {" 1", false, false}, {"\xD9\xA1", false, false},
    };
    for (const auto& [value, decimals, expected] : cases) {
        EXPECT_EQ(signed_decimal(value, decimals), expected) << value << " decimals=" << decimals;
    }
}

// ---------------------------------------------------------------------------
// Predefined schemas

struct ValueTypeCase {
    // `part` is the pdfaid:part value, which selects the predefined table. `expected` is the whole
    // invalid_predefined_xmp_value_types set, not a subset.
    const char* name;
    std::string part;
    std::string properties;
    Keys expected;
};

TEST(XmpSchemaPredefined, ValueShapes) {
    // One well-formed resource event using five stEvt fields with valid values. It is reused to
    // build valid histories of two items and the invalid bag form.
    const std::string history_event =
        "<rdf:li rdf:parseType=\"Resource\"><stEvt:action>converted</stEvt:action>"
        "<stEvt:parameters>to PDF/A-2b</stEvt:parameters><stEvt:softwareAgent>Acrobat</stEvt:softwareAgent>"
        "<stEvt:when>2023-01-02T03:04:05+01:00</stEvt:when><stEvt:instanceID>uuid:1</stEvt:instanceID></rdf:li>";
    // Traced outcomes: a dc lang alt needs an Alt in which at least one item carries xml:lang,
    // though an empty Alt passes. dc:creator must be a Seq of simple items. Booleans must be
    // "True" or "False" exactly. "+640" is an integer but "12.5" and an empty value are not. A
    // MIME type is type/subtype with nothing after it. GPS coordinates take degrees, minutes (with
    // a fraction) or degrees, minutes, seconds, with an upper-case direction. An rdf:value
    // qualifier is checked in place of the property. Structure fields must come from the
    // structure's own table, namespace included.
    const std::vector<ValueTypeCase> cases = {
        // Language alternatives.
        {"title as plain text", "1", "<dc:title>Report</dc:title>", {kDc + "title (lang alt)"}},
        {"description as plain text", "1", "<dc:description>d</dc:description>", {kDc + "description (lang alt)"}},
        {"title alt without languages", "1", "<dc:title><rdf:Alt><rdf:li>Report</rdf:li></rdf:Alt></dc:title>",
         {kDc + "title (lang alt)"}},
        {"title alt with one language", "1",
         "<dc:title><rdf:Alt><rdf:li>Report</rdf:li><rdf:li xml:lang=\"de\">Bericht</rdf:li></rdf:Alt></dc:title>",
         {}},
        {"title as seq", "1", "<dc:title><rdf:Seq><rdf:li xml:lang=\"x-default\">R</rdf:li></rdf:Seq></dc:title>",
         {kDc + "title (lang alt)"}},
        {"empty alt", "1", "<dc:rights><rdf:Alt/></dc:rights>", {}},
        // Arrays of simple values.
        {"creator as bag", "1", "<dc:creator><rdf:Bag><rdf:li>A</rdf:li></rdf:Bag></dc:creator>",
         {kDc + "creator (seq propername)"}},
        {"creator with a structured item", "1",
         "<dc:creator><rdf:Seq><rdf:li rdf:parseType=\"Resource\"><dc:source>A</dc:source></rdf:li></rdf:Seq>"
         "</dc:creator>",
         {kDc + "creator (seq propername)"}},
        {"subject bag and empty seq", "1",
         "<dc:subject><rdf:Bag><rdf:li>a</rdf:li><rdf:li>b</rdf:li></rdf:Bag></dc:subject>"
         "<dc:date><rdf:Seq/></dc:date>",
         {}},
        {"dates in a seq", "1",
         "<dc:date><rdf:Seq><rdf:li>2020-01-01</rdf:li><rdf:li>someday</rdf:li></rdf:Seq></dc:date>",
         {kDc + "date (seq date)"}},
        // Simple values.
        {"dates", "1",
         "<xmp:CreateDate>2024-02-29T12:00:00Z</xmp:CreateDate><xmp:ModifyDate>2024</xmp:ModifyDate>"
         "<xmp:MetadataDate>yesterday</xmp:MetadataDate>",
         {kXmp + "MetadataDate (date)"}},
        {"booleans are capitalised", "1", "<xmpRights:Marked>true</xmpRights:Marked>",
         {"{http://ns.adobe.com/xap/1.0/rights/}Marked (boolean)"}},
        {"boolean True", "1", "<xmpRights:Marked>True</xmpRights:Marked>", {}},
        {"integers", "1", "<tiff:ImageWidth>+640</tiff:ImageWidth><tiff:ImageLength>12.5</tiff:ImageLength>",
         {"{http://ns.adobe.com/tiff/1.0/}ImageLength (integer)"}},
        {"empty integer", "1", "<xmpMM:SaveID/>", {kXmpMM + "SaveID (integer)"}},
        {"mime types", "1", "<dc:format>application/pdf</dc:format>", {}},
        {"mime type without subtype", "1", "<dc:format>application/</dc:format>", {kDc + "format (mimetype)"}},
        {"mime type with two slashes", "1", "<dc:format>text/plain/x</dc:format>", {kDc + "format (mimetype)"}},
        {"mime type with parameters", "1", "<dc:format>text/plain; charset=utf-8</dc:format>",
         {kDc + "format (mimetype)"}},
        {"gps coordinates", "1",
         "<exif:GPSLatitude>52,30.50N</exif:GPSLatitude><exif:GPSLongitude>13,24,30E</exif:GPSLongitude>", {}},
        {"gps lower-case direction", "1", "<exif:GPSLatitude>52,30.50n</exif:GPSLatitude>",
         {kExif + "GPSLatitude (gpscoordinate)"}},
        {"gps with seconds and fraction", "1", "<exif:GPSLatitude>52,30,12.5N</exif:GPSLatitude>",
         {kExif + "GPSLatitude (gpscoordinate)"}},
        {"text that is a structure", "1", "<pdf:Producer rdf:parseType=\"Resource\"><pdf:Keywords>k</pdf:Keywords>"
                                          "</pdf:Producer>",
         {"{http://ns.adobe.com/pdf/1.3/}Producer (agentname)"}},
        {"qualified value", "1",
         "<tiff:ImageWidth rdf:parseType=\"Resource\"><rdf:value>640</rdf:value><ex:unit>px</ex:unit>"
         "</tiff:ImageWidth>"
         "<tiff:ImageLength rdf:parseType=\"Resource\"><rdf:value>tall</rdf:value><ex:unit>px</ex:unit>"
         "</tiff:ImageLength>",
         {"{http://ns.adobe.com/tiff/1.0/}ImageLength (integer)"}},
        // Structures.
        {"history of resource events", "1", "<xmpMM:History><rdf:Seq>" + history_event + history_event +
                                                "</rdf:Seq></xmpMM:History>",
         {}},
        {"resource event with a field outside its table", "1",
         "<xmpMM:History><rdf:Seq><rdf:li rdf:parseType=\"Resource\"><stEvt:action>saved</stEvt:action>"
         "<stEvt:changed>/</stEvt:changed></rdf:li></rdf:Seq></xmpMM:History>",
         {kXmpMM + "History (seq resourceevent)"}},
        {"resource event with a bad date", "1",
         "<xmpMM:History><rdf:Seq><rdf:li rdf:parseType=\"Resource\"><stEvt:when>noon</stEvt:when></rdf:li>"
         "</rdf:Seq></xmpMM:History>",
         {kXmpMM + "History (seq resourceevent)"}},
        {"history as a bag", "1", "<xmpMM:History><rdf:Bag>" + history_event + "</rdf:Bag></xmpMM:History>",
         {kXmpMM + "History (seq resourceevent)"}},
        {"resource ref through rdf:Description", "1",
         "<xmpMM:DerivedFrom><rdf:Description stRef:instanceID=\"uuid:1\">"
         "<stRef:documentID>uuid:2</stRef:documentID><stRef:renditionClass>default</stRef:renditionClass>"
         "</rdf:Description></xmpMM:DerivedFrom>",
         {}},
        {"resource ref as text", "1", "<xmpMM:DerivedFrom>uuid:2</xmpMM:DerivedFrom>",
         {kXmpMM + "DerivedFrom (resourceref)"}},
        {"dimensions", "1",
         "<xmpTPg:MaxPageSize rdf:parseType=\"Resource\"><stDim:w>210</stDim:w><stDim:h>297.5</stDim:h>"
         "<stDim:unit>mm</stDim:unit></xmpTPg:MaxPageSize>",
         {}},
        {"empty dimensions", "1", "<xmpTPg:MaxPageSize rdf:parseType=\"Resource\"/>", {}},
        {"dimensions with a non-real field", "1",
         "<xmpTPg:MaxPageSize rdf:parseType=\"Resource\"><stDim:w>wide</stDim:w></xmpTPg:MaxPageSize>",
         {"{http://ns.adobe.com/xap/1.0/t/pg/}MaxPageSize (dimensions)"}},
        {"dimensions with a field of another namespace", "1",
         "<xmpTPg:MaxPageSize rdf:parseType=\"Resource\"><xmpG:w>210</xmpG:w></xmpTPg:MaxPageSize>",
         {"{http://ns.adobe.com/xap/1.0/t/pg/}MaxPageSize (dimensions)"}},
        {"dimensions with an unknown field", "1",
         "<xmpTPg:MaxPageSize rdf:parseType=\"Resource\"><stDim:d>1</stDim:d></xmpTPg:MaxPageSize>",
         {"{http://ns.adobe.com/xap/1.0/t/pg/}MaxPageSize (dimensions)"}},
        {"thumbnails", "1",
         "<xmp:Thumbnails><rdf:Alt><rdf:li rdf:parseType=\"Resource\"><xmpGImg:width>256</xmpGImg:width>"
         "<xmpGImg:height>128</xmpGImg:height><xmpGImg:format>JPEG</xmpGImg:format>"
         "<xmpGImg:image>/9j/4AAQSkZJRgABAgEASABIAAD</xmpGImg:image></rdf:li></rdf:Alt></xmp:Thumbnails>",
         {}},
        {"thumbnail with a bad width", "1",
         "<xmp:Thumbnails><rdf:Alt><rdf:li rdf:parseType=\"Resource\"><xmpGImg:width>wide</xmpGImg:width>"
         "</rdf:li></rdf:Alt></xmp:Thumbnails>",
         {kXmp + "Thumbnails (alt thumbnail)"}},
        {"flash", "1",
         "<exif:Flash rdf:parseType=\"Resource\"><exif:Fired>False</exif:Fired><exif:Mode>2</exif:Mode>"
         "</exif:Flash>",
         {}},
        {"flash with a bad boolean", "1",
         "<exif:Flash rdf:parseType=\"Resource\"><exif:Fired>no</exif:Fired></exif:Flash>", {kExif + "Flash (flash)"}},
        // Unknown properties of predefined namespaces and the PDF/A-2/3 table.
        {"unknown dc property", "1", "<dc:summary>s</dc:summary>", {kDc + "summary (undefined)"}},
        {"rating under PDF/A-1", "1", "<xmp:Rating>2.5</xmp:Rating>", {kXmp + "Rating (undefined)"}},
        {"rating under PDF/A-2", "2", "<xmp:Rating>2.5</xmp:Rating>", {}},
        {"bad rating under PDF/A-3", "3", "<xmp:Rating>good</xmp:Rating>", {kXmp + "Rating (real)"}},
        {"supplemental categories text, PDF/A-1", "1",
         "<photoshop:SupplementalCategories>news</photoshop:SupplementalCategories>", {}},
        {"supplemental categories text, PDF/A-2", "2",
         "<photoshop:SupplementalCategories>news</photoshop:SupplementalCategories>",
         {kPhotoshop + "SupplementalCategories (bag text)"}},
        {"supplemental categories bag, PDF/A-1", "1",
         "<photoshop:SupplementalCategories><rdf:Bag><rdf:li>news</rdf:li></rdf:Bag>"
         "</photoshop:SupplementalCategories>",
         {kPhotoshop + "SupplementalCategories (text)"}},
        {"supplemental categories bag, PDF/A-2", "2",
         "<photoshop:SupplementalCategories><rdf:Bag><rdf:li>news</rdf:li></rdf:Bag>"
         "</photoshop:SupplementalCategories>",
         {}},
        {"gps measure mode, PDF/A-1", "1", "<exif:GPSMeasureMode>2D</exif:GPSMeasureMode>",
         {kExif + "GPSMeasureMode (integer)"}},
        {"gps measure mode, PDF/A-2", "2", "<exif:GPSMeasureMode>2D</exif:GPSMeasureMode>", {}},
        {"dynamic media under PDF/A-2", "2",
         "<xmpDM:album>A</xmpDM:album><xmpDM:duration rdf:parseType=\"Resource\"><xmpDM:value>1500</xmpDM:value>"
         "<xmpDM:scale>1/1000</xmpDM:scale></xmpDM:duration><xmpDM:tempo>fast</xmpDM:tempo>",
         {kXmpDM + "tempo (real)"}},
        {"legacy Dublin Core namespace", "1",
         "<dcl:title xmlns:dcl=\"http://purl.org/dc/1.1/\">Report</dcl:title>", {kDc + "title (lang alt)"}},
    };
    // Each case parses its own packet, so findings cannot leak from one case into the next.
    for (const ValueTypeCase& c : cases) {
        // Adds the case name to every failure message in this iteration.
        SCOPED_TRACE(c.name);
        XmpMetadata m = parsed(packet(c.properties, c.part));
        EXPECT_EQ(m.invalid_predefined_xmp_value_types, c.expected);
        // Every "(undefined)" entry must also appear, without the suffix, in
        // invalid_predefined_xmp_properties, and nothing else may. For example, kDc + "summary
        // (undefined)" gives kDc + "summary".
        Keys undefined;
        for (const std::string& key : c.expected) {
            // 12 is the length of " (undefined)": a space plus eleven characters.
            if (key.ends_with(" (undefined)")) undefined.insert(key.substr(0, key.size() - 12));
        }
        EXPECT_EQ(m.invalid_predefined_xmp_properties, undefined);
        // These cases use only predefined namespaces (or, for ex:unit, a qualifier inside a
        // predefined property), so the extension set must stay empty.
        EXPECT_EQ(m.undefined_extension_xmp_properties, Keys{});
    }
}

TEST(XmpSchemaPredefined, AttributeFormPropertiesAreCheckedToo) {
    // packet("") has no identification description, so the first match below is the property
    // description. 30 is the length of `<rdf:Description rdf:about="">`, and the replacement keeps
    // that start tag but adds attributes.
    std::string bytes = packet("");
    bytes.replace(bytes.find("<rdf:Description rdf:about=\"\">"), 30,
                  "<rdf:Description rdf:about=\"\" xmp:CreateDate=\"yesterday\" dc:title=\"Report\""
                  " pdf:Producer=\"Writer\" xmp:Rating=\"3\">");
    XmpMetadata m = parsed(bytes);
    // Attribute values are checked like element values. "yesterday" is no date, and an attribute
    // dc:title is plain text and so no lang alt. pdf:Producer passes. With no pdfaid:part,
    // xmp:Rating is undefined, just as under PDF/A-1.
    EXPECT_EQ(m.invalid_predefined_xmp_value_types,
              (Keys{kXmp + "CreateDate (date)", kDc + "title (lang alt)", kXmp + "Rating (undefined)"}));
    // Only the undefined property lands in the property set; type failures of defined properties
    // stay in the value-type set alone.
    EXPECT_EQ(m.invalid_predefined_xmp_properties, Keys{kXmp + "Rating"});
}

// Namespaces predefined only for PDF/A-2 and PDF/A-3 need an extension schema
// under PDF/A-1.
TEST(XmpSchemaPredefined, NamespacesOfTheSecondTableAreExtensionsForPdfA1) {
    // xmpDM and crs are predefined only by the second table. pdfaid:corr is in a namespace
    // predefined for every part, but the name is listed only in the second table.
    const std::string properties =
        "<xmpDM:album>A</xmpDM:album><crs:Exposure>+0.5</crs:Exposure>"
        "<pdfaid:corr>1</pdfaid:corr>";
    XmpMetadata part1 = parsed(packet(properties, "1"));
    // Under PDF/A-1 the two second-table namespaces count as extension namespaces with no schema.
    // Their properties are therefore undefined extension properties, and each also appears with
    // "(undefined)" in the extension value-type set.
    EXPECT_EQ(part1.undefined_extension_xmp_properties,
              (Keys{kXmpDM + "album", "{http://ns.adobe.com/camera-raw-settings/1.0/}Exposure"}));
    EXPECT_EQ(part1.invalid_extension_xmp_value_types,
              (Keys{kXmpDM + "album (undefined)",
                    "{http://ns.adobe.com/camera-raw-settings/1.0/}Exposure (undefined)"}));
    // pdfaid is predefined for every part; corr only for PDF/A-2 and PDF/A-3.
    EXPECT_EQ(part1.invalid_predefined_xmp_properties, Keys{"{http://www.aiim.org/pdfa/ns/id/}corr"});

    // Under part 2 all three properties are predefined and their values fit: "+0.5" passes as the
    // crs value.
    XmpMetadata part2 = parsed(packet(properties, "2"));
    expect_clean(part2);
    // Only the exact values 2 and 3 select the second table.
    XmpMetadata spelled = parsed(packet(properties, "02"));
    EXPECT_EQ(spelled.undefined_extension_xmp_properties.size(), 2u);
}

TEST(XmpSchemaPredefined, SecondTableIsSearchedFirst) {
    // The third argument selects the second table. dc:title is found without it.
    // SupplementalCategories is "bag text" with it, and ValueShapes shows "text" under PDF/A-1.
    // xmpDM:album has no type without it.
    EXPECT_EQ(predefined_xmp2004_type("http://purl.org/dc/elements/1.1/", "title", false), "lang alt");
    EXPECT_EQ(predefined_xmp2004_type("http://ns.adobe.com/photoshop/1.0/", "SupplementalCategories", true),
              "bag text");
    EXPECT_EQ(predefined_xmp2004_type("http://ns.adobe.com/xmp/1.0/DynamicMedia/", "album", false), std::nullopt);
    // Even with the second table, the pdfuaid and pdfaExtension namespaces are not predefined, so
    // pdfuaid properties need an extension schema.
    EXPECT_TRUE(predefined_xmp2004_namespace("http://ns.adobe.com/xmp/1.0/DynamicMedia/", true));
    EXPECT_FALSE(predefined_xmp2004_namespace("http://www.aiim.org/pdfua/ns/id/", true));
    EXPECT_FALSE(predefined_xmp2004_namespace("http://www.aiim.org/pdfa/ns/extension/", true));
}

// ---------------------------------------------------------------------------
// Identification prefixes

TEST(XmpSchemaIdentification, LexicalPrefixesOfIdentificationProperties) {
    // Bindings of other prefixes (id, ua) to the pdfaid and pdfuaid namespaces. Each is an
    // attribute text placed inside an element's start tag.
    const std::string other_pdfaid = " xmlns:id=\"http://www.aiim.org/pdfa/ns/id/\"";
    const std::string other_pdfuaid = " xmlns:ua=\"http://www.aiim.org/pdfua/ns/id/\"";
    struct Case {
        const char* name;
        std::string properties;
        Tests pdfa;
        Tests pdfua;
    };
    // Only a prefix other than the customary one fails; an unprefixed name in a default namespace
    // passes. With other prefixes, the four pdfaid properties fail tests 4 to 7, conformance being
    // 5 (see the attribute case below). The three pdfuaid properties fail 3, 4 and 5.
    const std::vector<Case> cases = {
        {"customary prefixes",
         "<pdfaid:part>2</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance><pdfaid:amd>1</pdfaid:amd>"
         "<pdfaid:corr>1</pdfaid:corr><pdfuaid:part>1</pdfuaid:part>",
         {}, {}},
        {"other prefixes bound to the same namespaces",
         "<id:part" + other_pdfaid + ">2</id:part><id:conformance" + other_pdfaid + ">B</id:conformance>" +
             "<id:amd" + other_pdfaid + ">1</id:amd><id:corr" + other_pdfaid + ">1</id:corr>" + "<ua:part" +
             other_pdfuaid + ">1</ua:part><ua:amd" + other_pdfuaid + ">1</ua:amd><ua:corr" + other_pdfuaid +
             ">1</ua:corr>",
         {4, 5, 6, 7}, {3, 4, 5}},
        {"default namespace (no prefix)",
         "<part xmlns=\"http://www.aiim.org/pdfa/ns/id/\">2</part>"
         "<part xmlns=\"http://www.aiim.org/pdfua/ns/id/\">1</part>",
         {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No part argument: the identification properties come only from c.properties, so each
        // case controls every identification property in the packet.
        XmpMetadata m = parsed(packet(c.properties));
        EXPECT_EQ(m.identification_prefix_failed_tests, c.pdfa);
        EXPECT_EQ(m.pdfua_identification_prefix_failed_tests, c.pdfua);
    }
    // Attribute form: the prefix is read at the attribute's name.
    std::string bytes = packet("");
    // Replaces the property description's start tag with one that binds id and carries
    // id:conformance and pdfaid:part as attributes. Only the id-prefixed conformance fails, giving
    // test 5 alone.
    bytes.replace(bytes.find("<rdf:Description rdf:about=\"\">"), 30,
                  "<rdf:Description rdf:about=\"\"" + other_pdfaid + " id:conformance=\"B\" pdfaid:part=\"2\">");
    EXPECT_EQ(parsed(bytes).identification_prefix_failed_tests, Tests{5});
}

// ---------------------------------------------------------------------------
// Extension schemas

// One schema definition for http://example.com/ns/ex/ with the properties
// count (Integer) and sizes (seq Size), and the structure type Size with the
// fields value (Real) and unit (Closed Choice of Text).
const std::string kExampleExtension =
    "<pdfaExtension:schemas><rdf:Bag>"
    "<rdf:li rdf:parseType=\"Resource\">"
    "<pdfaSchema:schema>Example schema</pdfaSchema:schema>"
    "<pdfaSchema:namespaceURI>http://example.com/ns/ex/</pdfaSchema:namespaceURI>"
    "<pdfaSchema:prefix>ex</pdfaSchema:prefix>"
    "<pdfaSchema:property><rdf:Seq>"
    "<rdf:li rdf:parseType=\"Resource\">"
    "<pdfaProperty:name>count</pdfaProperty:name>"
    "<pdfaProperty:valueType>Integer</pdfaProperty:valueType>"
    "<pdfaProperty:category>external</pdfaProperty:category>"
    "<pdfaProperty:description>Number of items</pdfaProperty:description>"
    "</rdf:li>"
    "<rdf:li rdf:parseType=\"Resource\">"
    "<pdfaProperty:name>sizes</pdfaProperty:name>"
    "<pdfaProperty:valueType>seq Size</pdfaProperty:valueType>"
    "<pdfaProperty:category>internal</pdfaProperty:category>"
    "<pdfaProperty:description>Measured sizes</pdfaProperty:description>"
    "</rdf:li>"
    "</rdf:Seq></pdfaSchema:property>"
    "<pdfaSchema:valueType><rdf:Seq>"
    "<rdf:li rdf:parseType=\"Resource\">"
    "<pdfaType:type>Size</pdfaType:type>"
    "<pdfaType:namespaceURI>http://example.com/ns/size/</pdfaType:namespaceURI>"
    "<pdfaType:prefix>exSize</pdfaType:prefix>"
    "<pdfaType:description>A measured size</pdfaType:description>"
    "<pdfaType:field><rdf:Seq>"
    "<rdf:li rdf:parseType=\"Resource\">"
    "<pdfaField:name>value</pdfaField:name>"
    "<pdfaField:valueType>Real</pdfaField:valueType>"
    "<pdfaField:description>The amount</pdfaField:description>"
    "</rdf:li>"
    "<rdf:li rdf:parseType=\"Resource\">"
    "<pdfaField:name>unit</pdfaField:name>"
    "<pdfaField:valueType>Closed Choice of Text</pdfaField:valueType>"
    "<pdfaField:description>The unit</pdfaField:description>"
    "</rdf:li>"
    "</rdf:Seq></pdfaType:field>"
    "</rdf:li>"
    "</rdf:Seq></pdfaSchema:valueType>"
    "</rdf:li>"
    "</rdf:Bag></pdfaExtension:schemas>";

// Uses that satisfy the example declaration: 3 is an Integer, and sizes is a Seq holding one Size
// structure whose fields use exSize, the namespace declared for that type.
const std::string kExampleUse =
    "<ex:count>3</ex:count>"
    "<ex:sizes><rdf:Seq><rdf:li rdf:parseType=\"Resource\"><exSize:value>2.5</exSize:value>"
    "<exSize:unit>mm</exSize:unit></rdf:li></rdf:Seq></ex:sizes>";

using Edits = std::vector<std::pair<std::string, std::string>>;

// `text` with each edit applied to the first occurrence of its target.
std::string edited(std::string text, const Edits& edits) {
    // The edits apply in order, each to the text as left by the earlier ones, so a later edit may
    // target text that an earlier one inserted. A target that is not found gives a nonfatal
    // failure, and that edit is skipped.
    for (const auto& [from, to] : edits) {
        std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
    }
    return text;
}

TEST(XmpSchemaExtension, WellFormedDeclarationCoversItsProperties) {
    // The same declaration and uses are clean under part 2 and under part 1, so extension checking
    // here does not depend on which predefined table is active.
    XmpMetadata m = parsed(packet(kExampleExtension + kExampleUse, "2"));
    expect_clean(m);
    XmpMetadata part1 = parsed(packet(kExampleExtension + kExampleUse, "1"));
    expect_clean(part1);
}

TEST(XmpSchemaExtension, EachMalformedDeclarationFailsItsTest) {
    struct Case {
        const char* name;
        Edits edits;
        Tests failed;
    };
    const std::string prop_ns = "http://www.aiim.org/pdfa/ns/property#";
    const std::string type_ns = "http://www.aiim.org/pdfa/ns/type#";
    // Numbers traced from the cases: 1 is a field outside the table of its definition level. 2 is
    // the container: not a Bag under the customary prefix directly. 3 is the schema name's prefix.
    // 4 is a missing namespace URI. 5 is a prefix that is not simple text. 6 and 7 are the
    // property and value-type lists: not a Seq, or holding a failing entry. 8 to 11 cover the
    // property's name, declared type, category (exact lower case) and description prefix.
    const std::vector<Case> cases = {
        {"container is a seq", {{"<rdf:Bag>", "<rdf:Seq>"}, {"</rdf:Bag>", "</rdf:Seq>"}}, {2}},
        {"container under another prefix",
         {{"<pdfaExtension:schemas>",
           "<ext:schemas xmlns:ext=\"http://www.aiim.org/pdfa/ns/extension/\">"},
          {"</pdfaExtension:schemas>", "</ext:schemas>"}},
         {2}},
        {"container without an array",
         {{"<pdfaExtension:schemas><rdf:Bag>", "<pdfaExtension:schemas><rdf:Description><ex:list><rdf:Bag>"},
          {"</rdf:Bag></pdfaExtension:schemas>", "</rdf:Bag></ex:list></rdf:Description></pdfaExtension:schemas>"}},
         {2}},
        {"schema definition with an undefined field",
         {{"<pdfaSchema:prefix>", "<pdfaSchema:version>1</pdfaSchema:version><pdfaSchema:prefix>"}},
         {1}},
        {"schema name with a default namespace",
         {{"<pdfaSchema:schema>Example schema</pdfaSchema:schema>",
           "<schema xmlns=\"http://www.aiim.org/pdfa/ns/schema#\">Example schema</schema>"}},
         {3}},
        {"property list with a default namespace",
         {{"<pdfaSchema:property>", "<property xmlns=\"http://www.aiim.org/pdfa/ns/schema#\">"},
          {"</pdfaSchema:property>", "</property>"}},
         {}},
        {"namespace URI missing",
         {{"<pdfaSchema:namespaceURI>http://example.com/ns/ex/</pdfaSchema:namespaceURI>", ""}},
         {4}},
        {"schema prefix that is a structure",
         {{"<pdfaSchema:prefix>ex</pdfaSchema:prefix>",
           "<pdfaSchema:prefix rdf:parseType=\"Resource\"><pdfaSchema:schema>ex</pdfaSchema:schema>"
           "</pdfaSchema:prefix>"}},
         {5}},
        {"property list as a bag",
         {{"<pdfaSchema:property><rdf:Seq>", "<pdfaSchema:property><rdf:Bag>"},
          {"</rdf:Seq></pdfaSchema:property>", "</rdf:Bag></pdfaSchema:property>"}},
         {6}},
        {"value-type list as a bag",
         {{"<pdfaSchema:valueType><rdf:Seq>", "<pdfaSchema:valueType><rdf:Bag>"},
          {"</rdf:Seq></pdfaSchema:valueType>", "</rdf:Bag></pdfaSchema:valueType>"}},
         {7}},
        {"property with a foreign field",
         {{"<pdfaProperty:name>count</pdfaProperty:name>",
           "<pdfaProperty:name>count</pdfaProperty:name><dc:format>text/plain</dc:format>"}},
         {1, 6}},
        {"property without a name", {{"<pdfaProperty:name>count</pdfaProperty:name>", ""}}, {6, 8}},
        {"property of an undeclared type",
         {{"<pdfaProperty:valueType>Integer</pdfaProperty:valueType>",
           "<pdfaProperty:valueType>Foo</pdfaProperty:valueType>"}},
         {9}},
        {"category Internal",
         {{"<pdfaProperty:category>external</pdfaProperty:category>",
           "<pdfaProperty:category>Internal</pdfaProperty:category>"}},
         {10}},
        {"description under another prefix",
         {{"<pdfaProperty:description>Number of items</pdfaProperty:description>",
           "<pp:description xmlns:pp=\"" + prop_ns + "\">Number of items</pp:description>"}},
         {11}},
        {"value type without a name", {{"<pdfaType:type>Size</pdfaType:type>", ""}}, {7, 9, 12}},
        {"value type without a namespace",
         {{"<pdfaType:namespaceURI>http://example.com/ns/size/</pdfaType:namespaceURI>", ""}},
         {7, 13}},
        {"value type prefix under another prefix",
         {{"<pdfaType:prefix>exSize</pdfaType:prefix>",
           "<pt:prefix xmlns:pt=\"" + type_ns + "\">exSize</pt:prefix>"}},
         {14}},
        {"value type without a description",
         {{"<pdfaType:description>A measured size</pdfaType:description>", ""}},
         {7, 15}},
        {"value type with an undefined field",
         {{"<pdfaType:description>A measured size</pdfaType:description>",
           "<pdfaType:description>A measured size</pdfaType:description><pdfaType:version>1</pdfaType:version>"}},
         {1, 7}},
        {"field list as an alt",
         {{"<pdfaType:field><rdf:Seq>", "<pdfaType:field><rdf:Alt>"},
          {"</rdf:Seq></pdfaType:field>", "</rdf:Alt></pdfaType:field>"}},
         {16}},
        {"field without a name", {{"<pdfaField:name>value</pdfaField:name>", ""}}, {16, 17}},
        {"field of an undeclared type",
         {{"<pdfaField:valueType>Real</pdfaField:valueType>", "<pdfaField:valueType>Bar</pdfaField:valueType>"}},
         {18}},
        {"field of an array of its own type",
         {{"<pdfaField:valueType>Real</pdfaField:valueType>",
           "<pdfaField:valueType>bag Size</pdfaField:valueType>"}},
         {}},
        {"field without a description", {{"<pdfaField:description>The amount</pdfaField:description>", ""}}, {16, 19}},
        {"field with a property definition's field",
         {{"<pdfaField:description>The unit</pdfaField:description>",
           "<pdfaField:description>The unit</pdfaField:description>"
           "<pdfaProperty:category>internal</pdfaProperty:category>"}},
         {1, 16}},
    };
    // The remaining numbers: 12 to 15 cover the value type's name, namespace, prefix and
    // description, and 16 to 19 the field list and the field's name, type and description. A
    // failure inside an entry also fails its list test, which is why cases such as {6, 8} and {16,
    // 17} come in pairs. A field may be an array of its own structure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Part 2 is used, though WellFormedDeclarationCoversItsProperties shows part 1 gives the
        // same result for a clean declaration.
        XmpMetadata m = parsed(packet(edited(kExampleExtension, c.edits), "2"));
        EXPECT_EQ(m.extension_schema_failed_tests, c.failed);
    }
}

TEST(XmpSchemaExtension, DeclarationsThatFailDoNotDeclare) {
    struct Case {
        // `undefined` lists the example properties that end up undeclared once kExampleUse is
        // added to the edited declaration.
        const char* name;
        Edits edits;
        Keys undefined;
    };
    // A missing namespace URI, or a property list moved under ex:list, declares nothing, so both
    // uses are undefined. An unknown or missing value type undeclares only that property. Without
    // a namespace, Size is dropped, and only sizes loses its declaration.
    const std::vector<Case> cases = {
        // Shape failures alone still declare.
        {"container is a seq", {{"<rdf:Bag>", "<rdf:Seq>"}, {"</rdf:Bag>", "</rdf:Seq>"}}, {}},
        {"category Internal", {{">external<", ">Internal<"}}, {}},
        {"no namespace URI", {{"<pdfaSchema:namespaceURI>http://example.com/ns/ex/</pdfaSchema:namespaceURI>", ""}},
         {kEx + "count", kEx + "sizes"}},
        {"property list not an array",
         {{"<pdfaSchema:property><rdf:Seq>", "<pdfaSchema:property>none</pdfaSchema:property><ex:list><rdf:Seq>"},
          {"</rdf:Seq></pdfaSchema:property>", "</rdf:Seq></ex:list>"}},
         {kEx + "count", kEx + "sizes"}},
        {"undeclared value type", {{">Integer<", ">Foo<"}}, {kEx + "count"}},
        // A structure without a field namespace is dropped, so seq Size is
        // no longer a known type.
        {"structure without a namespace",
         {{"<pdfaType:namespaceURI>http://example.com/ns/size/</pdfaType:namespaceURI>", ""}},
         {kEx + "sizes"}},
        {"property without a value type", {{"<pdfaProperty:valueType>Integer</pdfaProperty:valueType>", ""}},
         {kEx + "count"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // kExampleUse is appended so that both count and sizes are looked up against whatever the
        // edited declaration still declares.
        XmpMetadata m = parsed(packet(edited(kExampleExtension, c.edits) + kExampleUse, "2"));
        EXPECT_EQ(m.undefined_extension_xmp_properties, c.undefined);
        Keys invalid;
        // Each undeclared property must also appear with "(undefined)" in the extension value-type
        // set, and nothing else may.
        for (const std::string& key : c.undefined) invalid.insert(key + " (undefined)");
        EXPECT_EQ(m.invalid_extension_xmp_value_types, invalid);
    }
}

TEST(XmpSchemaExtension, UndeclaredNamespaceLandsInBothSets) {
    // The same result is expected under both parts: ex, ex2 and pdfuaid are extension namespaces
    // for every part.
    for (const char* part : {"1", "2"}) {
        SCOPED_TRACE(part);
        // ex2:flag is an empty element with an ex2:x attribute. The expected sets name only flag,
        // so its attribute adds no key of its own. pdfuaid:part needs a schema even though it
        // identifies PDF/UA.
        XmpMetadata m = parsed(packet("<ex:count>3</ex:count><ex2:flag ex2:x=\"1\"/><pdfuaid:part>1</pdfuaid:part>",
                                      part));
        EXPECT_EQ(m.undefined_extension_xmp_properties,
                  (Keys{kEx + "count", kEx2 + "flag", "{http://www.aiim.org/pdfua/ns/id/}part"}));
        EXPECT_EQ(m.invalid_extension_xmp_value_types,
                  (Keys{kEx + "count (undefined)", kEx2 + "flag (undefined)",
                        "{http://www.aiim.org/pdfua/ns/id/}part (undefined)"}));
        EXPECT_EQ(m.invalid_predefined_xmp_properties, Keys{});
        EXPECT_EQ(m.invalid_predefined_xmp_value_types, Keys{});
    }
}

// Two schema definitions: ex declares the simple type Foo and a property of
// type seq Foo; ex2 uses seq Foo without declaring it.
TEST(XmpSchemaExtension, ValueTypesAreKnownOnlyInTheirOwnSchemaDefinition) {
    // Builds one schema definition as a Bag item with the given namespace, prefix and one property
    // declared "seq Foo". `value_types` is appended as the definition's value-type list, or
    // nothing.
    auto schema = [](const std::string& ns, const std::string& prefix, const std::string& property,
                     const std::string& value_types) {
        return "<rdf:li rdf:parseType=\"Resource\"><pdfaSchema:schema>s</pdfaSchema:schema>"
               "<pdfaSchema:namespaceURI>" + ns + "</pdfaSchema:namespaceURI><pdfaSchema:prefix>" + prefix +
               "</pdfaSchema:prefix><pdfaSchema:property><rdf:Seq><rdf:li rdf:parseType=\"Resource\">"
               "<pdfaProperty:name>" + property + "</pdfaProperty:name>"
               "<pdfaProperty:valueType>seq Foo</pdfaProperty:valueType>"
               "<pdfaProperty:category>external</pdfaProperty:category>"
               "<pdfaProperty:description>d</pdfaProperty:description></rdf:li></rdf:Seq></pdfaSchema:property>" +
               value_types + "</rdf:li>";
    };
    // A value-type list declaring Foo with no field list, so Foo is a type with no fields, in its
    // own namespace.
    const std::string foo =
        "<pdfaSchema:valueType><rdf:Seq><rdf:li rdf:parseType=\"Resource\"><pdfaType:type>Foo</pdfaType:type>"
        "<pdfaType:namespaceURI>http://example.com/ns/foo/</pdfaType:namespaceURI>"
        "<pdfaType:prefix>foo</pdfaType:prefix><pdfaType:description>d</pdfaType:description></rdf:li></rdf:Seq>"
        "</pdfaSchema:valueType>";
    // Only the first definition carries Foo, so the second definition's "seq Foo" has nothing to
    // resolve to.
    const std::string extension = "<pdfaExtension:schemas><rdf:Bag>" +
                                  schema("http://example.com/ns/ex/", "ex", "a", foo) +
                                  schema("http://example.com/ns/ex2/", "ex2", "b", "") +
                                  "</rdf:Bag></pdfaExtension:schemas>";
    const std::string use = "<ex:a><rdf:Seq><rdf:li>x</rdf:li></rdf:Seq></ex:a>"
                            "<ex2:b><rdf:Seq><rdf:li>x</rdf:li></rdf:Seq></ex2:b>";
    XmpMetadata m = parsed(packet(extension + use, "2"));
    // Only the ex2 definition fails test 9. Its property b is therefore undeclared, while ex:a
    // with simple items matches its "seq Foo".
    EXPECT_EQ(m.extension_schema_failed_tests, Tests{9});
    EXPECT_EQ(m.undefined_extension_xmp_properties, Keys{kEx2 + "b"});
    EXPECT_EQ(m.invalid_extension_xmp_value_types, Keys{kEx2 + "b (undefined)"});

    // Foo is simple: an item that is a structure does not match it.
    XmpMetadata structured = parsed(packet(
        extension + "<ex:a><rdf:Seq><rdf:li rdf:parseType=\"Resource\"><ex:x>1</ex:x></rdf:li></rdf:Seq></ex:a>",
        "2"));
    // Extension value-type keys carry the declared type as written ("seq Foo"), not its keyed form
    // "seq foo".
    EXPECT_EQ(structured.invalid_extension_xmp_value_types, Keys{kEx + "a (seq Foo)"});
}

TEST(XmpSchemaExtension, LaterDefinitionOfANamespaceReplacesTheEarlierOne) {
    // Builds a definition of the ex namespace with two property entries of the same name: the
    // first has the given type, the second Text.
    auto schema = [](const std::string& property, const std::string& type) {
        return "<rdf:li rdf:parseType=\"Resource\"><pdfaSchema:schema>s</pdfaSchema:schema>"
               "<pdfaSchema:namespaceURI>http://example.com/ns/ex/</pdfaSchema:namespaceURI>"
               "<pdfaSchema:prefix>ex</pdfaSchema:prefix><pdfaSchema:property><rdf:Seq>"
               "<rdf:li rdf:parseType=\"Resource\"><pdfaProperty:name>" + property + "</pdfaProperty:name>"
               "<pdfaProperty:valueType>" + type + "</pdfaProperty:valueType>"
               "<pdfaProperty:category>external</pdfaProperty:category>"
               "<pdfaProperty:description>d</pdfaProperty:description></rdf:li>"
               "<rdf:li rdf:parseType=\"Resource\"><pdfaProperty:name>" + property + "</pdfaProperty:name>"
               "<pdfaProperty:valueType>Text</pdfaProperty:valueType>"
               "<pdfaProperty:category>external</pdfaProperty:category>"
               "<pdfaProperty:description>d</pdfaProperty:description></rdf:li>"
               "</rdf:Seq></pdfaSchema:property></rdf:li>";
    };
    // Within one definition the first declaration of a name wins; a later
    // definition of the namespace replaces every earlier declaration.
    const std::string extension = "<pdfaExtension:schemas><rdf:Bag>" + schema("old", "Integer") +
                                  schema("new", "Integer") + "</rdf:Bag></pdfaExtension:schemas>";
    // ex:old is no longer declared. ex:new keeps its first declaration, Integer, so "x" fails it
    // instead of matching Text.
    XmpMetadata m = parsed(packet(extension + "<ex:old>1</ex:old><ex:new>x</ex:new>", "2"));
    // Neither the duplicate property names nor the repeated namespace fails any declaration test.
    EXPECT_EQ(m.extension_schema_failed_tests, Tests{});
    EXPECT_EQ(m.undefined_extension_xmp_properties, Keys{kEx + "old"});
    EXPECT_EQ(m.invalid_extension_xmp_value_types, (Keys{kEx + "old (undefined)", kEx + "new (Integer)"}));
}

TEST(XmpSchemaExtension, DeclaredValueTypesAreMatched) {
    struct Case {
        const char* name;
        std::string declared;
        std::string value;  // the content of ex:count
        bool matches;
    };
    // A Size item with only its value field. Passing cases below show that declared fields may be
    // left out.
    const std::string size_item = "<rdf:li rdf:parseType=\"Resource\"><exSize:value>2.5</exSize:value></rdf:li>";
    // Notable outcomes: an empty URI passes but an empty XPath fails. Booleans need "True" or
    // "False", as in the predefined checks. A bare Seq is seq text, so a Bag fails it. "Any"
    // accepts an array. Structures may be written with rdf:Description, and a field must come from
    // the type's namespace and field list. A built-in structure such as ResourceEvent can be
    // declared for an extension property.
    const std::vector<Case> cases = {
        {"integer", "Integer", "42", true},
        {"integer with text", "Integer", "many", false},
        {"closed choice of integer", "Closed Choice of Integer", "-1", true},
        {"closed choice of integer with a decimal", "Closed Choice of Integer", "1.5", false},
        {"open choice", "Open Choice", "anything", true},
        {"real", "Real", "-.25", true},
        {"boolean", "Boolean", "False", true},
        {"boolean lower case", "Boolean", "false", false},
        {"date", "Date", "2021-03-04T10:15:30+01:00", true},
        {"date with text", "Date", "March", false},
        {"uri", "URI", "", true},
        {"mime type", "MIMEType", "image/svg+xml", true},
        {"lang alt", "Lang Alt", "<rdf:Alt><rdf:li xml:lang=\"x-default\">t</rdf:li></rdf:Alt>", true},
        {"lang alt as text", "Lang Alt", "t", false},
        {"bag of proper names", "bag ProperName", "<rdf:Bag><rdf:li>A</rdf:li><rdf:li>B</rdf:li></rdf:Bag>", true},
        {"bare seq", "Seq", "<rdf:Seq><rdf:li>A</rdf:li></rdf:Seq>", true},
        {"bare seq given a bag", "Seq", "<rdf:Bag><rdf:li>A</rdf:li></rdf:Bag>", false},
        {"array of arrays", "seq bag Integer",
         "<rdf:Seq><rdf:li><rdf:Bag><rdf:li>1</rdf:li></rdf:Bag></rdf:li></rdf:Seq>", true},
        {"text given an array", "Text", "<rdf:Seq><rdf:li>A</rdf:li></rdf:Seq>", false},
        {"any", "Any", "<rdf:Seq><rdf:li>A</rdf:li></rdf:Seq>", true},
        {"own structure", "Size", "<rdf:Description><exSize:value>1</exSize:value></rdf:Description>", true},
        {"own structure with a bad field", "Size",
         "<rdf:Description><exSize:value>big</exSize:value></rdf:Description>", false},
        {"own structure with an unknown field", "Size",
         "<rdf:Description><exSize:weight>1</exSize:weight></rdf:Description>", false},
        {"own structure with a field in another namespace", "Size",
         "<rdf:Description><ex:value>1</ex:value></rdf:Description>", false},
        {"bag of own structures", "bag Size", "<rdf:Bag>" + size_item + size_item + "</rdf:Bag>", true},
        {"built-in structure", "ResourceEvent",
         "<rdf:Description><stEvt:action>saved</stEvt:action></rdf:Description>", true},
        {"built-in structure given text", "Dimensions", "A4", false},
        {"xpath", "XPath", "/pkg:package/pkg:part[@name='main'][1]/text()", true},
        {"xpath with an unclosed predicate", "XPath", "/a/b[", false},
        {"xpath that is empty", "XPath", "", false},
        {"xpath with trailing tokens", "XPath", "/a )", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // ">Integer<" first occurs in count's value type, the only Integer in kExampleExtension,
        // so only count's declared type changes.
        const std::string extension = edited(kExampleExtension, {{">Integer<", ">" + c.declared + "<"}});
        // libxml2 reports XPath syntax errors through its error handlers;
        // none may reach the process's output.
        ::testing::internal::CaptureStderr();
        XmpMetadata m = parsed(packet(extension + "<ex:count>" + c.value + "</ex:count>", "2"));
        // The capture must be empty for every case, matching or not; a message here means parser
        // output leaked for this value.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        // Every declared type here is known, so count stays declared whether or not its value
        // matches.
        EXPECT_EQ(m.undefined_extension_xmp_properties, Keys{});
        Keys expected;
        // The key carries c.declared as written, e.g. kEx + "count (Closed Choice of Integer)".
        if (!c.matches) expected.insert(kEx + "count (" + c.declared + ")");
        EXPECT_EQ(m.invalid_extension_xmp_value_types, expected);
    }
}

// ---------------------------------------------------------------------------
// Long declared types

std::string repeated(const std::string& unit, std::size_t count) {
    // Reserving the final size avoids repeated growth when building texts of several megabytes; a
    // count of zero returns an empty string.
    std::string out;
    out.reserve(unit.size() * count);
    for (std::size_t i = 0; i < count; ++i) out += unit;
    return out;
}

// Declared type texts can be as long as the packet; they are keyed once, not
// once per array item, property or dropped array word.
TEST(XmpSchemaLimits, LongDeclaredTypesStayLinear) {
    // Started before any work so that the bound at the end covers keying, building the packets and
    // both parses.
    const ThreadCpuTimer timer;

    XmpTypeKeys known = builtin_xmp_type_keys();
    // 1u << 20 is 1,048,576 repetitions of "seq ", about 4 MB. Stripping the array words one at a
    // time with a fresh copy of the rest would be quadratic in the text's length.
    EXPECT_TRUE(xmp_type_is_known(repeated("seq ", 1u << 20) + "Integer", known));
    // Two spaces after each word check that the extra white space is dropped at every step too.
    EXPECT_TRUE(xmp_type_is_known(repeated("bag  ", 1u << 20) + "Integer", known));
    // Every "alt" is dropped, and the remaining "Foo" is not a built-in key.
    EXPECT_FALSE(xmp_type_is_known(repeated("alt ", 1u << 20) + "Foo", known));

    // A structure whose field type is a 1.7 MB text, in a seq of 10000 items.
    const std::string field_type = repeated("Closed Choice of ", 100000) + "Integer";
    const std::string extension =
        edited(kExampleExtension, {{"<pdfaField:valueType>Real</pdfaField:valueType>",
                                    "<pdfaField:valueType>" + field_type + "</pdfaField:valueType>"}});
    // 7 is an integer, so every item matches the field type.
    const std::string item = "<rdf:li rdf:parseType=\"Resource\"><exSize:value>7</exSize:value></rdf:li>";
    // 10,000 items each check the 1.7 MB field type; keying it per item would process about 17 GB
    // of text.
    const std::string sizes = "<ex:sizes><rdf:Seq>" + repeated(item, 10000) + "</rdf:Seq></ex:sizes>";
    XmpMetadata m = parsed(packet(extension + "<ex:count>3</ex:count>" + sizes, "2"));
    expect_clean(m);
    // edited changes only the first item's value. One bad item fails the whole property, which is
    // reported once.
    XmpMetadata bad = parsed(packet(extension + "<ex:count>3</ex:count>" +
                                    edited(sizes, {{"<exSize:value>7<", "<exSize:value>x<"}}), "2"));
    EXPECT_EQ(bad.invalid_extension_xmp_value_types, Keys{kEx + "sizes (seq Size)"});

    // The elapsed value is compared with 2.0 in the units its count() returns.
    auto elapsed = timer.elapsed().count();
    // The time bound applies only when kTimedBuild is true; the checks above run in every build.
    if (kTimedBuild) {
        EXPECT_LT(elapsed, 2.0);
    }
}

// ---------------------------------------------------------------------------
// Producer packets

TEST(XmpSchemaProducers, ConformingPacketsGiveEmptySets) {
    // Whole packets from support/xmp_packets.h, each carrying its own identification and extension
    // schemas, so they are parsed directly without packet().
    for (const auto& [name, bytes] : std::vector<std::pair<const char*, std::string>>{
             {"office suite", kOfficeSuitePdfA2b},
             {"publishing tool", kPublishingPdfA2a},
             {"tex package", kTexPdfA2b},
             {"invoice library", kInvoicePdfA3b},
         }) {
        SCOPED_TRACE(name);
        // Each packet must leave all seven finding sets empty.
        expect_clean(parsed(bytes));
    }
}

// The common defects of producer packets, each found in the set that the
// PDF/A rules read.
TEST(XmpSchemaProducers, CommonDefectsAreFound) {
    // pdf:Trapped is no property of the PDF schema in XMP 2004; declaring it
    // in an extension schema does not help, the namespace is predefined.
    XmpMetadata trapped =
        parsed(edited(kTexPdfA2b, {{"<pdf:Keywords>", "<pdf:Trapped>False</pdf:Trapped><pdf:Keywords>"}}));
    // The property is reported as an undefined property of a predefined namespace.
    EXPECT_EQ(trapped.invalid_predefined_xmp_properties, Keys{"{http://ns.adobe.com/pdf/1.3/}Trapped"});
    // Because the namespace is predefined, nothing lands in the extension sets.
    EXPECT_EQ(trapped.undefined_extension_xmp_properties, Keys{});

    // The newer stEvt:changed field of resource events.
    XmpMetadata changed = parsed(edited(
        kPublishingPdfA2a, {{"<stEvt:action>converted</stEvt:action>",
                             "<stEvt:action>converted</stEvt:action><stEvt:changed>/</stEvt:changed>"}}));
    // stEvt:changed is not in the resource event field table, so the whole History property fails
    // its type.
    EXPECT_EQ(changed.invalid_predefined_xmp_value_types, Keys{kXmpMM + "History (seq resourceevent)"});

    // PDF/UA identification without its extension schema.
    std::string without_extension = kPublishingPdfA2a;
    // Cuts out the whole extension schema block. 24 is the length of "</pdfaExtension:schemas>",
    // so the closing tag is removed too.
    std::size_t begin = without_extension.find("<pdfaExtension:schemas>");
    std::size_t end = without_extension.find("</pdfaExtension:schemas>") + 24;
    without_extension.erase(begin, end - begin);
    XmpMetadata undeclared = parsed(without_extension);
    // Only pdfuaid:part becomes undefined; the pdfaid properties are predefined and need no
    // schema.
    EXPECT_EQ(undeclared.undefined_extension_xmp_properties, Keys{"{http://www.aiim.org/pdfua/ns/id/}part"});

    // The invoice namespace declared under a different namespace name.
    XmpMetadata mismatched = parsed(edited(kInvoicePdfA3b, {{"invoice:1p0#</pdfaSchema:namespaceURI>",
                                                             "invoice:1p0</pdfaSchema:namespaceURI>"}}));
    // The four properties in the used namespace lose their declaration, while the changed
    // declaration itself passes every test.
    EXPECT_EQ(mismatched.undefined_extension_xmp_properties.size(), 4u);
    EXPECT_EQ(mismatched.extension_schema_failed_tests, Tests{});
}

}  // namespace
}  // namespace orlune
