/*
 * Checks each Info dictionary entry against its XMP counterpart and pushes a Metadata failure,
 * tied to the Info object, for each that disagrees. A row is checked only when its Info key is
 * present. It passes only when the XMP side has exactly one value equivalent to the Info value:
 * byte equality for the text rows, the same instant for the two date rows. Author is decided by
 * compare_author, which also needs a single dc:creator container. The date rows use the caller's
 * zone or, through the overload without one, the machine's zone, fetched at most once per call.
 */
#include "orlune/metadata/info_consistency.h"

#include <utf8proc.h>

#include "orlune/base/text_format.h"

namespace orlune {

namespace {

// Forms the namespace part, in braces, of the key that date_row_applies looks up in
// invalid_predefined_xmp_value_types.
constexpr std::string_view XMP_BASIC_NAMESPACE = "http://ns.adobe.com/xap/1.0/";


std::string text_mismatch(std::string_view key, std::string_view value, std::string_view label,
                          const std::vector<std::string>& xmp_values) {
    // All XMP values are listed, so the message shows whether the property was missing, held
    // several values, or held one that differed.
    return format_text("Info {} {} is not equivalent to {} {}", key, debug_quoted(value), label,
                       quoted_list(xmp_values));
}

bool exact_equal(std::string_view a, std::string_view b) { return a == b; }

void compare_author(const PdfDocument& document, ValidationFailures& failures) {
    const auto it = document.info.find("Author");
    if (it == document.info.end()) return;
    const auto& xmp = document.xmp;
    // Passes only with exactly one dc:creator container yielding exactly one entry equal byte for
    // byte; creators "A" and "B" fail even for an Author of "A".
    if (xmp && xmp->creator_container_count == 1 && xmp->creators.size() == 1 && xmp->creators.front() == it->second)
        return;
    // The message shows None when there is no XMP packet at all, else Some(...) with every creator
    // found, possibly none.
    const std::string creators = xmp ? "Some(" + quoted_list(xmp->creators) + ")" : std::string("None");
    failures.push(failure("PDFA1B-INFO-AUTHOR-001",
                          format_text("Info Author {} does not equal the sole dc:creator entry {}",
                                      debug_quoted(it->second), creators),
                          document.info_object, FailureCategory::Metadata));
}

// A date row is left to the XMP value-type rule when that rule already
// rejected the XMP property.
bool date_row_applies(const std::optional<XmpMetadata>& xmp, const std::vector<std::string>& values,
                      std::string_view property) {
    if (!xmp || values.empty()) return false;
    std::string key;
    // For CreateDate the key is the braced namespace followed by CreateDate (date).
    key.append("{").append(XMP_BASIC_NAMESPACE).append("}").append(property).append(" (date)");
    return !xmp->invalid_predefined_xmp_value_types.contains(key);
}


// The rows in order. Without `given_zone`, the machine's zone is looked up
// once, and only when a date pair is actually compared.
void validate_info_fields(const PdfDocument& document, const TimeZone* given_zone, ValidationFailures& failures) {
    const std::vector<std::string> no_values;
    const auto& info = document.info;
    const auto& xmp = document.xmp;
    const auto object = document.info_object;
    const FieldEquivalence exact = exact_equal;

    // Without an XMP packet each text row gets an empty list, so any Info key present fails, since
    // one value is required.
    compare_field(info, "Title", xmp ? xmp->title_x_default : no_values, "PDFA1B-INFO-TITLE-001",
                  "dc:title['x-default']", object, failures, exact);
    compare_author(document, failures);
    compare_field(info, "Subject", xmp ? xmp->description_x_default : no_values, "PDFA1B-INFO-SUBJECT-001",
                  "dc:description['x-default']", object, failures, exact);
    compare_field(info, "Keywords", xmp ? xmp->keywords : no_values, "PDFA1B-INFO-KEYWORDS-001", "pdf:Keywords",
                  object, failures, exact);
    compare_field(info, "Creator", xmp ? xmp->creator_tools : no_values, "PDFA1B-INFO-CREATOR-001",
                  "xmp:CreatorTool", object, failures, exact);
    compare_field(info, "Producer", xmp ? xmp->producers : no_values, "PDFA1B-INFO-PRODUCER-001", "pdf:Producer",
                  object, failures, exact);

    std::optional<TimeZone> machine_zone;
    // Shared by both date rows; capturing machine_zone by reference lets the first comparison that
    // needs it fill it and the second reuse it.
    const FieldEquivalence same_instant = [&](std::string_view pdf_date, std::string_view xmp_date) {
        const TimeZone* zone = given_zone;
        if (!zone) {
            if (!machine_zone) machine_zone = TimeZone::machine_local();
            zone = &*machine_zone;
        }
        return dates_equivalent(pdf_date, xmp_date, zone);
    };
    // date_row_applies is true only when an XMP packet exists, so xmp is dereferenced only then.
    if (date_row_applies(xmp, xmp ? xmp->create_dates : no_values, "CreateDate"))
        compare_field(info, "CreationDate", xmp->create_dates, "PDFA1B-INFO-CREATIONDATE-001", "xmp:CreateDate",
                      object, failures, same_instant);
    if (date_row_applies(xmp, xmp ? xmp->modify_dates : no_values, "ModifyDate"))
        compare_field(info, "ModDate", xmp->modify_dates, "PDFA1B-INFO-MODDATE-001", "xmp:ModifyDate", object,
                      failures, same_instant);
}

}  // namespace


void compare_field(const DocumentMetadata& info, std::string_view key, const std::vector<std::string>& xmp_values,
                   std::string_view rule_id, std::string_view xmp_label, std::optional<PdfObjectId> object_id,
                   ValidationFailures& failures, const FieldEquivalence& equivalent) {
    const auto it = info.find(std::string(key));
    if (it == info.end()) return;
    // Zero or several XMP values fail without calling equivalent; a single value fails only if
    // equivalent rejects it.
    if (xmp_values.size() == 1 && equivalent(it->second, xmp_values.front())) return;
    failures.push(failure(std::string(rule_id), text_mismatch(key, it->second, xmp_label, xmp_values), object_id,
                          FailureCategory::Metadata));
}

void validate_info_consistency(const PdfDocument& document, ValidationFailures& failures) {
    validate_info_fields(document, nullptr, failures);
}

void validate_info_consistency(const PdfDocument& document, const TimeZone& local_zone, ValidationFailures& failures) {
    validate_info_fields(document, &local_zone, failures);
}

}  // namespace orlune
