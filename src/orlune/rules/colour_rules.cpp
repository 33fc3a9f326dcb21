/*
 * Turns the colour facts gathered in an IccBasedSummary into PDF/A conformance failures.
 * validate_color_space_lists filters the ICC input profiles and the large DeviceN spaces by PDF/A
 * level, then aggregates each list under its own rule id with a location label.
 * validate_device_color_spaces checks each device colour context against the output colour space
 * string. register_colour_rules adds two table entries. Their check lambdas take the profile, the
 * summary, the document's output intents and the failure sink from the RuleContext and call these
 * two functions.
 */
#include "orlune/rules/colour_rules.h"

#include "orlune/base/text_format.h"
#include "orlune/document/icc_based.h"
#include "orlune/rules/rule_table.h"

namespace orlune {

namespace {

constexpr RuleId kIccBased{"PDFA1B-ICCBASED-001", pdfa_clauses("6.2.3.2", "6.2.4.2"),
                           "ICCBased colour spaces embed a valid ICC profile of an allowed class and version."};
constexpr RuleId kIccBasedComponents{
    "PDFA1B-ICCBASED-COMPONENTS-001", pdfa_clauses("6.2.3.2", "6.2.4.2"),
    "The N entry of an ICCBased colour space matches the profile's colour space component count."};
constexpr RuleId kDeviceNComponents{"PDFA1B-DEVICEN-COMPONENTS-001", pdfa_clauses("6.1.12", "6.1.13"),
                                    "DeviceN colour spaces do not exceed the permitted number of colour components."};
constexpr RuleId kDeviceNColorants{"PDFA1B-DEVICEN-COLORANTS-001", pdfa_clauses("", "6.2.4.4"),
                                   "A DeviceN Colorants dictionary has an entry for every named spot colorant.",
                                   profiles::kPdfA23};
constexpr RuleId kSeparationConsistency{
    "PDFA1B-SEPARATION-CONSISTENCY-001", pdfa_clauses("", "6.2.4.4"),
    "Separations sharing a colorant name use the same alternate space and tint transform.", profiles::kPdfA23};
constexpr RuleId kDeviceRgb{"PDFA1B-DEVICE-RGB-001", pdfa_clauses("6.2.3.3", "6.2.4.3"),
                            "DeviceRGB is used only with an RGB output intent or a matching default colour space."};
constexpr RuleId kDeviceCmyk{"PDFA1B-DEVICE-CMYK-001", pdfa_clauses("6.2.3.3", "6.2.4.3"),
                             "DeviceCMYK is used only with a CMYK output intent or a matching default colour space."};
constexpr RuleId kDeviceGray{"PDFA1B-DEVICE-GRAY-001", pdfa_clauses("6.2.3.3", "6.2.4.3"),
                             "DeviceGray is used only with an output intent or a matching default colour space."};

// PDF/A-1 rejects an unreadable profile and one failing its header test;
// PDF/A-2/3 judge only the headers read.
std::vector<RuleFailure> rejected_input_profiles(bool pdfa1, const std::vector<IccInputProfile>& profiles) {
    std::vector<RuleFailure> out;
    for (const IccInputProfile& p : profiles) {
        // For PDF/A-1 a missing header rejects the profile outright. For PDF/A-2/3 a missing
        // header is passed over, and only a present header that fails the test rejects. For
        // example, a profile whose header could not be read is reported under PDF/A-1 but not
        // under PDF/A-2.
        const bool rejected = pdfa1 ? !p.header || !conforms_to_pdfa_1_input_profile(*p.header)
                                    : p.header && !conforms_to_pdfa_2_input_profile(*p.header);
        if (rejected) out.push_back(p.finding);
    }
    return out;
}

// At most 8 colour components in PDF/A-1, 32 in PDF/A-2/3.
std::vector<RuleFailure> rejected_devicen_spaces(bool pdfa1, const std::vector<LargeDeviceNSpace>& spaces) {
    // A space with 10 components is reported under PDF/A-1 (10 > 8) but not under PDF/A-2/3 (10 ≤
    // 32). Exactly 8 or 32 components pass, because the test is strictly greater.
    const std::uint64_t limit = pdfa1 ? 8 : 32;
    std::vector<RuleFailure> out;
    for (const LargeDeviceNSpace& s : spaces) {
        if (s.components > limit) out.push_back(s.finding);
    }
    return out;
}

}  // namespace

void validate_color_space_lists(ValidationProfile profile, const IccBasedSummary& summary, ValidationFailures& out) {
    const bool pdfa1 = is_pdfa_1(profile);
    aggregate_failures_with_location(rejected_input_profiles(pdfa1, summary.input_profiles), kIccBased.id,
                                     "direct profile", out);
    // component_failures are reported as collected at every level, while the ICC profile and
    // DeviceN findings around them are filtered by level first.
    aggregate_failures_with_location(summary.component_failures, kIccBasedComponents.id, "direct profile", out);
    aggregate_failures_with_location(rejected_devicen_spaces(pdfa1, summary.large_devicen_spaces),
                                     kDeviceNComponents.id, "direct DeviceN space", out);
    // PDF/A-1 stops after the first three lists; the Colorants and Separation rules are declared
    // for kPdfA23 only.
    if (pdfa1) return;
    aggregate_failures_with_location(summary.invalid_devicen_colorants, kDeviceNColorants.id, "direct DeviceN space",
                                     out);
    // Separation findings are aggregated without a location label, unlike the lists above.
    aggregate_failures_with_location(summary.inconsistent_separations, kSeparationConsistency.id, std::nullopt, out);
}

namespace {

// None, or Some("RGB ") with the colour space as a quoted literal.
std::string optional_color_space(const std::optional<std::string>& space) {
    return space ? "Some(" + debug_quoted(*space) + ")" : "None";
}

}  // namespace

void validate_device_color_spaces(const std::optional<std::string>& output_color_space,
                                  const IccBasedSummary& summary, ValidationFailures& out) {
    // Each device failure carries no object id, so it is not tied to a location in the file.
    const auto push = [&out](const RuleId& rule, std::string message) {
        out.push(failure(std::string(rule.id), std::move(message), std::nullopt, FailureCategory::Conformance));
    };
    // An absent output colour space compares unequal to "RGB ", so DeviceRGB fails both without an
    // output intent and with a non-RGB one; the trailing space is part of the four-character
    // value. For example, output "CMYK" with a DeviceRGB context gives a message ending in
    // Some(...) of "CMYK".
    if (summary.device_rgb_context && output_color_space != "RGB ") {
        push(kDeviceRgb, format_text("DeviceRGB is selected in {}, but the PDF/A-1 output colour space is {}",
                                                  *summary.device_rgb_context, optional_color_space(output_color_space)));
    }
    if (summary.device_cmyk_context && output_color_space != "CMYK") {
        push(kDeviceCmyk,
             format_text("DeviceCMYK is selected in {}, but the PDF/A-1 output colour space is {}",
                         *summary.device_cmyk_context, optional_color_space(output_color_space)));
    }
    // DeviceGray needs only some output colour space: "RGB " or "CMYK" both satisfy it, so it
    // fails only when the optional is empty.
    if (summary.device_gray_context && !output_color_space) {
        push(kDeviceGray, format_text("DeviceGray is selected in {}, but no PDF/A-1 output colour space "
                                                   "is defined",
                                                   *summary.device_gray_context));
    }
}

void register_colour_rules(RuleTable& table) {
    using namespace profiles;
    // This entry reads only the ICC summary; the device entry below also reads the document, for
    // its output intents.
    table.add({
        .name = "colour spaces",
        .ids = {kIccBased, kIccBasedComponents, kDeviceNComponents, kDeviceNColorants, kSeparationConsistency},
        .profiles = kPdfA123,
        .category = FailureCategory::Conformance,
        .reads = {Fact::IccBased},
        .pdfa = step(15),
        .pdfua = kNotInSequence,
        .check = [](RuleContext& c) { validate_color_space_lists(c.profile(), c.icc_based(), c.out()); },
    });
    table.add({
        .name = "device colour spaces",
        .ids = {kDeviceRgb, kDeviceCmyk, kDeviceGray},
        .profiles = kPdfA123,
        .category = FailureCategory::Conformance,
        .reads = {Fact::Document, Fact::IccBased},
        .pdfa = step(16),
        .pdfua = kNotInSequence,
        .check =
            [](RuleContext& c) {
                // The output colour space is derived from the document's output intent entries at
                // check time; it is not held in the ICC summary.
                validate_device_color_spaces(pdfa_output_color_space(c.document().output_intents_summary.entries),
                                             c.icc_based(), c.out());
            },
    });
}

}  // namespace orlune
