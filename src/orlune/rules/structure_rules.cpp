/*
 * Turns the structure facts of a DocumentFeatureSummary, and for text languages also a
 * ContentExecutionSummary, into conformance failures for PDF/A level A and PDF/UA-1. Rule ids are
 * declared as constants, and the many PDF/UA-1 element and heading rules as tables that pair an id
 * with a list member of the summary. The validate functions only read the summary and append to a
 * ValidationFailures, so they keep no state between calls. register_structure_rules wires each
 * validator into a RuleTable under one profile set, with the facts it reads, the structure walk it
 * demands and its place in each profile's reporting sequence. Level A and PDF/UA-1 keep separate
 * rule ids for the same checks, and validate_mark_info takes the id as a parameter so one body
 * serves both.
 */
#include "orlune/rules/structure_rules.h"

#include "orlune/base/language_tags.h"
#include "orlune/content/language.h"
#include "orlune/rules/rule_table.h"
#include "orlune/rules/shared_rule_ids.h"

namespace orlune {

namespace {

using namespace profiles;

// Level A rule ids begin with PDFA1A and are registered only under kLevelA below; their PDF/UA-1
// twins begin with PDFUA1 and carry the same description. Keeping the two apart lets each profile
// report its own id for an identical finding.
constexpr RuleId kTaggedDocument{"PDFA1A-TAGGED-DOCUMENT-001", pdfa_clauses("6.8.2.2", "6.7.2.2"),
                                 "The catalog has a MarkInfo dictionary whose Marked entry is true."};
constexpr RuleId kStructTreeRoot{"PDFA1A-STRUCT-TREE-ROOT-001", pdfa_clauses("6.8.3.3", "6.7.3.3"),
                                 "The catalog has a StructTreeRoot describing the logical structure."};
// The three role-map ids are pushed by validate_structure_tree in this order: cycle, then unmapped
// type, then standard remap.
constexpr RuleId kStructTreeRoleMapCycle{"PDFA1A-STRUCT-TREE-ROLE-MAP-CYCLE-001", pdfa_clauses("6.8.3.4", "6.7.3.4"),
                                         "The role map has no cycles."};
constexpr RuleId kStructTreeRoleMap{
    "PDFA1A-STRUCT-TREE-ROLE-MAP-001", pdfa_clauses("6.8.3.4", "6.7.3.4"),
    "Every non-standard structure type is mapped to a standard one through the role map."};
constexpr RuleId kStructTreeRoleMapStandard{
    "PDFA1A-STRUCT-TREE-ROLE-MAP-STANDARD-001", pdfa_clauses("6.8.3.4", "6.7.3.4"),
    "The role map does not remap standard structure types."};
// From here on every id is PDF/UA-1 only, cited by pdfua1_clause, and is reached only through
// registrations whose profiles are kPdfUa1.
constexpr RuleId kUaTaggedDocument{"PDFUA1-TAGGED-DOCUMENT-001", pdfua1_clause("7.1"),
                                   "The catalog has a MarkInfo dictionary whose Marked entry is true."};
// Judged by validate_suspects, which has no level A counterpart.
constexpr RuleId kUaSuspects{"PDFUA1-SUSPECTS-001", pdfua1_clause("7.1"),
                             "A Suspects entry in the MarkInfo dictionary, if present, is false."};
constexpr RuleId kUaStructTreeRoot{"PDFUA1-STRUCT-TREE-ROOT-001", pdfua1_clause("7.1"),
                                   "The catalog has a StructTreeRoot describing the logical structure."};
constexpr RuleId kUaStructTreeRoleMapCycle{"PDFUA1-STRUCT-TREE-ROLE-MAP-CYCLE-001", pdfua1_clause("7.1"),
                                           "The role map has no cycles."};
constexpr RuleId kUaStructTreeRoleMap{
    "PDFUA1-STRUCT-TREE-ROLE-MAP-001", pdfua1_clause("7.1"),
    "Every non-standard structure type is mapped to a standard one through the role map."};
constexpr RuleId kUaStructTreeRoleMapStandard{"PDFUA1-STRUCT-TREE-ROLE-MAP-STANDARD-001", pdfua1_clause("7.1"),
                                              "The role map does not remap standard structure types."};
// The ids from here to kUaNoteIdUnique are reported through kStructureElementRules, not through a
// hand-written check.
constexpr RuleId kUaStructElementParent{"PDFUA1-STRUCT-ELEMENT-PARENT-001", pdfua1_clause("7.1"),
                                        "Every structure element has a P entry pointing to its parent."};
constexpr RuleId kUaFormChildren{
    "PDFUA1-FORM-CHILDREN-001", pdfua1_clause("7.18.4"),
    "A Form element without a Role attribute has exactly one OBJR child for a widget annotation."};
constexpr RuleId kUaTociParent{"PDFUA1-TOCI-PARENT-001", pdfua1_clause("7.1"),
                               "TOCI elements are contained in a TOC element."};
constexpr RuleId kUaTrParent{"PDFUA1-TR-PARENT-001", pdfua1_clause("7.5"),
                             "TR elements are contained in a Table, THead, TBody or TFoot element."};
constexpr RuleId kUaLiParent{"PDFUA1-LI-PARENT-001", pdfua1_clause("7.6"),
                             "LI elements are contained in an L element."};
constexpr RuleId kUaLbodyParent{"PDFUA1-LBODY-PARENT-001", pdfua1_clause("7.6"),
                                "LBody elements are contained in an LI element."};
constexpr RuleId kUaTheadParent{"PDFUA1-THEAD-PARENT-001", pdfua1_clause("7.5"),
                                "THead elements are contained in a Table element."};
constexpr RuleId kUaTbodyParent{"PDFUA1-TBODY-PARENT-001", pdfua1_clause("7.5"),
                                "TBody elements are contained in a Table element."};
constexpr RuleId kUaTfootParent{"PDFUA1-TFOOT-PARENT-001", pdfua1_clause("7.5"),
                                "TFoot elements are contained in a Table element."};
constexpr RuleId kUaThParent{"PDFUA1-TH-PARENT-001", pdfua1_clause("7.5"),
                             "TH elements are contained in a TR element."};
constexpr RuleId kUaTdParent{"PDFUA1-TD-PARENT-001", pdfua1_clause("7.5"),
                             "TD elements are contained in a TR element."};
constexpr RuleId kUaTrKids{"PDFUA1-TR-KIDS-001", pdfua1_clause("7.5"), "TR elements contain only TH and TD elements."};
constexpr RuleId kUaTocKids{"PDFUA1-TOC-KIDS-001", pdfua1_clause("7.1"),
                            "TOC elements contain only TOCI, TOC and Caption elements."};
constexpr RuleId kUaTocCaption{"PDFUA1-TOC-CAPTION-001", pdfua1_clause("7.1"),
                               "A Caption inside a TOC element is its first child."};
constexpr RuleId kUaLCaption{"PDFUA1-L-CAPTION-001", pdfua1_clause("7.6"),
                             "A Caption inside an L element is its first child."};
constexpr RuleId kUaLKids{"PDFUA1-L-KIDS-001", pdfua1_clause("7.6"),
                          "L elements contain only LI, L and Caption elements."};
constexpr RuleId kUaLiKids{"PDFUA1-LI-KIDS-001", pdfua1_clause("7.6"),
                           "LI elements contain only Lbl and LBody elements."};
constexpr RuleId kUaTableKids{"PDFUA1-TABLE-KIDS-001", pdfua1_clause("7.5"),
                              "Table elements contain only TR, THead, TBody, TFoot and Caption elements."};
constexpr RuleId kUaTheadKids{"PDFUA1-THEAD-KIDS-001", pdfua1_clause("7.5"),
                              "THead elements contain only TR elements."};
constexpr RuleId kUaTbodyKids{"PDFUA1-TBODY-KIDS-001", pdfua1_clause("7.5"),
                              "TBody elements contain only TR elements."};
constexpr RuleId kUaTfootKids{"PDFUA1-TFOOT-KIDS-001", pdfua1_clause("7.5"),
                              "TFoot elements contain only TR elements."};
constexpr RuleId kUaTableCaptionCount{"PDFUA1-TABLE-CAPTION-COUNT-001", pdfua1_clause("7.5"),
                                      "A Table element has at most one Caption child."};
constexpr RuleId kUaTableCaptionPosition{"PDFUA1-TABLE-CAPTION-POSITION-001", pdfua1_clause("7.5"),
                                         "A Caption of a Table element is its first or last child."};
constexpr RuleId kUaTableTheadCount{"PDFUA1-TABLE-THEAD-COUNT-001", pdfua1_clause("7.5"),
                                    "A Table element has at most one THead child."};
constexpr RuleId kUaTableTfootCount{"PDFUA1-TABLE-TFOOT-COUNT-001", pdfua1_clause("7.5"),
                                    "A Table element has at most one TFoot child."};
constexpr RuleId kUaTableTfootTbody{"PDFUA1-TABLE-TFOOT-TBODY-001", pdfua1_clause("7.5"),
                                    "A Table element with a TFoot also has at least one TBody."};
constexpr RuleId kUaTableTheadTbody{"PDFUA1-TABLE-THEAD-TBODY-001", pdfua1_clause("7.5"),
                                    "A Table element with a THead also has at least one TBody."};
// This rule and the next are mirror images. One compares the row totals of the columns and the
// other compares the column totals of the rows, each after adding the spans.
constexpr RuleId kUaTableColumnRowspan{"PDFUA1-TABLE-COLUMN-ROWSPAN-001", pdfua1_clause("7.5"),
                                       "Every column of a table spans the same number of rows, counting RowSpan."};
constexpr RuleId kUaTableRowColumnspan{"PDFUA1-TABLE-ROW-COLUMNSPAN-001", pdfua1_clause("7.5"),
                                       "Every row of a table spans the same number of columns, counting ColSpan."};
constexpr RuleId kUaTableCellIntersection{"PDFUA1-TABLE-CELL-INTERSECTION-001", pdfua1_clause("7.5"),
                                          "Table cells do not overlap one another through their row and column spans."};
constexpr RuleId kUaTableHeadersScope{"PDFUA1-TABLE-HEADERS-SCOPE-001", pdfua1_clause("7.5"),
                                      "Every table data cell has header cells that can be found by Scope or Headers."};
constexpr RuleId kUaTableHeadersUndefined{"PDFUA1-TABLE-HEADERS-UNDEFINED-001", pdfua1_clause("7.5"),
                                          "Headers attributes of table cells name IDs of existing TH elements."};
constexpr RuleId kUaFigureAlternativeText{"PDFUA1-FIGURE-ALTERNATIVE-TEXT-001", pdfua1_clause("7.3"),
                                          "Figure elements have an Alt or ActualText entry."};
constexpr RuleId kUaFormulaAlternativeText{"PDFUA1-FORMULA-ALTERNATIVE-TEXT-001", pdfua1_clause("7.7"),
                                           "Formula elements have an Alt or ActualText entry."};
constexpr RuleId kUaNoteId{"PDFUA1-NOTE-ID-001", pdfua1_clause("7.9"), "Note elements have an ID entry."};
constexpr RuleId kUaNoteIdUnique{"PDFUA1-NOTE-ID-UNIQUE-001", pdfua1_clause("7.9"),
                                 "The ID entries of Note elements are unique in the document."};
// The three heading ids are reported through kHeadingRules, apart from the other element rules, so
// that they can take part 3 of step 12.
constexpr RuleId kUaHeadingNesting{"PDFUA1-HEADING-NESTING-001", pdfua1_clause("7.4.2"),
                                   "Numbered headings start at H1 and never skip a level going deeper."};
constexpr RuleId kUaHeadingChildCount{"PDFUA1-HEADING-CHILD-COUNT-001", pdfua1_clause("7.4.4"),
                                      "A structure element has at most one H child."};
constexpr RuleId kUaHeadingStructure{"PDFUA1-HEADING-STRUCTURE-001", pdfua1_clause("7.4.4"),
                                     "A document does not use both unnumbered H and numbered Hn headings."};
// The seven language ids that follow are judged only when the catalog has no Lang. Three read
// structure facts, three read marked-content facts from content, and the last reads all content
// text.
constexpr RuleId kUaActualTextLanguage{"PDFUA1-ACTUAL-TEXT-LANGUAGE-001", pdfua1_clause("7.2"),
                                       "The language of every ActualText of a structure element can be determined."};
constexpr RuleId kUaAltTextLanguage{"PDFUA1-ALT-TEXT-LANGUAGE-001", pdfua1_clause("7.2"),
                                    "The language of every Alt text of a structure element can be determined."};
constexpr RuleId kUaETextLanguage{"PDFUA1-E-TEXT-LANGUAGE-001", pdfua1_clause("7.2"),
                                  "The language of every expansion text (E) of a structure element can be determined."};
constexpr RuleId kUaSpanActualTextLanguage{
    "PDFUA1-SPAN-ACTUAL-TEXT-LANGUAGE-001", pdfua1_clause("7.2"),
    "The language of every ActualText of a marked-content sequence can be determined."};
constexpr RuleId kUaSpanAltTextLanguage{
    "PDFUA1-SPAN-ALT-TEXT-LANGUAGE-001", pdfua1_clause("7.2"),
    "The language of every Alt text of a marked-content sequence can be determined."};
constexpr RuleId kUaSpanETextLanguage{
    "PDFUA1-SPAN-E-TEXT-LANGUAGE-001", pdfua1_clause("7.2"),
    "The language of every expansion text (E) of a marked-content sequence can be determined."};
constexpr RuleId kUaTextLanguage{"PDFUA1-TEXT-LANGUAGE-001", pdfua1_clause("7.2"),
                                 "The language of all text in content streams can be determined from a Lang."};


// The structure-element lists of PDF/UA-1, one rule each, in the order
// they are reported.
using StructureListRule = ListRule<DocumentFeatureSummary>;
// Each entry pairs a RuleId with a pointer to a RuleFailureList-style member of
// DocumentFeatureSummary. report_lists goes through the array in order, so the position of an
// entry fixes its place in the report. The registration takes its ids from this same array through
// ids_of, so a rule is added or removed here and nowhere else.
constexpr StructureListRule kStructureElementRules[] = {
    {kUaStructElementParent, &DocumentFeatureSummary::structure_elements_missing_parent},
    {kUaFormChildren, &DocumentFeatureSummary::form_elements_without_role_with_invalid_children},
    {kUaTociParent, &DocumentFeatureSummary::toci_elements_not_contained_in_toc},
    {kUaTrParent, &DocumentFeatureSummary::tr_elements_not_contained_in_table_section},
    {kUaLiParent, &DocumentFeatureSummary::li_elements_not_contained_in_list},
    {kUaLbodyParent, &DocumentFeatureSummary::lbody_elements_not_contained_in_li},
    {kUaTheadParent, &DocumentFeatureSummary::thead_elements_not_contained_in_table},
    {kUaTbodyParent, &DocumentFeatureSummary::tbody_elements_not_contained_in_table},
    {kUaTfootParent, &DocumentFeatureSummary::tfoot_elements_not_contained_in_table},
    {kUaThParent, &DocumentFeatureSummary::th_elements_not_contained_in_tr},
    {kUaTdParent, &DocumentFeatureSummary::td_elements_not_contained_in_tr},
    {kUaTrKids, &DocumentFeatureSummary::tr_elements_with_invalid_children},
    {kUaTocKids, &DocumentFeatureSummary::toc_elements_with_invalid_children},
    {kUaTocCaption, &DocumentFeatureSummary::toc_elements_with_caption_not_first},
    {kUaLCaption, &DocumentFeatureSummary::list_elements_with_caption_not_first},
    {kUaLKids, &DocumentFeatureSummary::list_elements_with_invalid_children},
    {kUaLiKids, &DocumentFeatureSummary::list_items_with_invalid_children},
    {kUaTableKids, &DocumentFeatureSummary::table_elements_with_invalid_children},
    {kUaTheadKids, &DocumentFeatureSummary::thead_elements_with_invalid_children},
    {kUaTbodyKids, &DocumentFeatureSummary::tbody_elements_with_invalid_children},
    {kUaTfootKids, &DocumentFeatureSummary::tfoot_elements_with_invalid_children},
    {kUaTableCaptionCount, &DocumentFeatureSummary::table_elements_with_multiple_captions},
    {kUaTableCaptionPosition, &DocumentFeatureSummary::table_elements_with_caption_not_first_or_last},
    {kUaTableTheadCount, &DocumentFeatureSummary::table_elements_with_multiple_theads},
    {kUaTableTfootCount, &DocumentFeatureSummary::table_elements_with_multiple_tfoots},
    {kUaTableTfootTbody, &DocumentFeatureSummary::table_elements_with_tfoot_without_tbody},
    {kUaTableTheadTbody, &DocumentFeatureSummary::table_elements_with_thead_without_tbody},
    {kUaTableColumnRowspan, &DocumentFeatureSummary::table_elements_with_unequal_column_row_spans},
    {kUaTableRowColumnspan, &DocumentFeatureSummary::table_elements_with_unequal_row_column_spans},
    {kUaTableCellIntersection, &DocumentFeatureSummary::table_cells_with_intersections},
    {kUaTableHeadersScope, &DocumentFeatureSummary::table_cells_with_undetermined_headers},
    {kUaTableHeadersUndefined, &DocumentFeatureSummary::table_cells_with_undefined_headers},
    {kUaFigureAlternativeText, &DocumentFeatureSummary::figure_elements_missing_alternative_text},
    {kUaFormulaAlternativeText, &DocumentFeatureSummary::formula_elements_missing_alternative_text},
    {kUaNoteId, &DocumentFeatureSummary::note_elements_missing_id},
    {kUaNoteIdUnique, &DocumentFeatureSummary::note_elements_with_duplicate_id},
};
// Kept apart from kStructureElementRules because headings are registered as part 3 of step 12.
// Part 2 belongs to rules outside this file, and merging the arrays would report headings before
// them.
constexpr StructureListRule kHeadingRules[] = {
    {kUaHeadingNesting, &DocumentFeatureSummary::heading_elements_with_invalid_nesting},
    {kUaHeadingChildCount, &DocumentFeatureSummary::structure_elements_with_multiple_h_children},
    {kUaHeadingStructure, &DocumentFeatureSummary::heading_elements_with_h_in_presence_of_hn},
};

}  // namespace

namespace {

// Picks the location for tree-level failures: the StructTreeRoot object when the summary has its
// id, else the catalog. With no root at all, a missing-root failure therefore points at the
// catalog.
std::optional<PdfObjectId> root_or_catalog(const DocumentFeatureSummary& f) {
    return f.struct_tree_root_object_id ? f.struct_tree_root_object_id : f.catalog_id;
}

// Every failure in this file goes through here with the Conformance category, which matches the
// category each registration declares. The rule id is copied into a std::string because the
// failure outlives the string_view.
void push_conformance(ValidationFailures& out, std::string_view rule_id, const char* message,
                      std::optional<PdfObjectId> id) {
    out.push(failure(std::string(rule_id), message, id, FailureCategory::Conformance));
}

// Each message is shared by the level A and PDF/UA-1 variants of a check, so both profiles report
// the same wording under different ids.
constexpr char kRootMessage[] =
    "the document catalog must contain a StructTreeRoot entry describing the logical structure hierarchy";
constexpr char kCycleMessage[] = "the StructTreeRoot RoleMap must not contain a circular mapping";
constexpr char kUnmappedMessage[] =
    "every non-standard structure type must resolve through RoleMap to a standard structure type";
constexpr char kRemapMessage[] = "a standard structure type must not be remapped";

// The list is passed on with no location (nullopt), so any location must come from the entries of
// the list itself.
void aggregate(const RuleFailureList& list, std::string_view rule_id, ValidationFailures& out) {
    aggregate_failures_with_location(list, rule_id, std::nullopt, out);
}

}  // namespace

// One body for both profiles, told apart only by rule_id. It passes only when MarkInfo is a
// dictionary and Marked compares equal to true. A MarkInfo of another type, or a Marked that is
// false or not true, yields one failure. The failure points at the MarkInfo object when its id is
// known, else at the catalog.
void validate_mark_info(const DocumentFeatureSummary& f, std::string_view rule_id, ValidationFailures& out) {
    if (f.mark_info_is_dictionary && f.marked == true) return;
    push_conformance(out, rule_id, "the document catalog MarkInfo dictionary must contain boolean /Marked true",
                     f.mark_info_object_id ? f.mark_info_object_id : f.catalog_id);
}

// Only a Suspects that compares equal to true fails; false or absent passes, as the rule text
// allows. The location falls back from MarkInfo to the catalog, as in validate_mark_info.
void validate_suspects(const DocumentFeatureSummary& f, ValidationFailures& out) {
    if (f.suspects != true) return;
    push_conformance(out, kUaSuspects.id,
                     "the document catalog MarkInfo dictionary must not contain boolean /Suspects true",
                     f.mark_info_object_id ? f.mark_info_object_id : f.catalog_id);
}

// Level A tree check: four independent tests, each able to push one failure, so a single document
// can report all four. The order of the tests fixes the order of the report.
void validate_structure_tree(const DocumentFeatureSummary& f, ValidationFailures& out) {
    // Level A needs the root to be both present and valid. Example: a root that is present but not
    // a valid tree still fails here, whereas validate_struct_tree_root_presence would accept it.
    if (!(f.struct_tree_root_present && f.struct_tree_root_valid))
        push_conformance(out, kStructTreeRoot.id, kRootMessage, root_or_catalog(f));
    if (f.struct_tree_role_map_has_cycle)
        push_conformance(out, kStructTreeRoleMapCycle.id, kCycleMessage, root_or_catalog(f));
    if (f.struct_tree_has_unmapped_type)
        push_conformance(out, kStructTreeRoleMap.id, kUnmappedMessage, root_or_catalog(f));
    if (f.struct_tree_role_map_has_standard_remap)
        push_conformance(out, kStructTreeRoleMapStandard.id, kRemapMessage,
                         f.struct_tree_root_object_id);
}

// Chooses the tag grammar by profile: is_pdfa_1 profiles check with is_language_tag and all others
// with is_language_tag_pdfa23. The failures go under the shared kLanguage id, which content
// findings also use, so both sources count as one rule.
void validate_structure_languages(ValidationProfile profile, const DocumentFeatureSummary& f,
                                  ValidationFailures& out) {
    aggregate(dictionary_language_tag_failures(f.dictionary_languages,
                                               is_pdfa_1(profile) ? is_language_tag : is_language_tag_pdfa23),
              shared_rules::kLanguage.id, out);
}

// PDF/UA-1 asks only for presence: unlike the level A check, a root that is present but invalid
// passes here.
void validate_struct_tree_root_presence(const DocumentFeatureSummary& f, ValidationFailures& out) {
    if (!f.struct_tree_root_present)
        push_conformance(out, kUaStructTreeRoot.id, kRootMessage, root_or_catalog(f));
}

// Same three tests and messages as the level A tree check, under the PDF/UA-1 ids. Here every
// failure, the standard remap included, is located through root_or_catalog.
void validate_role_map_pdfua1(const DocumentFeatureSummary& f, ValidationFailures& out) {
    if (f.struct_tree_role_map_has_cycle)
        push_conformance(out, kUaStructTreeRoleMapCycle.id, kCycleMessage, root_or_catalog(f));
    if (f.struct_tree_has_unmapped_type)
        push_conformance(out, kUaStructTreeRoleMap.id, kUnmappedMessage, root_or_catalog(f));
    if (f.struct_tree_role_map_has_standard_remap)
        push_conformance(out, kUaStructTreeRoleMapStandard.id, kRemapMessage, root_or_catalog(f));
}

// All per-element work lives in kStructureElementRules; this only hands the table and the summary
// to report_lists.
void validate_structure_elements_pdfua1(const DocumentFeatureSummary& f, ValidationFailures& out) {
    report_lists(kStructureElementRules, f, out);
}

// Same pattern as the element rules, over the three heading entries.
void validate_headings_pdfua1(const DocumentFeatureSummary& f, ValidationFailures& out) {
    report_lists(kHeadingRules, f, out);
}

// The seven lists are aggregated in a fixed order: structure ActualText, Alt and E, then the same
// three for marked-content spans, then plain content text.
void validate_text_languages_pdfua1(const DocumentFeatureSummary& f, const ContentExecutionSummary& content,
                                    ValidationFailures& out) {
    // A catalog Lang gives every text a language to inherit, so none of the seven lists is judged
    // and nothing is reported, however many entries they hold.
    if (f.catalog_contains_lang) return;
    aggregate(f.actual_text_language_failures, kUaActualTextLanguage.id, out);
    aggregate(f.alt_text_language_failures, kUaAltTextLanguage.id, out);
    aggregate(f.expansion_text_language_failures, kUaETextLanguage.id, out);
    aggregate(content.span_actual_text_language_failures, kUaSpanActualTextLanguage.id, out);
    aggregate(content.span_alt_text_language_failures, kUaSpanAltTextLanguage.id, out);
    aggregate(content.span_expansion_text_language_failures, kUaSpanETextLanguage.id, out);
    aggregate(content.text_language_failures, kUaTextLanguage.id, out);
}

// Each add fills a rule with designated initializers, which C++ requires in the order the fields
// are declared. A rule appears in one profile's sequence through step(n) or step(n, part) and is
// kept out of the other's with kNotInSequence. The shared validators are reached only through
// these lambdas, each of which reads its facts from the RuleContext.
void register_structure_rules(RuleTable& table) {
    using namespace profiles;
    // Step 13 of the PDF/A sequence: the marking of the catalog (document
    // features, part 1), this tree, then the language tags of the document
    // (part 3) and from content (part 4).
    table.add({
        .name = "marked document",
        .ids = {kTaggedDocument},
        .profiles = kLevelA,
        .category = FailureCategory::Conformance,
        .reads = {Fact::DocumentFeatures},
        .pdfa = step(13, 1),
        .pdfua = kNotInSequence,
        .check = [](RuleContext& c) { validate_mark_info(c.document_features(), kTaggedDocument.id, c.out()); },
    });
    // The only level A rule that demands the accessibility walk as well as the role map, so that
    // an unreadable element stops level A the same way it stops PDF/UA-1.
    table.add({
        .name = "structure tree",
        .ids = {kStructTreeRoot, kStructTreeRoleMapCycle, kStructTreeRoleMap, kStructTreeRoleMapStandard},
        .profiles = kLevelA,
        .category = FailureCategory::Conformance,
        .reads = {Fact::DocumentFeatures},
        // Walked with the element checks too: an element they cannot read ends
        // the inspection under level A as under PDF/UA-1.
        .demands = {needs(structure_demand::kRoleMap | structure_demand::kAccessibility)},
        .pdfa = step(13, 2),
        .pdfua = kNotInSequence,
        .check = [](RuleContext& c) { validate_structure_tree(c.document_features(), c.out()); },
    });
    // Only kLanguageTags is demanded, because this check reads only the language findings of the
    // catalog and the elements.
    table.add({
        .name = "structure language",
        .ids = {shared_rules::kLanguage},
        .profiles = kLevelA,
        .category = FailureCategory::Conformance,
        .reads = {Fact::DocumentFeatures},
        .demands = {needs(structure_demand::kLanguageTags)},
        .pdfa = step(13, 3),
        .pdfua = kNotInSequence,
        .check = [](RuleContext& c) { validate_structure_languages(c.profile(), c.document_features(), c.out()); },
    });
    // Step 10 of PDF/UA-1: MarkInfo /Marked (part 1), /Suspects (part 2), the root.
    table.add({
        .name = "PDF/UA-1 marked document",
        .ids = {kUaTaggedDocument},
        .profiles = kPdfUa1,
        .category = FailureCategory::Conformance,
        .reads = {Fact::DocumentFeatures},
        .pdfa = kNotInSequence,
        .pdfua = step(10, 1),
        .check = [](RuleContext& c) { validate_mark_info(c.document_features(), kUaTaggedDocument.id, c.out()); },
    });
    // Part 2 of step 10, placed between the Marked check and the root check, so a document with
    // both faults reports Marked first.
    table.add({
        .name = "suspects",
        .ids = {kUaSuspects},
        .profiles = kPdfUa1,
        .category = FailureCategory::Conformance,
        .reads = {Fact::DocumentFeatures},
        .pdfa = kNotInSequence,
        .pdfua = step(10, 2),
        .check = [](RuleContext& c) { validate_suspects(c.document_features(), c.out()); },
    });
    // The role-map walk is demanded only because it is what finds the root; no role-map failure is
    // raised here.
    table.add({
        .name = "structure tree root",
        .ids = {kUaStructTreeRoot},
        .profiles = kPdfUa1,
        .category = FailureCategory::Conformance,
        .reads = {Fact::DocumentFeatures},
        .demands = {needs(structure_demand::kRoleMap)},  // the walk finds the root
        .pdfa = kNotInSequence,
        .pdfua = step(10, 3),
        .check = [](RuleContext& c) { validate_struct_tree_root_presence(c.document_features(), c.out()); },
    });
    // Step 11 is given no part number, since the whole step is this one rule.
    table.add({
        .name = "role map",
        .ids = {kUaStructTreeRoleMapCycle, kUaStructTreeRoleMap, kUaStructTreeRoleMapStandard},
        .profiles = kPdfUa1,
        .category = FailureCategory::Conformance,
        .reads = {Fact::DocumentFeatures},
        .demands = {needs(structure_demand::kRoleMap)},
        .pdfa = kNotInSequence,
        .pdfua = step(11),
        .check = [](RuleContext& c) { validate_role_map_pdfua1(c.document_features(), c.out()); },
    });
    // Step 12 of PDF/UA-1: the elements (part 1), the optional-content and
    // file-specification rules of the document features (part 2), headings (part 3).
    table.add({
        .name = "structure elements",
        .ids = ids_of(kStructureElementRules),
        .profiles = kPdfUa1,
        .category = FailureCategory::Conformance,
        .reads = {Fact::DocumentFeatures},
        .demands = {needs(structure_demand::kAccessibility)},
        .pdfa = kNotInSequence,
        .pdfua = step(12, 1),
        .check = [](RuleContext& c) { validate_structure_elements_pdfua1(c.document_features(), c.out()); },
    });
    // Part 3 of step 12; part 2 is left to the document-feature rules named in the comment above
    // the element rule.
    table.add({
        .name = "headings",
        .ids = ids_of(kHeadingRules),
        .profiles = kPdfUa1,
        .category = FailureCategory::Conformance,
        .reads = {Fact::DocumentFeatures},
        .demands = {needs(structure_demand::kAccessibility)},
        .pdfa = kNotInSequence,
        .pdfua = step(12, 3),
        .check = [](RuleContext& c) { validate_headings_pdfua1(c.document_features(), c.out()); },
    });
    // Step 14 of PDF/UA-1, after the language tags: the language table.
    table.add({
        .name = "text languages",
        .ids = {kUaActualTextLanguage, kUaAltTextLanguage, kUaETextLanguage, kUaSpanActualTextLanguage,
                kUaSpanAltTextLanguage, kUaSpanETextLanguage, kUaTextLanguage},
        .profiles = kPdfUa1,
        .category = FailureCategory::Conformance,
        .reads = {Fact::DocumentFeatures, Fact::Content},
        // The content's text-language facts use the marked content the tree gives
        // a language (kRoleMap).
        .demands = {needs(structure_demand::kAccessibility | structure_demand::kRoleMap)},
        .pdfa = kNotInSequence,
        .pdfua = step(14, 1),
        .check = [](RuleContext& c) {
            // The only check here that reads two facts: structure lists come from
            // document_features and span or text lists from content. Both must be listed in reads
            // for the context to supply them.
            validate_text_languages_pdfua1(c.document_features(), c.content(), c.out());
        },
    });
}

}  // namespace orlune
