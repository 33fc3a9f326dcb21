// The walk up a /Parent chain that attribute inheritance follows: page
// attributes (Resources, MediaBox, CropBox, Rotate, ...; ISO 32000-1, 7.7.3.4)
// and field attributes (FT, Ff, V, DA, TU, ...; 12.7.3.1).
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "orlune/vocabulary/error.h"
#include "orlune/cos/model.h"
#include "orlune/cos/object_resolution.h"

namespace orlune {

// What the walk does at a /Parent reference it has met before.
enum class ParentCycle {
    Error,  // a ReferenceCycle error naming the reference
    Stop,   // the chain ends there
};

struct ParentChainPolicy {
    ParentCycle cycle = ParentCycle::Error;
    // Count the step against the depth limit before looking for a cycle: a
    // chain that loops back only after max_depth ancestors is then a
    // ReferenceDepth error rather than a ReferenceCycle error.
    bool depth_before_cycle = false;
};

// Visits `start` and then its ancestors, nearest first, until `visit`
// (Result<bool, PdfError>(const PdfDict&)) answers true, fails, or the chain
// ends: no /Parent, or a /Parent that resolves to nothing or to no
// dictionary. `start_id`, the start's own id when it has one, counts as met.
// At most max_depth ancestors are visited; one more is a ReferenceDepth
// error. Only references are remembered: a direct /Parent dictionary cannot
// loop. Each ancestor is resolved once and kept alive while it is visited.
template <typename Visit>
std::optional<PdfError> walk_parent_chain(const ObjectStore& store, const PdfDict& start,
                                          std::optional<PdfObjectId> start_id, std::uint64_t max_depth,
                                          ParentChainPolicy policy, Visit&& visit) {
    Visited met;
    if (start_id) met.insert(*start_id);
    std::uint64_t steps = 0;
    PdfValue holder;  // keeps the current ancestor alive
    const PdfDict* node = &start;
    while (node) {
        Result<bool, PdfError> done = visit(*node);
        if (!done) return std::move(done).error();
        if (*done) return std::nullopt;
        const PdfValue* parent = node->get("Parent");
        if (!parent) return std::nullopt;
        if (policy.depth_before_cycle && ++steps > max_depth) return PdfError::reference_depth(max_depth);
        if (auto id = parent->as_reference(); id && !met.insert(*id)) {
            if (policy.cycle == ParentCycle::Stop) return std::nullopt;
            return PdfError::reference_cycle(*id);
        }
        if (!policy.depth_before_cycle && ++steps > max_depth) return PdfError::reference_depth(max_depth);
        auto resolved = resolve_optional(store, *parent, max_depth);
        if (!resolved) return std::move(resolved).error();
        if (!*resolved) return std::nullopt;
        holder = std::move(**resolved);
        node = holder.as_dict();
    }
    return std::nullopt;
}

}  // namespace orlune
