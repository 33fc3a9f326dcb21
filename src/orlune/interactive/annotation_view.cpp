/*
 * Backs the lazily resolving annotation view. Each keyed entry is looked up in the annotation
 * dictionary and resolved through the object store at most once, and the result is kept in
 * `entries_`, whether it is a value, a missing entry or an error. The typed accessors (subtype,
 * flags, rect, opacity and so on) all go through `entry()` and then narrow the resolved value to
 * the type they need. `normal_appearance` and `field_type` keep caches of their own.
 * `has_non_empty_field_tu` is the one accessor that resolves again on every call.
 */
#include "orlune/interactive/annotation_view.h"

#include <cmath>
#include <utility>

#include "orlune/cos/object_resolution.h"
#include "orlune/cos/parent_chain.h"

namespace orlune::interactive {

namespace {

// Indexed by the enumerator's value in `entry()`, so the order of these keys must match the order
// of `AnnotationEntry`.
constexpr std::array<std::string_view, static_cast<std::size_t>(AnnotationEntry::kCount)> kKeys = {
    "Subtype", "F", "Rect", "Contents", "CA", "C", "IC", "AP", "StructParent"};

// /F Hidden (ISO 32000-1, 12.5.3).
constexpr std::int64_t kFlagHidden = 2;

}  // namespace

// The first call fills the slot and later calls only read it. A missing key is stored as a
// successful empty optional, so absent keys are not looked up again. A failed resolution is stored
// too and handed back on every later call.
Result<const PdfValue*, PdfError> AnnotationView::entry(AnnotationEntry key) {
    auto& slot = entries_[static_cast<std::size_t>(key)];
    if (!slot) {
        const PdfValue* written = annotation_.get(kKeys[static_cast<std::size_t>(key)]);
        slot = written ? resolve_optional(store_, *written, max_depth_) : Resolved(std::optional<PdfValue>());
    }
    // A stored error is copied out, and the slot keeps it for the next caller.
    if (!*slot) return slot->error();
    const std::optional<PdfValue>& value = **slot;
    // Points into the cached optional, so the pointer stays valid for as long as the view lives,
    // because a filled slot is never replaced.
    return value ? &*value : static_cast<const PdfValue*>(nullptr);
}

Result<std::optional<std::string_view>, PdfError> AnnotationView::subtype() {
    auto value = entry(AnnotationEntry::Subtype);
    if (!value) return std::move(value).error();
    // A /Subtype that resolves to a string, number or anything else but a name reads as absent,
    // just like a missing one.
    const std::string* name = *value ? (*value)->as_name() : nullptr;
    return name ? std::optional<std::string_view>(*name) : std::nullopt;
}

Result<std::optional<std::int64_t>, PdfError> AnnotationView::flags() {
    auto value = entry(AnnotationEntry::F);
    if (!value) return std::move(value).error();
    const std::int64_t* number = *value ? (*value)->as_integer() : nullptr;
    return number ? std::optional<std::int64_t>(*number) : std::nullopt;
}

Result<bool, PdfError> AnnotationView::hidden() {
    auto f = flags();
    if (!f) return std::move(f).error();
    // A missing or non-integer /F counts as not hidden; for example /F 6 has bit 2 set, so the
    // annotation is hidden.
    return *f && (**f & kFlagHidden) != 0;
}

Result<std::optional<Rectangle>, PdfError> AnnotationView::rect() {
    auto value = entry(AnnotationEntry::Rect);
    if (!value) return std::move(value).error();
    // A missing /Rect gives an empty optional without calling `rectangle()`, and a present one is
    // handed to `rectangle()` and its result returned as is.
    if (!*value) return std::optional<Rectangle>();
    return rectangle(**value);
}

Result<bool, PdfError> AnnotationView::outside_box(PageBoxCache& cache, const PdfDict& page) {
    auto r = rect();
    if (!r) return std::move(r).error();
    // With no /Rect the page box is never fetched, so a page whose annotations all lack /Rect
    // costs no box lookup.
    if (!*r) return false;
    auto box = cache.get(store_, page, max_depth_);
    if (!box) return std::move(box).error();
    return rect_outside_box(*r, *box);
}

Result<bool, PdfError> AnnotationView::zero_rect() {
    auto r = rect();
    if (!r) return std::move(r).error();
    if (!*r) return false;
    const Rectangle& v = **r;
    const float epsilon = 1.1920929e-7f;  // 2^-23
    // Both corners are narrowed to float before subtracting, so gaps below float precision vanish:
    // [10 20 10.0000001 20] becomes equal floats and counts as zero width.
    auto near = [&](double a, double b) {
        return std::fabs(static_cast<float>(a) - static_cast<float>(b)) <= epsilon;
    };
    return near(v[0], v[2]) && near(v[1], v[3]);
}

Result<bool, PdfError> AnnotationView::zero_widget_rect() {
    auto r = rect();
    if (!r) return std::move(r).error();
    if (!*r) return false;
    const Rectangle& v = **r;
    const double epsilon = 2.220446049250313e-16;  // 2^-52
    // Compared in double precision, so the same [10 20 10.0000001 20] counts as nonzero width here
    // but as zero in `zero_rect()`.
    return std::fabs(v[0] - v[2]) <= epsilon && std::fabs(v[1] - v[3]) <= epsilon;
}

Result<bool, PdfError> AnnotationView::has_contents() {
    auto value = entry(AnnotationEntry::Contents);
    if (!value) return std::move(value).error();
    // An explicitly written null /Contents, direct or by reference, counts as no contents.
    return *value && !(*value)->is_null();
}

Result<bool, PdfError> AnnotationView::has_non_empty_contents() {
    auto value = entry(AnnotationEntry::Contents);
    if (!value) return std::move(value).error();
    const PdfString* text = *value ? (*value)->as_string() : nullptr;
    // True only for a string with at least one byte; a name, number or empty string gives false.
    return text && !text->bytes.empty();
}

Result<std::optional<double>, PdfError> AnnotationView::opacity() {
    auto value = entry(AnnotationEntry::CA);
    if (!value) return std::move(value).error();
    if (!*value) return std::optional<double>();
    // A missing /CA gives an empty optional; a present one goes through `object_number()` and its
    // result is returned as is.
    return object_number(**value);
}

Result<bool, PdfError> AnnotationView::has_colour_array() {
    for (AnnotationEntry key : {AnnotationEntry::C, AnnotationEntry::IC}) {
        auto value = entry(key);
        if (!value) return std::move(value).error();
        // /IC is read only when /C is missing or not an array. An error while resolving /C returns
        // before /IC is tried.
        if (*value && (*value)->as_array()) return true;
    }
    return false;
}

Result<const PdfValue*, PdfError> AnnotationView::appearance() { return entry(AnnotationEntry::AP); }

Result<const PdfValue*, PdfError> AnnotationView::normal_appearance() {
    // Caches /N separately from the entries. An /AP that is missing or is not a dictionary caches
    // an empty result, so the lookup is not repeated.
    if (!normal_) {
        auto ap = appearance();
        if (!ap) return std::move(ap).error();
        const PdfDict* dict = *ap ? (*ap)->as_dict() : nullptr;
        const PdfValue* written = dict ? dict->get("N") : nullptr;
        normal_ = written ? resolve_optional(store_, *written, max_depth_) : Resolved(std::optional<PdfValue>());
    }
    if (!*normal_) return normal_->error();
    const std::optional<PdfValue>& value = **normal_;
    return value ? &*value : static_cast<const PdfValue*>(nullptr);
}

Result<std::optional<std::string_view>, PdfError> AnnotationView::field_type() {
    if (!field_type_) {
        std::optional<std::string> found;
        // Stops at the first node, starting with the annotation itself, whose /FT resolves to a
        // name. A non-name /FT lets the walk go on upward.
        auto visit = [&](const PdfDict& node) -> Result<bool, PdfError> {
            auto type = resolved_name(store_, node, "FT", max_depth_);
            if (!type) return std::move(type).error();
            found = std::move(*type);
            return found.has_value();
        };
        auto error = walk_parent_chain(store_, annotation_, std::nullopt, max_depth_, {}, visit);
        // Either outcome, a walk error or the found type, is cached, so a /Parent cycle fails the
        // same way on every call.
        if (error)
            field_type_ = std::move(*error);
        else
            field_type_ = std::move(found);
    }
    if (!*field_type_) return field_type_->error();
    const std::optional<std::string>& type = **field_type_;
    return type ? std::optional<std::string_view>(*type) : std::nullopt;
}

Result<bool, PdfError> AnnotationView::has_non_empty_field_tu() {
    PdfValue holder;
    const PdfDict* node = &annotation_;
    std::optional<PdfObjectId> start_id;
    // Moves the start up to the /Parent only when it is a dictionary carrying /FT. Otherwise the
    // widget itself starts the chain.
    if (const PdfValue* parent = annotation_.get("Parent")) {
        auto resolved = resolve_optional(store_, *parent, max_depth_);
        if (!resolved) return std::move(resolved).error();
        if (*resolved && (*resolved)->as_dict() && (*resolved)->as_dict()->contains("FT")) {
            // The parent's reference id is passed as the walk's starting id; it stays empty when
            // /Parent is written inline.
            start_id = parent->as_reference();
            // `holder` owns the resolved parent, and `node` points into it, so `holder` must stay
            // untouched until the walk ends.
            holder = std::move(**resolved);
            node = holder.as_dict();
        }
    }
    std::optional<bool> found;
    auto error = walk_parent_chain(store_, *node, start_id, max_depth_, {},
                                   [&](const PdfDict& field) -> Result<bool, PdfError> {
                                       // Nodes without /TU are passed over. The first node that
                                       // has one decides, so an empty /TU there gives false even
                                       // if an ancestor has a good one.
                                       if (!contains_key(field, "TU")) return false;
                                       auto tu = has_non_empty_string_entry(store_, field, "TU", max_depth_);
                                       if (!tu) return std::move(tu).error();
                                       found = *tu;
                                       return true;
                                   });
    if (error) return std::move(*error);
    // No /TU anywhere on the chain gives false.
    return found.value_or(false);
}

Result<std::optional<std::int64_t>, PdfError> AnnotationView::struct_parent() {
    auto value = entry(AnnotationEntry::StructParent);
    if (!value) return std::move(value).error();
    const std::int64_t* number = *value ? (*value)->as_integer() : nullptr;
    return number ? std::optional<std::int64_t>(*number) : std::nullopt;
}

}  // namespace orlune::interactive
