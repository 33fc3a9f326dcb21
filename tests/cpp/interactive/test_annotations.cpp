// The annotation inspector: PDF/A facts of each annotation, the PDF/UA-1
// structure and text-alternative facts of visible ones, and the bounds of
// its lookups.
#include <gtest/gtest.h>

#include <tuple>

#include "interactive/interactive_docs.h"
#include "orlune/interactive/interactive_support.h"
#include "orlune/rules/interactive_rules.h"

namespace orlune {
namespace {

using namespace orlune::testing;

using A = AnnotationSummary;
// Pairs a short name with each PDF/A list of AnnotationSummary, so non_empty can turn a summary
// into the set of names that the tests compare.
const ListsOf<A> kPdfALists = {
    {"opacity", &A::invalid_opacities},
    {"ap-missing2", &A::missing_appearances},
    {"color", &A::color_uses},
    {"ap-entries", &A::invalid_appearance_entries},
    {"button-ap", &A::invalid_button_appearances},
    {"normal-ap", &A::invalid_other_appearances},
};
// The same for the PDF/UA-1 lists. The contents-lang list depends on the catalog_lang flag given
// to the inspector.
const ListsOf<A> kUaLists = {
    {"tabs", &A::pages_missing_tabs},
    {"annot-tag", &A::annotations_not_nested_in_annot},
    {"link-tag", &A::links_not_nested_in_link},
    {"link-contents", &A::links_missing_contents},
    {"contents-alt", &A::annotations_missing_contents_or_alt},
    {"trapnet", &A::trapnet_annotations},
    {"printer-mark", &A::printer_mark_annotations},
    {"contents-lang", &A::contents_language_failures},
};

// The subtype and flags are judged by the rules: the names of what PDF/A-1
// ("subtype", "flags") and PDF/A-2 ("subtype2", "flags2", "flags-missing2")
// report from the recorded kinds, with the inspector's own lists.
std::set<std::string> pdfa_findings(const AnnotationSummary& s) {
    std::set<std::string> out = non_empty(s, kPdfALists);
    // Each row gives a profile, the rule id to look for and the name to add. The PDF/A-2 rows
    // reuse PDFA1B ids, so only the profile tells "subtype" from "subtype2".
    const std::vector<std::tuple<ValidationProfile, std::string, std::string>> judged = {
        {ValidationProfile::PdfA1b, "PDFA1B-ANNOTATION-SUBTYPE-001", "subtype"},
        {ValidationProfile::PdfA1b, "PDFA1B-ANNOTATION-FLAGS-001", "flags"},
        {ValidationProfile::PdfA2b, "PDFA1B-ANNOTATION-SUBTYPE-001", "subtype2"},
        {ValidationProfile::PdfA2b, "PDFA1B-ANNOTATION-FLAGS-001", "flags2"},
        {ValidationProfile::PdfA2b, "PDFA1B-ANNOTATION-FLAGS-PRESENT-001", "flags-missing2"},
    };
    for (const auto& [profile, id, name] : judged) {
        // A fresh failures list for each row, so only that profile's run counts.
        ValidationFailures failures;
        validate_annotations(std::string("RGB "), profile, s, failures);
        for (const ValidationFailure& f : failures.entries) {
            // A rule that fails on several annotations still adds its name once, since out is a
            // set.
            if (f.rule_id == id) out.insert(name);
        }
    }
    return out;
}

// Loads the bytes and runs the inspector as required, keeping the Result so that tests can check
// errors such as cycles and limits.
Result<AnnotationSummary, PdfError> inspect_doc(const std::string& bytes, bool catalog_lang = false,
                                                const SafetyLimits& limits = {}) {
    LoadedPdf pdf = load_pdf(bytes);
    return annotations::inspect(pdf.store, pdf.pages, catalog_lang, limits, InspectionNeed::Required);
}

// An inspection error fails the test, and an empty summary is returned so that the comparison that
// follows still runs.
AnnotationSummary inspected(const AnnotatedPage& page, bool catalog_lang = false) {
    auto s = inspect_doc(page.build(), catalog_lang);
    EXPECT_TRUE(s.ok()) << (s.ok() ? "" : s.error().message());
    return s.ok() ? std::move(s).value() : AnnotationSummary{};
}

// An appearance stream: "<< /N k 0 R >>" for the stream added as more_objects[0].
const std::string kStream = "<< /Length 0 >>\nstream\n\nendstream";

// Each annotation is alone on its page as object 3. The stream is object 4 and a /Btn field is
// object 5, matching "4 0 R" and "5 0 R" in the cases. Flag sums: 6 is print plus hidden, 12 is
// print plus no-zoom, 36 is print plus no-view, and 260 is print plus toggle-no-view, which only
// PDF/A-2 rejects. A missing /F is reported for a popup under PDF/A-1 only.
TEST(Annotations, PdfAFactsOfOneAnnotation) {
    struct Case {
        const char* name;
        std::string annotation;
        std::set<std::string> lists;
    };
    const std::string rect = "/Rect [10 10 50 50] ";
    const std::string ap = "/AP << /N 4 0 R >> ";  // the stream after the one annotation
    const std::vector<Case> cases = {
        {"printable text", "<< /Subtype /Text /F 4 " + rect + ap + ">>", {}},
        {"print and no-zoom", "<< /Subtype /Text /F 12 " + rect + ap + ">>", {}},
        {"print and hidden", "<< /Subtype /Text /F 6 " + rect + ap + ">>", {"flags", "flags2"}},
        {"no view", "<< /Subtype /Text /F 36 " + rect + ap + ">>", {"flags", "flags2"}},
        {"toggle no view", "<< /Subtype /Text /F 260 " + rect + ap + ">>", {"flags2"}},
        {"text without flags", "<< /Subtype /Text " + rect + ap + ">>", {"flags", "flags-missing2"}},
        {"popup without flags", "<< /Subtype /Popup " + rect + ">>", {"flags"}},
        {"opacity one", "<< /Subtype /Text /F 4 /CA 1.0 " + rect + ap + ">>", {}},
        {"opacity half", "<< /Subtype /Text /F 4 /CA 0.5 " + rect + ap + ">>", {"opacity"}},
        {"opacity not a number", "<< /Subtype /Text /F 4 /CA /Foo " + rect + ap + ">>", {}},
        {"colour", "<< /Subtype /Square /F 4 /C [1 0 0] " + rect + ap + ">>", {"color"}},
        {"interior colour", "<< /Subtype /Square /F 4 /IC [1 0 0] " + rect + ap + ">>", {"color"}},
        {"PDF/A-2 subtype", "<< /Subtype /Polygon /F 4 " + rect + ap + ">>", {"subtype"}},
        {"unknown subtype", "<< /Subtype /Sound /F 4 " + rect + ap + ">>", {"subtype", "subtype2"}},
        {"no subtype", "<< /F 4 " + rect + ap + ">>", {"subtype", "subtype2"}},
        {"no appearance", "<< /Subtype /Text /F 4 " + rect + ">>", {"ap-missing2"}},
        {"no appearance, zero rect", "<< /Subtype /Text /F 4 /Rect [10 10 10 10] >>", {}},
        {"no appearance, thin rect", "<< /Subtype /Text /F 4 /Rect [10 10 10 11] >>", {"ap-missing2"}},
        {"link needs no appearance", "<< /Subtype /Link /F 4 " + rect + ">>", {}},
        {"N and D", "<< /Subtype /Text /F 4 " + rect + "/AP << /N 4 0 R /D 4 0 R >> >>", {"ap-entries"}},
        {"empty AP", "<< /Subtype /Text /F 4 " + rect + "/AP << >> >>", {"ap-entries"}},
        {"N not a stream", "<< /Subtype /Text /F 4 " + rect + "/AP << /N << /On 4 0 R >> >> >>", {"normal-ap"}},
        {"N missing object", "<< /Subtype /Text /F 4 " + rect + "/AP << /N 99 0 R >> >>", {"normal-ap"}},
        {"check box, type on parent",
         "<< /Subtype /Widget /F 4 /Parent 5 0 R " + rect + "/AP << /N << /On 4 0 R /Off 4 0 R >> >> >>", {}},
        {"check box with one stream", "<< /Subtype /Widget /F 4 /Parent 5 0 R " + rect + ap + ">>", {"button-ap"}},
        {"text field with one stream", "<< /Subtype /Widget /F 4 /FT /Tx " + rect + ap + ">>", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnnotatedPage page;
        page.annotations = {c.annotation};
        page.more_objects = {kStream, "<< /FT /Btn /T (box) >>"};
        EXPECT_EQ(pdfa_findings(inspected(page)), c.lists);
    }
}

// The annotation with F 6 is added first as its own object; page 1 has no /Annots. Page 2 lists a
// direct annotation (index 0) and then the referenced one (index 1).
TEST(Annotations, FindingsNameTheAnnotationAndItsObject) {
    PdfFile f;
    const int annot = f.add("<< /Subtype /Text /F 6 /Rect [0 0 1 1] >>");
    f.page("", "<< >>");
    f.page("", "<< >>", "/Annots [<< /Subtype /Text /F 4 /Rect [0 0 1 1] >> " + r(annot) + "]");
    auto s = inspect_doc(f.build());
    ASSERT_TRUE(s.ok());
    // One kind each, named without the message.
    ASSERT_EQ(s->kinds.groups().size(), 2u);
    // Groups follow the order in which kinds are first met, so the hidden Text/6 kind is second.
    const auto& hidden = s->kinds.groups()[1];
    EXPECT_EQ(hidden.value, (AnnotationKind{"Text", 6}));
    EXPECT_EQ(hidden.first.description, "annotation 1 on page 2");
    EXPECT_EQ(hidden.first.object_id, oid(annot));
    ValidationFailures pdfa1;
    // The PDF/A-1 run puts the flags failure first, naming the referenced object.
    validate_annotations(std::nullopt, ValidationProfile::PdfA1b, *s, pdfa1);
    ASSERT_FALSE(pdfa1.entries.empty());
    EXPECT_EQ(pdfa1.entries.front().rule_id, "PDFA1B-ANNOTATION-FLAGS-001");
    EXPECT_EQ(pdfa1.entries.front().message,
              "annotation 1 on page 2 is not printable or is hidden, invisible, or not viewable");
    EXPECT_EQ(pdfa1.entries.front().object_id, oid(annot));
    // The direct annotation has no object id.
    ASSERT_EQ(s->missing_appearances.size(), 2u);
    EXPECT_EQ(s->missing_appearances[0].object_id, std::nullopt);
    EXPECT_EQ(s->kinds.groups()[0].first.object_id, std::nullopt);
    // Page 1 has no annotations, so only page 2 lacks /Tabs.
    ASSERT_EQ(s->pages_missing_tabs.size(), 1u);
    EXPECT_EQ(s->pages_missing_tabs.front().description, "page 2 has annotations but no /Tabs /S entry");
}

TEST(Annotations, KindsCountAnnotationsBySubtypeAndFlagsInTheOrderFirstMet) {
    AnnotatedPage page;
    // Annotations 0, 2 and 4 share Text/4; the string subtype and real flags of annotation 3 give
    // a third kind.
    page.annotations = {"<< /Subtype /Text /F 4 >>", "<< /Subtype /Sound /F 4 >>", "<< /Subtype /Text /F 4 >>",
                        "<< /Subtype (Text) /F 4.0 >>", "<< /Subtype /Text /F 4 >>"};
    const AnnotationSummary s = inspected(page);
    const auto& groups = s.kinds.groups();
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].value, (AnnotationKind{"Text", 4}));
    EXPECT_EQ(groups[0].count, 3u);
    EXPECT_FALSE(groups[0].all_alike);
    EXPECT_EQ(groups[0].first.description, "annotation 0 on page 1");
    // annotation_object(0) gives the object number the page builder gives its first annotation.
    EXPECT_EQ(groups[0].first.object_id, oid(annotation_object(0)));
    EXPECT_EQ(groups[1].value, (AnnotationKind{"Sound", 4}));
    EXPECT_EQ(groups[1].count, 1u);
    EXPECT_TRUE(groups[1].all_alike);
    // A subtype that is not a name, flags that are not an integer: absent.
    EXPECT_EQ(groups[2].value, (AnnotationKind{std::nullopt, std::nullopt}));
    EXPECT_EQ(groups[2].first.description, "annotation 3 on page 1");
}

TEST(Annotations, AnAnnotationOnTwoPagesIsInspectedOnceUnderTheFirst) {
    PdfFile f;
    const int annot = f.add("<< /Subtype /Text /Rect [0 0 1 1] >>");
    f.page("", "<< >>", "/Annots [" + r(annot) + "]");
    // Page 2 lists the same object twice more; it still counts once, described under page 1.
    f.page("", "<< >>", "/Annots [" + r(annot) + " " + r(annot) + "]");
    auto s = inspect_doc(f.build());
    ASSERT_TRUE(s.ok());
    ASSERT_EQ(s->kinds.groups().size(), 1u);
    EXPECT_EQ(s->kinds.groups()[0].first.description, "annotation 0 on page 1");
    EXPECT_EQ(s->kinds.groups()[0].count, 1u);
    ValidationFailures pdfa2;
    validate_annotations(std::nullopt, ValidationProfile::PdfA2b, *s, pdfa2);
    // The two PDF/A-2 failures are the missing /F and the missing appearance, each reported once.
    ASSERT_EQ(pdfa2.entries.size(), 2u);  // and the missing appearance
    EXPECT_EQ(pdfa2.entries[0].message, "annotation 0 on page 1 has no required /F annotation flags");
    EXPECT_EQ(pdfa2.entries[0].object_id, oid(annot));
    // Tabs are judged per page, so both pages are listed although the annotation is inspected
    // once.
    EXPECT_EQ(s->pages_missing_tabs.size(), 2u);
}

// A tagged page: the annotation (object 3) tied to structure element 4 of
// the given type through /StructParent 0 and the parent tree.
AnnotatedPage tagged(const std::string& annotation_entries, const std::string& element_entries,
                     const std::string& role_map = "", int flags = 4, int struct_parent = 0) {
    // The annotation is object 3, the element is object 4 and the structure tree root is object 5.
    // The parent tree maps key 0 to the element, so any struct_parent other than 0 leaves the
    // annotation outside the structure. A flags value of 2 means hidden and not printable.
    AnnotatedPage page;
    page.annotations = {"<< " + annotation_entries + " /StructParent " + std::to_string(struct_parent) + " /F " +
                        std::to_string(flags) + " /Rect [10 10 50 50] >>"};
    page.more_objects = {"<< /Type /StructElem " + element_entries + " >>",
                         "<< /Type /StructTreeRoot /ParentTree << /Nums [0 4 0 R] >> " + role_map + " >>"};
    page.page_extra = "/Tabs /S";
    page.catalog_extra = "/StructTreeRoot 5 0 R /Lang (en)";
    return page;
}

// catalog_lang is true, so contents-lang never fires here. The role-map cycle A → B → A never
// reaches Link and gives a link-tag finding, not an error. Hidden annotations give no findings. A
// visible TrapNet in a Span gives two, while widgets and popups give none here.
TEST(Annotations, AccessibilityOfVisibleAnnotations) {
    struct Case {
        const char* name;
        AnnotatedPage page;
        std::set<std::string> lists;
    };
    const std::vector<Case> cases = {
        {"link in Link with contents", tagged("/Subtype /Link /Contents (Home)", "/S /Link"), {}},
        {"link without contents", tagged("/Subtype /Link", "/S /Link"), {"link-contents"}},
        {"link with empty contents", tagged("/Subtype /Link /Contents ()", "/S /Link"), {"link-contents"}},
        {"link in a Span", tagged("/Subtype /Link /Contents (x)", "/S /Span"), {"link-tag"}},
        {"link role-mapped to Link", tagged("/Subtype /Link /Contents (x)", "/S /Hyperlink",
                                            "/RoleMap << /Hyperlink /Link >>"), {}},
        {"link role-mapped to Span", tagged("/Subtype /Link /Contents (x)", "/S /Hyperlink",
                                            "/RoleMap << /Hyperlink /Span >>"), {"link-tag"}},
        {"role-map cycle", tagged("/Subtype /Link /Contents (x)", "/S /A",
                                  "/RoleMap << /A /B /B /A >>"), {"link-tag"}},
        {"note in Annot with Alt", tagged("/Subtype /Text", "/S /Annot /Alt (note)"), {}},
        {"note in Annot without text", tagged("/Subtype /Text", "/S /Annot"), {"contents-alt"}},
        {"note outside structure", tagged("/Subtype /Text /Contents (x)", "/S /Annot", "", 4, 7), {"annot-tag"}},
        {"hidden note", tagged("/Subtype /Text", "/S /Span", "", 2), {}},
        {"visible TrapNet", tagged("/Subtype /TrapNet /Contents (x)", "/S /Span"), {"trapnet", "annot-tag"}},
        {"hidden TrapNet", tagged("/Subtype /TrapNet", "/S /Span", "", 2), {}},
        {"PrinterMark in structure", tagged("/Subtype /PrinterMark", "/S /Annot"), {"printer-mark"}},
        {"widget left to the forms", tagged("/Subtype /Widget", "/S /Span"), {}},
        {"popup outside structure", tagged("/Subtype /Popup", "/S /Annot", "", 4, 7), {}},
        {"popup in a Span without text", tagged("/Subtype /Popup", "/S /Span"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(non_empty(inspected(c.page, true), kUaLists), c.lists);
    }
}

// The note is object 3 and the popup object 4. With no structure tree, the note alone appears both
// as unnested and as lacking text.
TEST(Annotations, APopupLeavesTheJudgementToItsParent) {
    // An untagged note without text and its popup: only the note is reported.
    AnnotatedPage page;
    page.annotations = {"<< /Subtype /Text /F 4 /Rect [10 10 50 50] /Popup 4 0 R >>",
                        "<< /Subtype /Popup /F 4 /Rect [60 60 90 90] /Parent 3 0 R >>"};
    page.page_extra = "/Tabs /S";
    auto s = inspected(page, true);
    const std::vector<std::string> note = {"annotation 0 on page 1 is not nested within an Annot structure element"};
    EXPECT_EQ(descriptions(s.annotations_not_nested_in_annot), note);
    ASSERT_EQ(s.annotations_missing_contents_or_alt.size(), 1u);
    EXPECT_EQ(s.annotations_missing_contents_or_alt.front().object_id, oid(annotation_object(0)));
}

// The /CropBox sits on the page tree node, so the inspector must inherit it.
TEST(Annotations, CropBoxDecidesVisibility) {
    // Page crop box [100 100 200 200], inherited from the page tree node.
    auto with_rect = [](const std::string& rect) {
        PdfFile f;
        const int annot = f.add("<< /Subtype /Text /F 4 /Rect " + rect + " >>");
        f.page("", "<< >>", "/Annots [" + r(annot) + "] /Tabs /S");
        return f.build("/Lang (en)", "/CropBox [100 100 200 200]");
    };
    // [0 0 50 50] lies outside the crop box, so the annotation is invisible and not judged.
    auto left = inspect_doc(with_rect("[0 0 50 50]"));
    ASSERT_TRUE(left.ok());
    EXPECT_TRUE(non_empty(*left, kUaLists).empty());
    // [50 50 100 100] meets the box only at the corner (100, 100), which already counts as
    // visible. It is then reported for having no structure and no text.
    auto touching = inspect_doc(with_rect("[50 50 100 100]"));
    ASSERT_TRUE(touching.ok());
    EXPECT_EQ(non_empty(*touching, kUaLists), (std::set<std::string>{"annot-tag", "contents-alt"}));
}

TEST(Annotations, ContentsLanguageComesFromTheElementOrTheCatalog) {
    // The element's /Lang satisfies the check. Otherwise the catalog_lang argument decides, even
    // though tagged writes /Lang (en) into the catalog.
    EXPECT_EQ(non_empty(inspected(tagged("/Subtype /Text /Contents (x)", "/S /Annot /Lang (de)"), false), kUaLists),
              std::set<std::string>{});
    EXPECT_EQ(non_empty(inspected(tagged("/Subtype /Text /Contents (x)", "/S /Annot"), false), kUaLists),
              std::set<std::string>{"contents-lang"});
    EXPECT_EQ(non_empty(inspected(tagged("/Subtype /Text /Contents (x)", "/S /Annot"), true), kUaLists),
              std::set<std::string>{});
}

TEST(Annotations, ParentTreeKidsAreSearchedAndCyclesEndInAnError) {
    // The element sits in the second kid of the parent tree.
    AnnotatedPage page = tagged("/Subtype /Link /Contents (x)", "/S /Link");
    // The root's kids are objects 6 and 7. Key 0 is only in object 7, so the search must go past
    // object 6, whose key is 5.
    page.more_objects[1] = "<< /Type /StructTreeRoot /ParentTree << /Kids [6 0 R 7 0 R] >> >>";
    page.more_objects.push_back("<< /Nums [5 4 0 R] >>");
    page.more_objects.push_back("<< /Nums [0 4 0 R] >>");
    EXPECT_TRUE(non_empty(inspected(page, true), kUaLists).empty());

    // A kid that lists its ancestor: the search ends with the cycle error.
    page.more_objects[2] = "<< /Kids [6 0 R] >>";
    page.more_objects[3] = "<< /Nums [9 4 0 R] >>";
    page.more_objects[1] = "<< /Type /StructTreeRoot /ParentTree << /Kids [6 0 R 7 0 R] >> >>";
    auto looped = inspect_doc(page.build());
    ASSERT_FALSE(looped.ok());
    EXPECT_EQ(looped.error().kind, PdfError::Kind::ReferenceCycle);

    // Too many nodes for the object limit.
    page.more_objects[2] = "<< /Nums [] >>";
    SafetyLimits limits;
    limits.max_object_count = 2;
    auto counted = inspect_doc(page.build(), false, limits);
    ASSERT_FALSE(counted.ok());
    EXPECT_EQ(counted.error().kind, PdfError::Kind::TooManyObjects);
}

TEST(Annotations, FoundKeysDoNotWaitForTheRestOfTheTree) {
    // A key found before the search reaches a looping kid gives no error.
    PdfFile f;
    // This node is object 3, the first added, and its /Kids lists itself.
    const int node = f.add("<< /Kids [3 0 R] >>");  // lists itself
    f.page("", "<< >>");
    LoadedPdf pdf = load_pdf(f.build());
    const PdfDict root = make_dict({{"Nums", PdfValue::array({PdfValue::integer(3), PdfValue::integer(42)})},
                                    {"Kids", PdfValue::array({PdfValue::reference(oid(node))})}});
    // Key 3 is in the root's own /Nums, so it is found without descending into the looping kid.
    auto found = interactive::StructureLookup::find_number_tree_entry(pdf.store, root, 3, {});
    ASSERT_TRUE(found.ok());
    ASSERT_TRUE(found->has_value());
    EXPECT_EQ(*(*found)->as_integer(), 42);
    // Key 4 is not in the root, so the search descends into object 3 and meets the cycle.
    auto missing = interactive::StructureLookup::find_number_tree_entry(pdf.store, root, 4, {});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().kind, PdfError::Kind::ReferenceCycle);
}

TEST(Annotations, SkippedWhenNoPageHasAnnotations) {
    AnnotatedPage page;
    page.annotations = {"<< /Subtype /Foo >>"};
    LoadedPdf pdf = load_pdf(page.build());
    // With InspectionNeed::NotApplicable, the /Foo annotation is not examined: the result is ok
    // and records no kinds.
    auto s = annotations::inspect(pdf.store, pdf.pages, false, {}, InspectionNeed::NotApplicable);
    ASSERT_TRUE(s.ok());
    EXPECT_TRUE(s->kinds.empty());
}

}  // namespace
}  // namespace orlune
