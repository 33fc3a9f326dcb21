// The annotation view: the entries the annotation, form and action
// inspectors read, typed and resolved once; the field chain behind a widget;
// and unreadable entries failing as a direct resolution does.
#include <gtest/gtest.h>

#include "orlune/cos/object_resolution.h"
#include "orlune/interactive/annotation_view.h"
#include "support/pdf_builders.h"

namespace orlune {
namespace {

using namespace orlune::testing;
using interactive::AnnotationEntry;
using interactive::AnnotationView;
using interactive::PageBoxCache;
using interactive::Rectangle;

// Builds a PDF array of reals from doubles. Each value is narrowed to a 32-bit float first, so
// 1e-9 becomes the nearest float rather than staying a double, which the zero-rectangle test
// relies on.
PdfValue numbers(std::vector<double> values) {
    std::vector<PdfValue> items;
    for (double v : values) items.push_back(PdfValue::real(static_cast<float>(v)));
    return array(std::move(items));
}

// The widget holds /Rect only as a reference to object 5, and /FT and /TU only on its parent
// field, object 6. So these getters pass only if the view resolves references and follows /Parent.
TEST(AnnotationView, ReadsAWidgetAndItsField) {
    const ObjectStore store =
        StoreBuilder()
            .add(5, numbers({200, 200, 300, 300}))
            .add(6, dict({{"FT", name("Btn")}, {"TU", str("Accept")}, {"Kids", array({ref(7)})}}))
            .add(7, dict({{"Subtype", name("Widget")},
                          {"F", integer(4)},
                          {"Rect", ref(5)},
                          {"Parent", ref(6)},
                          {"Contents", str("")},
                          {"CA", PdfValue::real(0.5f)},
                          {"C", name("not-an-array")},
                          {"IC", array({integer(1)})},
                          {"AP", dict({{"N", ref(8)}})},
                          {"StructParent", integer(3)},
                          {"A", dict({{"S", name("JavaScript")}})}}))
            .add(8, dict({{"On", ref(9)}}))
            .build();
    // The view reads entries from this dictionary and resolves any references through the store
    // given with it.
    const PdfDict& widget = *store.lookup(oid(7))->as_dict();
    AnnotationView view(store, widget, SafetyLimits{});

    EXPECT_EQ(*view.subtype(), "Widget");
    EXPECT_EQ(*view.flags(), 4);
    // /F 4 is the print bit alone; the hidden bit (value 2) is clear.
    EXPECT_FALSE(*view.hidden());
    EXPECT_EQ(*view.rect(), (Rectangle{200, 200, 300, 300}));
    EXPECT_FALSE(*view.zero_rect());
    // /Contents is present but empty, so the two contents getters disagree.
    EXPECT_TRUE(*view.has_contents());
    EXPECT_FALSE(*view.has_non_empty_contents());
    EXPECT_EQ(*view.opacity(), 0.5);
    EXPECT_TRUE(*view.has_colour_array());  // /IC, /C being no array
    // Object 8 is a dictionary of states, not a stream, yet normal_appearance still returns the
    // resolved /N value.
    ASSERT_NE(*view.normal_appearance(), nullptr);
    EXPECT_NE((*view.normal_appearance())->as_dict(), nullptr);
    EXPECT_EQ(*view.field_type(), "Btn");          // from the parent field
    EXPECT_TRUE(*view.has_non_empty_field_tu());   // likewise
    EXPECT_EQ(*view.struct_parent(), 3);
    // action() and additional_actions() return pointers rather than results: /A is a direct
    // dictionary here, and there is no /AA.
    ASSERT_NE(view.action(), nullptr);
    EXPECT_EQ(view.additional_actions(), nullptr);
    // A resolved entry is kept: the same value when asked again.
    EXPECT_EQ(*view.entry(AnnotationEntry::Rect), *view.entry(AnnotationEntry::Rect));

    // Against the page's box: outside a 100 x 100 page, inside a larger one.
    PageBoxCache small;
    // The rect [200 200 300 300] lies wholly beyond [0 0 100 100].
    const PdfDict page = make_dict({{"MediaBox", numbers({0, 0, 100, 100})}});
    EXPECT_TRUE(*view.outside_box(small, page));
    PageBoxCache large;
    // The 1 x 1 /MediaBox alone would put the rect outside. The 250 x 250 /CropBox, which overlaps
    // the rect from 200 to 250, decides instead, so /CropBox wins.
    const PdfDict big_page = make_dict({{"CropBox", numbers({0, 0, 250, 250})}, {"MediaBox", numbers({0, 0, 1, 1})}});
    EXPECT_FALSE(*view.outside_box(large, big_page));
}

// Every entry here is absent, wrongly typed or points at a missing object. Each getter is
// dereferenced, so all of these must read as absent values, not as errors. Object 5, the /Parent
// of the second case, has an integer /TU and no /FT, so the field lookups find nothing either.
TEST(AnnotationView, MissingAndWrongTypedEntries) {
    const ObjectStore store = StoreBuilder().add(5, dict({{"TU", integer(1)}})).build();
    struct Case {
        const char* what;
        PdfDict annotation;
    };
    const std::vector<Case> cases = {
        {"empty", make_dict({})},
        {"wrong types", make_dict({{"Subtype", str("Link")}, {"F", PdfValue::real(2.0f)}, {"Rect", numbers({1, 2, 3})},
                                   {"Contents", PdfValue::null()}, {"CA", name("x")}, {"C", integer(0)},
                                   {"AP", array({})}, {"StructParent", str("1")}, {"Parent", ref(5)}})},
        {"missing objects", make_dict({{"Subtype", ref(40)}, {"F", ref(41)}, {"Rect", ref(42)},
                                       {"Contents", ref(43)}, {"CA", ref(44)}, {"AP", ref(45)}, {"Parent", ref(46)}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnnotationView view(store, c.annotation, SafetyLimits{});
        EXPECT_EQ(*view.subtype(), std::nullopt);
        EXPECT_EQ(*view.flags(), std::nullopt);
        EXPECT_FALSE(*view.hidden());
        EXPECT_EQ(*view.rect(), std::nullopt);
        EXPECT_FALSE(*view.zero_rect());
        EXPECT_FALSE(*view.zero_widget_rect());
        EXPECT_FALSE(*view.has_contents());
        EXPECT_FALSE(*view.has_non_empty_contents());
        EXPECT_EQ(*view.opacity(), std::nullopt);
        EXPECT_FALSE(*view.has_colour_array());
        EXPECT_EQ(*view.normal_appearance(), nullptr);
        EXPECT_EQ(*view.field_type(), std::nullopt);
        EXPECT_FALSE(*view.has_non_empty_field_tu());
        EXPECT_EQ(*view.struct_parent(), std::nullopt);
        // Without a /Rect the page's box is not looked up: a page whose
        // /Parent loops gives no error.
        PageBoxCache box;
        // Object 60 is its own /Parent, so any walk up the page tree for an inherited box would
        // loop. The ok result shows that outside_box stops before touching the page when /Rect is
        // unusable.
        const PdfDict looping_page = make_dict({{"Parent", ref(60)}});
        const ObjectStore loop = StoreBuilder().add(60, dict({{"Parent", ref(60)}})).build();
        AnnotationView in_loop(loop, c.annotation, SafetyLimits{});
        EXPECT_FALSE(*in_loop.outside_box(box, looping_page));
    }
}

TEST(AnnotationView, ZeroRectanglesAtTheirPrecisions) {
    const ObjectStore store = StoreBuilder().build();
    // 1e-9 wide: zero as 32-bit floats within 2^-23, not as 64-bit ones within 2^-52.
    const PdfDict near = make_dict({{"Rect", numbers({0, 0, 1e-9, 0})}});
    AnnotationView view(store, near, SafetyLimits{});
    // zero_rect compares at 32-bit precision and zero_widget_rect at 64-bit precision, so the same
    // rect gives opposite answers. The height is exactly zero, so only the width decides.
    EXPECT_TRUE(*view.zero_rect());
    EXPECT_FALSE(*view.zero_widget_rect());
    // x1 == x2 and y1 == y2, mixing an integer 5 with a real 5.0, so the rect is zero at both
    // precisions.
    const PdfDict exact = make_dict({{"Rect", array({integer(5), integer(7), PdfValue::real(5.0f), integer(7)})}});
    AnnotationView point(store, exact, SafetyLimits{});
    EXPECT_TRUE(*point.zero_rect());
    EXPECT_TRUE(*point.zero_widget_rect());
}

// Objects 5 and 6 refer to each other, so /Rect never reaches a value. Objects 7 and 8 are each
// other's /Parent.
TEST(AnnotationView, CyclesFailAsBeforeAndKeepFailing) {
    // /Rect through a reference cycle; a /Parent chain that loops back.
    const ObjectStore store = StoreBuilder()
                                  .add(5, ref(6))
                                  .add(6, ref(5))
                                  .add(7, dict({{"Parent", ref(8)}}))
                                  .add(8, dict({{"Parent", ref(7)}}))
                                  .add(9, dict({{"Rect", ref(5)}, {"Parent", ref(7)}, {"Subtype", name("Widget")}}))
                                  .build();
    AnnotationView view(store, *store.lookup(oid(9))->as_dict(), SafetyLimits{});
    // A direct resolution of the same reference, under the same depth limit, sets the expected
    // failure; the view must repeat its message exactly.
    auto direct = resolve_optional(store, ref(5), SafetyLimits{}.max_reference_depth);
    ASSERT_FALSE(direct.ok());
    // The second ask must fail with the same message as the first: a failed entry does not turn
    // into a success or a different error.
    for (int ask = 0; ask < 2; ++ask) {
        auto rect = view.zero_rect();
        ASSERT_FALSE(rect.ok());
        EXPECT_EQ(rect.error().message(), direct.error().message());
    }
    PageBoxCache box;
    // outside_box needs /Rect, so the /Rect cycle surfaces here even against an empty page
    // dictionary.
    auto outside = view.outside_box(box, make_dict({}));
    ASSERT_FALSE(outside.ok());
    EXPECT_EQ(outside.error().kind, PdfError::Kind::ReferenceCycle);

    // The field chain meets object 7 again: a cycle naming it, kept.
    for (int ask = 0; ask < 2; ++ask) {
        auto type = view.field_type();
        ASSERT_FALSE(type.ok());
        EXPECT_EQ(type.error().message(), PdfError::reference_cycle(oid(7)).message());
    }
    auto tu = view.has_non_empty_field_tu();
    ASSERT_FALSE(tu.ok());
    EXPECT_EQ(tu.error().kind, PdfError::Kind::ReferenceCycle);
    // Entries that resolve are unaffected.
    EXPECT_EQ(*view.subtype(), "Widget");
}

}  // namespace
}  // namespace orlune
