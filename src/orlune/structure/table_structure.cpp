/*
 * Checks Table structure elements against the tagged-PDF table rules by reading their kids and
 * rows, laying out TH and TD cells, and testing the resulting grid. Data flows from table kids
 * through rows_of and layout_of into a TableLayout whose cells cache their spans on first read.
 * grid_spans, intersections and header_failures all work on that one layout. inspect_table runs
 * every check and pairs each finding with the StructureTreeSummary list it belongs in. All walks
 * are bounded by SafetyLimits, and crossing a limit returns a PdfError in place of findings.
 */
#include "orlune/structure/table_structure.h"

#include <algorithm>
#include <set>

#include "orlune/base/text_format.h"
#include "orlune/cos/object_resolution.h"
#include "orlune/structure/struct_element_view.h"

namespace orlune::structure {

namespace {

// Reports the size reached (rows, columns) together with all three grid limits. Callers pass the
// first size that broke a limit, e.g. the row count plus one and one column when a table has one
// row too many.
PdfError grid_limit(const SafetyLimits& limits, std::uint64_t rows, std::uint64_t columns) {
    return PdfError::table_grid_limit(rows, columns, limits.max_table_grid_rows, limits.max_table_grid_columns,
                                      limits.max_table_grid_cells);
}

// a * b, saturating: an overflowing product exceeds every limit.
std::uint64_t product(std::uint64_t a, std::uint64_t b) {
    // Example: a = b = 2^32 gives b > UINT64_MAX / a (2^32 - 1), so the result is UINT64_MAX. That
    // is above any cell limit, where a wrapped product of 0 would pass.
    if (a != 0 && b > UINT64_MAX / a) return UINT64_MAX;
    return a * b;
}

// A view of a table's element or cell: reference chains as long as
// max_reference_depth allows.
StructElementView element_view(const TableScope& scope, const PdfDict& element) {
    // Every table view uses the scope's store, role resolver and both limits, so span, ID and
    // attribute reads agree across the analyses.
    return StructElementView(scope.store, element, std::nullopt, scope.roles, scope.limits.max_reference_depth,
                             scope.limits.max_object_count);
}

// A kid whose type has no standard resolution matches no type here.
bool is_type(const TableStructureKid& kid, std::string_view type) {
    return kid.standard_type && *kid.standard_type == type;
}

// Kid entries examined by one table's analyses. Rows and sections can share
// one huge /K array, so the examined entries are bounded as a whole.
struct KidBudget {
    // Saturating count of entries offered, including those later skipped as non-dictionaries or
    // untyped.
    std::uint64_t examined = 0;
};

// Collects, in /K order, the kids that are dictionaries with an /S name, each with its resolved
// standard type, its dictionary and, when written as a reference, its object id. Integers, nulls,
// missing objects and dictionaries without /S are dropped, so positions count only
// structure-element kids. An element without /K yields an empty list.
Result<std::vector<TableStructureKid>, PdfError> kids_of(const TableScope& scope, StructElementView& view,
                                                         KidBudget* budget) {
    std::vector<TableStructureKid> out;
    const std::uint64_t depth = scope.limits.max_reference_depth;
    auto resolved = view.kids();
    if (!resolved) return std::move(resolved).error();
    if (!*resolved) return out;
    // With a budget, each entry counts before it is resolved. The entry that pushes the count past
    // max_object_count ends the whole table analysis with too_many_objects.
    auto add = [&](const PdfValue& value) -> std::optional<PdfError> {
        if (budget) {
            budget->examined = saturating_add(budget->examined, 1);
            if (budget->examined > scope.limits.max_object_count)
                return PdfError::too_many_objects(budget->examined, scope.limits.max_object_count);
        }
        auto kid = resolve_optional(scope.store, value, depth);
        if (!kid) return std::move(kid).error();
        if (!*kid) return std::nullopt;
        const PdfDict* dict = (*kid)->as_dict();
        if (!dict) return std::nullopt;
        const std::string* type = structure_type(*dict);
        if (!type) return std::nullopt;
        TableStructureKid entry;
        // A type the role map can't resolve leaves standard_type empty, but the kid is still kept,
        // so callers can count it as an invalid child.
        if (auto standard = scope.roles.standard_type(*type)) entry.standard_type = std::string(*standard);
        entry.dictionary = dict;
        // Only a reference gives an id; a direct dictionary kid gets none and is reported without
        // one.
        entry.object_id = value.as_reference();
        out.push_back(std::move(entry));
        return std::nullopt;
    };
    if (const PdfArray* array = (*resolved)->as_array()) {
        // Entries past max_object_count are ignored without an error, with or without a budget.
        const std::uint64_t n = std::min<std::uint64_t>(array->size(), scope.limits.max_object_count);
        for (std::uint64_t i = 0; i < n; ++i) {
            if (auto error = add((*array)[i])) return std::move(*error);
        }
    } else {
        // The single kid keeps the reference it was written with.
        if (auto error = add(*view.kids_entry())) return std::move(*error);
    }
    return out;
}

// Same walk from a bare dictionary, through a fresh view with the scope's limits.
Result<std::vector<TableStructureKid>, PdfError> kids_of(const TableScope& scope, const PdfDict& element,
                                                         KidBudget* budget) {
    StructElementView view = element_view(scope, element);
    return kids_of(scope, view, budget);
}

// A TH or TD with its (row span, column span). The spans are read from the cell's Table attributes
// at most once, though the grid, intersection and header passes all need them.
struct LayoutCell {
    TableStructureKid kid;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> spans;  // read on first use
};

// The rows of a table with their TH and TD cells. A row holding more cells
// than the grid has columns fails every layout at its (max + 1)-th cell, so
// no more are kept.
struct TableLayout {
    std::vector<std::vector<LayoutCell>> rows;
};

// Rows in reading order: TR kids of the table itself, and TR kids of each THead, TBody or TFoot at
// the place where the section stands. Non-TR kids of sections, and Caption, are passed over; rows
// nested any deeper are not looked for.
Result<std::vector<TableStructureKid>, PdfError> rows_of(const TableScope& scope,
                                                         const std::vector<TableStructureKid>& table_kids,
                                                         KidBudget* budget) {
    std::vector<TableStructureKid> rows;
    auto append = [&](const TableStructureKid& row) -> std::optional<PdfError> {
        // A row past max_table_grid_rows fails the table with a grid-limit error naming one row
        // more than the limit and one column.
        if (rows.size() >= scope.limits.max_table_grid_rows)
            return grid_limit(scope.limits, saturating_add(rows.size(), 1), 1);
        rows.push_back(row);
        return std::nullopt;
    };
    for (const TableStructureKid& kid : table_kids) {
        if (is_type(kid, "TR")) {
            if (auto error = append(kid)) return std::move(*error);
        } else if (is_type(kid, "THead") || is_type(kid, "TBody") || is_type(kid, "TFoot")) {
            auto section = kids_of(scope, *kid.dictionary, budget);
            if (!section) return std::move(section).error();
            for (const TableStructureKid& row : *section) {
                if (!is_type(row, "TR")) continue;
                if (auto error = append(row)) return std::move(*error);
            }
        }
    }
    return rows;
}

// The budget, when given, covers both the section reads in rows_of and the row reads here. Each
// row keeps only its TH and TD kids, in order; a row without any gives an empty cell list.
Result<TableLayout, PdfError> layout_of(const TableScope& scope, const std::vector<TableStructureKid>& table_kids,
                                        KidBudget* budget) {
    auto rows = rows_of(scope, table_kids, budget);
    if (!rows) return std::move(rows).error();
    TableLayout layout;
    layout.rows.reserve(rows->size());
    // Saturating, so a column limit of UINT64_MAX doesn't wrap keep to 0.
    const std::uint64_t keep = saturating_add(scope.limits.max_table_grid_columns, 1);
    for (const TableStructureKid& row : *rows) {
        auto kids = kids_of(scope, *row.dictionary, budget);
        if (!kids) return std::move(kids).error();
        std::vector<LayoutCell> cells;
        for (TableStructureKid& kid : *kids) {
            if (!is_type(kid, "TH") && !is_type(kid, "TD")) continue;
            // Once keep cells are held, the rest of the row is not read.
            if (cells.size() >= keep) break;
            cells.push_back(LayoutCell{std::move(kid), std::nullopt});
        }
        layout.rows.push_back(std::move(cells));
    }
    return layout;
}

// Fills the cache from table_cell_spans on the first call. An error leaves the cache empty, but
// every caller stops on it.
Result<std::pair<std::uint64_t, std::uint64_t>, PdfError> spans_of(const TableScope& scope, LayoutCell& cell) {
    if (!cell.spans) {
        auto spans = table_cell_spans(scope, *cell.kid.dictionary);
        if (!spans) return std::move(spans).error();
        cell.spans = *spans;
    }
    return *cell.spans;
}

// The dictionaries of the cell's /A entries whose /O is Table.
template <class Visit>
std::optional<PdfError> for_each_table_attribute(StructElementView& cell, Visit&& visit) {
    // Attribute dictionaries whose owner is missing or other than Table are passed over. An error
    // from a visit is returned as the walk's error.
    auto done = cell.for_each_attribute(
        [&](const PdfDict& attributes, const std::optional<std::string>& owner) -> Result<bool, PdfError> {
            if (owner != "Table") return false;
            if (auto error = visit(attributes)) return std::move(*error);
            return false;
        });
    if (!done) return std::move(done).error();
    return std::nullopt;
}

// Places cells row by row in the leftmost run of free columns. occupancy[c] is the exclusive end
// row of the cells placed in column c so far; that list becomes column_extents, and each row's
// rightmost column end goes to row_extents. Example: row 0 holds (rows 2, cols 1) and (1, 1), and
// row 1 holds (1, 1). After row 0, occupancy is [2, 1]; row 1's cell is pushed to column 1, giving
// row_extents [2, 2] and column_extents [2, 2].
Result<TableGridSpans, PdfError> grid_spans(const TableScope& scope, TableLayout& layout) {
    const SafetyLimits& limits = scope.limits;
    const std::uint64_t row_count = layout.rows.size();
    // A zero column limit fails every table, even one without rows.
    if (row_count > limits.max_table_grid_rows || row_count > limits.max_table_grid_cells ||
        limits.max_table_grid_columns == 0)
        return grid_limit(limits, row_count, 1);
    TableGridSpans out;
    std::vector<std::uint64_t>& occupancy = out.column_extents;
    for (std::uint64_t r = 0; r < row_count; ++r) {
        std::uint64_t width = 0;
        // Width starts at the end of the rightmost column still covered at row r by a cell from an
        // earlier row. A row made only of cells spanning down from above thus keeps its width;
        // e.g. occupancy [3, 1] at r = 1 gives width 1.
        for (std::uint64_t c = occupancy.size(); c > 0; --c) {
            if (occupancy[c - 1] > r) {
                width = c;
                break;
            }
        }
        for (LayoutCell& cell : layout.rows[r]) {
            auto spans = spans_of(scope, cell);
            if (!spans) return std::move(spans).error();
            const auto [rs, cs] = *spans;
            const std::uint64_t row_end = saturating_add(r, rs);
            // The leftmost run of cs free columns; columns past the list are free.
            std::uint64_t left = 0;
            // Each pass moves left past the last blocked column in the window, so left only grows,
            // and the loop ends at the first window with no occupancy above r. Example: occupancy
            // [2, 2, 1], r = 1, cs = 1 tries column 0, then 1, then settles on 2.
            for (;;) {
                std::uint64_t blocked = UINT64_MAX;
                for (std::uint64_t c = left; c < std::min<std::uint64_t>(occupancy.size(), left + cs); ++c) {
                    if (occupancy[c] > r) blocked = c;
                }
                if (blocked == UINT64_MAX) break;
                left = blocked + 1;
            }
            const std::uint64_t column_end = saturating_add(left, cs);
            // Checked before resizing, so occupancy never grows past the column limit, and row_end
            // times column_end never passes the cell limit.
            if (row_end > limits.max_table_grid_rows || column_end > limits.max_table_grid_columns ||
                product(row_end, column_end) > limits.max_table_grid_cells)
                return grid_limit(limits, row_end, column_end);
            if (occupancy.size() < column_end) occupancy.resize(column_end, 0);
            // The chosen columns all had occupancy at most r, so each becomes row_end.
            for (std::uint64_t c = left; c < column_end; ++c) occupancy[c] = std::max(occupancy[c], row_end);
            width = std::max(width, column_end);
        }
        out.row_extents.push_back(width);
    }
    return out;
}

// True for an empty list and for a single value, so a grid with no rows or no columns never
// reports unequal spans.
bool all_equal(const std::vector<std::uint64_t>& values) {
    return std::adjacent_find(values.begin(), values.end(), std::not_equal_to<>()) == values.end();
}

// The width of a grid set by its first row, within the limits.
Result<std::uint64_t, PdfError> first_row_width(const TableScope& scope, TableLayout& layout) {
    // The layout must hold at least one row. Columns are checked after each added span, so the sum
    // stays near the limit; rows and rows times width are checked once at the end.
    const SafetyLimits& limits = scope.limits;
    const std::uint64_t row_count = layout.rows.size();
    std::uint64_t width = 0;
    for (LayoutCell& cell : layout.rows.front()) {
        auto spans = spans_of(scope, cell);
        if (!spans) return std::move(spans).error();
        width = saturating_add(width, spans->second);
        if (width > limits.max_table_grid_columns) return grid_limit(limits, row_count, width);
    }
    if (row_count > limits.max_table_grid_rows || product(row_count, width) > limits.max_table_grid_cells)
        return grid_limit(limits, row_count, width);
    return width;
}

// Only its description is reused; each finding carries the id of a cell.
const RuleFailure kIntersection{"a table cell has an intersection with another table cell", std::nullopt};

// Fills a row-major grid whose width is set by the first row, placing each cell at the first free
// slot of its row. It stops at the first cell whose rectangle covers a slot already held and
// reports both cells; an empty first row means no findings.
Result<std::vector<RuleFailure>, PdfError> intersections(const TableScope& scope, TableLayout& layout) {
    std::vector<RuleFailure> out;
    if (layout.rows.empty()) return out;
    auto width = first_row_width(scope, layout);
    if (!width) return std::move(width).error();
    const std::uint64_t w = *width;
    if (w == 0) return out;
    const SafetyLimits& limits = scope.limits;
    // Height grows to the deepest row end of any cell, so row spans past the last row get slots
    // too. This pass also caches every cell's spans, which the placing pass below reads directly.
    std::uint64_t height = layout.rows.size();
    for (std::uint64_t r = 0; r < layout.rows.size(); ++r) {
        for (LayoutCell& cell : layout.rows[r]) {
            auto spans = spans_of(scope, cell);
            if (!spans) return std::move(spans).error();
            const std::uint64_t row_end = saturating_add(r, spans->first);
            if (row_end > limits.max_table_grid_rows || product(row_end, w) > limits.max_table_grid_cells)
                return grid_limit(limits, row_end, w);
            height = std::max(height, row_end);
        }
    }
    // Each slot holds the cell covering it, as (row, index in row) packed.
    std::vector<const LayoutCell*> slots(height * w, nullptr);
    for (std::uint64_t r = 0; r < layout.rows.size(); ++r) {
        std::uint64_t cursor = 0;
        for (LayoutCell& cell : layout.rows[r]) {
            while (cursor < w && slots[r * w + cursor]) ++cursor;
            const auto [rs, cs] = *cell.spans;
            // A cell running past the first row's width ends the check with no finding, since out
            // is still empty here.
            if (saturating_add(cursor, cs) > w) return out;
            const LayoutCell* hit = nullptr;
            for (std::uint64_t y = r; y < r + rs && !hit; ++y) {
                for (std::uint64_t x = cursor; x < cursor + cs && !hit; ++x) hit = slots[y * w + x];
            }
            // Example: width 2, row 0 holds A (1 by 1) and B (rows 2, cols 1) at column 1. Row 1's
            // C, with column span 2, starts at column 0, meets B at (1, 1), and both are reported.
            if (hit) {
                // The set drops a repeated id, so two direct cells (both without id) give a single
                // finding.
                std::set<std::optional<PdfObjectId>> ids{cell.kid.object_id, hit->kid.object_id};
                for (const auto& id : ids) out.push_back(RuleFailure{kIntersection.description, id});
                return out;
            }
            for (std::uint64_t y = r; y < r + rs; ++y) {
                for (std::uint64_t x = cursor; x < cursor + cs; ++x) slots[y * w + x] = &cell;
            }
            cursor += cs;
        }
    }
    return out;
}

// The type is TH or TD, since the layout keeps no other. /Headers strings from every Table
// attribute dictionary are appended in order, with non-strings skipped and at most
// max_object_count read per array. /Scope comes from the first Table dictionary that names one.
Result<TableGridCell, PdfError> grid_cell(const TableScope& scope, LayoutCell& cell) {
    TableGridCell out;
    out.standard_type = *cell.kid.standard_type;
    out.object_id = cell.kid.object_id;
    const std::uint64_t depth = scope.limits.max_reference_depth;
    auto spans = spans_of(scope, cell);
    if (!spans) return std::move(spans).error();
    out.row_span = spans->first;
    out.column_span = spans->second;
    StructElementView view = element_view(scope, *cell.kid.dictionary);
    auto id = view.string(StructEntry::ID);
    if (!id) return std::move(id).error();
    if (*id) out.id = std::string(**id);
    auto error = for_each_table_attribute(view, [&](const PdfDict& attributes) -> std::optional<PdfError> {
        if (const PdfValue* headers = attributes.get("Headers")) {
            auto value = resolve_optional(scope.store, *headers, depth);
            if (!value) return std::move(value).error();
            if (*value && (*value)->as_array()) {
                const PdfArray& array = *(*value)->as_array();
                const std::uint64_t n = std::min<std::uint64_t>(array.size(), scope.limits.max_object_count);
                for (std::uint64_t i = 0; i < n; ++i) {
                    auto item = resolve_optional(scope.store, array[i], depth);
                    if (!item) return std::move(item).error();
                    if (*item && (*item)->as_string()) out.headers.push_back((*item)->as_string()->bytes);
                }
            }
        }
        if (!out.scope) {
            auto scope_name = resolved_name(scope.store, attributes, "Scope", depth);
            if (!scope_name) return std::move(scope_name).error();
            out.scope = *scope_name;
        }
        return std::nullopt;
    });
    if (error) return std::move(*error);
    return out;
}

// Builds a TableHeaderGrid of rows by first-row width whose slots hold the index of the covering
// cell, or -1 when empty. A cell running out of the grid, an overlap, or an uncovered slot ends
// the check with no header findings.
Result<TableHeaderFailures, PdfError> header_failures(const TableScope& scope, TableLayout& layout) {
    TableHeaderFailures out;
    if (layout.rows.empty()) return out;
    auto width = first_row_width(scope, layout);
    if (!width) return std::move(width).error();
    TableHeaderGrid grid;
    grid.rows = layout.rows.size();
    grid.columns = *width;
    grid.slots.assign(grid.rows * grid.columns, -1);
    for (std::uint64_t r = 0; r < grid.rows; ++r) {
        std::uint64_t cursor = 0;
        for (LayoutCell& cell : layout.rows[r]) {
            auto built = grid_cell(scope, cell);
            if (!built) return std::move(built).error();
            while (cursor < grid.columns && grid.at(r, cursor) >= 0) ++cursor;
            TableGridCell& c = *built;
            // Unlike intersections, a shape problem here returns an empty result and reports
            // nothing.
            if (saturating_add(r, c.row_span) > grid.rows || saturating_add(cursor, c.column_span) > grid.columns)
                return TableHeaderFailures{};
            for (std::uint64_t y = r; y < r + c.row_span; ++y) {
                for (std::uint64_t x = cursor; x < cursor + c.column_span; ++x) {
                    if (grid.at(y, x) >= 0) return TableHeaderFailures{};
                }
            }
            c.row = r;
            c.column = cursor;
            // Taken before the push, so slot values index grid.cells.
            const auto index = static_cast<std::int64_t>(grid.cells.size());
            for (std::uint64_t y = r; y < r + c.row_span; ++y) {
                for (std::uint64_t x = cursor; x < cursor + c.column_span; ++x) grid.slots[y * grid.columns + x] = index;
            }
            cursor += c.column_span;
            grid.cells.push_back(std::move(c));
        }
    }
    // A slot left at -1, e.g. from a row shorter than the first, means the grid is incomplete, and
    // no TD is judged.
    if (std::find(grid.slots.begin(), grid.slots.end(), -1) != grid.slots.end()) return out;

    // Cells are in row order, then column order, each at its origin.
    std::set<std::string, std::less<>> header_ids;
    // Stays true when there is no TH at all, so a table without TH cells gets no header findings.
    bool every_th_scoped = true;
    for (const TableGridCell& c : grid.cells) {
        if (c.standard_type != "TH") continue;
        if (c.id && !c.id->empty()) header_ids.insert(*c.id);
        if (!c.scope) every_th_scoped = false;
    }
    if (every_th_scoped) return out;
    for (const TableGridCell& c : grid.cells) {
        // The TD at the top-left corner is exempt. Other TDs are judged only because at least one
        // TH lacks a Scope.
        if (c.standard_type != "TD" || (c.row == 0 && c.column == 0)) continue;
        if (!c.headers.empty()) {
            std::string undefined;
            for (const std::string& h : c.headers) {
                // Names matching a non-empty TH /ID count as defined. The rest are gathered as
                // lossy UTF-8, joined by ", ".
                if (header_ids.count(h)) continue;
                if (!undefined.empty()) undefined += ", ";
                undefined += utf8_lossy(h);
            }
            // Even with undefined names, the TD passes if a scoped header is found by position.
            if (!undefined.empty() && !table_has_connected_header(grid, c)) {
                out.undefined.push_back(RuleFailure{
                    format_text("a TD references undefined header(s) {} and its headers cannot be determined "
                                "algorithmically",
                                undefined),
                    c.object_id});
            }
        } else if (!table_has_connected_header(grid, c)) {
            out.undetermined.push_back(RuleFailure{
                "a TD has no /Headers attribute and its headers cannot be determined algorithmically", c.object_id});
        }
    }
    return out;
}

}  // namespace

// Without a budget, so only the per-array cap bounds the read.
Result<std::vector<TableStructureKid>, PdfError> table_structure_kids(const TableScope& scope,
                                                                      const PdfDict& element) {
    return kids_of(scope, element, nullptr);
}

Result<std::vector<TableStructureKid>, PdfError> table_structure_kids(const TableScope& scope,
                                                                      StructElementView& element) {
    // A view made with another depth limit is rebuilt from its dictionary, so kids resolve under
    // the scope's max_reference_depth.
    if (element.max_depth() != scope.limits.max_reference_depth) return kids_of(scope, element.dict(), nullptr);
    return kids_of(scope, element, nullptr);
}

Result<std::vector<TableStructureKid>, PdfError> table_rows(const TableScope& scope,
                                                            const std::vector<TableStructureKid>& table_kids) {
    return rows_of(scope, table_kids, nullptr);
}

// Defaults to 1 by 1. RowSpan and ColSpan from each Table attribute dictionary override it, with
// later dictionaries winning. Missing or non-positive values are ignored, and a span above
// max_table_span fails, so each span lies between 1 and max_table_span.
Result<std::pair<std::uint64_t, std::uint64_t>, PdfError> table_cell_spans(const TableScope& scope,
                                                                           const PdfDict& cell) {
    std::uint64_t row_span = 1, column_span = 1;
    const std::uint64_t depth = scope.limits.max_reference_depth;
    StructElementView view = element_view(scope, cell);
    auto error = for_each_table_attribute(view, [&](const PdfDict& attributes) -> std::optional<PdfError> {
        for (auto [key, target] : {std::pair{"RowSpan", &row_span}, std::pair{"ColSpan", &column_span}}) {
            auto value = resolved_integer(scope.store, attributes, key, depth);
            if (!value) return std::move(value).error();
            if (!*value || **value <= 0) continue;
            const auto span = static_cast<std::uint64_t>(**value);
            if (span > scope.limits.max_table_span) return PdfError::table_span_limit(span, scope.limits.max_table_span);
            *target = span;
        }
        return std::nullopt;
    });
    if (error) return std::move(*error);
    return std::pair{row_span, column_span};
}

// Builds its own layout without a budget; inspect_table builds one and reuses it.
Result<TableGridSpans, PdfError> table_grid_spans(const TableScope& scope,
                                                  const std::vector<TableStructureKid>& table_kids) {
    auto layout = layout_of(scope, table_kids, nullptr);
    if (!layout) return std::move(layout).error();
    return grid_spans(scope, *layout);
}

// Builds a fresh layout and grid, so calling this and the row check below reads the table twice.
Result<bool, PdfError> table_has_unequal_column_row_spans(const TableScope& scope,
                                                          const std::vector<TableStructureKid>& table_kids) {
    auto spans = table_grid_spans(scope, table_kids);
    if (!spans) return std::move(spans).error();
    return !all_equal(spans->column_extents);
}

Result<bool, PdfError> table_has_unequal_row_column_spans(const TableScope& scope,
                                                          const std::vector<TableStructureKid>& table_kids) {
    auto spans = table_grid_spans(scope, table_kids);
    if (!spans) return std::move(spans).error();
    return !all_equal(spans->row_extents);
}

Result<std::vector<RuleFailure>, PdfError> table_cell_intersection_failures(
    const TableScope& scope, const std::vector<TableStructureKid>& table_kids) {
    auto layout = layout_of(scope, table_kids, nullptr);
    if (!layout) return std::move(layout).error();
    return intersections(scope, *layout);
}

Result<TableHeaderFailures, PdfError> table_header_failures(const TableScope& scope,
                                                            const std::vector<TableStructureKid>& table_kids) {
    auto layout = layout_of(scope, table_kids, nullptr);
    if (!layout) return std::move(layout).error();
    return header_failures(scope, *layout);
}

// Walks up each column the cell covers, looking for Column, and left along each row it covers,
// looking for Row. Example: a TD at (2, 1) above which (1, 1) is a TD and (0, 1) a TH with Scope
// Column succeeds. If (1, 1) were an unscoped TH and (0, 1) a TD, the run ends and that column
// fails.
bool table_has_connected_header(const TableHeaderGrid& grid, const TableGridCell& cell) {
    // Walks slots from the cell outwards: TD slots before the first TH are
    // passed over, and the first run of TH slots decides.
    auto search = [&](auto slot_at, std::uint64_t count, std::string_view direction) {
        bool in_run = false;
        for (std::uint64_t step = 0; step < count; ++step) {
            const std::int64_t index = slot_at(step);
            // Empty slots are skipped; a grid built by header_failures has none.
            if (index < 0) continue;
            const TableGridCell& met = grid.cells[static_cast<std::size_t>(index)];
            if (met.standard_type == "TH") {
                in_run = true;
                // An unscoped TH, or one scoped the other way, keeps the run going.
                if (met.scope && (*met.scope == direction || *met.scope == "Both")) return true;
            } else if (in_run) {
                return false;
            }
        }
        return false;
    };
    // cell.row steps reach row 0 without underflow. The grid bounds stop a span that runs past the
    // grid.
    for (std::uint64_t c = cell.column; c < cell.column + cell.column_span && c < grid.columns; ++c) {
        if (search([&](std::uint64_t step) { return grid.at(cell.row - 1 - step, c); }, cell.row, "Column"))
            return true;
    }
    for (std::uint64_t r = cell.row; r < cell.row + cell.row_span && r < grid.rows; ++r) {
        if (search([&](std::uint64_t step) { return grid.at(r, cell.column - 1 - step); }, cell.column, "Row"))
            return true;
    }
    return false;
}

// A kid with no standard type counts as invalid. Entries dropped by kids_of (non-dictionaries,
// dictionaries without /S) do not.
bool table_contains_invalid_child(const std::vector<TableStructureKid>& kids) {
    return std::any_of(kids.begin(), kids.end(), [](const TableStructureKid& k) {
        return !k.standard_type || (*k.standard_type != "TR" && *k.standard_type != "THead" &&
                                    *k.standard_type != "TBody" && *k.standard_type != "TFoot" &&
                                    *k.standard_type != "Caption");
    });
}

bool table_contains_multiple_children(const std::vector<TableStructureKid>& kids, std::string_view type) {
    return std::count_if(kids.begin(), kids.end(), [&](const TableStructureKid& k) { return is_type(k, type); }) > 1;
}

// Only kids between the first and the last are checked, so fewer than three kids never fail.
bool table_contains_caption_not_first_or_last(const std::vector<TableStructureKid>& kids) {
    for (std::size_t i = 1; i + 1 < kids.size(); ++i) {
        if (is_type(kids[i], "Caption")) return true;
    }
    return false;
}

bool table_contains_child_without_other_child(const std::vector<TableStructureKid>& kids, std::string_view type,
                                              std::string_view other) {
    auto has = [&](std::string_view t) {
        return std::any_of(kids.begin(), kids.end(), [&](const TableStructureKid& k) { return is_type(k, t); });
    };
    return has(type) && !has(other);
}

// Checks on the table's own kids come first. Then one layout, built under a shared budget, serves
// the span, intersection and header checks, so each cell's spans are read once. Table-level
// findings carry table_id and cell findings the cell's id. An error returns only the error,
// dropping the findings made so far.
Result<TableFindings, PdfError> inspect_table(const TableScope& scope, std::optional<PdfObjectId> table_id,
                                              const std::vector<TableStructureKid>& table_kids) {
    using S = StructureTreeSummary;
    TableFindings out;
    auto table_failure = [&](RuleFailureList S::*list, const char* message) {
        out.emplace_back(list, RuleFailure{message, table_id});
    };
    auto append = [&](RuleFailureList S::*list, std::vector<RuleFailure>& failures) {
        for (RuleFailure& f : failures) out.emplace_back(list, std::move(f));
    };
    if (table_contains_invalid_child(table_kids))
        table_failure(&S::table_elements_with_invalid_children,
                      "a Table structure element contains a child other than TR, THead, TBody, TFoot, or Caption");
    if (table_contains_multiple_children(table_kids, "Caption"))
        table_failure(&S::table_elements_with_multiple_captions,
                      "a Table structure element contains more than one Caption child");
    if (table_contains_caption_not_first_or_last(table_kids))
        table_failure(&S::table_elements_with_caption_not_first_or_last,
                      "a Table structure element contains a Caption child that is neither first nor last");
    if (table_contains_multiple_children(table_kids, "THead"))
        table_failure(&S::table_elements_with_multiple_theads,
                      "a Table structure element contains more than one THead child");
    if (table_contains_multiple_children(table_kids, "TFoot"))
        table_failure(&S::table_elements_with_multiple_tfoots,
                      "a Table structure element contains more than one TFoot child");
    if (table_contains_child_without_other_child(table_kids, "TFoot", "TBody"))
        table_failure(&S::table_elements_with_tfoot_without_tbody,
                      "a Table structure element contains a TFoot child but no TBody child");
    if (table_contains_child_without_other_child(table_kids, "THead", "TBody"))
        table_failure(&S::table_elements_with_thead_without_tbody,
                      "a Table structure element contains a THead child but no TBody child");

    // Bounds the section, row and cell entries that layout_of reads for this table together at
    // max_object_count.
    KidBudget budget;
    auto layout = layout_of(scope, table_kids, &budget);
    if (!layout) return std::move(layout).error();
    auto spans = grid_spans(scope, *layout);
    if (!spans) return std::move(spans).error();
    if (!all_equal(spans->column_extents))
        table_failure(&S::table_elements_with_unequal_column_row_spans,
                      "a Table structure element has columns spanning different numbers of rows");
    if (!all_equal(spans->row_extents))
        table_failure(&S::table_elements_with_unequal_row_column_spans,
                      "a Table structure element has rows spanning different numbers of columns");
    auto overlaps = intersections(scope, *layout);
    if (!overlaps) return std::move(overlaps).error();
    append(&S::table_cells_with_intersections, *overlaps);
    auto headers = header_failures(scope, *layout);
    if (!headers) return std::move(headers).error();
    append(&S::table_cells_with_undetermined_headers, headers->undetermined);
    append(&S::table_cells_with_undefined_headers, headers->undefined);
    return out;
}

}  // namespace orlune::structure
