/*
 * Checks a document's XMP metadata and its Info dictionary against PDF/A and PDF/UA-1, and
 * registers those checks. The checks read facts already gathered on PdfDocument and its
 * XmpMetadata: a parse error, packet-header flags, sets of bad properties, numbered failed tests
 * and identification values. Each finding becomes a Metadata-category failure tied to the XMP or
 * Info object. compare_field compares Info entries with their XMP counterparts, exactly for text
 * and as instants for dates, using the machine's time zone unless one is given. Registration fixes
 * the order as PDF/A steps 8 to 12 and PDF/UA-1 steps 1, 2, 3, 7 and 8.
 */
#include "orlune/rules/metadata_rules.h"

#include <cstdint>
#include <set>

#include "orlune/base/text_format.h"
#include "orlune/rules/rule_table.h"

namespace orlune {

namespace {

// Each rule once: its id, the clauses it enforces and what it requires.
constexpr RuleId kXmp{"PDFA1B-XMP-001", pdfa_clauses("6.7.2", "6.6.2.1"),
    "The metadata stream holds well-formed XMP that can be parsed."};
// The bytes and encoding header rules are judged separately, so a header with both attributes
// yields two failures.
constexpr RuleId kXmpPacketBytes{"PDFA1B-XMP-PACKET-BYTES-001", pdfa_clauses("6.7.5", "6.6.2.1"),
    "The XMP packet header does not use the bytes attribute."};
constexpr RuleId kXmpPacketEncoding{"PDFA1B-XMP-PACKET-ENCODING-001", pdfa_clauses("6.7.5", "6.6.2.1"),
    "The XMP packet header does not use the encoding attribute."};
// The empty PDF/A-1 clause pairs with kPdfA23. pdfa_xmp_content matches that by testing for part 2
// or 3 before raising it.
constexpr RuleId kXmpEncoding{"PDFA1B-XMP-ENCODING-001", pdfa_clauses("", "6.6.2.1"),
    "The XMP packet is encoded as UTF-8.", profiles::kPdfA23};
constexpr RuleId kXmpPredefinedProperty{"PDFA1B-XMP-PREDEFINED-PROPERTY-001", pdfa_clauses("6.7.9", "6.6.2.3.1"),
    "Properties in predefined XMP schemas are ones those schemas define."};
constexpr RuleId kXmpPredefinedValueType{"PDFA1B-XMP-PREDEFINED-VALUE-TYPE-001", pdfa_clauses("6.7.9", "6.6.2.3.1"),
    "Properties of predefined XMP schemas have values of their defined value type."};
constexpr RuleId kXmpExtensionPropertyDefinition{"PDFA1B-XMP-EXTENSION-PROPERTY-DEFINITION-001",
    pdfa_clauses("6.7.9", "6.6.2.3.1"),
    "Properties outside the predefined schemas are declared in an embedded extension schema."};
// Raised whenever the predefined-property set or the undefined-extension set is non-empty, in
// addition to those sets' own rules.
constexpr RuleId kXmpPropertyDefinition{"PDFA1B-XMP-PROPERTY-DEFINITION-001", pdfa_clauses("", "6.6.2.3.1"),
    "Every XMP property belongs to a predefined schema or to a declared extension schema.", profiles::kPdfA23};
constexpr RuleId kXmpExtensionPropertyValueShape{"PDFA1B-XMP-EXTENSION-PROPERTY-VALUE-SHAPE-001",
    pdfa_clauses("6.7.9", "6.6.2.3.1"),
    "Extension-schema properties have values matching the value type their schema declares."};
constexpr RuleId kIdSchema{"PDFA1B-ID-SCHEMA-001", pdfa_clauses("6.7.11", "6.6.4"),
    "The XMP metadata contains the PDF/A identification schema."};
// The expected part comes from the profile through pdfa_part. Exactly one declared value is
// required.
constexpr RuleId kIdPart{"PDFA1B-ID-PART-001", pdfa_clauses("6.7.11", "6.6.4"),
    "The PDF/A identification declares exactly one part, equal to the part being validated."};
// Only one of this rule and the next is raised for a document, chosen in pdfa_conformance_check by
// is_level_a.
constexpr RuleId kIdConformanceLevelA{"PDFA1A-ID-CONFORMANCE-001", pdfa_clauses("6.7.11", "6.6.4"),
    "The PDF/A identification declares exactly one conformance level, A for level A.", profiles::kLevelA};
constexpr RuleId kIdConformance{"PDFA1B-ID-CONFORMANCE-001", pdfa_clauses("6.7.11", "6.6.4"),
    "The PDF/A identification declares exactly one conformance level accepted for the profile.", profiles::kNotLevelA};
// The eight Info rules have a PDF/A-1 clause only and are registered under kPdfA1.
constexpr RuleId kInfoTitle{"PDFA1B-INFO-TITLE-001", pdfa_clauses("6.7.3", ""),
    "If present, the Info Title equals the x-default dc:title in the XMP metadata."};
// Unlike the other text rows, this one also needs exactly one dc:creator container; compare_author
// checks that.
constexpr RuleId kInfoAuthor{"PDFA1B-INFO-AUTHOR-001", pdfa_clauses("6.7.3", ""),
    "If present, the Info Author equals the single dc:creator entry in the XMP metadata."};
constexpr RuleId kInfoSubject{"PDFA1B-INFO-SUBJECT-001", pdfa_clauses("6.7.3", ""),
    "If present, the Info Subject equals the x-default dc:description in the XMP metadata."};
constexpr RuleId kInfoKeywords{"PDFA1B-INFO-KEYWORDS-001", pdfa_clauses("6.7.3", ""),
    "If present, the Info Keywords equals pdf:Keywords in the XMP metadata."};
constexpr RuleId kInfoCreator{"PDFA1B-INFO-CREATOR-001", pdfa_clauses("6.7.3", ""),
    "If present, the Info Creator equals xmp:CreatorTool in the XMP metadata."};
constexpr RuleId kInfoProducer{"PDFA1B-INFO-PRODUCER-001", pdfa_clauses("6.7.3", ""),
    "If present, the Info Producer equals pdf:Producer in the XMP metadata."};
// This rule and the next compare instants through dates_equivalent, not text.
constexpr RuleId kInfoCreationDate{"PDFA1B-INFO-CREATIONDATE-001", pdfa_clauses("6.7.3", ""),
    "If present, the Info CreationDate is the same instant as xmp:CreateDate in the XMP metadata."};
constexpr RuleId kInfoModDate{"PDFA1B-INFO-MODDATE-001", pdfa_clauses("6.7.3", ""),
    "If present, the Info ModDate is the same instant as xmp:ModifyDate in the XMP metadata."};
constexpr RuleId kUaIdSchema{"PDFUA1-ID-SCHEMA-001", pdfua1_clause("5"),
    "The XMP metadata contains the PDF/UA identification schema."};
// Judged in pdfua_identification_part. The check runs even with no XMP at all.
constexpr RuleId kUaIdPart{"PDFUA1-ID-PART-001", pdfua1_clause("5"),
    "The PDF/UA identification declares exactly one part, with the value 1."};
constexpr RuleId kUaMetadataTitle{"PDFUA1-METADATA-TITLE-001", pdfua1_clause("7.1"),
    "The catalog metadata stream contains a dc:title entry."};
// Raised only when some language alternative lacks x-default and the catalog has no Lang.
constexpr RuleId kUaMetadataLanguage{"PDFUA1-METADATA-LANGUAGE-001", pdfua1_clause("7.2"),
    "The language of metadata text is known from an x-default alternative or the catalog Lang."};

}  // namespace

// ---------------------------------------------------------------------------
// Info dictionary and XMP

namespace {

// Namespace of xmp:CreateDate and xmp:ModifyDate. date_row_applies wraps it in braces to build the
// key it looks up in the invalid value-type set.
constexpr std::string_view XMP_BASIC_NAMESPACE = "http://ns.adobe.com/xap/1.0/";


// Message form: "Info", the key, the quoted Info value, "is not equivalent to", the XMP label, and
// the quoted list of XMP values, which may be an empty list.
std::string text_mismatch(std::string_view key, std::string_view value, std::string_view label,
                          const std::vector<std::string>& xmp_values) {
    return format_text("Info {} {} is not equivalent to {} {}", key, debug_quoted(value), label,
                       quoted_list(xmp_values));
}

// Text rows need byte-for-byte equality, with no trimming or case folding.
bool exact_equal(std::string_view a, std::string_view b) { return a == b; }

// Author is handled apart from compare_field because it also needs the count of dc:creator
// containers, not only their entries.
void compare_author(const PdfDocument& document, ValidationFailures& failures) {
    const auto it = document.info.find("Author");
    // No Info Author means no check and no failure.
    if (it == document.info.end()) return;
    const auto& xmp = document.xmp;
    // Passes only with exactly one container holding exactly one entry equal to Info Author. Two
    // creators fail even when the first one matches.
    if (xmp && xmp->creator_container_count == 1 && xmp->creators.size() == 1 && xmp->creators.front() == it->second)
        return;
    // The message shows the XMP entries wrapped in Some(...), or None when there is no XMP at all.
    const std::string creators = xmp ? "Some(" + quoted_list(xmp->creators) + ")" : std::string("None");
    failures.push(failure(std::string(kInfoAuthor.id),
                          format_text("Info Author {} does not equal the sole dc:creator entry {}",
                                      debug_quoted(it->second), creators),
                          document.info_object, FailureCategory::Metadata));
}

// A date row is left to the XMP value-type rule when that rule already
// rejected the XMP property.
bool date_row_applies(const std::optional<XmpMetadata>& xmp, const std::vector<std::string>& values,
                      std::string_view property) {
    // With no XMP or no XMP date values the row is skipped. In that case this rule never reports
    // an Info date.
    if (!xmp || values.empty()) return false;
    std::string key;
    // For "CreateDate" the key is "{", the namespace, then "}CreateDate (date)". It must match the
    // form stored in invalid_predefined_xmp_value_types exactly for the skip below to work.
    key.append("{").append(XMP_BASIC_NAMESPACE).append("}").append(property).append(" (date)");
    // When the value-type rule has already rejected the property, the row is dropped so the same
    // bad date is not reported twice.
    return !xmp->invalid_predefined_xmp_value_types.contains(key);
}


// The rows in order. Without `given_zone`, the machine's zone is looked up
// once, and only when a date pair is actually compared.
void validate_info_fields(const PdfDocument& document, const TimeZone* given_zone, ValidationFailures& failures) {
    // Used as the XMP side when there is no XMP. compare_field then fails any Info key that is
    // present, since it needs exactly one value.
    const std::vector<std::string> no_values;
    const auto& info = document.info;
    const auto& xmp = document.xmp;
    const auto object = document.info_object;
    // Wrapped once and reused for the text rows passed to compare_field.
    const FieldEquivalence exact = exact_equal;

    // Rows run in the order Title, Author, Subject, Keywords, Creator, Producer, then the two
    // dates, so failures come out in that order.
    compare_field(info, "Title", xmp ? xmp->title_x_default : no_values, kInfoTitle.id,
                  "dc:title['x-default']", object, failures, exact);
    compare_author(document, failures);
    compare_field(info, "Subject", xmp ? xmp->description_x_default : no_values, kInfoSubject.id,
                  "dc:description['x-default']", object, failures, exact);
    compare_field(info, "Keywords", xmp ? xmp->keywords : no_values, kInfoKeywords.id, "pdf:Keywords",
                  object, failures, exact);
    compare_field(info, "Creator", xmp ? xmp->creator_tools : no_values, kInfoCreator.id,
                  "xmp:CreatorTool", object, failures, exact);
    compare_field(info, "Producer", xmp ? xmp->producers : no_values, kInfoProducer.id, "pdf:Producer",
                  object, failures, exact);

    // Filled on first use only. It stays empty when a zone was given or when no date pair is
    // compared.
    std::optional<TimeZone> machine_zone;
    // Captures given_zone and machine_zone by reference. It is only valid while this function
    // runs, which is where compare_field calls it.
    const FieldEquivalence same_instant = [&](std::string_view pdf_date, std::string_view xmp_date) {
        const TimeZone* zone = given_zone;
        if (!zone) {
            // TimeZone::machine_local runs at most once per call of validate_info_fields.
            if (!machine_zone) machine_zone = TimeZone::machine_local();
            zone = &*machine_zone;
        }
        return dates_equivalent(pdf_date, xmp_date, zone);
    };
    // date_row_applies is false when xmp is empty, so the `xmp->` in the call below never runs on
    // missing XMP.
    if (date_row_applies(xmp, xmp ? xmp->create_dates : no_values, "CreateDate"))
        compare_field(info, "CreationDate", xmp->create_dates, kInfoCreationDate.id, "xmp:CreateDate",
                      object, failures, same_instant);
    if (date_row_applies(xmp, xmp ? xmp->modify_dates : no_values, "ModifyDate"))
        compare_field(info, "ModDate", xmp->modify_dates, kInfoModDate.id, "xmp:ModifyDate", object,
                      failures, same_instant);
}

}  // namespace


// A missing Info key yields nothing. Otherwise the row passes only with exactly one XMP value that
// `equivalent` accepts. For example, Info Title "Report" against {"Report"} passes. Against
// {"Report", "Draft"} or {} it fails, and the message quotes the whole list.
void compare_field(const DocumentMetadata& info, std::string_view key, const std::vector<std::string>& xmp_values,
                   std::string_view rule_id, std::string_view xmp_label, std::optional<PdfObjectId> object_id,
                   ValidationFailures& failures, const FieldEquivalence& equivalent) {
    const auto it = info.find(std::string(key));
    if (it == info.end()) return;
    if (xmp_values.size() == 1 && equivalent(it->second, xmp_values.front())) return;
    failures.push(failure(std::string(rule_id), text_mismatch(key, it->second, xmp_label, xmp_values), object_id,
                          FailureCategory::Metadata));
}

// With no zone given, the machine's zone is looked up lazily. The registered PDF/A-1 entry uses
// this overload.
void validate_info_consistency(const PdfDocument& document, ValidationFailures& failures) {
    validate_info_fields(document, nullptr, failures);
}

// Date rows use the caller's zone, and the machine's zone is never looked up.
void validate_info_consistency(const PdfDocument& document, const TimeZone& local_zone, ValidationFailures& failures) {
    validate_info_fields(document, &local_zone, failures);
}

// ---------------------------------------------------------------------------
// The XMP packet, its schemas and the PDF/A identification

namespace {

// Every failure in this part shares the Metadata category.
ValidationFailure metadata_failure(std::string_view rule, std::string message, std::optional<PdfObjectId> id) {
    return failure(std::string(rule), std::move(message), id, FailureCategory::Metadata);
}

// The PDF/A part or conformance check of the identification values.
std::optional<ValidationFailure> pdfa_part_check(const std::vector<std::string>& values, ValidationProfile profile,
                                                 std::optional<PdfObjectId> xmp_object) {
    // A profile with no PDF/A part expects 0. For example, under PDF/A-2, pdfaid:part values {"2"}
    // pass, while {"2", "2"} or {"3"} fail.
    const int part = pdfa_part(profile).value_or(0);
    // Needs exactly one value, and that value must read as the expected integer.
    if (values.size() == 1 && xmp_integer_value(values[0]) == part) return std::nullopt;
    return metadata_failure(kIdPart.id,
                            format_text("XMP declares {} values {}, expected exactly {}", "PDF/A part",
                                        quoted_list(values), format_text("one value {}", part)),
                            xmp_object);
}

// Needs exactly one value of exactly one character, and that character must appear among the
// profile's declared levels. "AB" or an empty list fails before the lookup.
bool conformance_value_accepted(const std::vector<std::string>& values, ValidationProfile profile) {
    if (values.size() != 1 || values[0].size() != 1) return false;
    return descriptor(profile).declared_levels.find(values[0][0]) != std::string_view::npos;
}

std::optional<ValidationFailure> pdfa_conformance_check(const std::vector<std::string>& values,
                                                        ValidationProfile profile,
                                                        std::optional<PdfObjectId> xmp_object) {
    if (conformance_value_accepted(values, profile)) return std::nullopt;
    // Level A gets its own rule id. The expected text says one A, one U or one B, according to the
    // level.
    const bool level_a = is_level_a(profile);
    const bool level_u = descriptor(profile).level == 'u';
    return metadata_failure(level_a ? kIdConformanceLevelA.id : kIdConformance.id,
                            format_text("XMP declares {} values {}, expected exactly {}", "PDF/A conformance",
                                        quoted_list(values), level_a ? "one A" : level_u ? "one U" : "one B"),
                            xmp_object);
}

// Joins the set's entries with ", " in the set's sorted order. An empty set gives an empty string.
std::string joined_set(const std::set<std::string>& entries) {
    std::string out;
    for (const auto& e : entries) {
        if (!out.empty()) out.append(", ");
        out.append(e);
    }
    return out;
}

// Reports only when a parse error was recorded, and appends that error's text to the message.
void pdfa_xmp_parse(RuleContext& c) {
    const PdfDocument& doc = c.document();
    if (!doc.xmp_parse_error) return;
    c.out().push(metadata_failure(kXmp.id, "XMP metadata cannot be parsed: " + *doc.xmp_parse_error,
                                  doc.xmp_object));
}

// The nineteen extension-schema tests, by test number from 1: the rule and
// the failure message.
struct ExtensionTestRule {
    // The rule reported when this test fails.
    RuleId rule;
    // The failure message pushed with that rule.
    std::string_view message;
};
// Indexed by test number minus 1, so the rows must stay in test order from 1 to 19.
constexpr ExtensionTestRule kExtensionTestRules[19] = {
    {{"PDFA1B-XMP-EXTENSION-FIELDS-001", pdfa_clauses("6.7.8", "6.6.2.3.3"),
      "Extension schema description objects contain only the fields that the extension schema model defines."},
     "an XMP extension-schema object contains a field not defined by PDF/A-1"},
    {{"PDFA1B-XMP-EXTENSION-CONTAINER-001", pdfa_clauses("6.7.8", "6.6.2.3.3"),
      "Extension schemas are listed in an rdf:Bag under pdfaExtension:schemas with the pdfaExtension prefix."},
     "pdfaExtension:schemas must use the pdfaExtension prefix and an rdf:Bag"},
    {{"PDFA1B-XMP-EXTENSION-SCHEMA-NAME-001", pdfa_clauses("6.7.8", "6.6.2.3.3"),
      "Each extension schema description has a valid pdfaSchema:schema text field."},
     "an extension schema definition has an invalid pdfaSchema:schema field"},
    {{"PDFA1B-XMP-EXTENSION-SCHEMA-NAMESPACE-001", pdfa_clauses("6.7.8", "6.6.2.3.3"),
      "Each extension schema description has a valid pdfaSchema:namespaceURI field."},
     "an extension schema definition has an invalid pdfaSchema:namespaceURI field"},
    {{"PDFA1B-XMP-EXTENSION-SCHEMA-PREFIX-001", pdfa_clauses("6.7.8", "6.6.2.3.3"),
      "Each extension schema description has a valid pdfaSchema:prefix field."},
     "an extension schema definition has an invalid pdfaSchema:prefix field"},
    {{"PDFA1B-XMP-EXTENSION-SCHEMA-PROPERTIES-001", pdfa_clauses("6.7.8", "6.6.2.3.3"),
      "The property list of an extension schema is a valid sequence of property descriptions."},
     "an extension schema definition has an invalid property sequence"},
    {{"PDFA1B-XMP-EXTENSION-SCHEMA-VALUE-TYPES-001", pdfa_clauses("6.7.8", "6.6.2.3.3"),
      "The value-type list of an extension schema is a valid sequence of value-type descriptions."},
     "an extension schema definition has an invalid value-type sequence"},
    {{"PDFA1B-XMP-EXTENSION-PROPERTY-NAME-001", pdfa_clauses("6.7.8", "6.6.2.3.3"),
      "Each extension schema property description has a valid pdfaProperty:name."},
     "an extension-schema property has an invalid pdfaProperty:name field"},
    {{"PDFA1B-XMP-EXTENSION-PROPERTY-VALUE-TYPE-001", pdfa_clauses("6.7.8", "6.6.2.3.3"),
      "Each extension schema property names a value type that is predefined or declared."},
     "an extension-schema property has an invalid or undefined value type"},
    {{"PDFA1B-XMP-EXTENSION-PROPERTY-CATEGORY-001", pdfa_clauses("6.7.8", "6.6.2.3.3"),
      "Each extension schema property has a category of internal or external."},
     "an extension-schema property has an invalid category"},
    {{"PDFA1B-XMP-EXTENSION-PROPERTY-DESCRIPTION-001", pdfa_clauses("6.7.8", "6.6.2.3.3"),
      "Each extension schema property has a valid pdfaProperty:description text."},
     "an extension-schema property has an invalid description"},
    {{"PDFA1B-XMP-EXTENSION-VALUE-TYPE-NAME-001", pdfa_clauses("6.7.8", "6.6.2.3.3"),
      "Each extension value type description has a valid pdfaType:type name."},
     "an extension-schema value type has an invalid pdfaType:type field"},
    {{"PDFA1B-XMP-EXTENSION-VALUE-TYPE-NAMESPACE-001", pdfa_clauses("6.7.8", "6.6.2.3.3"),
      "Each extension value type description has a valid pdfaType:namespaceURI."},
     "an extension-schema value type has an invalid namespace URI"},
    {{"PDFA1B-XMP-EXTENSION-VALUE-TYPE-PREFIX-001", pdfa_clauses("6.7.8", "6.6.2.3.3"),
      "Each extension value type description has a valid pdfaType:prefix."},
     "an extension-schema value type has an invalid prefix field"},
    {{"PDFA1B-XMP-EXTENSION-VALUE-TYPE-DESCRIPTION-001", pdfa_clauses("6.7.8", "6.6.2.3.3"),
      "Each extension value type description has a valid pdfaType:description text."},
     "an extension-schema value type has an invalid description"},
    {{"PDFA1B-XMP-EXTENSION-VALUE-TYPE-FIELDS-001", pdfa_clauses("6.7.8", "6.6.2.3.3"),
      "The field list of an extension value type is a valid sequence of field descriptions."},
     "an extension-schema value type has an invalid field sequence"},
    {{"PDFA1B-XMP-EXTENSION-FIELD-NAME-001", pdfa_clauses("6.7.8", "6.6.2.3.3"),
      "Each field of an extension value type has a valid pdfaField:name."},
     "an extension-schema field has an invalid name"},
    {{"PDFA1B-XMP-EXTENSION-FIELD-VALUE-TYPE-001", pdfa_clauses("6.7.8", "6.6.2.3.3"),
      "Each field of an extension value type names a value type that is predefined or declared."},
     "an extension-schema field has an invalid or undefined value type"},
    {{"PDFA1B-XMP-EXTENSION-FIELD-DESCRIPTION-001", pdfa_clauses("6.7.8", "6.6.2.3.3"),
      "Each field of an extension value type has a valid pdfaField:description text."},
     "an extension-schema field has an invalid description"},
};

// The identification-prefix tests 4 to 7; test 7 (corr) is not judged under
// PDF/A-1.
constexpr RuleId kPdfaPrefixRules[] = {
    {"PDFA1B-ID-PART-PREFIX-001", pdfa_clauses("6.7.11", "6.6.4"),
     "The PDF/A identification part property is written with the pdfaid prefix."},
    {"PDFA1B-ID-CONFORMANCE-PREFIX-001", pdfa_clauses("6.7.11", "6.6.4"),
     "The PDF/A identification conformance property is written with the pdfaid prefix."},
    {"PDFA1B-ID-AMD-PREFIX-001", pdfa_clauses("6.7.11", "6.6.4"),
     "The PDF/A identification amd property is written with the pdfaid prefix."},
    {"PDFA1B-ID-CORR-PREFIX-001", pdfa_clauses("", "6.6.4"),
     "The PDF/A identification corr property is written with the pdfaid prefix.", profiles::kPdfA23},
};

// The packet, schema and identification-prefix rules, as one step.
void pdfa_xmp_content(RuleContext& c) {
    const PdfDocument& doc = c.document();
    // Without parsed XMP, none of the packet, schema or prefix rules is judged.
    if (!doc.xmp) return;
    const XmpMetadata& x = *doc.xmp;
    const auto id = doc.xmp_object;
    const bool pdfa23 = is_pdfa_2_or_3(c.profile());
    auto& out = c.out();
    // Each of the following checks pushes at most one failure, in the order of the rule list.
    if (x.packet_header_has_bytes)
        out.push(metadata_failure(kXmpPacketBytes.id,
                                  "the XMP packet header contains the forbidden bytes attribute", id));
    if (x.packet_header_has_encoding)
        out.push(metadata_failure(kXmpPacketEncoding.id,
                                  "the XMP packet header contains the forbidden encoding attribute", id));
    // The UTF-8 rule is judged only for parts 2 and 3.
    if (pdfa23 && !x.actual_encoding_is_utf8)
        out.push(metadata_failure(kXmpEncoding.id, "the XMP package must be encoded as UTF-8", id));
    // The message lists every offending entry of the set, joined by joined_set.
    if (!x.invalid_predefined_xmp_properties.empty())
        out.push(metadata_failure(kXmpPredefinedProperty.id,
                                  "XMP uses undefined predefined-schema properties: " +
                                      joined_set(x.invalid_predefined_xmp_properties),
                                  id));
    if (!x.invalid_predefined_xmp_value_types.empty())
        out.push(metadata_failure(kXmpPredefinedValueType.id,
                                  "XMP predefined-schema properties use incompatible value shapes: " +
                                      joined_set(x.invalid_predefined_xmp_value_types),
                                  id));
    if (!x.undefined_extension_xmp_properties.empty())
        out.push(metadata_failure(kXmpExtensionPropertyDefinition.id,
                                  "XMP extension properties are absent from the current extension schemas: " +
                                      joined_set(x.undefined_extension_xmp_properties),
                                  id));
    // For parts 2 and 3 this combined rule is raised when either set is non-empty. It comes in
    // addition to the failure of that set's own rule above.
    if (pdfa23 && (!x.invalid_predefined_xmp_properties.empty() || !x.undefined_extension_xmp_properties.empty()))
        out.push(metadata_failure(kXmpPropertyDefinition.id,
                                  "XMP contains a property not defined by a predefined or declared extension schema",
                                  id));
    if (!x.invalid_extension_xmp_value_types.empty())
        out.push(metadata_failure(kXmpExtensionPropertyValueShape.id,
                                  "XMP extension properties use incompatible declared value shapes: " +
                                      joined_set(x.invalid_extension_xmp_value_types),
                                  id));
    // Each recorded test number becomes one failure, in the container's order.
    for (std::uint8_t test : x.extension_schema_failed_tests) {
        // Numbers outside 1 to 19 have no row and are skipped. This also keeps the index within
        // the 19-entry table.
        if (test < 1 || test > 19) continue;
        const ExtensionTestRule& rule = kExtensionTestRules[test - 1];
        out.push(metadata_failure(rule.rule.id, std::string(rule.message), id));
    }
    for (std::uint8_t test : x.identification_prefix_failed_tests) {
        // Ordered like kPdfaPrefixRules and indexed the same way, by test minus 4.
        static constexpr std::string_view kNames[] = {"part", "conformance", "amd", "corr"};
        // For example, test 5 gives index 1, the conformance prefix rule and the name
        // "conformance".
        if (test < 4 || test > 7) continue;
        // Test 7, the corr prefix, is skipped under PDF/A-1.
        if (test == 7 && !pdfa23) continue;
        out.push(metadata_failure(
            kPdfaPrefixRules[test - 4].id,
            format_text("the PDF/A identification {} property uses a lexical prefix other than pdfaid",
                        kNames[test - 4]),
            id));
    }
}

// Missing XMP counts as a missing schema, so the failure is still pushed against xmp_object.
void pdfa_identification_schema(RuleContext& c) {
    const PdfDocument& doc = c.document();
    if (doc.xmp && doc.xmp->pdfa_identification_present) return;
    c.out().push(metadata_failure(kIdSchema.id, "XMP does not contain the PDF/A Identification schema",
                                  doc.xmp_object));
}

void pdfa_identification_values(RuleContext& c) {
    const PdfDocument& doc = c.document();
    // Values are judged only when the schema is present, so a missing schema is reported once, by
    // the schema rule.
    if (!doc.xmp || !doc.xmp->pdfa_identification_present) return;
    const XmpMetadata& x = *doc.xmp;
    // Part and conformance each add at most one failure, part first.
    if (auto f = pdfa_part_check(x.pdfa_parts, c.profile(), doc.xmp_object)) c.out().push(std::move(*f));
    if (auto f = pdfa_conformance_check(x.pdfa_conformances, c.profile(), doc.xmp_object)) c.out().push(std::move(*f));
}

// ---------------------------------------------------------------------------
// PDF/UA-1 identification and metadata

void pdfua_identification_schema(RuleContext& c) {
    const PdfDocument& doc = c.document();
    // As in the PDF/A case, missing XMP fails the PDF/UA schema rule.
    if (doc.xmp && doc.xmp->pdfua_identification_present) return;
    c.out().push(metadata_failure(kUaIdSchema.id, "XMP does not contain the PDF/UA Identification schema",
                                  doc.xmp_object));
}

void pdfua_identification_part(RuleContext& c) {
    const PdfDocument& doc = c.document();
    const auto id = doc.xmp_object;
    // Unlike the PDF/A values check, missing XMP still raises the part rule, with its own message.
    if (!doc.xmp) {
        c.out().push(
            metadata_failure(kUaIdPart.id, format_text("XMP has no {} declaration", "pdfuaid:part"), id));
        return;
    }
    const auto& parts = doc.xmp->pdfua_parts;
    // For example, {"1"} passes. An empty list, as when the identification is absent, fails, and
    // so does {"1", "1"}.
    if (parts.size() == 1 && xmp_integer_value(parts[0]) == 1) return;
    c.out().push(metadata_failure(kUaIdPart.id,
                                  format_text("XMP declares {} values {}, expected exactly {}", "PDF/UA part",
                                              quoted_list(parts), "one value 1"),
                                  id));
}

// The identification-prefix tests 3 to 5.
constexpr RuleId kPdfuaPrefixRules[] = {
    {"PDFUA1-ID-PART-PREFIX-001", pdfua1_clause("5"),
     "The PDF/UA identification part property is written with the pdfuaid prefix."},
    {"PDFUA1-ID-AMD-PREFIX-001", pdfua1_clause("5"),
     "The PDF/UA identification amd property is written with the pdfuaid prefix."},
    {"PDFUA1-ID-CORR-PREFIX-001", pdfua1_clause("5"),
     "The PDF/UA identification corr property is written with the pdfuaid prefix."},
};

// Names in the order of kPdfuaPrefixRules, indexed by test minus 3.
void pdfua_identification_prefixes(RuleContext& c) {
    static constexpr std::string_view kNames[] = {"part", "amd", "corr"};
    const PdfDocument& doc = c.document();
    if (!doc.xmp) return;
    // The output order is fixed by the loop over 3, 4 and 5, not by the set. Other test numbers in
    // the set are ignored.
    for (std::uint8_t test = 3; test <= 5; ++test) {
        if (!doc.xmp->pdfua_identification_prefix_failed_tests.contains(test)) continue;
        c.out().push(metadata_failure(
            kPdfuaPrefixRules[test - 3].id,
            format_text("the PDF/UA identification {} property uses a lexical prefix other than pdfuaid",
                        kNames[test - 3]),
            doc.xmp_object));
    }
}

// Missing XMP fails the title rule as well.
void pdfua_metadata_title(RuleContext& c) {
    const PdfDocument& doc = c.document();
    if (doc.xmp && doc.xmp->dc_title_present) return;
    c.out().push(metadata_failure(kUaMetadataTitle.id,
                                  "the catalog Metadata stream must contain a dc:title entry", doc.xmp_object));
}

void pdfua_metadata_language(RuleContext& c) {
    const PdfDocument& doc = c.document();
    // Judged only when some language alternative lacks x-default.
    if (!doc.xmp || !doc.xmp->lang_alt_without_x_default) return;
    // A catalog /Lang settles the language, so no failure is raised.
    if (c.document_features().catalog_contains_lang) return;
    c.out().push(metadata_failure(kUaMetadataLanguage.id,
                                  "natural language for document metadata must be determinable from an x-default "
                                  "language alternative or the catalog /Lang",
                                  doc.xmp_object));
}

}  // namespace

// ---------------------------------------------------------------------------
// The entries

void register_metadata_rules(RuleTable& table) {
    using namespace profiles;
    // Every entry below is registered in the Metadata category.
    const FailureCategory metadata = FailureCategory::Metadata;
    table.add({
        .name = "XMP parse",
        .ids = {kXmp},
        .profiles = kPdfA123,
        .category = metadata,
        .reads = {Fact::Document},
        .pdfa = step(8),
        .pdfua = kNotInSequence,
        .check = pdfa_xmp_parse,
    });
    // Built as a named entry so that ids can be appended before it is added.
    RuleEntry content{
        .name = "XMP packet and schemas",
        .ids = {kXmpPacketBytes,
                kXmpPacketEncoding,
                kXmpEncoding,
                kXmpPredefinedProperty,
                kXmpPredefinedValueType,
                kXmpExtensionPropertyDefinition,
                kXmpPropertyDefinition,
                kXmpExtensionPropertyValueShape},
        .profiles = kPdfA123,
        .category = metadata,
        .reads = {Fact::Document},
        .pdfa = step(9),
        .pdfua = kNotInSequence,
        .check = pdfa_xmp_content,
    };
    // Appends the 19 extension-test ids and then the 4 prefix ids after the 8 listed, 31 in all.
    // Every id pdfa_xmp_content can push is thus registered.
    for (const ExtensionTestRule& test : kExtensionTestRules) content.ids.push_back(test.rule);
    for (const RuleId& rule : kPdfaPrefixRules) content.ids.push_back(rule);
    table.add(std::move(content));
    table.add({
        .name = "PDF/A identification schema",
        .ids = {kIdSchema},
        .profiles = kPdfA123,
        .category = metadata,
        .reads = {Fact::Document},
        .pdfa = step(10),
        .pdfua = kNotInSequence,
        .check = pdfa_identification_schema,
    });
    table.add({
        .name = "PDF/A identification values",
        .ids = {kIdPart, kIdConformanceLevelA, kIdConformance},
        .profiles = kPdfA123,
        .category = metadata,
        .reads = {Fact::Document},
        .pdfa = step(11),
        .pdfua = kNotInSequence,
        .check = pdfa_identification_values,
    });
    // Limited to kPdfA1. It calls the overload without a zone, so date rows use the machine's
    // zone.
    table.add({
        .name = "validate_info_consistency",
        .ids = {kInfoTitle,
                kInfoAuthor,
                kInfoSubject,
                kInfoKeywords,
                kInfoCreator,
                kInfoProducer,
                kInfoCreationDate,
                kInfoModDate},
        .profiles = kPdfA1,
        .category = metadata,
        .reads = {Fact::Document},
        .pdfa = step(12),
        .pdfua = kNotInSequence,
        .check = [](RuleContext& c) { validate_info_consistency(c.document(), c.out()); },
    });
    table.add({
        .name = "PDF/UA identification schema",
        .ids = {kUaIdSchema},
        .profiles = kPdfUa1,
        .category = metadata,
        .reads = {Fact::Document},
        .pdfa = kNotInSequence,
        .pdfua = step(1),
        .check = pdfua_identification_schema,
    });
    table.add({
        .name = "PDF/UA identification part",
        .ids = {kUaIdPart},
        .profiles = kPdfUa1,
        .category = metadata,
        .reads = {Fact::Document},
        .pdfa = kNotInSequence,
        .pdfua = step(2),
        .check = pdfua_identification_part,
    });
    // The ids start empty and are filled from kPdfuaPrefixRules below, three entries in test
    // order.
    RuleEntry prefixes{
        .name = "PDF/UA identification prefixes",
        .ids = {},
        .profiles = kPdfUa1,
        .category = metadata,
        .reads = {Fact::Document},
        .pdfa = kNotInSequence,
        .pdfua = step(3),
        .check = pdfua_identification_prefixes,
    };
    for (const RuleId& rule : kPdfuaPrefixRules) prefixes.ids.push_back(rule);
    table.add(std::move(prefixes));
    table.add({
        .name = "PDF/UA metadata title",
        .ids = {kUaMetadataTitle},
        .profiles = kPdfUa1,
        .category = metadata,
        .reads = {Fact::Document},
        .pdfa = kNotInSequence,
        .pdfua = step(7),
        .check = pdfua_metadata_title,
    });
    // Reads DocumentFeatures as well as Document, because the check tests the catalog /Lang.
    table.add({
        .name = "PDF/UA metadata language",
        .ids = {kUaMetadataLanguage},
        .profiles = kPdfUa1,
        .category = metadata,
        .reads = {Fact::Document, Fact::DocumentFeatures},
        .pdfa = kNotInSequence,
        .pdfua = step(8),
        .check = pdfua_metadata_language,
    });
}

}  // namespace orlune
