/*
 * Provides helpers shared by the annotation and form checks. They read PDF rectangles and a page's
 * effective box, test whether an annotation lies off the page, probe dictionary entries after
 * resolving them, and map a /StructParent key to its structure element. StructureLookup reads the
 * catalog's /StructTreeRoot only on first use, indexes the whole /ParentTree into a map once, and
 * caches how each structure type resolves through the role map. Label stores a field name as a
 * chain of shared text pieces, joined into a string only when a message needs it.
 */
#include "orlune/interactive/interactive_support.h"

#include <cmath>
#include <vector>

#include "orlune/cos/catalog.h"
#include "orlune/cos/object_resolution.h"
#include "orlune/cos/parent_chain.h"
#include "orlune/cos/role_map.h"
#include "orlune/cos/tree_walk.h"

namespace orlune::interactive {

namespace {

// A missing key gives an empty optional with no error; only resolving a present value can fail.
Result<std::optional<PdfValue>, PdfError> entry(const ObjectStore& store, const PdfDict& dict, std::string_view key,
                                                std::uint64_t max_depth) {
    const PdfValue* v = dict.get(key);
    if (!v) return std::optional<PdfValue>();
    return resolve_optional(store, *v, max_depth);
}

bool is_interactive_type(std::string_view name) { return name == "Link" || name == "Form" || name == "Annot"; }

// The result is a literal, so the view never points into the caller's string; any name other than
// Link or Form maps to Annot.
std::string_view interactive_type(std::string_view name) {
    if (name == "Link") return "Link";
    if (name == "Form") return "Form";
    return "Annot";
}

}  // namespace

// Needs an array of exactly four numbers, kept as written without normalising; any other length or
// a single non-number gives no rectangle.
std::optional<Rectangle> rectangle(const PdfValue& value) {
    const PdfArray* array = value.as_array();
    if (!array || array->size() != 4) return std::nullopt;
    Rectangle r{};
    for (std::size_t i = 0; i < 4; ++i) {
        auto number = object_number((*array)[i]);
        if (!number) return std::nullopt;
        r[i] = *number;
    }
    return r;
}

Result<std::optional<Rectangle>, PdfError> resolved_rectangle(const ObjectStore& store, const PdfDict& dict,
                                                              std::string_view key, std::uint64_t max_depth) {
    auto v = entry(store, dict, key, max_depth);
    if (!v) return std::move(v).error();
    if (!*v) return std::optional<Rectangle>();
    return rectangle(**v);
}

// Visits the page, then its ancestors. The nearest /CropBox wins; otherwise media keeps the
// nearest /MediaBox, since it is filled only while empty. So a /CropBox on a parent still beats a
// /MediaBox on the page itself.
Result<std::optional<Rectangle>, PdfError> page_box(const ObjectStore& store, const PdfDict& page,
                                                    std::uint64_t max_depth) {
    std::optional<Rectangle> crop;
    std::optional<Rectangle> media;
    auto visit = [&](const PdfDict& node) -> Result<bool, PdfError> {
        auto box = resolved_rectangle(store, node, "CropBox", max_depth);
        if (!box) return std::move(box).error();
        crop = *box;
        if (crop) return true;
        if (!media) {
            auto found = resolved_rectangle(store, node, "MediaBox", max_depth);
            if (!found) return std::move(found).error();
            media = *found;
        }
        return false;
    };
    auto error = walk_parent_chain(store, page, std::nullopt, max_depth, {}, visit);
    if (error) return std::move(*error);
    return crop ? crop : media;
}

// A missing rectangle or box never counts as outside. Corners are reordered first, and the test is
// strict: [0 0 10 10] against the box [10 0 20 10] touches at x = 10 and is not outside.
bool rect_outside_box(const std::optional<Rectangle>& rect, const std::optional<Rectangle>& box) {
    if (!rect || !box) return false;
    auto normal = [](const Rectangle& r) {
        return Rectangle{std::min(r[0], r[2]), std::min(r[1], r[3]), std::max(r[0], r[2]), std::max(r[1], r[3])};
    };
    const Rectangle a = normal(*rect);
    const Rectangle b = normal(*box);
    return a[0] > b[2] || b[0] > a[2] || a[1] > b[3] || b[1] > a[3];
}

Result<std::optional<Rectangle>, PdfError> PageBoxCache::get(const ObjectStore& store, const PdfDict& page,
                                                             std::uint64_t max_depth) {
    // The first result, error included, is stored and returned on every later call.
    if (!box_) box_ = page_box(store, page, max_depth);
    return *box_;
}

Result<bool, PdfError> contains_appearance_stream(const ObjectStore& store, const PdfDict& dict,
                                                  std::uint64_t max_depth) {
    // Entries are checked in dictionary order, so a resolution error before the first stream is
    // returned.
    for (const auto& [key, value] : dict.entries()) {
        auto resolved = resolve_optional(store, value, max_depth);
        if (!resolved) return std::move(resolved).error();
        if (*resolved && (*resolved)->as_stream()) return true;
    }
    return false;
}

Result<bool, PdfError> has_resolved_non_null(const ObjectStore& store, const PdfDict& dict, std::string_view key,
                                             std::uint64_t max_depth) {
    auto v = entry(store, dict, key, max_depth);
    if (!v) return std::move(v).error();
    // A missing key and an explicit null both give false.
    return *v && !(*v)->is_null();
}

std::optional<PdfObjectId> page_id(const PageEntry& page) {
    if (const auto* id = std::get_if<PdfObjectId>(&page.page)) return *id;
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// The parent tree.

namespace {

// Hands `take` each (key, value) pair of the number tree's /Nums, in search
// order (a node's /Nums before its /Kids, kids in order; only kids written
// as references are followed), until it returns true; the errors are those
// of a search that reaches the point where the walk stops.
template <class Take>
std::optional<PdfError> walk_number_tree(const ObjectStore& store, const PdfDict& root, const SafetyLimits& limits,
                                         Take&& take) {
    const TreeWalkPolicy policy{/*direct_kids=*/false, /*depth_first=*/false};
    // Keys that are not integers are skipped: pair answers false for them and the walk goes on.
    auto pair = [&](const PdfValue& key, const PdfValue& value) -> Result<bool, PdfError> {
        const std::int64_t* number = key.as_integer();
        return number && take(*number, value);
    };
    return walk_tree(store, PdfValue::dictionary(root), limits, policy,
                     [&](const PdfDict& node) -> Result<bool, PdfError> {
                         return for_each_tree_pair(store, node, "Nums", limits.max_reference_depth, pair);
                     });
}

}  // namespace

Result<std::optional<PdfValue>, PdfError> StructureLookup::find_number_tree_entry(const ObjectStore& store,
                                                                                  const PdfDict& node,
                                                                                  std::int64_t key,
                                                                                  const SafetyLimits& limits) {
    std::optional<PdfValue> found;
    // The first pair whose key matches wins, and returning true stops the walk there.
    auto error = walk_number_tree(store, node, limits, [&](std::int64_t k, const PdfValue& value) {
        if (k != key) return false;
        found = value;
        return true;
    });
    if (error) return std::move(*error);
    return found;
}

std::optional<PdfError> StructureLookup::prepare() {
    if (prepared_) return std::nullopt;
    // prepared_ is set before any reading, so the catalog and structure tree are read at most
    // once, and an error met here is returned only by this first call.
    prepared_ = true;
    const std::uint64_t max_depth = limits_.max_reference_depth;
    auto catalog = resolve_catalog(store_, max_depth);
    if (!catalog) return std::move(catalog).error();
    if (!*catalog) return std::nullopt;
    auto root = entry(store_, (*catalog)->dict, "StructTreeRoot", max_depth);
    if (!root) return std::move(root).error();
    if (!*root || !(*root)->as_dict()) return std::nullopt;
    const PdfDict& root_dict = *(*root)->as_dict();
    auto role_map = entry(store_, root_dict, "RoleMap", max_depth);
    if (!role_map) return std::move(role_map).error();
    if (*role_map && (*role_map)->as_dict()) role_map_ = std::move(**role_map);
    auto parent_tree = entry(store_, root_dict, "ParentTree", max_depth);
    if (!parent_tree) return std::move(parent_tree).error();
    // Without a parent-tree dictionary, has_parent_tree_ stays false and every later lookup finds
    // no element.
    if (!*parent_tree || !(*parent_tree)->as_dict()) return std::nullopt;
    has_parent_tree_ = true;
    // An indexing failure is stored, not returned: the entries read before it stay usable, and the
    // error is reported by lookups that miss.
    index_error_ = build_index(*(*parent_tree)->as_dict());
    return std::nullopt;
}

std::optional<PdfError> StructureLookup::build_index(const PdfDict& parent_tree) {
    return walk_number_tree(store_, parent_tree, limits_, [&](std::int64_t key, const PdfValue& value) {
        // try_emplace keeps the first value met for a repeated key, and returning false lets the
        // walk read every pair.
        index_.try_emplace(key, value);
        return false;
    });
}

Result<std::optional<PdfValue>, PdfError> StructureLookup::element_of(const PdfDict& annotation) {
    return element_of(resolved_integer(store_, annotation, "StructParent", limits_.max_reference_depth));
}

Result<std::optional<PdfValue>, PdfError> StructureLookup::element_of(
    const Result<std::optional<std::int64_t>, PdfError>& key) {
    const std::uint64_t max_depth = limits_.max_reference_depth;
    if (!key) return key.error();
    if (!*key) return std::optional<PdfValue>();
    if (auto error = prepare()) return std::move(*error);
    if (!has_parent_tree_) return std::optional<PdfValue>();
    auto found = index_.find(**key);
    if (found == index_.end()) {
        // A missing key may lie past the point where indexing failed, so the stored error is
        // returned instead of a plain miss.
        if (index_error_) return *index_error_;
        return std::optional<PdfValue>();
    }
    auto element = resolve_optional(store_, found->second, max_depth);
    if (!element) return std::move(element).error();
    // An entry that resolves to nothing, or to something that is not a dictionary, counts as no
    // element.
    if (!*element || !(*element)->as_dict()) return std::optional<PdfValue>();
    return element;
}

Result<std::optional<std::string_view>, PdfError> StructureLookup::standard_type(const PdfDict& element) {
    const PdfValue* s = element.get("S");
    const std::string* type = s ? s->as_name() : nullptr;
    if (!type) return std::optional<std::string_view>();
    if (is_interactive_type(*type)) return std::optional<std::string_view>(interactive_type(*type));
    // Found types and misses alike are cached by the written name, so each name follows the role
    // map only once.
    if (auto cached = standard_types_.find(*type); cached != standard_types_.end()) return cached->second;
    if (auto error = prepare()) return std::move(*error);
    std::optional<std::string_view> result;
    if (role_map_) {
        // A name met again is a cycle that can reach nothing new.
        const std::uint64_t max_depth = limits_.max_reference_depth;
        const PdfDict& role_map = *role_map_->as_dict();
        std::string current = *type;
        auto end = follow_role_map(
            current, limits_.max_object_count,
            [&](const std::string& name) { return resolved_name(store_, role_map, name, max_depth); },
            [](const std::string& name) { return is_interactive_type(name); }, [](const std::string&) {});
        if (!end) return std::move(end).error();
        // Only a chain ending in Stop gives a type, taken from the name current holds after the
        // walk; every other end leaves the result empty.
        if (*end == RoleChainEnd::Stop) result = interactive_type(current);
    }
    standard_types_.emplace(*type, result);
    return result;
}

Result<bool, PdfError> StructureLookup::has_language(const PdfDict& element) {
    return has_resolved_non_null(store_, element, "Lang", limits_.max_reference_depth);
}

// ---------------------------------------------------------------------------

Label::Node::~Node() {
    // Long chains are released one node at a time instead of recursively.
    std::shared_ptr<const Node> next = std::move(parent);
    while (next && next.use_count() == 1) next = std::move(next->parent);
}

Label::Label(std::string text) : node_(std::make_shared<const Node>(Node{nullptr, std::move(text)})) {}

// The new node shares this label's chain, so extending costs one node and never copies earlier
// text.
Label Label::extended(std::string piece) const {
    return Label(std::make_shared<const Node>(Node{node_, std::move(piece)}));
}

// Gathers pieces from the newest back to the root, sizes the output, then appends them root first:
// "AcroForm field 2" extended by " child 0" reads "AcroForm field 2 child 0".
std::string Label::text() const {
    std::vector<const std::string*> pieces;
    std::size_t length = 0;
    for (const Node* n = node_.get(); n; n = n->parent.get()) {
        pieces.push_back(&n->piece);
        length += n->piece.size();
    }
    std::string out;
    out.reserve(length);
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) out += **it;
    return out;
}

Result<const PdfArray*, PdfError> page_annotations(const ObjectStore& store, const PageEntry& page,
                                                   std::uint64_t max_depth) {
    const PdfDict* dict = page.resolve(store);
    const PdfValue* annots = dict ? dict->get("Annots") : nullptr;
    // A page that does not resolve, or that has no /Annots, gives a null array and no error; a
    // resolved value that is not an array also yields null through as_array.
    if (!annots) return static_cast<const PdfArray*>(nullptr);
    auto resolved = resolve_optional(store, *annots, max_depth);
    if (!resolved) return std::move(resolved).error();
    // The array node is shared with the store (or the page entry), which
    // outlives the caller.
    if (!*resolved) return static_cast<const PdfArray*>(nullptr);
    return (*resolved)->as_array();
}

}  // namespace orlune::interactive
