// The structure rules of PDF/UA-1: each list of structure-element findings
// reported alone under its own id.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <type_traits>
#include <utility>
#include <string>
#include <vector>

#include "rules/entry_runs.h"

namespace orlune {
namespace {

using namespace orlune::testing;

// Every finding in both tests is attached to this one object id, and the expected Reported values
// name it too, so the pushes and the expectations only have to agree with each other.
const PdfObjectId kObject{7, 0};

// Each of the 39 rows below (36 under "structure elements", 3 under "headings") gets its own fresh
// summary. The test then checks that each entry declares exactly the ids its rows name, in row
// order.
TEST(StructureRuleIds, EachStructureElementListAloneUnderItsId) {
    using F = DocumentFeatureSummary;
    // A Row ties an entry name to a pointer to one RuleFailureList member of
    // DocumentFeatureSummary and to the id that list must be reported under. This lets one loop
    // fill any list through s.document_features.*list.
    struct Row {
        const char* entry;
        RuleFailureList F::*list;
        const char* id;
    };
    // Rows for one entry appear in the order that entry is expected to declare its ids. The second
    // loop compares that order, so moving a row without moving the entry's id fails the test.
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
    // The std::map sorts entries by name, while push_back keeps each entry's ids in row order.
    // That row order is what the declared list is compared with.
    std::map<std::string, std::vector<std::string>> ids_by_entry;
    for (const Row& r : rows) {
        // SCOPED_TRACE tags any failure in this iteration with the row's id, so a mismatch names
        // the rule that broke.
        SCOPED_TRACE(r.id);
        ids_by_entry[r.entry].push_back(r.id);
        // The default summary starts empty for each row, so only one list holds findings. Any
        // other rule the entry reported would lengthen the result and fail the comparison.
        InspectionSummary s;
        (s.document_features.*r.list).push_back({"finding", kObject});
        (s.document_features.*r.list).push_back({"finding", kObject});
        // Two equal findings (same text, same object) go in, and exactly one Reported with count 2
        // must come out. So the entry is expected to merge equal findings under the row's id and
        // to use the finding's own text as the message.
        EXPECT_EQ(run_entry(r.entry, s, ValidationProfile::PdfUa1),
                  (std::vector<Reported>{{r.id, "finding", kObject, 2}}));
    }
    // The entries declare these ids, in this order, and no others.
    for (const auto& [entry, ids] : ids_by_entry) {
        // The declared ids come from entry_named(entry).ids in declaration order. An id the entry
        // declares but no row covers, or a row id the entry lacks, makes the two vectors differ.
        std::vector<std::string> declared;
        for (const RuleId& id : entry_named(entry).ids) declared.emplace_back(id.id);
        EXPECT_EQ(declared, ids) << entry;
    }
}

// The marking, tree and role-map entries of both sequences and the text
// language lists of PDF/UA-1: each fact of a sound summary changed alone
// reports exactly its rule, with its message and object.
TEST(StructureRuleIds, EachDocumentLevelRuleAloneUnderItsId) {
    // The catalog and the structure tree root get distinct ids so each expectation shows where its
    // rule is attached. Marking and suspects rules report the catalog; tree and role-map rules
    // report the root.
    const PdfObjectId kCatalog{1, 0};
    const PdfObjectId kRoot{3, 0};
    // Each call builds a new summary on which every entry in the rows reports nothing. Because it
    // returns a fresh value, one row's change never carries into the next row or into the baseline
    // check.
    auto sound = [&] {
        InspectionSummary s;
        DocumentFeatureSummary& f = s.document_features;
        f.catalog_id = kCatalog;
        f.struct_tree_root_object_id = kRoot;
        f.mark_info_is_dictionary = true;
        f.marked = true;
        f.struct_tree_root_present = f.struct_tree_root_valid = true;
        return s;
    };
    using Change = std::function<void(InspectionSummary&)>;
    // feature lifts a change on DocumentFeatureSummary into a Change over the whole
    // InspectionSummary. That way rows touching document_features and rows touching s.content can
    // sit in one vector.
    auto feature = [](auto change) { return Change([change](InspectionSummary& s) { change(s.document_features); }); };
    // The PDF/A and PDF/UA-1 variants of the root and role-map rules expect identical text under
    // different ids, so each message string is shared by both rows.
    const char* kRootText =
        "the document catalog must contain a StructTreeRoot entry describing the logical structure hierarchy";
    const char* kCycle = "the StructTreeRoot RoleMap must not contain a circular mapping";
    const char* kUnmapped = "every non-standard structure type must resolve through RoleMap to a standard structure type";
    const char* kRemap = "a standard structure type must not be remapped";
    // A Row holds the entry, the profile it runs under, the single change made to sound(), and the
    // one Reported expected afterwards, always with count 1.
    struct Row {
        const char* entry;
        ValidationProfile profile;
        Change change;
        Reported expected;
    };
    using P = ValidationProfile;
    using F = DocumentFeatureSummary;
    // The first five rows use PDF/A entries under PDF/A-1a, 2a and 3a. The rest use PDF/UA-1
    // entries. The three role-map facts appear in both families, so each family's id is checked on
    // its own. The PDF/UA-1 marking row clears mark_info_is_dictionary rather than marked, yet
    // expects the same message as the PDF/A row.
    const std::vector<Row> rows = {
        {"marked document", P::PdfA1a, feature([](F& f) { f.marked = false; }),
         {"PDFA1A-TAGGED-DOCUMENT-001",
          "the document catalog MarkInfo dictionary must contain boolean /Marked true", kCatalog, 1}},
        {"structure tree", P::PdfA2a, feature([](F& f) { f.struct_tree_root_valid = false; }),
         {"PDFA1A-STRUCT-TREE-ROOT-001", kRootText, kRoot, 1}},
        {"structure tree", P::PdfA3a, feature([](F& f) { f.struct_tree_role_map_has_cycle = true; }),
         {"PDFA1A-STRUCT-TREE-ROLE-MAP-CYCLE-001", kCycle, kRoot, 1}},
        {"structure tree", P::PdfA1a, feature([](F& f) { f.struct_tree_has_unmapped_type = true; }),
         {"PDFA1A-STRUCT-TREE-ROLE-MAP-001", kUnmapped, kRoot, 1}},
        {"structure tree", P::PdfA2a, feature([](F& f) { f.struct_tree_role_map_has_standard_remap = true; }),
         {"PDFA1A-STRUCT-TREE-ROLE-MAP-STANDARD-001", kRemap, kRoot, 1}},
        {"PDF/UA-1 marked document", P::PdfUa1, feature([](F& f) { f.mark_info_is_dictionary = false; }),
         {"PDFUA1-TAGGED-DOCUMENT-001",
          "the document catalog MarkInfo dictionary must contain boolean /Marked true", kCatalog, 1}},
        {"suspects", P::PdfUa1, feature([](F& f) { f.suspects = true; }),
         {"PDFUA1-SUSPECTS-001", "the document catalog MarkInfo dictionary must not contain boolean /Suspects true",
          kCatalog, 1}},
        {"structure tree root", P::PdfUa1, feature([](F& f) { f.struct_tree_root_present = false; }),
         {"PDFUA1-STRUCT-TREE-ROOT-001", kRootText, kRoot, 1}},
        {"role map", P::PdfUa1, feature([](F& f) { f.struct_tree_role_map_has_cycle = true; }),
         {"PDFUA1-STRUCT-TREE-ROLE-MAP-CYCLE-001", kCycle, kRoot, 1}},
        {"role map", P::PdfUa1, feature([](F& f) { f.struct_tree_has_unmapped_type = true; }),
         {"PDFUA1-STRUCT-TREE-ROLE-MAP-001", kUnmapped, kRoot, 1}},
        {"role map", P::PdfUa1, feature([](F& f) { f.struct_tree_role_map_has_standard_remap = true; }),
         {"PDFUA1-STRUCT-TREE-ROLE-MAP-STANDARD-001", kRemap, kRoot, 1}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.expected.id);
        // This baseline shows the summary passes before the change, so the expected report can
        // only come from the one fact the row alters.
        EXPECT_TRUE(run_entry(r.entry, sound(), r.profile).empty());
        InspectionSummary s = sound();
        // The change is applied to a second, separate copy of sound(), because the copy used for
        // the baseline was a temporary.
        r.change(s);
        EXPECT_EQ(run_entry(r.entry, s, r.profile), std::vector<Reported>{r.expected});
    }

    // The text languages: each list alone, and none judged when the catalog
    // has a /Lang.
    using C = ContentExecutionSummary;
    // Each pair is one change adding a single finding to one language list, plus the id it must be
    // reported under. Three of these lists live on document_features and are wrapped by feature.
    // The other four live on s.content and are written as plain lambdas, which convert to Change.
    const std::vector<std::pair<Change, const char*>> languages = {
        {feature([](F& f) { f.actual_text_language_failures.push_back({"finding", kObject}); }),
         "PDFUA1-ACTUAL-TEXT-LANGUAGE-001"},
        {feature([](F& f) { f.alt_text_language_failures.push_back({"finding", kObject}); }),
         "PDFUA1-ALT-TEXT-LANGUAGE-001"},
        {feature([](F& f) { f.expansion_text_language_failures.push_back({"finding", kObject}); }),
         "PDFUA1-E-TEXT-LANGUAGE-001"},
        {[](InspectionSummary& s) { s.content.span_actual_text_language_failures.push_back({"finding", kObject}); },
         "PDFUA1-SPAN-ACTUAL-TEXT-LANGUAGE-001"},
        {[](InspectionSummary& s) { s.content.span_alt_text_language_failures.push_back({"finding", kObject}); },
         "PDFUA1-SPAN-ALT-TEXT-LANGUAGE-001"},
        {[](InspectionSummary& s) { s.content.span_expansion_text_language_failures.push_back({"finding", kObject}); },
         "PDFUA1-SPAN-E-TEXT-LANGUAGE-001"},
        {[](InspectionSummary& s) { s.content.text_language_failures.push_back({"finding", kObject}); },
         "PDFUA1-TEXT-LANGUAGE-001"},
    };
    // This compile-time check keeps the content-side list a RuleFailureList, like the
    // document-side lists, so the same {"finding", kObject} push applies to both. Otherwise the
    // test no longer builds.
    static_assert(std::is_same_v<decltype(C::text_language_failures), RuleFailureList>);
    for (const auto& [change, id] : languages) {
        SCOPED_TRACE(id);
        InspectionSummary s = sound();
        change(s);
        EXPECT_EQ(run_entry("text languages", s, P::PdfUa1), (std::vector<Reported>{{id, "finding", kObject, 1}}));
        // The finding is left in place while catalog_contains_lang is set. The entry must then
        // report nothing, because a catalog /Lang means these lists are not judged at all.
        s.document_features.catalog_contains_lang = true;
        EXPECT_TRUE(run_entry("text languages", s, P::PdfUa1).empty());
    }
}

}  // namespace
}  // namespace orlune
