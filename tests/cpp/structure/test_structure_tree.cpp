// The structure walk: role maps, parent/child facts, headings, notes,
// alternative text, languages, and hostile trees.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "structure/structure_trees.h"
#include "support/time_bounds.h"

namespace orlune {
namespace {

using namespace testing;
using S = StructureTreeSummary;

// Each case builds a one-element tree whose /S is used_type and puts role_map into the root, then
// checks the three role-map flags. For example, "a cycle through a standard type" maps Foo to P,
// which is standard, so Foo resolves and is not unmapped; P also maps on to Foo, so both the cycle
// and the standard-remap flags are set.
TEST(StructureRoleMap, CycleRemapAndUnmappedTypes) {
    struct Case {
        const char* what;
        std::vector<PdfDict::Entry> role_map;
        const char* used_type;
        // The expected values of struct_tree_role_map_has_cycle,
        // struct_tree_role_map_has_standard_remap and struct_tree_has_unmapped_type, in that
        // order.
        bool cycle, remap, unmapped;
    };
    // A standard type mapped to itself counts as a cycle but not as a remap. A mapping whose
    // target is neither in the map nor a standard type ("Qux") leaves the used type unmapped.
    const std::vector<Case> cases = {
        {"a chain ending in a standard type", {{"Foo", name("Bar")}, {"Bar", name("P")}}, "Foo", false, false, false},
        {"a cycle", {{"Foo", name("Bar")}, {"Bar", name("Foo")}}, "Foo", true, false, true},
        {"a standard type remapped", {{"P", name("Span")}}, "P", false, true, false},
        {"a standard type mapped to itself", {{"P", name("P")}}, "P", true, false, false},
        {"a cycle through a standard type", {{"P", name("Foo")}, {"Foo", name("P")}}, "Foo", true, true, false},
        {"an unmapped type", {{"Foo", name("P")}}, "Baz", false, false, true},
        {"a mapping that leaves the map", {{"Foo", name("Qux")}}, "Foo", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TreeBuilder t;
        // TreeBuilder numbers its objects from 10, so the single element is object 10. The role
        // map goes in as an extra entry of the root dictionary, which store() always writes as
        // object 2 under the catalog at object 1.
        const auto store = t.store(array({t.element(c.used_type)}), {{"RoleMap", dict(c.role_map)}});
        auto s = inspect_tree(store);
        ASSERT_TRUE(s.ok());
        EXPECT_TRUE(s->struct_tree_root_present && s->struct_tree_root_valid);
        EXPECT_EQ(s->struct_tree_root_object_id, oid(2));
        EXPECT_EQ(s->struct_tree_role_map_has_cycle, c.cycle);
        EXPECT_EQ(s->struct_tree_role_map_has_standard_remap, c.remap);
        EXPECT_EQ(s->struct_tree_has_unmapped_type, c.unmapped);
    }
}

// The third argument caps the number of mapping steps. A reaches Table through A to B, B to C and
// C to Table, which is three steps: a limit of 10 allows it, while a limit of 2 stops first and
// yields nullopt. The X/Y pair never reaches a standard type at any limit. With no map, a standard
// name needs zero steps and resolves even at limit 0, while a non-standard name has nowhere to go.
TEST(StructureRoleMap, ResolutionFollowsTheMapWithinItsLimit) {
    const RoleMap map{{"A", "B"}, {"B", "C"}, {"C", "Table"}, {"X", "Y"}, {"Y", "X"}};
    EXPECT_EQ(structure::resolved_standard_type("A", &map, 10), "Table");
    EXPECT_EQ(structure::resolved_standard_type("A", &map, 2), std::nullopt);
    EXPECT_EQ(structure::resolved_standard_type("X", &map, 1000), std::nullopt);
    EXPECT_EQ(structure::resolved_standard_type("P", nullptr, 0), "P");
    EXPECT_EQ(structure::resolved_standard_type("Foo", nullptr, 10), std::nullopt);
    // The resolver takes the whole map at once, and the X/Y pair is enough to make has_cycle true
    // even though A resolves.
    const structure::RoleResolver resolver(map, 1000);
    EXPECT_EQ(resolver.standard_type("A"), "Table");
    EXPECT_EQ(resolver.standard_type("X"), std::nullopt);
    EXPECT_TRUE(resolver.has_cycle());
}

TEST(StructureRoleMap, LongChainsResolveOnce) {
    // 100,000 names in one chain, used by 100,000 elements: each name is
    // resolved once, not once per element.
    RoleMap map;
    // The chain runs T0 to T1 and on to T99999, and the last name maps to the standard P.
    for (int i = 0; i < 100000; ++i) map["T" + std::to_string(i)] = i + 1 < 100000 ? "T" + std::to_string(i + 1) : "P";
    // The timer starts before the resolver is built, so construction counts against the bound as
    // well. If each of the 100,000 lookups walked to the end of the chain, the total would be
    // about five billion steps.
    ThreadCpuTimer timer;
    // The limit of 1,000,000 steps is above the chain length of 100,000, so every name can reach
    // P.
    const structure::RoleResolver resolver(map, 1000000);
    for (int i = 0; i < 100000; ++i) ASSERT_EQ(resolver.standard_type("T" + std::to_string(i)), "P");
    EXPECT_FALSE(resolver.has_cycle());
    EXPECT_LT(timer.elapsed(), time_bound(1.0));
}

// One tree per defect: the list it must land in, and nothing else of the
// parent/child lists.
TEST(StructureElements, ParentAndChildDefectsLandInTheirOwnList) {
    using Build = PdfValue (*)(TreeBuilder&);
    // build adds the defective element to the builder and returns it. list is a pointer to the one
    // summary member that must receive exactly one entry.
    struct Case {
        const char* what;
        Build build;
        RuleFailureList S::*list;
    };
    // Each tree carries just enough around its defect to keep the other lists empty, for example a
    // TD inside a stray TR, an LBody inside an LI, and a /Lang beside the Formula's empty /Alt.
    // The "no /P" case calls add with a bare dictionary, because element() always writes /P
    // pointing to the root.
    const std::vector<Case> cases = {
        {"no /P", [](TreeBuilder& t) { return t.add(dict({{"S", name("P")}})); },
         &S::structure_elements_missing_parent},
        {"TOCI outside TOC", [](TreeBuilder& t) { return t.element("Div", {t.element("TOCI")}); },
         &S::toci_elements_not_contained_in_toc},
        {"TR outside a table", [](TreeBuilder& t) { return t.element("Div", {t.element("TR", {t.element("TD")})}); },
         &S::tr_elements_not_contained_in_table_section},
        {"LI outside L", [](TreeBuilder& t) { return t.element("Div", {t.element("LI", {t.element("LBody")})}); },
         &S::li_elements_not_contained_in_list},
        {"LBody outside LI", [](TreeBuilder& t) { return t.element("Div", {t.element("LBody")}); },
         &S::lbody_elements_not_contained_in_li},
        {"THead outside Table", [](TreeBuilder& t) { return t.element("Div", {t.element("THead")}); },
         &S::thead_elements_not_contained_in_table},
        {"TBody outside Table", [](TreeBuilder& t) { return t.element("Div", {t.element("TBody")}); },
         &S::tbody_elements_not_contained_in_table},
        {"TFoot outside Table", [](TreeBuilder& t) { return t.element("Div", {t.element("TFoot")}); },
         &S::tfoot_elements_not_contained_in_table},
        {"TH outside TR", [](TreeBuilder& t) { return t.element("Div", {t.element("TH")}); },
         &S::th_elements_not_contained_in_tr},
        {"TD outside TR", [](TreeBuilder& t) { return t.element("Div", {t.element("TD")}); },
         &S::td_elements_not_contained_in_tr},
        {"P in TR",
         [](TreeBuilder& t) { return t.element("Table", {t.element("TR", {t.element("TD"), t.element("P")})}); },
         &S::tr_elements_with_invalid_children},
        {"P in TOC", [](TreeBuilder& t) { return t.element("TOC", {t.element("TOCI"), t.element("P")}); },
         &S::toc_elements_with_invalid_children},
        {"TOC caption second",
         [](TreeBuilder& t) { return t.element("TOC", {t.element("TOCI"), t.element("Caption")}); },
         &S::toc_elements_with_caption_not_first},
        {"L caption second",
         [](TreeBuilder& t) {
             // The LI is given an LBody so that only the Caption placed after it is at fault.
             return t.element("L", {t.element("LI", {t.element("LBody")}), t.element("Caption")});
         },
         &S::list_elements_with_caption_not_first},
        {"P in L", [](TreeBuilder& t) { return t.element("L", {t.element("P")}); },
         &S::list_elements_with_invalid_children},
        {"P in LI", [](TreeBuilder& t) { return t.element("L", {t.element("LI", {t.element("P")})}); },
         &S::list_items_with_invalid_children},
        {"P in THead",
         [](TreeBuilder& t) { return t.element("Table", {t.element("THead", {t.element("P")}), t.element("TBody")}); },
         &S::thead_elements_with_invalid_children},
        {"P in TBody", [](TreeBuilder& t) { return t.element("Table", {t.element("TBody", {t.element("P")})}); },
         &S::tbody_elements_with_invalid_children},
        {"P in TFoot",
         [](TreeBuilder& t) { return t.element("Table", {t.element("TBody"), t.element("TFoot", {t.element("P")})}); },
         &S::tfoot_elements_with_invalid_children},
        {"Figure without alternative text", [](TreeBuilder& t) { return t.element("Figure"); },
         &S::figure_elements_missing_alternative_text},
        {"Formula with an empty /Alt", [](TreeBuilder& t) { return t.element("Formula", {}, {{"Alt", str("")}, {"Lang", str("en")}}); },
         &S::formula_elements_missing_alternative_text},
        {"Note without /ID", [](TreeBuilder& t) { return t.element("Note"); }, &S::note_elements_missing_id},
        {"Form without role or widget", [](TreeBuilder& t) { return t.element("Form"); },
         &S::form_elements_without_role_with_invalid_children},
        {"two H children", [](TreeBuilder& t) { return t.element("Sect", {t.element("H"), t.element("H")}); },
         &S::structure_elements_with_multiple_h_children},
        {"H2 first", [](TreeBuilder& t) { return t.element("H2"); }, &S::heading_elements_with_invalid_nesting},
        {"Alt without language", [](TreeBuilder& t) { return t.element("Span", {}, {{"Alt", str("x")}}); },
         &S::alt_text_language_failures},
        {"ActualText without language",
         [](TreeBuilder& t) { return t.element("Span", {}, {{"ActualText", str("x")}}); },
         &S::actual_text_language_failures},
        {"E without language", [](TreeBuilder& t) { return t.element("Span", {}, {{"E", str("x")}}); },
         &S::expansion_text_language_failures},
    };
    // These are the lists the loop below checks: the case's own list must hold one entry and every
    // other list here must be empty. Lists left out of this set, such as the duplicate-note and
    // H-beside-Hn lists, are not checked.
    const std::vector<RuleFailureList S::*> all = {
        &S::structure_elements_missing_parent, &S::toci_elements_not_contained_in_toc,
        &S::tr_elements_not_contained_in_table_section, &S::li_elements_not_contained_in_list,
        &S::lbody_elements_not_contained_in_li, &S::thead_elements_not_contained_in_table,
        &S::tbody_elements_not_contained_in_table, &S::tfoot_elements_not_contained_in_table,
        &S::th_elements_not_contained_in_tr, &S::td_elements_not_contained_in_tr,
        &S::tr_elements_with_invalid_children, &S::toc_elements_with_invalid_children,
        &S::toc_elements_with_caption_not_first, &S::list_elements_with_caption_not_first,
        &S::list_elements_with_invalid_children, &S::list_items_with_invalid_children,
        &S::thead_elements_with_invalid_children, &S::tbody_elements_with_invalid_children,
        &S::tfoot_elements_with_invalid_children, &S::figure_elements_missing_alternative_text,
        &S::formula_elements_missing_alternative_text, &S::note_elements_missing_id,
        &S::form_elements_without_role_with_invalid_children, &S::structure_elements_with_multiple_h_children,
        &S::heading_elements_with_invalid_nesting, &S::alt_text_language_failures,
        &S::actual_text_language_failures, &S::expansion_text_language_failures};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TreeBuilder t;
        // The defect must be built before store(), because store() copies the builder's objects
        // when it is called, and objects added later would be missing from that store.
        const PdfValue defect = c.build(t);
        const auto store = t.store(array({defect}));
        auto s = inspect_tree(store);
        ASSERT_TRUE(s.ok()) << s.error().message();
        for (auto list : all) {
            if (list == c.list) {
                ASSERT_EQ((*s.*list).size(), 1u);
                // Each entry must name the object it is about; every case builds its elements as
                // indirect objects, so an id is always available.
                EXPECT_TRUE((*s.*list).front().object_id.has_value());
            } else {
                // Google Test evaluates the streamed message only when the expectation fails, that
                // is when the list is non-empty, so front() is never called on an empty list.
                EXPECT_TRUE((*s.*list).empty()) << (*s.*list).front().description;
            }
        }
    }
}

// Foo maps to Table, so the first TR counts as inside a table. Bar is in no map, so the second TR
// does not. The unmapped Baz is tolerated as a TR kid but is reported as an LI kid, and it also
// sets the unmapped-type flag.
TEST(StructureElements, RoleMappedParentsAndUnmappedChildren) {
    TreeBuilder t;
    // A TR below /Foo (mapped to Table) is in a table; a TR below /Bar (no
    // standard type) is not. An unmapped kid breaks an LI but not a TR.
    const auto store = t.store(
        array({t.element("Foo", {t.element("TR", {t.element("TD"), t.element("Baz")})}),
               t.element("Bar", {t.element("TR", {t.element("TD")})}),
               t.element("L", {t.element("LI", {t.element("Baz")})})}),
        {{"RoleMap", dict({{"Foo", name("Table")}})}});
    auto s = inspect_tree(store);
    ASSERT_TRUE(s.ok());
    // The single entry is the TR under Bar.
    EXPECT_EQ(s->tr_elements_not_contained_in_table_section.size(), 1u);
    EXPECT_TRUE(s->tr_elements_with_invalid_children.empty());
    EXPECT_EQ(s->list_items_with_invalid_children.size(), 1u);
    EXPECT_TRUE(s->struct_tree_has_unmapped_type);
}

TEST(StructureElements, AlternativeTextFormsAndNotes) {
    TreeBuilder t;
    // The widget is object 10. The elements that follow are numbered 11 to 19 in the order of the
    // braced list, which C++ evaluates from left to right, so the Notes are 16 to 19.
    const PdfValue widget = t.add(dict({{"Type", name("Annot")}, {"Subtype", name("Widget")}}));
    // This direct dictionary serves both as the /A of one Form and as the ClassMap entry for
    // "button". The Form with /C button therefore gets its role through the class map, and no Form
    // is reported. A Figure whose only text is an empty /ActualText is not reported either.
    const PdfValue role = dict({{"O", name("PrintField")}, {"Role", name("pb")}});
    const auto store = t.store(
        array({t.element("Figure", {}, {{"ActualText", str("")}}), t.element("Figure", {}, {{"Alt", str("a")}}),
               t.element("Form", {dict({{"Type", name("OBJR")}, {"Obj", widget}})}),
               t.element("Form", {}, {{"A", role}}), t.element("Form", {}, {{"C", name("button")}}),
               t.element("Note", {}, {{"ID", str("n1")}}), t.element("Note", {}, {{"ID", str("n1")}}),
               t.element("Note", {}, {{"ID", str("n1")}}), t.element("Note", {}, {{"ID", str("n2")}})}),
        {{"ClassMap", dict({{"button", role}})}});
    auto s = inspect_tree(store);
    ASSERT_TRUE(s.ok());
    EXPECT_TRUE(s->figure_elements_missing_alternative_text.empty());
    EXPECT_TRUE(s->form_elements_without_role_with_invalid_children.empty());
    // Three Notes share n1: three entries, the first naming the first Note.
    ASSERT_EQ(s->note_elements_with_duplicate_id.size(), 3u);
    // Every Note sharing n1 is listed, including the first one, in walk order: objects 16, 17 and
    // 18. The n2 Note, object 19, is absent.
    const auto& notes = s->note_elements_with_duplicate_id.kept();
    EXPECT_EQ(notes[0].object_id, oid(16));
    EXPECT_EQ(notes[1].object_id, oid(17));
    EXPECT_EQ(notes[2].object_id, oid(18));
    // There is one owner entry for each distinct ID, n1 and n2.
    EXPECT_EQ(s->note_id_owners.size(), 2u);
    EXPECT_EQ(s->duplicate_note_ids, std::set<std::string>{"n1"});
}

// Traces: H1 then H3 skips H2, giving one entry. A lone H2 as the first heading gives one entry.
// In H1, H2, H3, H2, H4 the step back from H3 to H2 is allowed, but H4 after H2 skips H3, giving
// one entry. H followed by H2 reports the H2 as a nesting fault and also reports the H beside a
// numbered heading.
TEST(StructureElements, HeadingNestingInWalkOrder) {
    struct Case {
        std::vector<const char*> headings;
        std::size_t nesting;
        std::size_t h_beside_hn;
    };
    const std::vector<Case> cases = {
        {{"H1", "H3"}, 1, 0}, {{"H2"}, 1, 0}, {{"H1", "H2", "H1", "H2"}, 0, 0},
        {{"H", "H2"}, 1, 1},  {{"H"}, 0, 0},  {{"H1", "H2", "H3", "H2", "H4"}, 1, 0},
    };
    for (const Case& c : cases) {
        TreeBuilder t;
        std::vector<PdfValue> kids;
        // Each heading gets its own Sect, so no element has two H kids. Nesting is therefore
        // judged across siblings in walk order.
        for (const char* h : c.headings) kids.push_back(t.element("Sect", {t.element(h)}));
        auto s = inspect_tree(t.store(array(kids)));
        ASSERT_TRUE(s.ok());
        // The case has no trace, so the heading count is streamed to tell the failing case apart.
        EXPECT_EQ(s->heading_elements_with_invalid_nesting.size(), c.nesting) << c.headings.size();
        EXPECT_EQ(s->heading_elements_with_h_in_presence_of_hn.size(), c.h_beside_hn);
    }
    TreeBuilder t;
    // The two headings sit directly under the root, which checks the wording of the skip message.
    auto s = inspect_tree(t.store(array({t.element("H1"), t.element("H3")})));
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(s->heading_elements_with_invalid_nesting.front().description,
              "heading level H3 skips an intervening heading level");
}

TEST(StructureLanguage, TaggedMcidsLanguageTagsAndUnicodeTypes) {
    TreeBuilder t;
    // With empty kids, element() writes no /K, so the extra /K entry gives the first P a bare
    // MCID.
    const auto store = t.store(array(
        {t.element("P", {}, {{"K", integer(3)}, {"Lang", str("en")}, {"Pg", ref(12)}}),
         t.element("Sect", {integer(4), dict({{"Type", name("MCR")}, {"MCID", integer(5)}, {"Pg", ref(13)}})},
                   {{"Lang", str("de")}, {"Pg", ref(12)}}),
         t.element("P", {}, {{"K", integer(6)}, {"Pg", ref(12)}}),
         t.element("Span", {}, {{"Lang", str("1a")}}), t.element("P\xff")}));
    // The demand passed here differs from kUaDemand, the default.
    auto s = inspect_tree(store, 0x001F);
    ASSERT_TRUE(s.ok());
    // Pairs of page and MCID. The first P gives (12, 3). The Sect's /Lang and /Pg reach its
    // integer kid, giving (12, 4), while the MCR's own /Pg wins, giving (13, 5). The third P, MCID
    // 6, has no language in effect and is absent.
    const TaggedTextLanguage expected{{oid(12), 3}, {oid(12), 4}, {oid(13), 5}};
    EXPECT_EQ(s->tagged_text_language, expected);
    // "1a": rejected by every grammar.
    EXPECT_EQ(s->dictionary_languages.size(), 3u);
    EXPECT_EQ(dictionary_language_tag_failures(s->dictionary_languages, is_language_tag).size(), 1u);
    EXPECT_EQ(dictionary_language_tag_failures(s->dictionary_languages, is_language_tag_pdfa23).size(), 1u);
    EXPECT_EQ(dictionary_language_tag_failures(s->dictionary_languages, is_language_tag_pdfua1).size(), 1u);
    EXPECT_EQ(dictionary_language_tag_failures(s->dictionary_languages, is_language_tag).front().description,
              "structure element /Lang is not an RFC 1766 language identifier");
    // Only the last element's type is counted as an invalid Unicode type, while valid types such
    // as Sect are collected in structure_types.
    ASSERT_EQ(s->invalid_unicode_structure_types.size(), 1u);
    EXPECT_EQ(s->structure_types.count("Sect"), 1u);
}

TEST(StructureDemand, NothingIsWalkedWithoutTheWalkBits) {
    TreeBuilder t;
    const auto store = t.store(array({t.element("Figure")}));
    // With this demand the root is not even reported as present.
    auto s = inspect_tree(store, 0x0080);
    ASSERT_TRUE(s.ok());
    EXPECT_FALSE(s->struct_tree_root_present);
    // Without the PDF/UA bit no element check runs.
    auto level_a = inspect_tree(store, kLevelADemand & ~0x0002);
    ASSERT_TRUE(level_a.ok());
    EXPECT_TRUE(level_a->struct_tree_root_present);
    EXPECT_TRUE(level_a->figure_elements_missing_alternative_text.empty());
}

TEST(StructureHostile, CyclesDepthAndCountEndWithLimitErrors) {
    {
        // /K of an element points back to its parent.
        TreeBuilder t;
        // The parent's number is reserved first so the child can refer to it before it exists.
        // set() then fills in the Sect, whose /K holds the child, closing the loop.
        const auto parent = t.reserve();
        const PdfValue child = t.element("P", {ref(parent)});
        t.set(parent, TreeBuilder::element_dict("Sect", {child}));
        auto s = inspect_tree(t.store(array({ref(parent)})));
        ASSERT_FALSE(s.ok());
        EXPECT_EQ(s.error().kind, PdfError::Kind::ReferenceCycle);
    }
    {
        // The root itself as a kid.
        TreeBuilder t;
        // The root, object 2, as its own kid leads back to itself.
        auto s = inspect_tree(t.store(array({ref(2)})));
        ASSERT_FALSE(s.ok());
        EXPECT_EQ(s.error().kind, PdfError::Kind::ReferenceCycle);
    }
    {
        // Nesting deeper than the reference depth.
        TreeBuilder t;
        // 300 Divs wrap the Span, giving 301 levels of indirect elements. The default SafetyLimits
        // stop this with a depth error before the walk reaches the bottom.
        PdfValue inner = t.element("Span");
        for (int i = 0; i < 300; ++i) inner = t.element("Div", {inner});
        auto s = inspect_tree(t.store(array({inner})));
        ASSERT_FALSE(s.ok());
        EXPECT_EQ(s.error().kind, PdfError::Kind::ReferenceDepth);
    }
    {
        // The same element reached by two paths is inspected twice, and is no cycle.
        TreeBuilder t;
        // Visiting the same element twice by different paths is not a cycle, so the walk
        // completes. Each visit reports the missing alternative text once, which gives two
        // entries.
        const PdfValue shared = t.element("Figure");
        auto s = inspect_tree(t.store(array({t.element("Div", {shared}), t.element("Div", {shared})})));
        ASSERT_TRUE(s.ok());
        EXPECT_EQ(s->figure_elements_missing_alternative_text.size(), 2u);
    }
}

TEST(StructureHostile, AMillionElementsEndWithTooManyObjectsWithinASecond) {
    // One direct element a million times over, and a tree of shared
    // references that reaches a million elements from a few objects.
    TreeBuilder flat;
    // element_dict only builds the dictionary without adding an object, so the 1,000,001 kids are
    // direct copies, one more than a million.
    const PdfValue element = TreeBuilder::element_dict("P");
    const auto wide = flat.store(array(std::vector<PdfValue>(1000001, element)));
    TreeBuilder shared;
    PdfValue level = shared.element("P");
    // There are four objects: P is 10 and the Divs are 11, 12 and 13, each holding 200 references
    // to the level below. Reaching them all means 200 × 200 × 200 = 8,000,000 P visits, plus the
    // Divs.
    for (int i = 0; i < 3; ++i) level = shared.element("Div", std::vector<PdfValue>(200, level));
    const auto deep = shared.store(array({level}));
    for (const ObjectStore* store : {&wide, &deep}) {
        ThreadCpuTimer timer;
        auto s = inspect_tree(*store);
        ASSERT_FALSE(s.ok());
        EXPECT_EQ(s.error().kind, PdfError::Kind::TooManyObjects);
        // The time bound applies to each store on its own. Finishing within it shows the walk
        // stops on the object count as it goes, rather than visiting all eight million paths
        // first.
        EXPECT_LT(timer.elapsed(), time_bound(1.0));
    }
}

}  // namespace
}  // namespace orlune
