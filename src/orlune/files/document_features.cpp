#include "orlune/files/document_features.h"

#include "orlune/cos/catalog.h"
#include "orlune/cos/object_resolution.h"

namespace orlune::document_features {

Result<DocumentFeatureSummary, PdfError> inspect(const ObjectStore& document, const std::vector<PageEntry>&,
                                                 const SafetyLimits& limits, FeatureDemand demand) {
    DocumentFeatureSummary summary;
    auto catalog = resolve_catalog(document, limits.max_reference_depth);
    if (!catalog) return std::move(catalog).error();
    if (!catalog->has_value()) return summary;
    const Catalog& c = **catalog;
    summary.catalog_id = c.id;
    summary.catalog_contains_lang = contains_key(c.dict, "Lang");
    auto structure = structure::inspect(document, c.dict, demand, limits);
    if (!structure) return std::move(structure).error();
    static_cast<StructureTreeSummary&>(summary) = std::move(structure).value();
    return summary;
}

}  // namespace orlune::document_features
