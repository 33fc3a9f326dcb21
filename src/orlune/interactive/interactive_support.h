// Lookups shared by the annotation, form and action inspectors: rectangles
// and page boxes, the structure element of an annotation or field through
// the parent tree, the standard type it is tagged with, inherited field
// entries, and labels built along a walk.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "orlune/vocabulary/error.h"
#include "orlune/vocabulary/limits.h"
#include "orlune/base/result.h"
#include "orlune/base/rule_failure.h"
#include "orlune/cos/model.h"
#include "orlune/cos/page_tree.h"

namespace orlune::interactive {

using Rectangle = std::array<double, 4>;

// An array of exactly four numbers (integers or reals), as written.
std::optional<Rectangle> rectangle(const PdfValue& value);

// The dictionary's `key` resolved and read as a rectangle.
Result<std::optional<Rectangle>, PdfError> resolved_rectangle(const ObjectStore& store, const PdfDict& dict,
                                                              std::string_view key, std::uint64_t max_depth);

// The box annotations are placed against: the first /CropBox on the page or
// up its /Parent chain, else the first /MediaBox. A /Parent met twice is a
// ReferenceCycle error, a chain longer than max_reference_depth a
// ReferenceDepth error.
Result<std::optional<Rectangle>, PdfError> page_box(const ObjectStore& store, const PdfDict& page,
                                                    std::uint64_t max_depth);

// The annotation's /Rect lies wholly outside the box (touching edges are
// inside). Without a rectangle or a box it is inside.
bool rect_outside_box(const std::optional<Rectangle>& rect, const std::optional<Rectangle>& box);

// A page's box, computed on first use and kept for its other annotations.
class PageBoxCache {
public:
    Result<std::optional<Rectangle>, PdfError> get(const ObjectStore& store, const PdfDict& page,
                                                   std::uint64_t max_depth);
    void reset() { box_.reset(); }

private:
    std::optional<Result<std::optional<Rectangle>, PdfError>> box_;
};

// Some entry of the dictionary resolves to a stream.
Result<bool, PdfError> contains_appearance_stream(const ObjectStore& store, const PdfDict& dict,
                                                  std::uint64_t max_depth);

// The key resolves to a value other than null.
Result<bool, PdfError> has_resolved_non_null(const ObjectStore& store, const PdfDict& dict, std::string_view key,
                                             std::uint64_t max_depth);

// The page entry's object id, absent for a direct page.
std::optional<PdfObjectId> page_id(const PageEntry& page);

// The page's /Annots array, resolved; null when the entry does not resolve
// to a page or the page has no array there.
Result<const PdfArray*, PdfError> page_annotations(const ObjectStore& store, const PageEntry& page,
                                                   std::uint64_t max_depth);

// The structure element an annotation or a field is tied to through its
// /StructParent and the parent tree, and the interactive standard type
// (Link, Form or Annot) the element has directly or through the role map.
//
// The parent tree is indexed once, in the order a lookup would search it
// (a node's /Nums before its /Kids, kids in order, the first entry for a
// key winning), so every annotation costs one hash lookup. A lookup counts
// the nodes it visits against max_object_count and the nesting against
// max_reference_depth; the index stops where a lookup would first fail, and
// a key not found before that point gives that lookup's error.
class StructureLookup {
public:
    StructureLookup(const ObjectStore& store, const SafetyLimits& limits) : store_(store), limits_(limits) {}

    // The element (a dictionary value), or nothing: of a dictionary's
    // /StructParent, or of that key once read.
    Result<std::optional<PdfValue>, PdfError> element_of(const PdfDict& annotation);
    Result<std::optional<PdfValue>, PdfError> element_of(const Result<std::optional<std::int64_t>, PdfError>& key);
    // "Link", "Form" or "Annot", or nothing.
    Result<std::optional<std::string_view>, PdfError> standard_type(const PdfDict& element);
    // The element's /Lang resolves to a value other than null.
    Result<bool, PdfError> has_language(const PdfDict& element);

    // The parent-tree search itself, for one key, as a walk from `node`.
    static Result<std::optional<PdfValue>, PdfError> find_number_tree_entry(const ObjectStore& store,
                                                                            const PdfDict& node, std::int64_t key,
                                                                            const SafetyLimits& limits);

private:
    std::optional<PdfError> prepare();
    std::optional<PdfError> build_index(const PdfDict& parent_tree);

    const ObjectStore& store_;
    const SafetyLimits& limits_;
    bool prepared_ = false;
    std::optional<PdfValue> role_map_;  // a dictionary value
    std::unordered_map<std::int64_t, PdfValue> index_;
    bool has_parent_tree_ = false;
    std::optional<PdfError> index_error_;  // where the parent tree stops being searchable
    std::unordered_map<std::string, std::optional<std::string_view>> standard_types_;
};

// A label built along a walk ("outline item child sibling", "annotation 0
// on page 1 /A /Next[1]"). Extending one costs the new piece only; the text
// is put together when a finding needs it, so long sibling chains stay
// linear.
class Label {
public:
    explicit Label(std::string text);
    Label extended(std::string piece) const;
    std::string text() const;

private:
    struct Node {
        mutable std::shared_ptr<const Node> parent;
        std::string piece;
        ~Node();
    };
    explicit Label(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
    std::shared_ptr<const Node> node_;
};

// Appends a finding, building its description only when the list will keep
// it or still needs it to tell whether all findings are alike.
template <class Describe>
void record(RuleFailureList& list, Describe&& describe, std::optional<PdfObjectId> id) {
    if (list.size() >= RuleFailureList::kKept && !list.all_alike()) {
        list.push_back(RuleFailure{std::string(), id});
        return;
    }
    list.push_back(RuleFailure{describe(), id});
}

}  // namespace orlune::interactive
