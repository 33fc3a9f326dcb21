#include "orlune/colour/colour_inspection.h"

namespace orlune::colour {

Result<IccBasedSummary, PdfError> inspect(const ObjectStore&, const ContentExecutionSummary&, const SafetyLimits&) {
    return IccBasedSummary{};
}

}  // namespace orlune::colour
