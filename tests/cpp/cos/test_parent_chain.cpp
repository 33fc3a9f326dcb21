/*
 * Tests walk_parent_chain, which starts at a dictionary and follows /Parent upward, calling a
 * visitor on each node, nearest first. The visitor returns true to stop, false to go on, or an
 * error that aborts the walk; the walk returns an optional error. The ChainCase table fixes how a
 * walk ends: a missing or non-dictionary parent ends it quietly, a loop gives a cycle error or a
 * quiet stop depending on ParentChainPolicy, and max_depth bounds the ancestors, with a policy
 * flag deciding whether the depth or the cycle is reported first.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "orlune/cos/parent_chain.h"
#include "support/pdf_builders.h"

namespace orlune {
namespace {

using namespace orlune::testing;

// Objects 1..n, object k a dictionary /N k whose /Parent is k+1; object n's
// /Parent is `tail` unless that is null.
ObjectStore chain(std::uint32_t n, const PdfValue& tail) {
    // When tail is null, the last object gets no /Parent key at all rather than a null one.
    StoreBuilder b;
    for (std::uint32_t k = 1; k <= n; ++k) {
        const PdfValue parent = k < n ? ref(k + 1) : tail;
        b.add(k, parent.is_null() ? dict({{"N", integer(k)}}) : dict({{"N", integer(k)}, {"Parent", parent}}));
    }
    return b.build();
}

struct ChainCase {
    const char* what;
    std::uint32_t n;
    PdfValue tail;  // null: none
    // Whether the start's id is passed to the walk, so that a loop back to the start is recognised
    // at the start itself.
    bool start_id_known;
    ParentChainPolicy policy;
    std::uint64_t max_depth;
    std::int64_t stop_at;  // the visitor answers true at /N stop_at (0: never)
    std::vector<std::int64_t> visited;
    std::string error;  // empty: no error
};

// With max_depth m, the start and m ancestors are visited without error; reaching one more
// ancestor is a depth error, even under the quiet policy.
TEST(ParentChainTest, WalksNearestFirstAndEndsAsThePolicySays) {
    // strict reports loops as errors; quiet stops at them; depth_first also sets the second policy
    // member, making the depth test win over the cycle test.
    const ParentChainPolicy strict{};
    const ParentChainPolicy quiet{ParentCycle::Stop};
    const ParentChainPolicy depth_first{ParentCycle::Error, true};
    const PdfValue none = PdfValue::null();
    const std::string cycle1 = "reference cycle at object 1 0";
    const std::string depth3 = "reference chain exceeds the configured depth of 3";
    // In the "loop after max_depth" rows, the parent of node 4 is node 1, which would be the
    // fourth ancestor: strict reports the cycle, quiet stops cleanly, and depth_first reports the
    // depth.
    const std::vector<ChainCase> cases = {
        {"no /Parent at the top", 3, none, true, strict, 8, 0, {1, 2, 3}, ""},
        {"/Parent to a missing object", 2, ref(9), true, strict, 8, 0, {1, 2}, ""},
        {"/Parent that is no dictionary", 2, integer(5), true, strict, 8, 0, {1, 2}, ""},
        {"visitor stops before a loop", 3, ref(1), true, strict, 8, 2, {1, 2}, ""},
        {"loop to the start, its id known", 3, ref(1), true, strict, 8, 0, {1, 2, 3}, cycle1},
        // Without the start's id the start is visited twice and the loop is
        // found at the first ancestor.
        {"loop to the start, its id unknown", 3, ref(1), false, strict, 8, 0, {1, 2, 3, 1},
         "reference cycle at object 2 0"},
        {"loop ends a quiet walk", 3, ref(2), true, quiet, 8, 0, {1, 2, 3}, ""},
        {"max_depth ancestors", 4, none, true, strict, 3, 0, {1, 2, 3, 4}, ""},
        {"one ancestor too many", 4, none, true, strict, 2, 0, {1, 2, 3},
         "reference chain exceeds the configured depth of 2"},
        {"one ancestor too many, quiet", 4, none, true, quiet, 2, 0, {1, 2, 3},
         "reference chain exceeds the configured depth of 2"},
        // A loop met only after max_depth ancestors: which test comes first.
        {"loop after max_depth ancestors", 4, ref(1), true, strict, 3, 0, {1, 2, 3, 4}, cycle1},
        {"loop after max_depth ancestors, quiet", 4, ref(1), true, quiet, 3, 0, {1, 2, 3, 4}, ""},
        {"loop after max_depth ancestors, depth first", 4, ref(1), true, depth_first, 3, 0, {1, 2, 3, 4}, depth3},
        {"loop within max_depth, depth first", 3, ref(1), true, depth_first, 3, 0, {1, 2, 3}, cycle1},
        // Past the eight ids held inline.
        {"long loop", 12, ref(5), true, strict, 20, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         "reference cycle at object 5 0"},
    };
    // SCOPED_TRACE tags each failure with the row's description.
    for (const ChainCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ObjectStore store = chain(c.n, c.tail);
        // The start is object 1's dictionary taken from the same store, so the walk and the
        // visitor share its storage.
        const PdfDict& start = *store.lookup(oid(1))->as_dict();
        std::vector<std::int64_t> visited;
        auto error = walk_parent_chain(store, start, c.start_id_known ? std::optional(oid(1)) : std::nullopt,
                                       c.max_depth, c.policy, [&](const PdfDict& node) -> Result<bool, PdfError> {
                                           const std::int64_t n = *node.get("N")->as_integer();
                                           visited.push_back(n);
                                           return n == c.stop_at;
                                       });
        EXPECT_EQ(visited, c.visited);
        // No error is compared as the empty string.
        EXPECT_EQ(error ? error->message() : "", c.error);
    }
}

// A visitor error on the second node ends the walk and comes back unchanged; node 3 is never
// visited.
TEST(ParentChainTest, VisitorAndResolutionErrorsEndTheWalk) {
    const ObjectStore store = chain(3, PdfValue::null());
    const PdfDict& start = *store.lookup(oid(1))->as_dict();
    int visits = 0;
    auto error = walk_parent_chain(store, start, oid(1), 8, {}, [&](const PdfDict&) -> Result<bool, PdfError> {
        if (++visits == 2) return PdfError::unexpected_object("stop here");
        return false;
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), "required object has an unexpected type: stop here");
    EXPECT_EQ(visits, 2);

    // An ancestor the reader could not read is a parse error, not the end of the chain.
    ObjectStore unreadable = chain(2, ref(3));
    // The object is added to the table directly because chain(2, ref(3)) creates only objects 1
    // and 2.
    unreadable.objects.emplace_back(oid(3), PdfValue::null());
    unreadable.unreadable_objects = {oid(3)};
    auto parse = walk_parent_chain(unreadable, *unreadable.lookup(oid(1))->as_dict(), oid(1), 8, {},
                                   [](const PdfDict&) -> Result<bool, PdfError> { return false; });
    ASSERT_TRUE(parse);
    EXPECT_EQ(parse->kind, PdfError::Kind::Parse);
}

}  // namespace
}  // namespace orlune
