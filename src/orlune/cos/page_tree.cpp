/*
 * Lists a document's leaf pages in order by walking the tree under the catalog's /Pages with an
 * explicit stack of frames, one per Pages node whose Kids are being visited. The path set holds
 * the ids of referenced nodes from the root to the current node. A node leaves it when its frame
 * ends, or at once if it is a page or has no Kids array, so a page reached along two branches is
 * listed twice. Any error ends the walk with no pages returned.
 */
#include "orlune/cos/page_tree.h"

#include "orlune/cos/object_resolution.h"
#include "orlune/base/text_format.h"

namespace orlune {

// Looks the id up in the store on each call; null when the object is missing or no dictionary, and
// for a direct page a pointer into this entry.
const PdfDict* PageEntry::resolve(const ObjectStore& store) const {
    if (auto* id = std::get_if<PdfObjectId>(&page)) {
        const PdfValue* v = store.lookup(*id);
        return v ? v->as_dict() : nullptr;
    }
    return &std::get<PdfDict>(page);
}

namespace {

PdfError unreadable_node(PdfObjectId id) {
    return PdfError::parse(ReaderError{
        format_text("page tree object {} {} is not a readable dictionary", id.object_number, id.generation), false});
}

struct PageWalk {
    const ObjectStore& store;
    const SafetyLimits& limits;
    Visited path;
    std::uint64_t nodes = 0;
    std::vector<PageEntry> pages;
    std::vector<std::uint64_t>* with_output_intents = nullptr;

    // The tree is walked with an explicit stack of Kids iterators, so hostile
    // nesting costs heap, not call stack; depth is bounded by max_reference_depth.
    struct Frame {
        PdfValue kids;  // keeps the Kids array alive
        std::size_t next = 0;
        std::optional<PdfObjectId> id;  // the node's id, removed from the path when the frame ends
    };

    std::optional<PdfError> walk(const PdfValue& root) {
        std::vector<Frame> stack;
        if (auto e = visit_value(root, 0, stack)) return e;
        while (!stack.empty()) {
            Frame& top = stack.back();
            const PdfArray& kids = *top.kids.as_array();
            if (top.next >= kids.size()) {
                if (top.id) path.erase(*top.id);
                stack.pop_back();
                continue;
            }
            // The kid is copied before the visit because visit_value may push a frame and
            // reallocate the stack, leaving top and kids dangling; stack.size() is its depth, so
            // the root is 0 and its kids 1.
            PdfValue kid = kids[top.next++];
            if (auto e = visit_value(kid, stack.size(), stack)) return e;
        }
        return std::nullopt;
    }

    // Visits one value at depth d; a Pages node pushes a frame for its Kids.
    std::optional<PdfError> visit_value(const PdfValue& value, std::uint64_t depth, std::vector<Frame>& stack) {
        // Depth is tested first: with max_reference_depth 3, nodes at depths 0 to 2 are visited
        // and one at depth 3 is an error.
        if (depth >= limits.max_reference_depth) return PdfError::reference_depth(limits.max_reference_depth);
        nodes = saturating_add(nodes, 1);
        if (nodes > limits.max_object_count) return PdfError::too_many_objects(nodes, limits.max_object_count);

        std::optional<PdfObjectId> id = value.as_reference();
        PdfValue node = value;
        if (id) {
            // Only ancestors are on the path, so a repeat means the node is its own ancestor.
            if (!path.insert(*id)) return PdfError::reference_cycle(*id);
            auto r = resolve_optional(store, value, limits.max_reference_depth);
            if (!r) {
                // For an id the store marks unreadable, any resolve failure is reported with the
                // page tree message instead.
                if (store.unreadable(*id)) return unreadable_node(*id);
                return std::move(r).error();
            }
            if (!r->has_value()) {
                // The skipped id must leave the path, or a later branch naming it would see a
                // false cycle.
                path.erase(*id);
                return std::nullopt;
            }
            node = std::move(**r);
        }
        const PdfDict* dict = node.as_dict();
        if (!dict) {
            // An object the cross-reference table lists that is no dictionary
            // (the reader could not read it: an unclosed dictionary, nesting
            // past its limit) would hide a page and all it holds.
            if (id) return unreadable_node(*id);
            return std::nullopt;
        }
        const std::string* type = dict->type();
        if (type && *type == "Page") {
            if (with_output_intents && contains_key(*dict, "OutputIntents")) {
                // Recorded before emplace_back, so pages.size() is the index the new entry will
                // take.
                with_output_intents->push_back(pages.size());
            }
            PageEntry& entry = pages.emplace_back();
            if (id) {
                entry.page.emplace<PdfObjectId>(*id);
                path.erase(*id);
            } else {
                entry.page.emplace<PdfDict>(*dict);
            }
            return std::nullopt;
        }
        if (type && *type == "Pages") {
            const PdfValue* kids = dict->get("Kids");
            std::optional<PdfValue> resolved;
            if (kids) {
                auto r = resolve_optional(store, *kids, limits.max_reference_depth);
                if (!r) return std::move(r).error();
                resolved = std::move(*r);
            }
            if (!resolved || !resolved->as_array()) {
                if (id) path.erase(*id);
                return std::nullopt;
            }
            stack.push_back(Frame{std::move(*resolved), 0, id});
            return std::nullopt;
        }
        return PdfError::unexpected_object("page tree node has a missing or unrecognized /Type");
    }
};

}  // namespace

Result<std::vector<PageEntry>, PdfError> collect_pages(const ObjectStore& store, const PdfDict& catalog,
                                                       const SafetyLimits& limits,
                                                       std::vector<std::uint64_t>* with_output_intents) {
    const PdfValue* pages = catalog.get("Pages");
    // A missing /Pages gives an empty list, not an error; the entry itself is resolved by the
    // walk.
    if (!pages) return std::vector<PageEntry>();
    PageWalk walk{store, limits, {}, 0, {}, with_output_intents};
    if (auto e = walk.walk(*pages)) return std::move(*e);
    return std::move(walk.pages);
}

}  // namespace orlune
