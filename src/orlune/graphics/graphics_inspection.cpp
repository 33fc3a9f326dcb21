#include "orlune/graphics/graphics_inspection.h"

namespace orlune::graphics {

Result<GraphicsSummary, PdfError> inspect(const ObjectStore&, const ContentExecutionSummary&,
                                          const std::vector<PageEntry>&, const SafetyLimits&) {
    return GraphicsSummary{};
}

}  // namespace orlune::graphics
