/*
 * Implements how a content execution resolves values and finds named resources. resolve hands each
 * value to resolve_optional with the scope's reference depth. resolved_dictionary and
 * resource_once build on it and turn a missing or non-dictionary value into an empty result, so
 * only resolution failures come back as errors. resource tries the stream's own resources before
 * the page's. inherited_page_resources looks for a Resources entry up the page's parent chain.
 */
#include "orlune/content/content_scope.h"

#include "orlune/content/content_executor.h"
#include "orlune/cos/object_resolution.h"
#include "orlune/cos/parent_chain.h"
#include "orlune/base/text_format.h"

namespace orlune {

std::string name_text(std::string_view bytes) { return utf8_lossy(bytes); }

Result<std::optional<PdfValue>, PdfError> ContentScope::resolve(const PdfValue& value) const {
    return resolve_optional(store_, value, max_depth());
}

Result<PdfValue, PdfError> ContentScope::resolved_dictionary(const PdfDict& owner, std::string_view key) const {
    const PdfValue* v = owner.get(key);
    if (!v) return PdfValue{};
    auto r = resolve(*v);
    if (!r) return std::move(r).error();
    // A missing entry, one that resolves to nothing, or one that is not a dictionary all give a
    // null PdfValue; only a failed resolution is an error.
    if (*r && (*r)->as_dict()) return std::move(**r);
    return PdfValue{};
}

Result<std::optional<PdfValue>, PdfError> ContentScope::resource_once(const PdfValue& resources,
                                                                      std::string_view category,
                                                                      std::string_view name) const {
    const PdfDict* dict = resources.as_dict();
    if (!dict) return std::optional<PdfValue>();
    const PdfValue* entry = dict->get(category);
    if (!entry) return std::optional<PdfValue>();
    auto r = resolve(*entry);
    if (!r) return std::move(r).error();
    if (!*r) return std::optional<PdfValue>();
    const PdfDict* sub = (*r)->as_dict();
    if (!sub) return std::optional<PdfValue>();
    // The entry is returned as found, unresolved, so callers must resolve it themselves.
    const PdfValue* found = sub->get(name);
    if (!found) return std::optional<PdfValue>();
    return std::optional<PdfValue>(*found);
}

Result<std::optional<PdfValue>, PdfError> ContentScope::resource(const ResourceContext& rc, ResourceNames* names,
                                                                 std::string_view category,
                                                                 std::string_view name) const {
    auto own = resource_once(rc.resources, category, name);
    if (!own) return own;
    if (*own) {
        // A name found in the stream's own resources goes into `names` only when those resources
        // are the page's inherited ones.
        if (rc.resources_are_inherited && names) names->insert(name_text(name));
        return own;
    }
    // The page's resources are tried only when the stream's own lookup succeeded and found
    // nothing; an error there returns first.
    auto page = resource_once(rc.page_resources, category, name);
    if (!page) return page;
    if (*page && names) names->insert(name_text(name));
    return page;
}

Result<std::optional<PdfValue>, PdfError> inherited_page_resources(const ObjectStore& document, const PdfDict& page,
                                                                   std::optional<PdfObjectId> page_id,
                                                                   const SafetyLimits& limits) {
    const std::uint64_t max_depth = limits.max_reference_depth;
    std::optional<PdfValue> found;
    auto error = walk_parent_chain(document, page, page_id, max_depth,
                                   ParentChainPolicy{ParentCycle::Error, /*depth_before_cycle=*/true},
                                   [&](const PdfDict& node) -> Result<bool, PdfError> {
                                       const PdfValue* resources = node.get("Resources");
                                       // Nodes without a Resources key give false. A node with one
                                       // gives true even when it does not resolve to a dictionary,
                                       // and `found` is then left unset.
                                       if (!resources) return false;
                                       auto r = resolve_optional(document, *resources, max_depth);
                                       if (!r) return std::move(r).error();
                                       if (*r && (*r)->as_dict()) found = std::move(**r);
                                       return true;
                                   });
    // A walk error, such as a cycle under ParentCycle::Error, is returned in place of any
    // resources found.
    if (error) return std::move(*error);
    return found;
}

}  // namespace orlune
