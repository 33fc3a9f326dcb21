// The rules over the XMP metadata: the packet, predefined and extension
// schemas, the PDF/A and PDF/UA identification, and the consistency of the
// document information dictionary with XMP (text entries byte for byte,
// dates as the same instant).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orlune/document/document.h"
#include "orlune/metadata/metadata_dates.h"
#include "orlune/rules/failures.h"

namespace orlune {

// Whether an Info value and an XMP value carry the same information.
using FieldEquivalence = std::function<bool(std::string_view info_value, std::string_view xmp_value)>;

// When `info` has `key`, the entry passes only if `xmp_values` holds exactly
// one value and `equivalent(info value, that value)` holds; otherwise one
// Metadata failure "Info {key} {value} is not equivalent to {label} {values}"
// is appended under `rule_id`, located at `object_id`.
void compare_field(const DocumentMetadata& info, std::string_view key, const std::vector<std::string>& xmp_values,
                   std::string_view rule_id, std::string_view xmp_label, std::optional<PdfObjectId> object_id,
                   ValidationFailures& failures, const FieldEquivalence& equivalent);

// Compares Title, Author, Subject, Keywords, Creator, Producer, CreationDate
// and ModDate of the Info dictionary with their XMP counterparts, appending
// one failure per mismatch. XMP dates written without a zone are local times
// of the machine's zone (TimeZone::machine_local).
void validate_info_consistency(const PdfDocument& document, ValidationFailures& failures);

// The same, with XMP local times resolved through `local_zone`.
void validate_info_consistency(const PdfDocument& document, const TimeZone& local_zone, ValidationFailures& failures);

}  // namespace orlune
