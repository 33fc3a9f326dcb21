/*
 * Implements StructElementView's lookups and two free helpers over a structure element dictionary.
 * entry resolves one StructEntry key on its first call and stores the Result, error included, in
 * entries_. has_language, string, has_string and has_non_empty_string all go through entry, so
 * they share that cache and its errors.
 */
#include "orlune/structure/struct_element_view.h"

namespace orlune::structure {

namespace {

// Must follow StructEntry's order, since entry indexes this array by the enum's value.
constexpr std::array<std::string_view, static_cast<std::size_t>(StructEntry::kCount)> kKeys = {
    "K", "Lang", "Alt", "ActualText", "E", "ID", "A", "C"};

}  // namespace

// Integers are tested first; a dictionary whose /Type is neither MCR nor OBJR, or that has no
// /Type, is taken as an Element, and any other value is Other.
StructKidKind struct_kid_kind(const PdfValue& resolved_kid) {
    if (resolved_kid.as_integer()) return StructKidKind::Mcid;
    const PdfDict* dict = resolved_kid.as_dict();
    if (!dict) return StructKidKind::Other;
    if (const auto type = dict->type()) {
        if (*type == "MCR") return StructKidKind::MarkedContentReference;
        if (*type == "OBJR") return StructKidKind::ObjectReference;
    }
    return StructKidKind::Element;
}

const std::string* structure_type(const PdfDict& element) {
    const PdfValue* s = element.get("S");
    return s ? s->as_name() : nullptr;
}

std::optional<std::string_view> StructElementView::standard_type() const {
    const std::string* written = type();
    if (!written) return std::nullopt;
    return roles_.standard_type(*written);
}

std::optional<PdfObjectId> StructElementView::page(std::optional<PdfObjectId> inherited) const {
    if (const PdfValue* pg = element_.get("Pg"); pg && pg->as_reference()) return pg->as_reference();
    return inherited;
}

Result<const PdfValue*, PdfError> StructElementView::entry(StructEntry key) {
    auto& slot = entries_[static_cast<std::size_t>(key)];
    if (!slot) {
        const PdfValue* written = element_.get(kKeys[static_cast<std::size_t>(key)]);
        // A missing key stores a successful empty optional, so later calls skip the dictionary
        // lookup as well.
        slot = written ? resolve_optional(store_, *written, max_depth_) : Resolved(std::optional<PdfValue>());
    }
    // A failed resolution stays in the slot, so every later call for that key returns the same
    // error.
    if (!*slot) return slot->error();
    const std::optional<PdfValue>& value = **slot;
    return value ? &*value : static_cast<const PdfValue*>(nullptr);
}

Result<bool, PdfError> StructElementView::has_language() {
    auto lang = entry(StructEntry::Lang);
    if (!lang) return std::move(lang).error();
    // A key that resolves to a null object counts as no language, the same as an absent key.
    return *lang && !(*lang)->is_null();
}

Result<std::optional<std::string_view>, PdfError> StructElementView::string(StructEntry key) {
    auto value = entry(key);
    if (!value) return std::move(value).error();
    const PdfString* text = *value ? (*value)->as_string() : nullptr;
    return text ? std::optional<std::string_view>(text->bytes) : std::nullopt;
}

Result<bool, PdfError> StructElementView::has_string(StructEntry key) {
    auto text = string(key);
    if (!text) return std::move(text).error();
    return text->has_value();
}

Result<bool, PdfError> StructElementView::has_non_empty_string(StructEntry key) {
    auto text = string(key);
    if (!text) return std::move(text).error();
    // An absent entry, a non-string value and an empty string all give false.
    return *text && !(*text)->empty();
}

}  // namespace orlune::structure
