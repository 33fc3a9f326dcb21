// The walk of name trees and number trees (ISO 32000-1, 7.9.6 and 7.9.7):
// EmbeddedFiles, Dests, JavaScript, the structure parent tree, ...
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "orlune/vocabulary/error.h"
#include "orlune/vocabulary/limits.h"
#include "orlune/base/text_format.h"
#include "orlune/cos/model.h"
#include "orlune/cos/object_resolution.h"

namespace orlune {

struct TreeWalkPolicy {
    // Walk /Kids entries written in place; otherwise a kid that is not a
    // reference is passed over.
    bool direct_kids = true;
    // Test a kid's depth before anything else (a kid past the limit is a
    // ReferenceDepth error even when it loops or is no dictionary);
    // otherwise after the cycle test and the node count, for dictionaries
    // only.
    bool depth_first = true;
};

// Visits the nodes of the tree at `root` depth-first, a node before its
// /Kids and the kids in order, until `visit` (Result<bool, PdfError>(const
// PdfDict&)) answers true or fails. A kid that resolves to nothing or to no
// dictionary is passed over, as is a node's /Kids that is no array. A kid
// that is its own ancestor is a ReferenceCycle error (a node reached twice
// along different branches is visited twice); a node nested deeper than
// max_reference_depth below the root a ReferenceDepth error; more than
// max_object_count dictionaries a TooManyObjects error. The walk keeps an
// explicit stack, so a deep tree costs heap, not call stack.
template <typename Visit>
std::optional<PdfError> walk_tree(const ObjectStore& store, const PdfValue& root, const SafetyLimits& limits,
                                  TreeWalkPolicy policy, Visit&& visit) {
    struct Frame {
        PdfValue kids;  // keeps the /Kids array alive
        std::size_t next = 0;
        std::optional<PdfObjectId> id;  // on the path while the frame is
    };
    const std::uint64_t max_depth = limits.max_reference_depth;
    std::vector<Frame> stack;
    Visited path;
    std::uint64_t nodes = 0;
    bool stop = false;

    // Enters one node at depth stack.size(); pushes its frame.
    auto enter = [&](const PdfValue& value) -> std::optional<PdfError> {
        const std::uint64_t depth = stack.size();
        const std::optional<PdfObjectId> id = value.as_reference();
        if (!id && !policy.direct_kids && depth > 0) return std::nullopt;
        if (policy.depth_first && depth > max_depth) return PdfError::reference_depth(max_depth);
        if (id && path.contains(*id)) return PdfError::reference_cycle(*id);
        auto resolved = resolve_optional(store, value, max_depth);
        if (!resolved) return std::move(resolved).error();
        const PdfDict* node = *resolved ? (*resolved)->as_dict() : nullptr;
        if (!node) return std::nullopt;
        nodes = saturating_add(nodes, 1);
        if (nodes > limits.max_object_count) return PdfError::too_many_objects(nodes, limits.max_object_count);
        if (!policy.depth_first && depth > max_depth) return PdfError::reference_depth(max_depth);
        Result<bool, PdfError> done = visit(*node);
        if (!done) return std::move(done).error();
        if (*done) {
            stop = true;
            return std::nullopt;
        }
        const PdfValue* kids = node->get("Kids");
        if (!kids) return std::nullopt;
        auto array = resolve_optional(store, *kids, max_depth);
        if (!array) return std::move(array).error();
        if (!*array || !(*array)->as_array()) return std::nullopt;
        if (id) path.insert(*id);
        stack.push_back(Frame{std::move(**array), 0, id});
        return std::nullopt;
    };

    if (auto error = enter(root)) return error;
    while (!stop && !stack.empty()) {
        Frame& top = stack.back();
        const PdfArray& kids = *top.kids.as_array();
        if (top.next >= kids.size()) {
            if (top.id) path.erase(*top.id);
            stack.pop_back();
            continue;
        }
        const PdfValue kid = kids[top.next++];
        if (auto error = enter(kid)) return error;
    }
    return std::nullopt;
}

// Hands `take` (Result<bool, PdfError>(const PdfValue& key, const PdfValue&
// value)) each pair of the node's /Names or /Nums array (`leaves`), both as
// written, until it answers true; an unpaired last element is left out, as
// is an entry that resolves to no array. True when `take` stopped.
template <typename Take>
Result<bool, PdfError> for_each_tree_pair(const ObjectStore& store, const PdfDict& node, std::string_view leaves,
                                          std::uint64_t max_depth, Take&& take) {
    const PdfValue* value = node.get(leaves);
    if (!value) return false;
    auto resolved = resolve_optional(store, *value, max_depth);
    if (!resolved) return std::move(resolved).error();
    const PdfArray* pairs = *resolved ? (*resolved)->as_array() : nullptr;
    if (!pairs) return false;
    for (std::size_t i = 0; i + 1 < pairs->size(); i += 2) {
        Result<bool, PdfError> done = take((*pairs)[i], (*pairs)[i + 1]);
        if (!done) return std::move(done).error();
        if (*done) return true;
    }
    return false;
}

}  // namespace orlune
