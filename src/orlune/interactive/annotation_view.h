// A typed view of one annotation dictionary (ISO 32000-1, 12.5.2): the
// entries the annotation, form and action inspectors read, each resolved on
// first use and kept, so a check asks the view instead of resolving the
// entry again. An entry that fails to resolve fails where it is first asked
// for, with the same error every later time.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orlune/vocabulary/error.h"
#include "orlune/vocabulary/limits.h"
#include "orlune/base/result.h"
#include "orlune/cos/model.h"
#include "orlune/interactive/interactive_support.h"

namespace orlune::interactive {

// The entries a view resolves and keeps.
enum class AnnotationEntry : std::uint8_t {
    Subtype,
    F,
    Rect,
    Contents,
    CA,
    C,
    IC,
    AP,
    StructParent,
    kCount,
};

class AnnotationView {
public:
    // Borrows all three; the dictionary must outlive the view.
    AnnotationView(const ObjectStore& store, const PdfDict& annotation, const SafetyLimits& limits)
        : store_(store), annotation_(annotation), max_depth_(limits.max_reference_depth) {}

    const PdfDict& dict() const { return annotation_; }

    // The entry resolved: null when the key or the object it names is
    // missing (a present null object is returned as one).
    Result<const PdfValue*, PdfError> entry(AnnotationEntry key);

    // /Subtype as a name, /F as an integer: absent when missing or of
    // another type.
    Result<std::optional<std::string_view>, PdfError> subtype();
    Result<std::optional<std::int64_t>, PdfError> flags();
    // /F has the Hidden bit.
    Result<bool, PdfError> hidden();

    // /Rect as four numbers.
    Result<std::optional<Rectangle>, PdfError> rect();
    // /Rect lies wholly outside the page's box; without /Rect the box is
    // not looked up and the annotation is inside.
    Result<bool, PdfError> outside_box(PageBoxCache& box, const PdfDict& page);
    // /Rect of zero width and height, compared as 32-bit floats within
    // 2^-23 (annotations) or as 64-bit floats within 2^-52 (widgets).
    Result<bool, PdfError> zero_rect();
    Result<bool, PdfError> zero_widget_rect();

    // /Contents resolves to something other than null; to a non-empty string.
    Result<bool, PdfError> has_contents();
    Result<bool, PdfError> has_non_empty_contents();

    // /CA as a number.
    Result<std::optional<double>, PdfError> opacity();
    // /C, else /IC, resolves to an array (/IC is read only without /C).
    Result<bool, PdfError> has_colour_array();

    // /AP resolved, and the /N of an /AP dictionary resolved (null when /AP
    // is no dictionary or has no /N).
    Result<const PdfValue*, PdfError> appearance();
    Result<const PdfValue*, PdfError> normal_appearance();

    // /FT of the annotation or its nearest /Parent ancestor that has one
    // (the widget's field, ISO 32000-1, 12.7.3.1); a /Parent met twice is a
    // ReferenceCycle error.
    Result<std::optional<std::string_view>, PdfError> field_type();
    // The nearest /TU up the field chain is a non-empty string. The chain
    // starts at the widget, or at its /Parent when that is a field (has
    // /FT): a widget merged with its field carries /TU itself.
    Result<bool, PdfError> has_non_empty_field_tu();

    // /StructParent as an integer.
    Result<std::optional<std::int64_t>, PdfError> struct_parent();

    // /A and /AA as written (the action walk follows them itself).
    const PdfValue* action() const { return annotation_.get("A"); }
    const PdfValue* additional_actions() const { return annotation_.get("AA"); }

private:
    using Resolved = Result<std::optional<PdfValue>, PdfError>;

    const ObjectStore& store_;
    const PdfDict& annotation_;
    std::uint64_t max_depth_;
    std::array<std::optional<Resolved>, static_cast<std::size_t>(AnnotationEntry::kCount)> entries_;
    std::optional<Resolved> normal_;
    std::optional<Result<std::optional<std::string>, PdfError>> field_type_;
};

}  // namespace orlune::interactive
