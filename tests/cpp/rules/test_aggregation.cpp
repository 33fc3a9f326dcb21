// Failure aggregation: the joined, located and compact forms of a list of
// findings, and the saturating failure counts.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "orlune/rules/failures.h"

namespace orlune {
namespace {

// Gives an object id from a number and a generation that defaults to 0, so n(12) and n(12, 1)
// differ only in their generation.
PdfObjectId n(std::uint32_t v, std::uint16_t g = 0) { return PdfObjectId{v, g}; }

// ---------------------------------------------------------------------------
// Aggregation

TEST(FailureAggregation, JoinedForm) {
    // One list of findings and the object id its joined entry must carry; the message is always
    // expected to be "a", the description of the first entry in every case.
    struct Case {
        const char* what;
        std::vector<RuleFailure> list;
        std::optional<PdfObjectId> id;
    };
    // The id survives only when all entries agree in description, object number and generation:
    // {"a", 12 0} twice keeps 12 0, while a second entry with 12 1, with no id, or with another
    // description drops it.
    const std::vector<Case> cases = {
        {"one entry with an id", {{"a", n(12)}}, n(12)},
        {"one entry without an id", {{"a", std::nullopt}}, std::nullopt},
        {"three descriptions", {{"a", n(1)}, {"b", n(1)}, {"c", n(1)}}, std::nullopt},
        {"identical entries", {{"a", n(12)}, {"a", n(12)}}, n(12)},
        {"same description, other objects", {{"a", n(12)}, {"a", n(13)}}, std::nullopt},
        {"same description, other generation", {{"a", n(12)}, {"a", n(12, 1)}}, std::nullopt},
        {"a later entry without an id", {{"a", n(12)}, {"a", std::nullopt}}, std::nullopt},
        {"a first entry without an id", {{"a", std::nullopt}, {"a", n(12)}}, std::nullopt},
        {"the last entry differs", {{"a", n(12)}, {"a", n(12)}, {"b", n(12)}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ValidationFailures out;
        // Starting the count at 4 shows that aggregation adds to what the accumulator already
        // holds; a three-entry list must end at 7.
        out.failed_checks = 4;
        aggregate_failures(c.list, "PDFA1B-X-001", out);
        ASSERT_EQ(out.entries.size(), 1u);
        EXPECT_EQ(out.entries[0].rule_id, "PDFA1B-X-001");
        EXPECT_EQ(out.entries[0].message, "a");
        EXPECT_EQ(out.entries[0].object_id, c.id);
        EXPECT_EQ(out.entries[0].category, FailureCategory::Conformance);
        // Each finding in the list counts as one failed check, though all of them make a single
        // reported entry.
        EXPECT_EQ(out.failed_checks, 4 + c.list.size());
        auto [id, message] = joined_failure(c.list);
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(message, "a");
        // The compact list the content findings use reports the same.
        RuleFailureList compact;
        // The same findings pushed into the compact list must give the same message and id as the
        // plain vector.
        for (const auto& f : c.list) compact.push_back(f);
        ValidationFailures from_compact;
        aggregate_failures(compact, "PDFA1B-X-001", from_compact);
        ASSERT_EQ(from_compact.entries.size(), 1u);
        EXPECT_EQ(from_compact.entries[0].object_id, c.id);
        EXPECT_EQ(from_compact.entries[0].message, "a");
        // This accumulator starts at zero, so its count is the list size alone.
        EXPECT_EQ(from_compact.failed_checks, c.list.size());
    }
    // With an empty list neither form adds an entry or a check, whether the findings come as a
    // vector or as the compact list.
    ValidationFailures empty;
    aggregate_failures(std::vector<RuleFailure>{}, "PDFA1B-X-001", empty);
    aggregate_failures_with_location(std::vector<RuleFailure>{}, "PDFA1B-X-001", "direct profile", empty);
    aggregate_failures(RuleFailureList{}, "PDFA1B-X-001", empty);
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.failed_checks, 0u);
}

// Past its first entries the compact list keeps only the count and whether
// every entry is alike, which is all the aggregation reads.
TEST(FailureAggregation, CompactListBeyondItsKeptEntries) {
    // A difference placed after 100000 alike entries lies far beyond the kept prefix, so dropping
    // the id then proves that the "all alike" state is still updated for entries that are no
    // longer stored.
    for (bool last_differs : {false, true}) {
        SCOPED_TRACE(last_differs);
        RuleFailureList list;
        for (int k = 0; k < 100000; ++k) list.push_back({"a", n(12)});
        if (last_differs) list.push_back({"a", n(13)});
        // However many findings are pushed, only the first kKept are stored.
        EXPECT_EQ(list.kept().size(), RuleFailureList::kKept);
        ValidationFailures out;
        aggregate_failures(list, "PDFA1B-X-001", out);
        ASSERT_EQ(out.entries.size(), 1u);
        EXPECT_EQ(out.entries[0].object_id, last_differs ? std::nullopt : std::optional<PdfObjectId>(n(12)));
        // The check count covers every push, not just the stored entries: 100000 or 100001.
        EXPECT_EQ(out.failed_checks, last_differs ? 100001u : 100000u);
    }
}

TEST(FailureAggregation, LocatedForm) {
    // `label` is the optional place name that may be prefixed to the message; `message` and `id`
    // are the expected results.
    struct Case {
        const char* what;
        std::vector<RuleFailure> list;
        std::optional<std::string> label;
        std::string message;
        std::optional<PdfObjectId> id;
    };
    // The label is prefixed as "label: " only when the first entry has no id; the rest of the
    // message is the first entry's description, and the id follows the same all-alike rule as the
    // joined form.
    const std::vector<Case> cases = {
        {"label, first entry without id", {{"profile A", std::nullopt}}, "direct profile",
         "direct profile: profile A", std::nullopt},
        {"label, first entry with id", {{"profile A", n(7)}}, "direct profile", "profile A", n(7)},
        {"label, first without id, later with", {{"space", std::nullopt}, {"space", n(7)}}, "direct DeviceN space",
         "direct DeviceN space: space", std::nullopt},
        {"label, first with id, later without", {{"space", n(7)}, {"other", std::nullopt}}, "direct DeviceN space",
         "space", std::nullopt},
        {"no label, first entry without id", {{"value", std::nullopt}, {"x", n(2)}}, std::nullopt, "value",
         std::nullopt},
        {"no label, identical entries", {{"value", n(2)}, {"value", n(2)}}, std::nullopt, "value", n(2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ValidationFailures out;
        std::optional<std::string_view> label;
        if (c.label) label = *c.label;
        aggregate_failures_with_location(c.list, "PDFA1B-ICCBASED-001", label, out);
        ASSERT_EQ(out.entries.size(), 1u);
        EXPECT_EQ(out.entries[0].message, c.message);
        EXPECT_EQ(out.entries[0].object_id, c.id);
        EXPECT_EQ(out.entries[0].category, FailureCategory::Conformance);
        // Every listed finding counts as a check, whether or not the label was used.
        EXPECT_EQ(out.failed_checks, c.list.size());
    }
}

TEST(FailureAggregation, ObjectListsAndSaturatingCounts) {
    ValidationFailures out;
    // An empty object list reports nothing.
    report_object_list({}, "PDFA1B-X-001", "m", out);
    EXPECT_TRUE(out.empty());
    // One id gives an entry that keeps it; two ids, even equal ones like 3 0 twice, give an entry
    // with no id; the checks add up to 1 + 2 = 3.
    report_object_list({n(3, 1)}, "PDFA1B-X-001", "m", out);
    report_object_list({n(3), n(3)}, "PDFA1B-Y-001", "m", out);
    ASSERT_EQ(out.entries.size(), 2u);
    EXPECT_EQ(out.entries[0].object_id, n(3, 1));
    EXPECT_EQ(out.entries[1].object_id, std::nullopt);
    EXPECT_EQ(out.failed_checks, 3u);

    // One below the maximum, so adding 5 would wrap; the count must stop at the maximum instead.
    out.failed_checks = std::numeric_limits<std::uint64_t>::max() - 1;
    out.push_with_check_count(failure("PDFA1B-Z-001", "m", std::nullopt, FailureCategory::Conformance), 5);
    EXPECT_EQ(out.failed_checks, std::numeric_limits<std::uint64_t>::max());
    // A plain push adds one check and also stays at the maximum, while the entry is still
    // appended, giving 4 entries.
    out.push(failure("PDFA1B-Z-001", "m", std::nullopt, FailureCategory::Conformance));
    EXPECT_EQ(out.failed_checks, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(out.entries.size(), 4u);
}

}  // namespace
}  // namespace orlune
