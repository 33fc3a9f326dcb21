// Table analysis: direct children, span grids, intersections, headers and
// the table limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orlune/structure/table_structure.h"
#include "structure/structure_trees.h"
#include "support/time_bounds.h"

namespace orlune {
namespace {

using namespace testing;

// A cell's Table attributes.
PdfValue table_attributes(std::vector<PdfDict::Entry> entries) {
    // Puts /O /Table ahead of the caller's entries, so every attribute dictionary built here is
    // owned by Table and its other entries follow the owner.
    entries.insert(entries.begin(), {"O", name("Table")});
    return dict(std::move(entries));
}

// Each test block makes its own TableCase, so objects and identifiers from one block never reach
// another.
struct TableCase {
    TreeBuilder tree;
    // A cell: TD or TH with optional attributes and /ID.
    PdfValue cell(const char* type, std::vector<PdfDict::Entry> attributes = {}, const char* id = nullptr) {
        std::vector<PdfDict::Entry> extra;
        // /A is added only when attributes are given, so a plain cell carries no attribute
        // dictionary at all.
        if (!attributes.empty()) extra.emplace_back("A", table_attributes(std::move(attributes)));
        if (id) extra.emplace_back("ID", str(id));
        return tree.element(type, {}, std::move(extra));
    }
    PdfValue row(std::vector<PdfValue> cells) { return tree.element("TR", std::move(cells)); }
    // The kids go into a single Table element, which becomes the only root kid. The inspection
    // then runs with kUaDemand and the given limits, or the default SafetyLimits.
    Result<StructureTreeSummary, PdfError> inspect(std::vector<PdfValue> table_kids, const SafetyLimits& limits = {}) {
        const auto store = tree.store(array({tree.element("Table", std::move(table_kids))}));
        return inspect_tree(store, kUaDemand, limits);
    }
};

// Span values are written as integers; the span tests also try zero, negative and real values.
PdfDict::Entry row_span(std::int64_t n) { return {"RowSpan", integer(n)}; }
PdfDict::Entry col_span(std::int64_t n) { return {"ColSpan", integer(n)}; }

TEST(StructureTables, SpanGridsAndIntersections) {
    {
        TableCase t;
        // A full 2 by 2 grid is the baseline: none of the three span lists has a finding.
        auto s = t.inspect({t.row({t.cell("TD"), t.cell("TD")}), t.row({t.cell("TD"), t.cell("TD")})});
        ASSERT_TRUE(s.ok());
        EXPECT_TRUE(s->table_elements_with_unequal_row_column_spans.empty());
        EXPECT_TRUE(s->table_elements_with_unequal_column_row_spans.empty());
        EXPECT_TRUE(s->table_cells_with_intersections.empty());
    }
    {
        // Widths 2 and 1, heights 2 and 1.
        TableCase t;
        auto s = t.inspect({t.row({t.cell("TD"), t.cell("TD")}), t.row({t.cell("TD")})});
        ASSERT_TRUE(s.ok());
        // The table shows up once in each list, not once per short row or column.
        EXPECT_EQ(s->table_elements_with_unequal_row_column_spans.size(), 1u);
        EXPECT_EQ(s->table_elements_with_unequal_column_row_spans.size(), 1u);
    }
    {
        TableCase t;
        // ColSpan 2 makes row 0 exactly two columns wide, the same as row 1, so no list has a
        // finding.
        auto s = t.inspect({t.row({t.cell("TD", {col_span(2)})}), t.row({t.cell("TD"), t.cell("TD")})});
        ASSERT_TRUE(s.ok());
        EXPECT_TRUE(s->table_elements_with_unequal_row_column_spans.empty());
        EXPECT_TRUE(s->table_elements_with_unequal_column_row_spans.empty());
        EXPECT_TRUE(s->table_cells_with_intersections.empty());
    }
    {
        // The second cell of row 1 lies beyond the width 2: no intersection
        // findings, but rows of widths 2 and 3.
        TableCase t;
        // With RowSpan 2, the first cell fills column 0 of row 1. Row 1's own cells move to
        // columns 1 and 2.
        auto s = t.inspect({t.row({t.cell("TD", {row_span(2)}), t.cell("TD")}), t.row({t.cell("TD"), t.cell("TD")})});
        ASSERT_TRUE(s.ok());
        EXPECT_TRUE(s->table_cells_with_intersections.empty());
        EXPECT_EQ(s->table_elements_with_unequal_row_column_spans.size(), 1u);
    }
    {
        // Row 0's second cell spans down into row 1, where the two cells of
        // row 1 then overlap it: one finding per cell of the first overlap only.
        TableCase t;
        const PdfValue spanning = t.cell("TD", {row_span(2)});
        const PdfValue covered = t.cell("TD", {col_span(2)});
        // Placement: the plain TD takes (0,0). spanning takes (0,1) and (1,1). covered starts at
        // (1,0) and spans to (1,1), where it meets spanning. The cell placed first is expected
        // first in the list.
        auto s = t.inspect({t.row({t.cell("TD"), spanning}), t.row({covered}), t.row({t.cell("TD"), t.cell("TD")})});
        ASSERT_TRUE(s.ok());
        ASSERT_EQ(s->table_cells_with_intersections.size(), 2u);
        EXPECT_EQ(s->table_cells_with_intersections[0].object_id, spanning.as_reference());
        EXPECT_EQ(s->table_cells_with_intersections[1].object_id, covered.as_reference());
        EXPECT_EQ(s->table_cells_with_intersections[0].description,
                  "a table cell has an intersection with another table cell");
    }
}

TEST(StructureTables, SpanAttributesAndTheirLimits) {
    // table_cell_spans is called directly here. The scope holds an empty store, a default
    // RoleResolver and default limits.
    const ObjectStore store = StoreBuilder().build();
    const structure::RoleResolver roles;
    const SafetyLimits limits;
    const structure::TableScope scope{store, roles, limits};
    auto spans = [&](PdfValue attributes) {
        // The cell is a direct dictionary with /S /TD. Only its /A value changes between calls.
        return structure::table_cell_spans(scope, make_dict({{"S", name("TD")}, {"A", std::move(attributes)}}));
    };
    using Spans = std::pair<std::uint64_t, std::uint64_t>;
    // Zero, negative and non-integer RowSpan values each fall back to the default of one row by
    // one column.
    for (PdfValue ignored : {integer(0), integer(-1), PdfValue::real(2.0f)}) {
        auto s = spans(table_attributes({{"RowSpan", ignored}}));
        ASSERT_TRUE(s.ok());
        EXPECT_EQ(*s, (Spans{1, 1}));
    }
    // Attributes owned by Layout are ignored, even when they hold a RowSpan.
    auto layout = spans(dict({{"O", name("Layout")}, row_span(3)}));
    ASSERT_TRUE(layout.ok());
    EXPECT_EQ(*layout, (Spans{1, 1}));
    // A later Table attribute dictionary overrides an earlier one.
    auto later = spans(array({table_attributes({row_span(2), col_span(3)}), table_attributes({col_span(4)})}));
    ASSERT_TRUE(later.ok());
    EXPECT_EQ(*later, (Spans{2, 4}));
    // 1025 is one above the default span limit of 1024. The error records both the requested value
    // and that limit.
    for (std::int64_t huge : {1025, 100000}) {
        auto over = spans(table_attributes({row_span(huge)}));
        ASSERT_FALSE(over.ok());
        EXPECT_EQ(over.error().kind, PdfError::Kind::TableSpanLimit);
        EXPECT_EQ(over.error().actual, static_cast<std::uint64_t>(huge));
        EXPECT_EQ(over.error().limit, 1024u);
    }
    // In the walk the span limit ends the inspection.
    TableCase t;
    // In the walk, an over-limit span is not reported as a finding; it fails inspect_tree as a
    // whole.
    auto walk = t.inspect({t.row({t.cell("TD", {col_span(1025)})})});
    ASSERT_FALSE(walk.ok());
    EXPECT_EQ(walk.error().kind, PdfError::Kind::TableSpanLimit);
}

TEST(StructureTables, GridLimits) {
    {
        // 1025 rows.
        TableCase t;
        std::vector<PdfValue> rows;
        const PdfValue row = t.row({t.cell("TD")});
        // The same row reference is pushed 1025 times. Rows are counted per occurrence, which
        // makes 1025 rows against the 1024 allowed.
        for (int i = 0; i < 1025; ++i) rows.push_back(row);
        auto s = t.inspect({t.tree.element("TBody", rows)});
        ASSERT_FALSE(s.ok());
        const PdfError& e = s.error();
        EXPECT_EQ(e.kind, PdfError::Kind::TableGridLimit);
        EXPECT_EQ(std::vector<std::uint64_t>({e.rows, e.columns, e.max_rows, e.max_columns, e.max_cells}),
                  std::vector<std::uint64_t>({1025, 1, 1024, 1024, 1000000}));
    }
    {
        // Spans within their limit that make the grid exceed its cells.
        TableCase t;
        SafetyLimits limits;
        limits.max_table_grid_cells = 1000;
        // Each span is within 1024, but 100 rows times 20 columns gives 2000 grid cells, above the
        // 1000 allowed here.
        auto s = t.inspect({t.row({t.cell("TD", {row_span(100), col_span(20)})})}, limits);
        ASSERT_FALSE(s.ok());
        EXPECT_EQ(s.error().kind, PdfError::Kind::TableGridLimit);
    }
    {
        // Rows sharing one /K array of many non-cells, and a table reached
        // by many paths, stay bounded.
        TableCase t;
        // One array object of 5000 references to a single Span is shared as /K by 1000 rows. The
        // table is then listed 1000 times in a Div. Walked in full, that would be 1000 × 1000 ×
        // 5000 visits.
        const PdfValue spans_kids = t.tree.add(array(std::vector<PdfValue>(5000, t.tree.element("Span"))));
        std::vector<PdfValue> rows;
        for (int i = 0; i < 1000; ++i) rows.push_back(t.tree.element("TR", {}, {{"K", spans_kids}}));
        const PdfValue table = t.tree.element("Table", rows);
        const PdfValue many = t.tree.element("Div", std::vector<PdfValue>(1000, table));
        SafetyLimits limits;
        limits.max_object_count = 100000;
        ThreadCpuTimer timer;
        // The object count limit of 100000 must stop the walk with TooManyObjects, within
        // time_bound(1.0) of thread CPU time.
        auto s = inspect_tree(t.tree.store(array({many})), kUaDemand, limits);
        ASSERT_FALSE(s.ok());
        EXPECT_EQ(s.error().kind, PdfError::Kind::TooManyObjects);
        EXPECT_LT(timer.elapsed(), time_bound(1.0));
    }
}

TEST(StructureTables, DirectChildren) {
    // A case names its kid types and the one summary list expected to hold a finding. A null list
    // means every list must stay empty.
    struct Case {
        const char* what;
        std::vector<const char*> kids;
        RuleFailureList StructureTreeSummary::*list;
    };
    using S = StructureTreeSummary;
    const std::vector<Case> cases = {
        {"a P child", {"TBody", "P"}, &S::table_elements_with_invalid_children},
        {"two captions", {"Caption", "TBody", "Caption"}, &S::table_elements_with_multiple_captions},
        {"caption in the middle", {"THead", "Caption", "TBody"}, &S::table_elements_with_caption_not_first_or_last},
        {"two THeads", {"THead", "THead", "TBody"}, &S::table_elements_with_multiple_theads},
        {"two TFoots", {"TBody", "TFoot", "TFoot"}, &S::table_elements_with_multiple_tfoots},
        {"TFoot without TBody", {"TR", "TFoot"}, &S::table_elements_with_tfoot_without_tbody},
        {"THead without TBody", {"THead", "TR"}, &S::table_elements_with_thead_without_tbody},
        {"caption last", {"TBody", "Caption"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TableCase t;
        std::vector<PdfValue> kids;
        // Kids are bare elements with no rows or cells, so only the direct-child rules can fire.
        for (const char* type : c.kids) kids.push_back(t.tree.element(type));
        auto s = t.inspect(kids);
        ASSERT_TRUE(s.ok());
        for (auto list : {&S::table_elements_with_invalid_children, &S::table_elements_with_multiple_captions,
                          &S::table_elements_with_caption_not_first_or_last, &S::table_elements_with_multiple_theads,
                          &S::table_elements_with_multiple_tfoots, &S::table_elements_with_tfoot_without_tbody,
                          &S::table_elements_with_thead_without_tbody}) {
            // Every direct-child list is checked in every case, so a finding in the wrong list
            // fails the test just as a missing one does.
            EXPECT_EQ((*s.*list).size(), list == c.list ? 1u : 0u);
        }
    }
}

TEST(StructureTables, HeadersByScopeAndByIdentifier) {
    // The attribute key shared by every scoped TH below.
    const char* scope = "Scope";
    {
        // A header row scoped by column connects every TD below it.
        TableCase t;
        // The TD at (2,1) sits under the scoped TH in column 1 and so counts as connected, even
        // with an unscoped TH to its left.
        auto s = t.inspect({t.row({t.cell("TH", {{scope, name("Column")}}), t.cell("TH", {{scope, name("Column")}})}),
                            t.row({t.cell("TD"), t.cell("TD")}), t.row({t.cell("TH"), t.cell("TD")})});
        ASSERT_TRUE(s.ok());
        EXPECT_TRUE(s->table_cells_with_undetermined_headers.empty());
    }
    {
        // Row scope above a TD does not connect it; the top-left TD is never reported.
        TableCase t;
        const PdfValue reported = t.cell("TD");
        // The reported TD at (1,1) has a Row-scoped TH above it and an unscoped TH to its left.
        // Neither one connects it.
        auto s = t.inspect({t.row({t.cell("TD"), t.cell("TH", {{scope, name("Row")}})}),
                            t.row({t.cell("TH"), reported})});
        ASSERT_TRUE(s.ok());
        ASSERT_EQ(s->table_cells_with_undetermined_headers.size(), 1u);
        EXPECT_EQ(s->table_cells_with_undetermined_headers.front().object_id, reported.as_reference());
        EXPECT_EQ(s->table_cells_with_undetermined_headers.front().description,
                  "a TD has no /Headers attribute and its headers cannot be determined algorithmically");
    }
    {
        // /Headers naming an ID no TH has, with no scoped TH above or left.
        TableCase t;
        // h1 and h2 are defined by the TH cells. The first TD names only h1, the second names h1
        // and the undefined h9.
        auto s = t.inspect({t.row({t.cell("TH", {}, "h1"), t.cell("TH", {}, "h2")}),
                            t.row({t.cell("TD", {{"Headers", array({str("h1")})}}),
                                   t.cell("TD", {{"Headers", array({str("h1"), str("h9")})}})})});
        ASSERT_TRUE(s.ok());
        // Only the second TD is reported, and the description names h9 alone, not h1.
        ASSERT_EQ(s->table_cells_with_undefined_headers.size(), 1u);
        EXPECT_EQ(s->table_cells_with_undefined_headers.front().description,
                  "a TD references undefined header(s) h9 and its headers cannot be determined algorithmically");
        // A TD reported for undefined headers is not reported again as undetermined.
        EXPECT_TRUE(s->table_cells_with_undetermined_headers.empty());
    }
    {
        // Every TH scoped: no header findings, whatever the TDs reference.
        TableCase t;
        auto s = t.inspect({t.row({t.cell("TH", {{scope, name("Row")}}), t.cell("TD", {{"Headers", array({str("x")})}})}),
                            t.row({t.cell("TD"), t.cell("TD")})});
        ASSERT_TRUE(s.ok());
        EXPECT_TRUE(s->table_cells_with_undefined_headers.empty());
        EXPECT_TRUE(s->table_cells_with_undetermined_headers.empty());
    }
}

}  // namespace
}  // namespace orlune
