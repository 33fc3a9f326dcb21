// Tables of the logical structure: their direct children, the rows and the
// cells laid out on a grid by their row and column spans, overlapping
// cells, and data cells whose headers can be found neither by /Headers nor
// by the scope algorithm. The grid is where the table limits are enforced.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orlune/vocabulary/error.h"
#include "orlune/vocabulary/limits.h"
#include "orlune/base/result.h"
#include "orlune/base/rule_failure.h"
#include "orlune/cos/model.h"
#include "orlune/structure/structure_tree.h"

namespace orlune::structure {

class StructElementView;

// One structure child of an element: a /K value (or array element) that
// resolves to a dictionary with a name /S.
struct TableStructureKid {
    std::optional<std::string> standard_type;  // after role mapping; none when it has none
    const PdfDict* dictionary = nullptr;       // borrowed from the object store
    std::optional<PdfObjectId> object_id;      // when reached by reference
};

// One cell as placed on the header grid.
struct TableGridCell {
    std::string standard_type;  // TH or TD
    std::vector<std::string> headers;
    std::optional<std::string> id;
    std::optional<std::string> scope;
    std::uint64_t row = 0, column = 0;
    std::uint64_t row_span = 1, column_span = 1;
    std::optional<PdfObjectId> object_id;
};

struct TableGridSpans {
    std::vector<std::uint64_t> row_extents;
    std::vector<std::uint64_t> column_extents;
};

struct TableHeaderFailures {
    std::vector<RuleFailure> undetermined;
    std::vector<RuleFailure> undefined;
};

// The inputs every table analysis shares.
struct TableScope {
    const ObjectStore& store;
    const RoleResolver& roles;
    const SafetyLimits& limits;
};

// The element's structure children in /K order (at most max_object_count
// /K entries examined).
Result<std::vector<TableStructureKid>, PdfError> table_structure_kids(const TableScope& scope,
                                                                      const PdfDict& element);
// The same, reading /K through the element's view when the view follows
// references as deep as the scope does (else through a view of its own).
Result<std::vector<TableStructureKid>, PdfError> table_structure_kids(const TableScope& scope,
                                                                      StructElementView& element);

// The rows: TR kids, and the TR kids of THead, TBody and TFoot kids in place.
Result<std::vector<TableStructureKid>, PdfError> table_rows(const TableScope& scope,
                                                            const std::vector<TableStructureKid>& table_kids);

// (row span, column span) from the cell's Table attributes.
Result<std::pair<std::uint64_t, std::uint64_t>, PdfError> table_cell_spans(const TableScope& scope,
                                                                           const PdfDict& cell);

Result<TableGridSpans, PdfError> table_grid_spans(const TableScope& scope,
                                                  const std::vector<TableStructureKid>& table_kids);
Result<bool, PdfError> table_has_unequal_column_row_spans(const TableScope& scope,
                                                          const std::vector<TableStructureKid>& table_kids);
Result<bool, PdfError> table_has_unequal_row_column_spans(const TableScope& scope,
                                                          const std::vector<TableStructureKid>& table_kids);

Result<std::vector<RuleFailure>, PdfError> table_cell_intersection_failures(
    const TableScope& scope, const std::vector<TableStructureKid>& table_kids);

Result<TableHeaderFailures, PdfError> table_header_failures(const TableScope& scope,
                                                            const std::vector<TableStructureKid>& table_kids);

// A header grid: the index in `cells` of the cell covering each slot, row by row.
struct TableHeaderGrid {
    std::uint64_t rows = 0, columns = 0;
    std::vector<TableGridCell> cells;
    std::vector<std::int64_t> slots;  // -1: empty
    std::int64_t at(std::uint64_t row, std::uint64_t column) const { return slots[row * columns + column]; }
};

// A TH with a matching Scope above (Column, Both) or to the left (Row, Both)
// of the cell, in the first run of TH slots met.
bool table_has_connected_header(const TableHeaderGrid& grid, const TableGridCell& cell);

// Tests over a table's direct structure children.
bool table_contains_invalid_child(const std::vector<TableStructureKid>& kids);
bool table_contains_multiple_children(const std::vector<TableStructureKid>& kids, std::string_view type);
bool table_contains_caption_not_first_or_last(const std::vector<TableStructureKid>& kids);
bool table_contains_child_without_other_child(const std::vector<TableStructureKid>& kids, std::string_view type,
                                              std::string_view other);

// The findings of one table: each with the summary list it belongs to.
using TableFindings = std::vector<std::pair<RuleFailureList StructureTreeSummary::*, RuleFailure>>;

// Every table analysis of one Table element, in order. The first limit
// error ends it.
Result<TableFindings, PdfError> inspect_table(const TableScope& scope, std::optional<PdfObjectId> table_id,
                                              const std::vector<TableStructureKid>& table_kids);

}  // namespace orlune::structure
