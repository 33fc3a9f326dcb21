// The structure element view: the type through the role map, kids of each
// kind, text entries resolved once and typed, attribute objects, and
// unreadable entries failing with the error a direct resolution gives.
#include <gtest/gtest.h>

#include "orlune/cos/object_resolution.h"
#include "orlune/structure/struct_element_view.h"
#include "support/pdf_builders.h"

namespace orlune {
namespace {

using namespace orlune::testing;
using structure::RoleResolver;
using structure::StructElementView;
using structure::StructEntry;
using structure::StructKidKind;

constexpr std::uint64_t kDepth = 32;
constexpr std::uint64_t kCount = 1000;

TEST(StructElementView, ReadsTheEntriesOfAnElement) {
    const ObjectStore store = StoreBuilder()
                                  .add(5, str("Figure of a cat"))
                                  .add(6, array({integer(0), ref(7)}))
                                  .add(7, dict({{"Type", name("MCR")}, {"MCID", integer(1)}}))
                                  .add(8, dict({{"Type", name("OBJR")}, {"Obj", ref(9)}}))
                                  .build();
    const RoleResolver roles(RoleMap{{"Picture", "Figure"}}, kCount);
    const PdfDict element = make_dict({{"S", name("Picture")},
                                       {"P", ref(2)},
                                       {"Pg", ref(4)},
                                       {"K", ref(6)},
                                       {"Alt", ref(5)},
                                       {"ActualText", str("")},
                                       {"Lang", PdfValue::null()},
                                       {"ID", name("not-a-string")}});
    StructElementView view(store, element, oid(3), roles, kDepth, kCount);

    ASSERT_NE(view.type(), nullptr);
    EXPECT_EQ(*view.type(), "Picture");
    EXPECT_EQ(view.standard_type(), "Figure");
    EXPECT_EQ(view.id(), oid(3));
    EXPECT_TRUE(view.has_parent());
    EXPECT_EQ(view.page(oid(99)), oid(4));

    auto kids = view.kids();
    ASSERT_TRUE(kids.ok());
    ASSERT_NE(*kids, nullptr);
    const PdfArray& items = *(*kids)->as_array();
    EXPECT_EQ(structure::struct_kid_kind(items[0]), StructKidKind::Mcid);
    auto mcr = resolve(store, items[1], kDepth);
    ASSERT_TRUE(mcr.ok());
    EXPECT_EQ(structure::struct_kid_kind(*mcr), StructKidKind::MarkedContentReference);
    EXPECT_EQ(structure::struct_kid_kind(*store.lookup(oid(8))), StructKidKind::ObjectReference);
    EXPECT_EQ(structure::struct_kid_kind(dict({{"S", name("P")}})), StructKidKind::Element);
    EXPECT_EQ(structure::struct_kid_kind(name("P")), StructKidKind::Other);
    // The resolved /K is kept: asked again, the same value.
    EXPECT_EQ(*view.kids(), *kids);

    // A string through a reference; an empty string is a string, but not a
    // non-empty one; a null /Lang is no language; an /ID of another type
    // is no string.
    EXPECT_EQ(*view.string(StructEntry::Alt), std::optional<std::string_view>("Figure of a cat"));
    EXPECT_TRUE(*view.has_non_empty_string(StructEntry::Alt));
    EXPECT_TRUE(*view.has_string(StructEntry::ActualText));
    EXPECT_FALSE(*view.has_non_empty_string(StructEntry::ActualText));
    EXPECT_FALSE(*view.has_language());
    EXPECT_FALSE(*view.has_string(StructEntry::ID));
    EXPECT_FALSE(*view.has_string(StructEntry::E));  // missing
}

TEST(StructElementView, MissingAndWrongTypedEntries) {
    const ObjectStore store = StoreBuilder().build();
    const RoleResolver roles;
    struct Case {
        const char* what;
        PdfDict element;
    };
    const std::vector<Case> cases = {
        {"empty", make_dict({})},
        {"wrong types", make_dict({{"S", str("P")}, {"P", PdfValue::null()}, {"Pg", integer(4)},
                                   {"K", name("x")}, {"Alt", integer(1)}, {"Lang", array({})}})},
        {"missing objects", make_dict({{"S", ref(40)}, {"P", ref(41)}, {"Pg", ref(42)}, {"K", ref(43)},
                                       {"Alt", ref(44)}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StructElementView view(store, c.element, std::nullopt, roles, kDepth, kCount);
        // /S is read as written: a reference or a string is no type.
        EXPECT_EQ(view.type(), nullptr);
        EXPECT_EQ(view.standard_type(), std::nullopt);
        EXPECT_FALSE(*view.has_non_empty_string(StructEntry::Alt));
        EXPECT_FALSE(*view.has_string(StructEntry::ActualText));
        auto kids = view.kids();
        ASSERT_TRUE(kids.ok());
        if (*kids) {
            EXPECT_EQ(structure::struct_kid_kind(**kids), StructKidKind::Other);
        }
    }
    // A null /P is no parent; a /P to a missing object still is one; /Pg
    // not written as a reference leaves the inherited page.
    StructElementView wrong(store, cases[1].element, std::nullopt, roles, kDepth, kCount);
    EXPECT_FALSE(wrong.has_parent());
    EXPECT_EQ(wrong.page(oid(9)), oid(9));
    EXPECT_TRUE(*wrong.has_language());  // an array is not null
    StructElementView missing(store, cases[2].element, std::nullopt, roles, kDepth, kCount);
    EXPECT_TRUE(missing.has_parent());
    EXPECT_EQ(missing.page(std::nullopt), oid(42));
    EXPECT_FALSE(*missing.has_language());
}

TEST(StructElementView, AttributeObjectsWithTheirOwners) {
    const ObjectStore store = StoreBuilder()
                                  .add(5, dict({{"O", name("Table")}, {"RowSpan", integer(2)}}))
                                  .add(6, name("Layout"))
                                  .add(7, dict({{"O", ref(6)}}))
                                  .build();
    const RoleResolver roles;
    const PdfDict cell = make_dict({{"S", name("TD")},
                                    {"A", array({ref(5), integer(3), ref(7), ref(50), dict({{"O", name("List")}})})}});
    StructElementView view(store, cell, std::nullopt, roles, kDepth, kCount);
    std::vector<std::string> owners;
    auto stopped = view.for_each_attribute([&](const PdfDict&, const std::optional<std::string>& owner) {
        owners.push_back(owner.value_or("-"));
        return Result<bool, PdfError>(false);
    });
    ASSERT_TRUE(stopped.ok());
    EXPECT_FALSE(*stopped);
    // Not a dictionary and a missing object are skipped; /O is resolved.
    EXPECT_EQ(owners, (std::vector<std::string>{"Table", "Layout", "List"}));

    owners.clear();
    stopped = view.for_each_attribute([&](const PdfDict&, const std::optional<std::string>& owner) {
        owners.push_back(owner.value_or("-"));
        return Result<bool, PdfError>(owner == "Layout");
    });
    ASSERT_TRUE(stopped.ok());
    EXPECT_TRUE(*stopped);
    EXPECT_EQ(owners, (std::vector<std::string>{"Table", "Layout"}));

    // At most max_object_count items of an /A array.
    StructElementView capped(store, cell, std::nullopt, roles, kDepth, 1);
    owners.clear();
    ASSERT_TRUE(capped
                    .for_each_attribute([&](const PdfDict&, const std::optional<std::string>& owner) {
                        owners.push_back(owner.value_or("-"));
                        return Result<bool, PdfError>(false);
                    })
                    .ok());
    EXPECT_EQ(owners, (std::vector<std::string>{"Table"}));
}

TEST(StructElementView, UnreadableEntriesFailAsAResolutionDoesAndKeepFailing) {
    // /K through a reference cycle, /Alt through a chain longer than the depth.
    StoreBuilder builder;
    builder.add(5, ref(6)).add(6, ref(5));
    for (std::uint32_t i = 0; i < 5; ++i) builder.add(20 + i, ref(21 + i));
    builder.add(25, str("deep"));
    const ObjectStore store = builder.build();
    const RoleResolver roles;
    const PdfDict element = make_dict({{"S", name("P")}, {"K", ref(5)}, {"Alt", ref(20)}});
    StructElementView view(store, element, std::nullopt, roles, 3, kCount);

    auto direct = resolve_optional(store, ref(5), 3);
    ASSERT_FALSE(direct.ok());
    for (int ask = 0; ask < 2; ++ask) {
        auto kids = view.kids();
        ASSERT_FALSE(kids.ok());
        EXPECT_EQ(kids.error().kind, PdfError::Kind::ReferenceCycle);
        EXPECT_EQ(kids.error().message(), direct.error().message());
    }
    auto alt = view.has_non_empty_string(StructEntry::Alt);
    ASSERT_FALSE(alt.ok());
    EXPECT_EQ(alt.error().kind, PdfError::Kind::ReferenceDepth);
    EXPECT_EQ(alt.error().message(), resolve_optional(store, ref(20), 3).error().message());
    // The other entries are untouched by those failures.
    EXPECT_FALSE(*view.has_language());
}

}  // namespace
}  // namespace orlune
