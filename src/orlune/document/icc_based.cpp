#include "orlune/document/icc_based.h"

#include "orlune/document/document.h"
#include "orlune/rules/failures.h"
#include "orlune/base/text_format.h"

namespace orlune {

namespace {
std::string signature(std::string_view four) {
    std::string out;
    for (unsigned char c : four) append_utf8(out, c);
    return out;
}
}  // namespace

std::optional<IccHeader> IccHeader::parse(std::string_view bytes) {
    if (bytes.size() < 20) return std::nullopt;
    IccHeader h;
    h.version_major = static_cast<std::uint8_t>(bytes[8]);
    h.version_minor = static_cast<std::uint8_t>(static_cast<unsigned char>(bytes[9]) >> 4);
    h.device_class = signature(bytes.substr(12, 4));
    h.color_space = signature(bytes.substr(16, 4));
    return h;
}

namespace {
bool one_of(const std::string& value, std::initializer_list<std::string_view> options) {
    for (auto o : options) {
        if (value == o) return true;
    }
    return false;
}

bool input_profile_class_and_space(const IccHeader& h) {
    return one_of(h.device_class, {"prtr", "mntr", "scnr", "spac"}) &&
           one_of(h.color_space, {"RGB ", "CMYK", "GRAY", "Lab "});
}
}  // namespace

bool conforms_to_pdfa_1_input_profile(const IccHeader& header) {
    return input_profile_class_and_space(header) && header.version_major < 3;
}

bool conforms_to_pdfa_2_input_profile(const IccHeader& header) {
    return input_profile_class_and_space(header) && header.version_major < 5;
}

std::optional<std::string> pdfa_output_color_space(const std::vector<OutputIntentSummary>& entries) {
    std::optional<std::string> result;
    for (const auto& e : entries) {
        if (!e.is_dictionary_based || !e.dest_output_profile_is_stream || !e.subtype) continue;
        if (!one_of(*e.subtype, {"GTS_PDFA1", "GTS_PDFA2", "GTS_PDFA3"})) continue;
        if (e.dest_output_profile_header) result = e.dest_output_profile_header->color_space;
        else result.reset();
    }
    return result;
}

void validate_output_intents(ValidationProfile profile, const PdfDocument& document, ValidationFailures& out) {
    const auto& entries = document.output_intents_summary.entries;
    const std::uint8_t max_version = is_pdfa_1(profile) ? 3 : 5;

    std::vector<RuleFailure> profile_failures;
    for (const auto& e : entries) {
        if (!e.is_dictionary_based || !e.dest_output_profile_is_stream) continue;
        std::string description;
        if (const auto& h = e.dest_output_profile_header) {
            if (one_of(h->device_class, {"prtr", "mntr"}) && one_of(h->color_space, {"RGB ", "CMYK", "GRAY"}) &&
                h->version_major < max_version)
                continue;
            description = format_text("ICC output profile has class {}, colour space {}, and version {}.{}",
                                      debug_quoted(h->device_class), debug_quoted(h->color_space),
                                      static_cast<unsigned>(h->version_major), static_cast<unsigned>(h->version_minor));
        } else if (e.dest_output_profile_decode_error) {
            description = *e.dest_output_profile_decode_error;
        } else {
            description = "ICC output profile is shorter than the 20-byte header prefix required by this check";
        }
        profile_failures.push_back(RuleFailure{std::move(description), e.dest_output_profile_id});
    }
    if (!profile_failures.empty()) {
        std::string message;
        for (const auto& f : profile_failures) {
            if (!message.empty()) message.append("; ");
            if (f.object_id) {
                message.append(format_text("{} {}: {}", f.object_id->object_number, f.object_id->generation,
                                           f.description));
            } else {
                message.append("direct profile: " + f.description);
            }
        }
        std::optional<PdfObjectId> id;
        if (profile_failures.size() == 1) id = profile_failures.front().object_id;
        out.push(failure("PDFA1B-OUTPUTINTENT-001", std::move(message), id, FailureCategory::Conformance));
    }

    const OutputIntentSummary* first = nullptr;
    for (const auto& e : entries) {
        if (!e.is_dictionary_based || !e.dest_output_profile_id) continue;
        if (!first) {
            first = &e;
            continue;
        }
        if (*e.dest_output_profile_id != *first->dest_output_profile_id) {
            out.push(failure("PDFA1B-OUTPUTINTENT-IDENTITY-001",
                             format_text("output intents reference different indirect destination profiles: {} {} "
                                         "and {} {}",
                                         first->dest_output_profile_id->object_number,
                                         first->dest_output_profile_id->generation,
                                         e.dest_output_profile_id->object_number, e.dest_output_profile_id->generation),
                             document.catalog_reference, FailureCategory::Conformance));
            break;
        }
    }

    if (is_pdfa_2_or_3(profile)) {
        for (const auto& e : entries) {
            if (e.subtype && *e.subtype == "GTS_PDFX" && e.dest_output_profile_ref_present) {
                out.push(failure("PDFA1B-OUTPUTINTENT-PROFILE-REF-001",
                                 "a PDF/X OutputIntent contains the forbidden /DestOutputProfileRef entry",
                                 document.catalog_reference, FailureCategory::Conformance));
                break;
            }
        }
    }
}

}  // namespace orlune
