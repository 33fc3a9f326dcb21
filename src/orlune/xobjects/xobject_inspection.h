// Image and form XObjects reached by content: OPI, alternates,
// interpolation, bit depths, PostScript, reference XObjects, and for JPEG
// 2000 images the channel count, colour specifications and bit depths read
// from the JPEG 2000 data.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "orlune/vocabulary/error.h"
#include "orlune/vocabulary/limits.h"
#include "orlune/base/inspection_need.h"
#include "orlune/base/result.h"
#include "orlune/base/rule_failure.h"
#include "orlune/content/content_support.h"
#include "orlune/cos/model.h"

namespace orlune {

// The JPEG 2000 failure lists, by index.
enum class Jpeg2000Check : std::uint8_t { Channels, ColourSpecCount, ColourMethod, EnumeratedColourSpace, BitDepth };
inline constexpr std::size_t kJpeg2000CheckCount = 5;

// A drawn image whose /BitsPerComponent is not 1, 2, 4 or 8.
struct ImageBitDepth {
    RuleFailure finding;
    std::int64_t bits = 0;
};

struct XObjectSummary {
    std::vector<RuleFailure> image_alternates;
    std::vector<RuleFailure> image_opi;
    std::vector<RuleFailure> image_interpolate;
    std::vector<ImageBitDepth> unusual_image_bit_depths;
    std::array<std::vector<RuleFailure>, kJpeg2000CheckCount> jpeg2000_failures;
    std::vector<RuleFailure> mask_bits_per_component;
    std::vector<RuleFailure> form_opi;
    std::vector<RuleFailure> form_postscript;
    std::vector<RuleFailure> form_reference;
    std::vector<RuleFailure> postscript_xobject;

    const std::vector<RuleFailure>& jpeg2000(Jpeg2000Check check) const {
        return jpeg2000_failures[static_cast<std::size_t>(check)];
    }
};

// What the JPEG 2000 data of one image says about itself.
struct Jpeg2000Facts {
    std::optional<std::uint16_t> channels;
    std::vector<unsigned> bit_depths;
    std::vector<std::uint8_t> colour_methods;  // one per colour specification box
    unsigned approx_one_count = 0;
    std::optional<std::uint32_t> enumerated_colour_space;
};

namespace xobjects {

// Every XObject in the content's map. With the need NotApplicable nothing is
// read.
Result<XObjectSummary, PdfError> inspect(const ObjectStore& document, const ContentExecutionSummary& content,
                                         const SafetyLimits& limits, InspectionNeed need);

// Reads a JPEG 2000 box sequence (JP2 file format) into the facts; stops
// quietly at a truncated or malformed box.
void parse_jp2_boxes(std::span<const std::uint8_t> bytes, Jpeg2000Facts& facts);

}  // namespace xobjects

}  // namespace orlune
