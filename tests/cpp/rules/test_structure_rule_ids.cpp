// The structure rules of PDF/UA-1: each list of structure-element findings
// reported alone under its own id.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "rules/entry_runs.h"

namespace orlune {
namespace {

using namespace orlune::testing;

const PdfObjectId kObject{7, 0};

TEST(StructureRuleIds, EachStructureElementListAloneUnderItsId) {
    using F = DocumentFeatureSummary;
    struct Row {
        const char* entry;
        RuleFailureList F::*list;
        const char* id;
    };
    const std::vector<Row> rows = {
        {"structure elements", &F::structure_elements_missing_parent, "PDFUA1-STRUCT-ELEMENT-PARENT-001"},
        {"structure elements", &F::form_elements_without_role_with_invalid_children, "PDFUA1-FORM-CHILDREN-001"},
        {"structure elements", &F::toci_elements_not_contained_in_toc, "PDFUA1-TOCI-PARENT-001"},
        {"structure elements", &F::tr_elements_not_contained_in_table_section, "PDFUA1-TR-PARENT-001"},
        {"structure elements", &F::li_elements_not_contained_in_list, "PDFUA1-LI-PARENT-001"},
        {"structure elements", &F::lbody_elements_not_contained_in_li, "PDFUA1-LBODY-PARENT-001"},
        {"structure elements", &F::thead_elements_not_contained_in_table, "PDFUA1-THEAD-PARENT-001"},
        {"structure elements", &F::tbody_elements_not_contained_in_table, "PDFUA1-TBODY-PARENT-001"},
        {"structure elements", &F::tfoot_elements_not_contained_in_table, "PDFUA1-TFOOT-PARENT-001"},
        {"structure elements", &F::th_elements_not_contained_in_tr, "PDFUA1-TH-PARENT-001"},
        {"structure elements", &F::td_elements_not_contained_in_tr, "PDFUA1-TD-PARENT-001"},
        {"structure elements", &F::tr_elements_with_invalid_children, "PDFUA1-TR-KIDS-001"},
        {"structure elements", &F::toc_elements_with_invalid_children, "PDFUA1-TOC-KIDS-001"},
        {"structure elements", &F::toc_elements_with_caption_not_first, "PDFUA1-TOC-CAPTION-001"},
        {"structure elements", &F::list_elements_with_caption_not_first, "PDFUA1-L-CAPTION-001"},
        {"structure elements", &F::list_elements_with_invalid_children, "PDFUA1-L-KIDS-001"},
        {"structure elements", &F::list_items_with_invalid_children, "PDFUA1-LI-KIDS-001"},
        {"structure elements", &F::table_elements_with_invalid_children, "PDFUA1-TABLE-KIDS-001"},
        {"structure elements", &F::thead_elements_with_invalid_children, "PDFUA1-THEAD-KIDS-001"},
        {"structure elements", &F::tbody_elements_with_invalid_children, "PDFUA1-TBODY-KIDS-001"},
        {"structure elements", &F::tfoot_elements_with_invalid_children, "PDFUA1-TFOOT-KIDS-001"},
        {"structure elements", &F::table_elements_with_multiple_captions, "PDFUA1-TABLE-CAPTION-COUNT-001"},
        {"structure elements", &F::table_elements_with_caption_not_first_or_last, "PDFUA1-TABLE-CAPTION-POSITION-001"},
        {"structure elements", &F::table_elements_with_multiple_theads, "PDFUA1-TABLE-THEAD-COUNT-001"},
        {"structure elements", &F::table_elements_with_multiple_tfoots, "PDFUA1-TABLE-TFOOT-COUNT-001"},
        {"structure elements", &F::table_elements_with_tfoot_without_tbody, "PDFUA1-TABLE-TFOOT-TBODY-001"},
        {"structure elements", &F::table_elements_with_thead_without_tbody, "PDFUA1-TABLE-THEAD-TBODY-001"},
        {"structure elements", &F::table_elements_with_unequal_column_row_spans, "PDFUA1-TABLE-COLUMN-ROWSPAN-001"},
        {"structure elements", &F::table_elements_with_unequal_row_column_spans, "PDFUA1-TABLE-ROW-COLUMNSPAN-001"},
        {"structure elements", &F::table_cells_with_intersections, "PDFUA1-TABLE-CELL-INTERSECTION-001"},
        {"structure elements", &F::table_cells_with_undetermined_headers, "PDFUA1-TABLE-HEADERS-SCOPE-001"},
        {"structure elements", &F::table_cells_with_undefined_headers, "PDFUA1-TABLE-HEADERS-UNDEFINED-001"},
        {"structure elements", &F::figure_elements_missing_alternative_text, "PDFUA1-FIGURE-ALTERNATIVE-TEXT-001"},
        {"structure elements", &F::formula_elements_missing_alternative_text, "PDFUA1-FORMULA-ALTERNATIVE-TEXT-001"},
        {"structure elements", &F::note_elements_missing_id, "PDFUA1-NOTE-ID-001"},
        {"structure elements", &F::note_elements_with_duplicate_id, "PDFUA1-NOTE-ID-UNIQUE-001"},
        {"headings", &F::heading_elements_with_invalid_nesting, "PDFUA1-HEADING-NESTING-001"},
        {"headings", &F::structure_elements_with_multiple_h_children, "PDFUA1-HEADING-CHILD-COUNT-001"},
        {"headings", &F::heading_elements_with_h_in_presence_of_hn, "PDFUA1-HEADING-STRUCTURE-001"},
    };
    std::map<std::string, std::vector<std::string>> ids_by_entry;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        ids_by_entry[r.entry].push_back(r.id);
        InspectionSummary s;
        (s.document_features.*r.list).push_back({"finding", kObject});
        (s.document_features.*r.list).push_back({"finding", kObject});
        EXPECT_EQ(run_entry(r.entry, s, ValidationProfile::PdfUa1),
                  (std::vector<Reported>{{r.id, "finding", kObject, 2}}));
    }
    // The entries declare these ids, in this order, and no others.
    for (const auto& [entry, ids] : ids_by_entry) {
        std::vector<std::string> declared;
        for (const RuleId& id : entry_named(entry).ids) declared.emplace_back(id.id);
        EXPECT_EQ(declared, ids) << entry;
    }
}

}  // namespace
}  // namespace orlune
