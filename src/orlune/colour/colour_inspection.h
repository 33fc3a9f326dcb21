// Colour spaces selected by page content: device colour against the output
// intent, ICC input profiles judged by their headers, DeviceN and Separation
// consistency.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "orlune/vocabulary/error.h"
#include "orlune/vocabulary/limits.h"
#include "orlune/base/result.h"
#include "orlune/base/rule_failure.h"
#include "orlune/content/content_support.h"
#include "orlune/content/decoded_streams.h"
#include "orlune/cos/model.h"
#include "orlune/document/icc_based.h"

namespace orlune {

enum class DeviceColorSpace : std::uint8_t { Gray, Rgb, Cmyk };

// An ICC input profile met in content: what was read of it, once per key.
struct IccInputProfile {
    RuleFailure finding;              // its class, colour space and version, or why they could not be read
    std::optional<IccHeader> header;  // absent when the stream is undecodable or shorter than the header
};

// A DeviceN colour space of more than 8 components (the smallest count any
// standard rejects), with its component count.
struct LargeDeviceNSpace {
    RuleFailure finding;
    std::uint64_t components = 0;
};

struct IccBasedSummary {
    std::vector<IccInputProfile> input_profiles;  // in key order
    std::vector<RuleFailure> component_failures;  // profiles whose colour space does not fit /N
    std::optional<std::string> device_gray_context;
    std::optional<std::string> device_rgb_context;
    std::optional<std::string> device_cmyk_context;
    std::vector<LargeDeviceNSpace> large_devicen_spaces;        // by object, then text
    std::vector<RuleFailure> invalid_devicen_colorants;         // spot colorants missing from /Colorants
    std::vector<RuleFailure> inconsistent_separations;
};

namespace colour {

// Every colour space the content selected, and every DeviceN array of the
// file. Stops only at the reference-depth limit, a profile stream beyond the
// decode limit, or a tint-transform stream beyond the decoding limits of
// content (the streams compared are decoded through `cache`, counted from
// the content's decoded total).
Result<IccBasedSummary, PdfError> inspect(const ObjectStore& document, const ContentExecutionSummary& content,
                                          const SafetyLimits& limits, DecodedStreamCache& cache);

}  // namespace colour

}  // namespace orlune
