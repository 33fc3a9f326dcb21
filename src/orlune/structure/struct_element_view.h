// A typed view of one structure element dictionary (ISO 32000-1, 14.7.2):
// its type as written and as a standard type through the role map, its /K
// kids, /P, /Pg, and the entries the structure checks read (/Lang, /Alt,
// /ActualText, /E, /ID, /A attributes, /C classes), each resolved on first
// use and kept. An entry that fails to resolve fails where it is first
// asked for, with the same error every later time.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "orlune/vocabulary/error.h"
#include "orlune/vocabulary/limits.h"
#include "orlune/base/result.h"
#include "orlune/cos/model.h"
#include "orlune/cos/object_resolution.h"
#include "orlune/structure/structure_tree.h"

namespace orlune::structure {

// The entries a view resolves and keeps.
enum class StructEntry : std::uint8_t {
    K,
    Lang,
    Alt,
    ActualText,
    E,
    ID,
    A,
    C,
    kCount,
};

// What one resolved /K item is (ISO 32000-1, 14.7.4): a marked-content id,
// a marked-content reference (/Type /MCR), an object reference (/Type
// /OBJR), or another dictionary, which is taken as a structure element.
enum class StructKidKind : std::uint8_t { Mcid, MarkedContentReference, ObjectReference, Element, Other };
StructKidKind struct_kid_kind(const PdfValue& resolved_kid);

// Hands `visit` (Result<bool, PdfError>(const PdfDict& attributes,
// const std::optional<std::string>& owner)) each attribute object of an
// /A value (or of a class map entry) that is already resolved: the value
// itself or, for an array, each of its first max_object_count items,
// resolved, that is a dictionary, with its /O resolved as a name. Stops when
// `visit` answers true and then answers true itself.
template <class Visit>
Result<bool, PdfError> for_each_attribute_object(const ObjectStore& store, const PdfValue& resolved,
                                                 std::uint64_t max_depth, std::uint64_t max_count, Visit&& visit) {
    auto one = [&](const PdfValue& item) -> Result<bool, PdfError> {
        auto attribute = resolve_optional(store, item, max_depth);
        if (!attribute) return std::move(attribute).error();
        if (!*attribute || !(*attribute)->as_dict()) return false;
        const PdfDict& dict = *(*attribute)->as_dict();
        auto owner = resolved_name(store, dict, "O", max_depth);
        if (!owner) return std::move(owner).error();
        return visit(dict, static_cast<const std::optional<std::string>&>(*owner));
    };
    if (const PdfArray* array = resolved.as_array()) {
        const std::uint64_t n = std::min<std::uint64_t>(array->size(), max_count);
        for (std::uint64_t i = 0; i < n; ++i) {
            auto stop = one((*array)[i]);
            if (!stop || *stop) return stop;
        }
        return false;
    }
    return one(resolved);
}

// A structure element's /S when written directly as a name (a structure
// type is never looked up through a reference).
const std::string* structure_type(const PdfDict& element);

class StructElementView {
public:
    // Borrows the store, the dictionary and the role resolver, which must
    // outlive the view. `max_depth` bounds every reference chain it follows.
    StructElementView(const ObjectStore& store, const PdfDict& element, std::optional<PdfObjectId> id,
                      const RoleResolver& roles, std::uint64_t max_depth, std::uint64_t max_count)
        : store_(store), element_(element), id_(id), roles_(roles), max_depth_(max_depth), max_count_(max_count) {}

    const PdfDict& dict() const { return element_; }
    std::optional<PdfObjectId> id() const { return id_; }
    std::uint64_t max_depth() const { return max_depth_; }

    // /S as structure_type reads it, and the standard type it stands for.
    const std::string* type() const { return structure_type(element_); }
    std::optional<std::string_view> standard_type() const;

    // /P is present and not null.
    bool has_parent() const { return contains_key(element_, "P"); }
    // /Pg when written as a reference, else `inherited`.
    std::optional<PdfObjectId> page(std::optional<PdfObjectId> inherited) const;
    // /K as written.
    const PdfValue* kids_entry() const { return element_.get("K"); }

    // The entry resolved: null when the key or the object it names is
    // missing (a present null object is returned as one).
    Result<const PdfValue*, PdfError> entry(StructEntry key);
    Result<const PdfValue*, PdfError> kids() { return entry(StructEntry::K); }

    // /Lang resolves to something other than null.
    Result<bool, PdfError> has_language();
    // The entry resolves to a string; to a non-empty string.
    Result<bool, PdfError> has_string(StructEntry key);
    Result<bool, PdfError> has_non_empty_string(StructEntry key);
    // The entry's string bytes, when it resolves to a string.
    Result<std::optional<std::string_view>, PdfError> string(StructEntry key);

    // Each attribute object of /A, as for_each_attribute_object.
    template <class Visit>
    Result<bool, PdfError> for_each_attribute(Visit&& visit) {
        auto a = entry(StructEntry::A);
        if (!a) return std::move(a).error();
        if (!*a) return false;
        return for_each_attribute_object(store_, **a, max_depth_, max_count_, std::forward<Visit>(visit));
    }

private:
    using Resolved = Result<std::optional<PdfValue>, PdfError>;

    const ObjectStore& store_;
    const PdfDict& element_;
    std::optional<PdfObjectId> id_;
    const RoleResolver& roles_;
    std::uint64_t max_depth_;
    std::uint64_t max_count_;
    std::array<std::optional<Resolved>, static_cast<std::size_t>(StructEntry::kCount)> entries_;
};

}  // namespace orlune::structure
