/*
 * Tests walk_tree and for_each_tree_pair over small object stores made with StoreBuilder.
 * walk_tree is given a root value, SafetyLimits for reference depth and node count, a
 * TreeWalkPolicy and a visitor called with each node dictionary. The first test records the /N of
 * every visited node, plus any error text, for trees that are well formed, looped, shared, oddly
 * typed, too deep or too large. The second test checks that for_each_tree_pair hands the visitor
 * key and value pairs from a leaf array just as written, and reports whether the visitor asked to
 * stop.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "orlune/cos/tree_walk.h"
#include "support/pdf_builders.h"

namespace orlune {
namespace {

using namespace orlune::testing;

// A tree node /N n with the given /Kids.
PdfValue node(std::int64_t n, std::optional<PdfValue> kids = std::nullopt) {
    // The /N entry is what the visitor reads to record which node it was given; a leaf gets no
    // /Kids.
    std::vector<PdfDict::Entry> entries{{"N", integer(n)}};
    if (kids) entries.emplace_back("Kids", *kids);
    return dict(std::move(entries));
}

struct TreeCase {
    const char* what;
    std::vector<std::pair<std::uint32_t, PdfValue>> objects;
    PdfValue root;
    TreeWalkPolicy policy;
    std::uint64_t max_depth;
    std::uint64_t max_nodes;
    std::int64_t stop_at;  // the visitor answers true at /N stop_at (0: never)
    std::vector<std::int64_t> visited;
    std::string error;  // empty: no error
};

TEST(TreeWalkTest, VisitsNodesBeforeKidsAndBoundsMalformedTrees) {
    const TreeWalkPolicy names{};
    // With both flags cleared, the cases show this policy skips kids written in place. It also
    // does not fail on a kid that is no dictionary past the depth limit, where the default policy
    // does.
    const TreeWalkPolicy references_only{false, false};
    const std::string depth1 = "reference chain exceeds the configured depth of 1";
    // 1 -> [2 -> [4], 3]; 4 -> [5] only in the deeper cases.
    const std::vector<std::pair<std::uint32_t, PdfValue>> tree = {
        {1, node(1, array({ref(2), ref(3)}))}, {2, node(2, array({ref(4)}))}, {3, node(3)}, {4, node(4)}};
    // Object 2 lists object 1, its own parent, among its kids.
    const std::vector<std::pair<std::uint32_t, PdfValue>> looped = {
        {1, node(1, array({ref(2)}))}, {2, node(2, array({ref(3), ref(1)}))}, {3, node(3)}};
    // The kids of 1 are a missing object 9, an integer, a node written in place, object 3 that is
    // an integer, and node 2 whose /Kids is no array. Only dictionary kids are visited.
    const std::vector<std::pair<std::uint32_t, PdfValue>> odd_kids = {
        {1, node(1, array({ref(9), integer(7), node(6), ref(3), ref(2)}))},
        {2, node(2, integer(0))},
        {3, integer(3)}};
    // Node 2 appears twice under the root, and its /Kids is a reference to an array, object 4,
    // which holds a reference to node 3.
    const std::vector<std::pair<std::uint32_t, PdfValue>> shared = {
        {1, node(1, array({ref(2), ref(2)}))}, {2, node(2, ref(4))}, {4, array({ref(3)})}, {3, node(3)}};
    // Node 2 has an integer kid and a kid referencing the absent object 9; neither is a
    // dictionary.
    const std::vector<std::pair<std::uint32_t, PdfValue>> deep_leaf = {
        {1, node(1, array({ref(2)}))}, {2, node(2, array({integer(0), ref(9)}))}};
    // Depth counts references below the root: in tree, node 2 is at depth 1 and node 4 at depth 2,
    // so a limit of 2 visits everything and a limit of 1 fails on reaching 4. With a count limit
    // of 3, the fourth node, 3, is refused after 1, 2 and 4. Only ancestors make a cycle, so the
    // shared node 2 is visited once per branch.
    const std::vector<TreeCase> cases = {
        {"depth first, kids in order", tree, ref(1), names, 8, 100, 0, {1, 2, 4, 3}, ""},
        {"a visitor that answers true ends the walk", tree, ref(1), names, 8, 100, 4, {1, 2, 4}, ""},
        {"a kid that is its own ancestor", looped, ref(1), names, 8, 100, 0, {1, 2, 3},
         "reference cycle at object 1 0"},
        // Written in place, the root has no id: the loop runs once more.
        {"a loop to a root written in place", looped, node(1, array({ref(2)})), names, 8, 100, 0, {1, 2, 3, 1},
         "reference cycle at object 2 0"},
        {"a node on two branches is visited twice", shared, ref(1), names, 8, 100, 0, {1, 2, 3, 2, 3}, ""},
        // Missing, non-dictionary and direct kids; /Kids that is no array.
        {"odd kids", odd_kids, ref(1), names, 8, 100, 0, {1, 6, 2}, ""},
        {"odd kids, references only", odd_kids, ref(1), references_only, 8, 100, 0, {1, 2}, ""},
        {"nesting at the limit", tree, ref(1), names, 2, 100, 0, {1, 2, 4, 3}, ""},
        {"nesting past the limit", tree, ref(1), names, 1, 100, 0, {1, 2}, depth1},
        {"nesting past the limit, references only", tree, ref(1), references_only, 1, 100, 0, {1, 2}, depth1},
        // Past the limit, a kid that is no dictionary fails only when the
        // depth is tested first.
        {"no dictionary past the limit", deep_leaf, ref(1), names, 1, 100, 0, {1, 2}, depth1},
        {"no dictionary past the limit, references only", deep_leaf, ref(1), references_only, 1, 100, 0, {1, 2}, ""},
        {"nodes at the count limit", tree, ref(1), names, 8, 4, 0, {1, 2, 4, 3}, ""},
        {"one node over the count limit", tree, ref(1), names, 8, 3, 0, {1, 2, 4},
         "PDF contains 4 objects, exceeding the 3-object limit"},
    };
    for (const TreeCase& c : cases) {
        SCOPED_TRACE(c.what);
        StoreBuilder b;
        for (const auto& [number, value] : c.objects) b.add(number, value);
        const ObjectStore store = b.build();
        // Each case sets only the depth and node-count limits; the other limits keep their default
        // values.
        SafetyLimits limits;
        limits.max_reference_depth = c.max_depth;
        limits.max_object_count = c.max_nodes;
        std::vector<std::int64_t> visited;
        // walk_tree returns an optional error rather than a Result. A visitor answering true ends
        // the walk without an error, as the stop_at 4 case shows.
        auto error = walk_tree(store, c.root, limits, c.policy, [&](const PdfDict& n) -> Result<bool, PdfError> {
            // Every dictionary visited in these cases has an integer /N, so both dereferences
            // hold.
            const std::int64_t id = *n.get("N")->as_integer();
            visited.push_back(id);
            return id == c.stop_at;
        });
        EXPECT_EQ(visited, c.visited);
        // An absent error compares as the empty string, matching cases that expect none.
        EXPECT_EQ(error ? error->message() : "", c.error);
    }
}

TEST(TreeWalkTest, PairsAreTakenAsWrittenAndAnUnpairedLastElementIsLeftOut) {
    // Object 1 holds five elements, so the fifth, (c), has no partner. Object 5 exists so that a
    // value left unresolved can be told apart from one read through its reference.
    const ObjectStore store =
        StoreBuilder().add(1, array({str("a"), ref(5), integer(2), str("b"), str("c")})).add(5, str("x")).build();
    struct PairCase {
        const char* what;
        PdfDict node;
        std::size_t stop_after;  // 0: never
        std::vector<std::string> seen;
        bool stopped;
    };
    // The value 5 0 R is passed as a reference, not as (x), and the integer key 2 is passed as is.
    // Asking for Names ignores a /Nums array. A /Names that is no array, or that points to a
    // missing object, yields no pairs and no error.
    const std::vector<PairCase> cases = {
        {"an array by reference, odd length", make_dict({{"Names", ref(1)}}), 0, {"(a) 5 0 R", "2 (b)"}, false},
        {"stopped at the first pair", make_dict({{"Names", ref(1)}}), 1, {"(a) 5 0 R"}, true},
        {"the other leaf key", make_dict({{"Nums", array({integer(1), str("n")})}}), 0, {}, false},
        {"no array", make_dict({{"Names", integer(3)}}), 0, {}, false},
        {"missing array", make_dict({{"Names", ref(8)}}), 0, {}, false},
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> seen;
        auto stopped = for_each_tree_pair(store, c.node, "Names", 8,
                                          [&](const PdfValue& key, const PdfValue& value) -> Result<bool, PdfError> {
                                              // Writes a reference as its object number followed
                                              // by 0 R, an integer as its digits, and a string as
                                              // its bytes in parentheses; the cases hold only
                                              // these three kinds.
                                              auto text = [](const PdfValue& v) {
                                                  if (auto id = v.as_reference()) {
                                                      return std::to_string(id->object_number) + " 0 R";
                                                  }
                                                  if (auto* i = v.as_integer()) return std::to_string(*i);
                                                  return "(" + v.as_string()->bytes + ")";
                                              };
                                              seen.push_back(text(key) + " " + text(value));
                                              // Returning true asks for_each_tree_pair to stop;
                                              // with stop_after 0 this never matches, since the
                                              // size is at least 1 here.
                                              return seen.size() == c.stop_after;
                                          });
        ASSERT_TRUE(stopped.ok());
        EXPECT_EQ(*stopped, c.stopped);
        EXPECT_EQ(seen, c.seen);
    }

    // An object listed in unreadable_objects makes the pair walk fail with a Parse error, unlike
    // the missing object 8 above, which yields nothing.
    ObjectStore unreadable = StoreBuilder().add(1, PdfValue::null()).build();
    unreadable.unreadable_objects = {oid(1)};
    auto error = for_each_tree_pair(unreadable, make_dict({{"Names", ref(1)}}), "Names", 8,
                                    [](const PdfValue&, const PdfValue&) -> Result<bool, PdfError> { return false; });
    ASSERT_FALSE(error.ok());
    EXPECT_EQ(error.error().kind, PdfError::Kind::Parse);
}

}  // namespace
}  // namespace orlune
