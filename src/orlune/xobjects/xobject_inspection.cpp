#include "orlune/xobjects/xobject_inspection.h"

namespace orlune::xobjects {

Result<XObjectSummary, PdfError> inspect(const ObjectStore&, const ContentExecutionSummary&, const SafetyLimits&,
                                         InspectionNeed) {
    return XObjectSummary{};
}

void parse_jp2_boxes(std::span<const std::uint8_t>, Jpeg2000Facts&) {}

}  // namespace orlune::xobjects
