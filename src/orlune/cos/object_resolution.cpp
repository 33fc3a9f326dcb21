/*
 * Resolves indirect references to the value they end at and builds typed dictionary lookups on
 * that. Visited holds the ids met on one chain, eight inline and then, from the ninth on, all of
 * them in a hash set of packed keys. resolve makes a fresh Visited per call. resolve_optional
 * turns only a missing object into absence, and the resolved_* and has_* helpers go through it, so
 * cycles, depth overruns and unreadable objects reach callers as errors.
 */
#include "orlune/cos/object_resolution.h"

#include <algorithm>

#include "orlune/base/text_format.h"

namespace orlune {

namespace {
// Packs an id into one hash key: the object number shifted left 16 bits, OR'd with the generation,
// so object 5 generation 2 becomes 327682.
std::uint64_t key_of(PdfObjectId id) { return (static_cast<std::uint64_t>(id.object_number) << 16) | id.generation; }
}  // namespace

PdfError unreadable_object(PdfObjectId id) {
    return PdfError::parse(
        ReaderError{format_text("object {} {} could not be read", id.object_number, id.generation), false});
}

bool Visited::contains(PdfObjectId id) const {
    // Once spilled, the inline array is stale and only the hash set is consulted; nothing moves
    // the ids back inline, even after erases.
    if (spilled_) return heap_.contains(key_of(id));
    return std::find(inline_.begin(), inline_.begin() + inline_size_, id) != inline_.begin() + inline_size_;
}

bool Visited::insert(PdfObjectId id) {
    if (spilled_) return heap_.insert(key_of(id)).second;
    if (contains(id)) return false;
    // The ninth distinct id finds all eight slots full and falls through to the spill, which
    // copies the inline ids into the set before adding the new one.
    if (inline_size_ < inline_.size()) {
        inline_[inline_size_++] = id;
        return true;
    }
    for (std::size_t i = 0; i < inline_size_; ++i) heap_.insert(key_of(inline_[i]));
    spilled_ = true;
    heap_.insert(key_of(id));
    return true;
}

bool Visited::erase(PdfObjectId id) {
    if (spilled_) return heap_.erase(key_of(id)) > 0;
    auto end = inline_.begin() + inline_size_;
    auto it = std::find(inline_.begin(), end, id);
    if (it == end) return false;
    // Shifts the later entries down one slot so the first inline_size_ slots stay filled and in
    // insertion order.
    std::move(it + 1, end, it);
    --inline_size_;
    return true;
}

Result<PdfValue, PdfError> resolve(const ObjectStore& store, const PdfValue& value, std::uint64_t max_depth) {
    Visited visited;
    std::uint64_t followed = 0;
    const PdfValue* current = &value;
    while (true) {
        auto id = current->as_reference();
        if (!id) return *current;
        // A repeat means the chain loops, and it is reported before the repeated id is looked up
        // again.
        if (!visited.insert(*id)) return PdfError::reference_cycle(*id);
        const PdfValue* target = store.lookup(*id);
        if (!target) return PdfError::unexpected_object("missing indirect object");
        if (target->is_null() && store.unreadable(*id)) return unreadable_object(*id);
        // Counts references followed, tested after the missing and unreadable checks: with
        // max_depth 1 a reference to 7 returns 7, but a reference to a reference to 7 fails on the
        // second step; with 0 any reference to an existing object fails.
        if (followed == max_depth) return PdfError::reference_depth(max_depth);
        ++followed;
        current = target;
    }
}

Result<std::optional<PdfValue>, PdfError> resolve_optional(const ObjectStore& store, const PdfValue& value,
                                                           std::uint64_t max_depth) {
    auto r = resolve(store, value, max_depth);
    if (r.ok()) return std::optional<PdfValue>(std::move(r).value());
    // Reference cycles, depth overruns and unreadable objects are passed on unchanged.
    if (r.error().kind == PdfError::Kind::UnexpectedObject) return std::optional<PdfValue>();
    return std::move(r).error();
}

namespace {
// Resolves dict[key]; absent when the key or the object is missing.
Result<std::optional<PdfValue>, PdfError> resolved_entry(const ObjectStore& store, const PdfDict& dict,
                                                         std::string_view key, std::uint64_t max_depth) {
    const PdfValue* v = dict.get(key);
    if (!v) return std::optional<PdfValue>();
    return resolve_optional(store, *v, max_depth);
}
}  // namespace

Result<std::optional<bool>, PdfError> resolved_bool(const ObjectStore& store, const PdfDict& dict,
                                                    std::string_view key, std::uint64_t max_depth) {
    auto r = resolved_entry(store, dict, key, max_depth);
    if (!r) return std::move(r).error();
    if (!r->has_value()) return std::optional<bool>();
    auto* b = (*r)->as_bool();
    return b ? std::optional<bool>(*b) : std::nullopt;
}

Result<std::optional<std::int64_t>, PdfError> resolved_integer(const ObjectStore& store, const PdfDict& dict,
                                                               std::string_view key, std::uint64_t max_depth) {
    auto r = resolved_entry(store, dict, key, max_depth);
    if (!r) return std::move(r).error();
    if (!r->has_value()) return std::optional<std::int64_t>();
    auto* i = (*r)->as_integer();
    return i ? std::optional<std::int64_t>(*i) : std::nullopt;
}

Result<std::optional<std::string>, PdfError> resolved_name(const ObjectStore& store, const PdfDict& dict,
                                                           std::string_view key, std::uint64_t max_depth) {
    auto r = resolved_entry(store, dict, key, max_depth);
    if (!r) return std::move(r).error();
    if (!r->has_value()) return std::optional<std::string>();
    auto* n = (*r)->as_name();
    return n ? std::optional<std::string>(*n) : std::nullopt;
}

Result<bool, PdfError> has_non_empty_string_entry(const ObjectStore& store, const PdfDict& dict, std::string_view key,
                                                  std::uint64_t max_depth) {
    auto r = resolved_entry(store, dict, key, max_depth);
    if (!r) return std::move(r).error();
    if (!r->has_value()) return false;
    auto* s = (*r)->as_string();
    return s && !s->bytes.empty();
}

Result<bool, PdfError> has_non_null_entry(const ObjectStore& store, const PdfDict& dict, std::string_view key,
                                          std::uint64_t max_depth) {
    auto r = resolved_entry(store, dict, key, max_depth);
    if (!r) return std::move(r).error();
    // A reference to the null object counts as absent here, unlike contains_key, which sees only
    // the reference and reports it present.
    return r->has_value() && !(*r)->is_null();
}

bool contains_key(const PdfDict& dict, std::string_view key) {
    const PdfValue* v = dict.get(key);
    return v && !v->is_null();
}

std::optional<double> object_number(const PdfValue& value) {
    if (auto* i = value.as_integer()) return static_cast<double>(*i);
    if (auto* r = value.as_real()) return static_cast<double>(r->value);
    return std::nullopt;
}

const PdfDict* dictionary_based(const PdfValue& value) {
    if (auto* d = value.as_dict()) return d;
    if (auto* s = value.as_stream()) return &s->dict;
    return nullptr;
}

}  // namespace orlune
