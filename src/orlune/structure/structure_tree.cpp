#include "orlune/structure/structure_tree.h"

namespace orlune::structure {

Result<StructureTreeSummary, PdfError> inspect(const ObjectStore&, const PdfDict&, FeatureDemand,
                                               const SafetyLimits&) {
    return StructureTreeSummary{};
}

}  // namespace orlune::structure
