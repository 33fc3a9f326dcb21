/*
 * Finds the document catalog from the trailer's Root entry, returning nothing for any shape that
 * does not lead to a Catalog dictionary.
 */
#include "orlune/cos/catalog.h"

#include "orlune/cos/object_resolution.h"

namespace orlune {

Result<std::optional<Catalog>, PdfError> resolve_catalog(const ObjectStore& store, std::uint64_t max_depth) {
    const PdfValue* root = store.trailer.get("Root");
    if (!root) return std::optional<Catalog>();
    auto id = root->as_reference();
    // A direct Root dictionary is refused, because the catalog must carry an object id.
    if (!id) return std::optional<Catalog>();
    auto resolved = resolve_optional(store, *root, max_depth);
    if (!resolved) return std::move(resolved).error();
    // A reference that resolves to nothing is also absent, not an error.
    if (!resolved->has_value()) return std::optional<Catalog>();
    const PdfDict* dict = (*resolved)->as_dict();
    if (!dict) return std::optional<Catalog>();
    const std::string* type = dict->type();
    if (!type || *type != "Catalog") return std::optional<Catalog>();
    return std::optional<Catalog>(Catalog{*dict, *id});
}

}  // namespace orlune
