/*
 * Tests collect_pages, which walks a catalog's /Pages tree within SafetyLimits and returns its
 * pages in document order, each entry either an object id or a direct dictionary. Trees are built
 * with StoreBuilder and the small node helpers below, and describe turns a result into strings
 * while checking that every entry resolves in the same store. The cases fix which irregular kids
 * are skipped silently and which stop the walk with a typed error: unreadable objects, unknown
 * node types, cycles back to an ancestor, and the depth and node-count limits. The optional fourth
 * argument receives the result positions of pages that carry their own /OutputIntents.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orlune/cos/page_tree.h"
#include "support/pdf_builders.h"

namespace orlune {
namespace {

using namespace orlune::testing;

// A direct /Type /Pages node; kids may be references or direct values mixed in one array.
PdfValue pages_node(std::vector<PdfValue> kids) {
    return dict({{"Type", name("Pages")}, {"Kids", array(std::move(kids))}});
}
// The /Marker string exists only so describe can tell direct pages apart; an indirect page keeps
// the empty default.
PdfValue page_node(std::string marker = "") {
    return dict({{"Type", name("Page")}, {"Marker", str(std::move(marker))}});
}
// Builds the catalog as a PdfDict because collect_pages takes the catalog dictionary itself, not a
// reference to it.
PdfDict catalog_with_pages(PdfValue pages) { return make_dict({{"Type", name("Catalog")}, {"Pages", pages}}); }

// The pages as "id n g" for indirect entries and "direct <marker>" for direct ones.
std::vector<std::string> describe(const ObjectStore& store, const std::vector<PageEntry>& pages) {
    std::vector<std::string> out;
    for (const auto& p : pages) {
        // PageEntry::page holds either the id of an indirect page or the page dictionary itself.
        if (auto* id = std::get_if<PdfObjectId>(&p.page)) {
            out.push_back("id " + std::to_string(id->object_number) + " " + std::to_string(id->generation));
        } else {
            // std::get throws if the entry is not a PdfDict, so this relies on every non-id entry
            // being a dictionary.
            const PdfValue* m = std::get<PdfDict>(p.page).get("Marker");
            // "?" stands for a direct page whose /Marker is missing or not a string.
            out.push_back("direct " + (m && m->as_string() ? m->as_string()->bytes : std::string("?")));
        }
        // Every listed page, direct or indirect, must resolve to a non-null value in the store
        // that was walked.
        EXPECT_NE(p.resolve(store), nullptr);
    }
    return out;
}

using Pages = std::vector<std::string>;

TEST(PageTreeTest, DocumentOrderAcrossNestedNodes) {
    // Trace: node 2 lists 3, 6, 5; node 3 yields page 4 and then its inline page; node 6 yields 7
    // 1; page 5 comes last. Nested kids are therefore listed where their parent sits, not after
    // the siblings of that parent.
    const ObjectStore store = StoreBuilder()
                                  .add(2, pages_node({ref(3), ref(6), ref(5)}))
                                  .add(3, pages_node({ref(4), page_node("inline")}))
                                  .add(4, page_node())
                                  .add(5, page_node())
                                  .add(6, pages_node({ref(7, 1)}))
                                  .add(oid(7, 1), page_node())
                                  .build();
    auto r = collect_pages(store, catalog_with_pages(ref(2)), SafetyLimits());
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(describe(store, *r), (Pages{"id 4 0", "direct inline", "id 7 1", "id 5 0"}));
    // An indirect entry resolves to the object table's dictionary.
    EXPECT_EQ(*(*r)[0].resolve(store)->type(), "Page");
}

// Trace of positions: 0 is page 3 (null intents, not noted), 1 and 2 come from node 4, 3 is page
// 5, and 4 and 5 come from node 4 again, so its intents page is noted at 1 and at 4.
TEST(PageTreeTest, NotesThePagesWithTheirOwnOutputIntents) {
    // A page's own /OutputIntents counts, wherever the page sits and however
    // often it is listed; a Pages node's does not (it is not inherited), nor
    // a null one.
    const PdfValue intents = array({});
    // Page 5's /OutputIntents is a reference to object 9, which is not in the table, yet position
    // 3 is still noted: only a null value is excluded.
    const ObjectStore store =
        StoreBuilder()
            .add(2, dict({{"Type", name("Pages")}, {"Kids", array({ref(3), ref(4), ref(5), ref(4)})},
                          {"OutputIntents", intents}}))
            .add(3, dict({{"Type", name("Page")}, {"OutputIntents", PdfValue::null()}}))
            .add(4, pages_node({dict({{"Type", name("Page")}, {"OutputIntents", intents}}), page_node()}))
            .add(5, dict({{"Type", name("Page")}, {"OutputIntents", ref(9)}}))
            .build();
    // Receives result positions, not object numbers.
    std::vector<std::uint64_t> noted;
    auto r = collect_pages(store, catalog_with_pages(ref(2)), SafetyLimits(), &noted);
    ASSERT_TRUE(r.ok()) << r.error().message();
    // Six entries because node 4 is walked once for each time it is listed under node 2.
    EXPECT_EQ(r->size(), 6u);
    EXPECT_EQ(noted, (std::vector<std::uint64_t>{1, 3, 4}));
}

// Node 4 is reached directly from 1 and again through 5; neither visit has 4 on its own path, so
// both are walked.
TEST(PageTreeTest, DuplicatesAndSharedSubtreesAreListedEachTime) {
    // Page 3 twice in one Kids array, and Pages node 4 under two parents:
    // only the current path counts as a cycle.
    const ObjectStore store = StoreBuilder()
                                  .add(1, pages_node({ref(3), ref(3), ref(4), ref(5)}))
                                  .add(3, page_node())
                                  .add(4, pages_node({ref(6)}))
                                  .add(5, pages_node({ref(4)}))
                                  .add(6, page_node())
                                  .build();
    auto r = collect_pages(store, catalog_with_pages(ref(1)), SafetyLimits());
    ASSERT_TRUE(r.ok()) << r.error().message();
    // Page 3 appears twice and page 6 twice, once through each route to node 4.
    EXPECT_EQ(describe(store, *r), (Pages{"id 3 0", "id 3 0", "id 6 0", "id 6 0"}));
}

// Kids 7 (integer), null, 99 (missing), 3 (empty Kids), 4 (no Kids) and the nested array are all
// skipped without error, so only page 5 is listed. Direct non-dictionary kids are ignored here,
// whereas an indirect non-dictionary object is an error in the next test.
TEST(PageTreeTest, IrregularKidsAreSkipped) {
    const ObjectStore store = StoreBuilder()
                                  .add(1, pages_node({integer(7), PdfValue::null(), ref(99), ref(3), ref(4),
                                                      array({ref(5)}), ref(5)}))
                                  .add(3, pages_node({}))       // empty Kids
                                  .add(4, dict({{"Type", name("Pages")}}))  // no Kids
                                  .add(5, page_node())
                                  .add(6, dict({{"Type", name("Pages")}, {"Kids", dict({})}}))
                                  .build();
    auto r = collect_pages(store, catalog_with_pages(ref(1)), SafetyLimits());
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(describe(store, *r), (Pages{"id 5 0"}));

    // Kids that are not an array (after resolution) leave the node empty.
    auto no_array = collect_pages(store, catalog_with_pages(ref(6)), SafetyLimits());
    ASSERT_TRUE(no_array.ok());
    EXPECT_TRUE(no_array->empty());
}

// A listed object that is no dictionary (the reader could not read it) would
// hide a page: the walk stops with a parse error naming it. A reference to an
// object that does not exist at all is skipped (above).
TEST(PageTreeTest, UnreadableKidIsAParseError) {
    // Each non-dictionary value stands in as object 2. Page 5 is found before it, but the whole
    // walk still fails, so pages already collected are not returned.
    for (const PdfValue& unreadable : {integer(3), PdfValue::null(), array({})}) {
        const ObjectStore store =
            StoreBuilder().add(1, pages_node({ref(5), ref(2)})).add(2, unreadable).add(5, page_node()).build();
        auto r = collect_pages(store, catalog_with_pages(ref(1)), SafetyLimits());
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().kind, PdfError::Kind::Parse);
        EXPECT_EQ(r.error().message(),
                  "PDF parser rejected the input: page tree object 2 0 is not a readable dictionary");
    }
    // An object the reader recorded as unreadable is named the same way.
    ObjectStore store =
        StoreBuilder().add(1, pages_node({ref(5), ref(2)})).add(2, PdfValue::null()).add(5, page_node()).build();
    // Object 2 is null in the table but also listed as unreadable; the message is the same as for
    // the plain values above.
    store.unreadable_objects = {oid(2)};
    auto r = collect_pages(store, catalog_with_pages(ref(1)), SafetyLimits());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "PDF parser rejected the input: page tree object 2 0 is not a readable dictionary");
}

// The root node is direct and its /Kids is a reference to an array object; both are followed, and
// the direct page keeps its marker.
TEST(PageTreeTest, KidsThroughAReferenceAndDirectRoot) {
    const ObjectStore store = StoreBuilder().add(8, array({ref(9), page_node("b")})).add(9, page_node()).build();
    const PdfValue root = dict({{"Type", name("Pages")}, {"Kids", ref(8)}});
    auto r = collect_pages(store, catalog_with_pages(root), SafetyLimits());
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(describe(store, *r), (Pages{"id 9 0", "direct b"}));
}

// A catalog without /Pages, and a /Pages reference to an object the empty store lacks, both give
// an empty page list rather than an error.
TEST(PageTreeTest, NoPagesEntryGivesNoPages) {
    auto r = collect_pages(ObjectStore(), make_dict({{"Type", name("Catalog")}}), SafetyLimits());
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r->empty());
    auto missing = collect_pages(ObjectStore(), catalog_with_pages(ref(2)), SafetyLimits());
    ASSERT_TRUE(missing.ok());
    EXPECT_TRUE(missing->empty());
}

// Path 1 -> 2 -> 1: the error names object 1, the ancestor met again, and page 3 found on the way
// does not save the walk.
TEST(PageTreeTest, CycleToAnAncestorIsAnErrorNamingIt) {
    const ObjectStore store = StoreBuilder()
                                  .add(1, pages_node({ref(2)}))
                                  .add(2, pages_node({ref(3), ref(1)}))
                                  .add(3, page_node())
                                  .build();
    auto r = collect_pages(store, catalog_with_pages(ref(1)), SafetyLimits());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, PdfError::Kind::ReferenceCycle);
    EXPECT_EQ(r.error().message(), "reference cycle at object 1 0");

    // Even with unlimited limits a node listing itself is caught as a cycle, not by running out of
    // depth.
    const ObjectStore self = StoreBuilder().add(1, pages_node({ref(1)})).build();
    auto s = collect_pages(self, catalog_with_pages(ref(1)), SafetyLimits::unlimited());
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().kind, PdfError::Kind::ReferenceCycle);
}

// /Type must be the name Page or Pages exactly: a string, a different case, a longer name or no
// /Type all fail. Unlike the skipped kids, a dictionary kid of an unknown type stops the whole
// walk.
TEST(PageTreeTest, UnrecognizedNodeTypeFailsTheWalk) {
    const std::vector<PdfValue> bad_nodes = {
        dict({{"Type", name("Template")}}),
        dict({}),
        dict({{"Type", str("Page")}}),
        dict({{"Type", name("page")}}),
        dict({{"Type", name("Pagess")}}),
    };
    // The index is streamed into each assertion so a failure names the row.
    for (std::size_t i = 0; i < bad_nodes.size(); ++i) {
        const ObjectStore store =
            StoreBuilder().add(1, pages_node({ref(2), ref(3)})).add(2, page_node()).add(3, bad_nodes[i]).build();
        auto r = collect_pages(store, catalog_with_pages(ref(1)), SafetyLimits());
        ASSERT_FALSE(r.ok()) << i;
        EXPECT_EQ(r.error().kind, PdfError::Kind::UnexpectedObject) << i;
        EXPECT_EQ(r.error().message(),
                  "required object has an unexpected type: page tree node has a missing or unrecognized /Type")
            << i;
    }
    // A direct node is judged the same way.
    auto direct = collect_pages(ObjectStore(), catalog_with_pages(pages_node({dict({})})), SafetyLimits());
    ASSERT_FALSE(direct.ok());
    EXPECT_EQ(direct.error().kind, PdfError::Kind::UnexpectedObject);
}

// The catalog's ref(1) and the refs to 2, 3 and 4 make four references followed: a limit of 4
// passes, 3 fails, and 0 fails at the root reference itself.
TEST(PageTreeTest, DepthBoundary) {
    // Root (depth 0) -> Pages (1) -> Pages (2) -> Page (3).
    const ObjectStore store = StoreBuilder()
                                  .add(1, pages_node({ref(2)}))
                                  .add(2, pages_node({ref(3)}))
                                  .add(3, pages_node({ref(4)}))
                                  .add(4, page_node())
                                  .build();
    SafetyLimits limits;
    limits.max_reference_depth = 4;
    auto ok = collect_pages(store, catalog_with_pages(ref(1)), limits);
    ASSERT_TRUE(ok.ok()) << ok.error().message();
    EXPECT_EQ(ok->size(), 1u);

    limits.max_reference_depth = 3;
    auto too_deep = collect_pages(store, catalog_with_pages(ref(1)), limits);
    ASSERT_FALSE(too_deep.ok());
    EXPECT_EQ(too_deep.error().message(), "reference chain exceeds the configured depth of 3");

    limits.max_reference_depth = 0;
    auto zero = collect_pages(store, catalog_with_pages(ref(1)), limits);
    ASSERT_FALSE(zero.ok());
    EXPECT_EQ(zero.error().kind, PdfError::Kind::ReferenceDepth);
}

// Trace: root 1, page 2, integer 0, missing 50 and page 3 give 5 counted values. A limit of 5
// passes and 4 fails, and the error reports 5 against the 4-object limit.
TEST(PageTreeTest, NodeCountLimit) {
    // Five nodes: the root, two pages, an integer kid and a missing kid; every
    // walked value counts, whether or not it turns out to be a page.
    const ObjectStore store =
        StoreBuilder().add(1, pages_node({ref(2), integer(0), ref(50), ref(3)})).add(2, page_node()).add(3, page_node()).build();
    SafetyLimits limits;
    limits.max_object_count = 5;
    auto ok = collect_pages(store, catalog_with_pages(ref(1)), limits);
    ASSERT_TRUE(ok.ok()) << ok.error().message();
    EXPECT_EQ(ok->size(), 2u);

    limits.max_object_count = 4;
    auto over = collect_pages(store, catalog_with_pages(ref(1)), limits);
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error().kind, PdfError::Kind::TooManyObjects);
    EXPECT_EQ(over.error().message(), "PDF contains 5 objects, exceeding the 4-object limit");
}

// The count is of visits, not of distinct objects, so a shared subtree is charged once for each
// parent that lists it.
TEST(PageTreeTest, SharedSubtreesCountEveryVisitAgainstTheNodeLimit) {
    // Three objects in the table, but node 2 is reached through both Kids
    // entries: 1 + 2 * (1 + 1) = 5 visits.
    const ObjectStore store =
        StoreBuilder().add(1, pages_node({ref(2), ref(2)})).add(2, pages_node({ref(3)})).add(3, page_node()).build();
    SafetyLimits limits;
    limits.max_object_count = 4;
    auto r = collect_pages(store, catalog_with_pages(ref(1)), limits);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, PdfError::Kind::TooManyObjects);
    EXPECT_EQ(r.error().actual, 5u);
    EXPECT_EQ(r.error().limit, 4u);
}

// A chain of 100000 nested Pages nodes under unlimited limits must succeed, so the walk cannot
// spend a native stack frame per level at this depth.
TEST(PageTreeTest, VeryDeepChainDoesNotExhaustTheStack) {
    constexpr std::uint32_t kDepth = 100000;
    StoreBuilder b;
    // Object k lists only k + 1; the last object is the single page.
    for (std::uint32_t k = 1; k < kDepth; ++k) b.add(k, pages_node({ref(k + 1)}));
    b.add(kDepth, page_node());
    const ObjectStore store = b.build();
    SafetyLimits limits = SafetyLimits::unlimited();
    auto r = collect_pages(store, catalog_with_pages(ref(1)), limits);
    ASSERT_TRUE(r.ok()) << r.error().message();
    ASSERT_EQ(r->size(), 1u);
    // The one page returned is the deepest object, kDepth 0.
    EXPECT_EQ(std::get<PdfObjectId>((*r)[0].page), oid(kDepth));

    // The default depth stops the same chain early.
    auto bounded = collect_pages(store, catalog_with_pages(ref(1)), SafetyLimits());
    ASSERT_FALSE(bounded.ok());
    EXPECT_EQ(bounded.error().message(), "reference chain exceeds the configured depth of 256");
}

}  // namespace
}  // namespace orlune
