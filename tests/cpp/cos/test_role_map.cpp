/*
 * Checks follow_role_map against a fixed map. follow_role_map repeatedly replaces a role name with
 * the name a lookup maps it to. The walk ends at the stop name P, at an unmapped name, in a loop,
 * or when the step limit runs out. Each case checks three things: the returned end kind, the name
 * left in the variable passed by reference, and the names reported as replaced, in order. A second
 * test shows that a failing lookup ends the walk with its error.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "orlune/cos/role_map.h"

namespace orlune {
namespace {

// Chains: A to B to P, C and D map to each other, E maps to itself, and F leads to the unmapped G.
// P is mapped to Q, so only the stop test keeps the walk from going on past it.
TEST(RoleMapTest, FollowsUntilStopUnmappedCycleOrLimit) {
    const std::map<std::string, std::string, std::less<>> map = {
        {"A", "B"}, {"B", "P"}, {"C", "D"}, {"D", "C"}, {"E", "E"}, {"F", "G"}, {"P", "Q"}};
    struct Case {
        const char* start;
        std::uint64_t limit;
        RoleChainEnd end;
        const char* reached;
        std::vector<std::string> replaced;
    };
    // The stop test comes before the limit test, so P with limit 0 ends as Stop while A with limit
    // 0 ends as Limit. Each step uses one unit of the limit: A needs 2 (A to B, then B to P), and
    // limit 1 ends at B with only A replaced.
    const std::vector<Case> cases = {
        {"P", 0, RoleChainEnd::Stop, "P", {}},  // a stop name is not followed, even when mapped
        {"A", 9, RoleChainEnd::Stop, "P", {"A", "B"}},
        {"A", 2, RoleChainEnd::Stop, "P", {"A", "B"}},
        {"A", 1, RoleChainEnd::Limit, "B", {"A"}},
        {"A", 0, RoleChainEnd::Limit, "A", {}},
        {"F", 9, RoleChainEnd::Unmapped, "G", {"F"}},
        {"Z", 9, RoleChainEnd::Unmapped, "Z", {}},
        {"C", 9, RoleChainEnd::Cycle, "C", {"C", "D"}},
        {"E", 9, RoleChainEnd::Cycle, "E", {"E"}},
        // The cycle is found before the limit is reached at the same step.
        {"C", 2, RoleChainEnd::Cycle, "C", {"C", "D"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        // follow_role_map updates this name in place; after the call it holds the name where the
        // walk ended, such as G for F or Z for the unmapped Z.
        std::string current = c.start;
        std::vector<std::string> replaced;
        // An empty optional from the lookup is reported as Unmapped. The third callback receives
        // each name as it is replaced, so for C it gets C then D before the walk comes back to C.
        auto end = follow_role_map(
            current, c.limit,
            [&](const std::string& name) -> Result<std::optional<std::string>, PdfError> {
                auto found = map.find(name);
                if (found == map.end()) return std::optional<std::string>();
                return std::optional<std::string>(found->second);
            },
            [](const std::string& name) { return name == "P"; },
            [&](const std::string& name) { replaced.push_back(name); });
        ASSERT_TRUE(end.ok());
        EXPECT_EQ(*end, c.end);
        EXPECT_EQ(current, c.reached);
        EXPECT_EQ(replaced, c.replaced);
    }
}

TEST(RoleMapTest, AFailingLookupEndsTheWalk) {
    std::string current = "A";
    int lookups = 0;
    auto end = follow_role_map(
        current, 9,
        [&](const std::string& name) -> Result<std::optional<std::string>, PdfError> {
            // The first lookup maps A to Ax; the second, on Ax, fails, and that error is what the
            // walk returns.
            if (++lookups == 2) return PdfError::unexpected_object("no role map");
            return std::optional<std::string>(name + "x");
        },
        [](const std::string&) { return false; }, [](const std::string&) {});
    ASSERT_FALSE(end.ok());
    EXPECT_EQ(end.error().message(), "required object has an unexpected type: no role map");
    // The name keeps the last successful step, Ax, rather than going back to A.
    EXPECT_EQ(current, "Ax");
}

}  // namespace
}  // namespace orlune
