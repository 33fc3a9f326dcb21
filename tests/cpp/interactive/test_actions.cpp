// The action inspector: action types and chains, additional actions,
// outlines (long and looping ones), media clips and file specifications.
#include <gtest/gtest.h>

#include "interactive/interactive_docs.h"
#include "orlune/rules/interactive_rules.h"
#include "support/time_bounds.h"

namespace orlune {
namespace {

using namespace orlune::testing;

Result<ActionSummary, PdfError> inspect_doc(const std::string& bytes, const SafetyLimits& limits = {}) {
    LoadedPdf pdf = load_pdf(bytes);
    // Requesting InspectionNeed::Required makes the inspector run. The Result is returned
    // unchecked so tests can assert the error kind for small limits.
    return actions::inspect(pdf.store, pdf.pages, limits, InspectionNeed::Required);
}

ActionSummary inspected(const std::string& bytes) {
    auto s = inspect_doc(bytes);
    // Errors become test failures with their message, and an empty summary is returned so later
    // expectations fail cleanly.
    EXPECT_TRUE(s.ok()) << (s.ok() ? "" : s.error().message());
    return s.ok() ? std::move(s).value() : ActionSummary{};
}

// A link (object 3) whose /A is `action`, with more objects from 4 on.
std::string link_with(const std::string& action, const std::vector<std::string>& objects = {}) {
    AnnotatedPage page;
    page.annotations = {"<< /Subtype /Link /Rect [0 0 1 1] /A " + action + " >>"};
    // The annotation takes object 3, so these extra objects are numbered from 4. Action text can
    // therefore refer to them as 4 0 R and on.
    page.more_objects = objects;
    return page.build();
}

using S = ActionSummary;
// Short labels for the summary's failure lists. Expectations name lists by these labels, and
// findings returns the labels whose lists are non-empty.
const ListsOf<S> kLists = {
    {"named", &S::invalid_named_actions},         {"widget-a", &S::widgets_with_actions},
    {"widget-aa", &S::widgets_with_additional_actions}, {"field-aa", &S::fields_with_additional_actions},
    {"catalog-aa", &S::catalog_with_additional_actions}, {"page-aa", &S::pages_with_additional_actions},
    {"outline", &S::outline_entries},             {"ef", &S::file_specs_with_embedded_files},
    {"f-uf", &S::file_specs_missing_f_or_uf},     {"empty-f-uf", &S::file_specs_missing_or_empty_f_or_uf},
    {"clip-ct", &S::media_clips_missing_ct},      {"clip-alt", &S::media_clips_missing_alt},
};

// The action types are judged by the rules: the inspector's lists, with
// "type" and "type2" when PDF/A-1 and PDF/A-2 report the recorded types.
std::set<std::string> findings(const ActionSummary& s) {
    std::set<std::string> out = non_empty(s, kLists);
    for (const auto& [profile, name] :
         {std::pair{ValidationProfile::PdfA1b, "type"}, std::pair{ValidationProfile::PdfA2b, "type2"}}) {
        ValidationFailures failures;
        // The same action-type rule id is looked up under both profiles. For example, GoToE yields
        // "type" but not "type2".
        validate_actions(profile, s, failures);
        for (const ValidationFailure& f : failures.entries) {
            // Repeated failures under one profile add the label only once, since the result is a
            // set.
            if (f.rule_id == "PDFA1B-ACTION-TYPE-001") out.insert(name);
        }
    }
    return out;
}

// Each recorded type ("-" when absent) with the label of the first action of it.
std::vector<std::pair<std::string, std::string>> first_of_each_type(const ActionSummary& s) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& group : s.action_types.groups())
        out.emplace_back(group.value.value_or("-"), group.first.description);
    return out;
}

TEST(Actions, ActionTypesAndTheirParts) {
    const std::string clip = "/R << /S /MR /C << /CT (video/mp4) /Alt [(en) (A caption)] >> >>";
    const std::vector<std::tuple<const char*, std::string, std::set<std::string>>> cases = {
        {"GoTo", "<< /S /GoTo /D [3 0 R /Fit] >>", {}},
        {"URI", "<< /S /URI /URI (https://example.org) >>", {}},
        {"JavaScript", "<< /S /JavaScript /JS (app.alert(1)) >>", {"type", "type2"}},
        {"Launch", "<< /S /Launch /F (calc.exe) >>", {"type", "type2"}},
        {"GoToE", "<< /S /GoToE >>", {"type"}},
        {"no type", "<< /D [3 0 R /Fit] >>", {"type", "type2"}},
        {"type not a name", "<< /S (GoTo) >>", {"type", "type2"}},
        {"named NextPage", "<< /S /Named /N /NextPage >>", {}},
        {"named Print", "<< /S /Named /N /Print >>", {"named"}},
        {"named without N", "<< /S /Named >>", {"named"}},
        {"rendition with a sound clip", "<< /S /Rendition " + clip + " >>", {"type", "type2"}},
        {"clip without CT", "<< /S /Rendition /R << /S /MR /C << /Alt [] >> >> >>", {"type", "type2", "clip-ct"}},
        {"clip with empty text", "<< /S /Rendition /R << /S /MR /C << /CT (a) /Alt [(en) ()] >> >> >>",
         {"type", "type2", "clip-alt"}},
        {"clip with odd Alt", "<< /S /Rendition /R << /S /MR /C << /CT (a) /Alt [(en)] >> >> >>",
         {"type", "type2", "clip-alt"}},
        {"remote file", "<< /S /GoToR /F (other.pdf) /D [0 /Fit] >>", {}},
        {"remote embedded file", "<< /S /GoToR /F << /Type /Filespec /F (a.pdf) /UF (a.pdf) /EF << /F 4 0 R >> >> >>",
         {"ef"}},
        {"embedded file without UF",
         "<< /S /SubmitForm /F << /Type /Filespec /F (a.pdf) /EF << /F 4 0 R >> >> >>", {"ef", "f-uf", "empty-f-uf"}},
        {"embedded file with empty F",
         "<< /S /SubmitForm /F << /Type /Filespec /F () /UF (a) /EF << /F 4 0 R >> >> >>", {"ef", "empty-f-uf"}},
    };
    for (const auto& [name, action, lists] : cases) {
        SCOPED_TRACE(name);
        // The extra object 4 is an empty stream, so /EF << /F 4 0 R >> points at a real stream. A
        // file spec without /UF is expected in "ef", "f-uf" and "empty-f-uf". One with an empty /F
        // but a /UF is expected only in "ef" and "empty-f-uf".
        EXPECT_EQ(findings(inspected(link_with(action, {"<< /Length 0 >>\nstream\n\nendstream"}))), lists);
    }
}

TEST(Actions, LabelsFollowTheChain) {
    // The chain branches: /Next is an array of object 4 (JavaScript, whose single /Next is Named
    // /Quit) and an inline Launch. Labels add "[i]" for array items and a bare "/Next" for a
    // single dictionary.
    ActionSummary s = inspected(link_with("<< /S /GoTo /D [3 0 R /Fit] /Next [4 0 R << /S /Launch >>] >>",
                                          {"<< /S /JavaScript /Next << /S /Named /N /Quit >> >>"}));
    EXPECT_EQ(first_of_each_type(s), (std::vector<std::pair<std::string, std::string>>{
                                         {"GoTo", "annotation 0 on page 1 /A"},
                                         {"JavaScript", "annotation 0 on page 1 /A /Next[0]"},
                                         {"Named", "annotation 0 on page 1 /A /Next[0] /Next"},
                                         {"Launch", "annotation 0 on page 1 /A /Next[1]"}}));
    // The JavaScript group's first action is object 4, reached by reference, so it carries oid(4).
    EXPECT_EQ(s.action_types.groups()[1].first.object_id, oid(4));
    ValidationFailures pdfa1;
    validate_actions(ValidationProfile::PdfA1b, s, pdfa1);
    ASSERT_FALSE(pdfa1.entries.empty());
    EXPECT_EQ(pdfa1.entries.front().message, "annotation 0 on page 1 /A /Next[0] has a missing or forbidden /S");
    // Three failed checks under PDF/A-1: the JavaScript and Launch types and the Quit named
    // action. The first message is the JavaScript one, at /Next[0].
    EXPECT_EQ(pdfa1.failed_checks, 3u);  // JavaScript, Launch and the Quit named action
    EXPECT_EQ(descriptions(s.invalid_named_actions),
              std::vector<std::string>{
                  "annotation 0 on page 1 /A /Next[0] /Next has a missing or forbidden named action /N"});
}

TEST(Actions, SharedAndLoopingActionsAreExaminedOnce) {
    // Two links share action 5, whose /Next loops back to itself through 6.
    AnnotatedPage page;
    // Both links point at object 5, which chains 5 → 6 → 5. Without tracking what has been seen,
    // this would loop or count the actions twice.
    page.annotations = {"<< /Subtype /Link /A 5 0 R >>", "<< /Subtype /Link /A 5 0 R >>"};
    page.more_objects = {"<< /S /JavaScript /Next 6 0 R >>", "<< /S /GoTo /D [0 /Fit] /Next 5 0 R >>"};
    ThreadCpuTimer timer;
    ActionSummary s = inspected(page.build());
    // The CPU-time bound catches a walk that follows the loop without end.
    EXPECT_LT(timer.elapsed(), time_bound(1.0));
    EXPECT_EQ(first_of_each_type(s), (std::vector<std::pair<std::string, std::string>>{
                                         {"JavaScript", "annotation 0 on page 1 /A"},
                                         {"GoTo", "annotation 0 on page 1 /A /Next"}}));
    // The JavaScript action is counted once although two links reach it, and its label comes from
    // annotation 0.
    EXPECT_EQ(s.action_types.groups()[0].count, 1u);
}

TEST(Actions, ChainsDeeperThanTheLimitEndTheRun) {
    std::vector<std::string> chain;
    // Object 4+i has /Next 5+i, so objects 4 to 33 chain to a final object 34. That is 31 actions
    // deep, more than a limit of 20 and fewer than 40.
    for (int i = 0; i < 30; ++i) chain.push_back("<< /S /GoTo /D [0 /Fit] /Next " + r(5 + i) + " >>");
    chain.push_back("<< /S /GoTo /D [0 /Fit] >>");
    SafetyLimits limits;
    limits.max_reference_depth = 20;
    auto s = inspect_doc(link_with("4 0 R", chain), limits);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().kind, PdfError::Kind::ReferenceDepth);
    limits.max_reference_depth = 40;
    EXPECT_TRUE(inspect_doc(link_with("4 0 R", chain), limits).ok());
}

TEST(Actions, TriggersOfWidgetsFieldsPagesAndTheCatalog) {
    PdfFile f;
    // /Fo is among the followed /AA keys but /Zz is not, so only one JavaScript action comes from
    // the widget.
    const int widget = f.add("<< /Subtype /Widget /T (w) /A << /S /GoTo /D [0 /Fit] >> /AA << /Fo << /S /JavaScript >> "
                             "/Zz << /S /JavaScript >> >> >>");
    const int field = f.add("<< /T (f) /AA << /K << /S /Named /N /Print >> >> /Kids [" + r(widget) + "] >>");
    f.add("<< /Fields [" + r(field) + "] >>");  // the form
    f.page("", "<< >>", "/Annots [" + r(widget) + "] /AA << /O << /S /Launch >> >>");
    // The form added above is object 5, which is why /AcroForm names 5 0 R.
    ActionSummary s = inspected(f.build("/AcroForm 5 0 R /AA << /WC << /S /GoTo /D [0 /Fit] >> >> /OpenAction "
                                        "<< /S /JavaScript >>"));
    EXPECT_EQ(descriptions(s.widgets_with_actions),
              std::vector<std::string>{"annotation 0 on page 1 is a Widget containing /A"});
    EXPECT_EQ(descriptions(s.widgets_with_additional_actions),
              std::vector<std::string>{"annotation 0 on page 1 is a Widget containing /AA"});
    EXPECT_EQ(descriptions(s.fields_with_additional_actions),
              (std::vector<std::string>{"AcroForm field 0 contains /AA", "AcroForm field 0 child 0 contains /AA"}));
    EXPECT_EQ(descriptions(s.pages_with_additional_actions), std::vector<std::string>{"page 1 contains /AA"});
    EXPECT_EQ(descriptions(s.catalog_with_additional_actions), std::vector<std::string>{"document catalog contains /AA"});
    EXPECT_EQ(s.catalog_with_additional_actions.front().object_id, oid(1));
    // Only the listed keys of each owner are followed (/Zz is not).
    const auto& groups = s.action_types.groups();
    EXPECT_EQ(first_of_each_type(s), (std::vector<std::pair<std::string, std::string>>{
                                         {"JavaScript", "catalog /OpenAction"},
                                         {"GoTo", "catalog /AA /WC"},
                                         {"Launch", "page 1 /AA /O"},
                                         {"Named", "AcroForm field 0 /AA /K"}}));
    // Two JavaScript actions: the catalog's /OpenAction and the widget's /AA /Fo, reached from
    // different owners.
    EXPECT_EQ(groups[0].count, 2u);  // and annotation 0 on page 1 /AA /Fo
    EXPECT_FALSE(groups[0].all_alike);
    EXPECT_EQ(descriptions(s.invalid_named_actions),
              std::vector<std::string>{"AcroForm field 0 /AA /K has a missing or forbidden named action /N"});
}

// An outline of `siblings` items at the top level, the first of which
// nests `depth` levels; object numbers from 3.
std::string outline_document(int siblings, int depth) {
    PdfFile f;
    // Layout: 3 is the outline root and 4 to 3+siblings are the top-level items. The nested chain
    // follows from 4+siblings. With siblings=2 and depth=1, item 4 has /Next 5 and /First 6.
    const int root = 3;
    f.add("<< /Type /Outlines /First 4 0 R >>");
    for (int i = 0; i < siblings; ++i) {
        const int self = 4 + i;
        std::string item = "<< /Title (Chapter) /Parent " + r(root) + " /A << /S /GoTo /D [0 /Fit] >>";
        if (i + 1 < siblings) item += " /Next " + r(self + 1);
        if (i == 0 && depth > 0) item += " /First " + r(4 + siblings);
        f.add(item + " >>");
    }
    for (int d = 0; d < depth; ++d) {
        const int self = 4 + siblings + d;
        std::string item = "<< /Title (Section) /A << /S /Named /N /NextPage >>";
        // Nested items carry no /Parent, and each only points one level deeper through /First.
        if (d + 1 < depth) item += " /First " + r(self + 1);
        f.add(item + " >>");
    }
    f.page("", "<< >>");
    return f.build("/Outlines 3 0 R");
}

TEST(Actions, LongOutlinesValidateUnderTheDefaultLimits) {
    ThreadCpuTimer timer;
    auto s = inspect_doc(outline_document(2000, 20));
    ASSERT_TRUE(s.ok()) << s.error().message();
    // 2000 top-level items plus the 20 nested under the first give 2020 entries.
    EXPECT_EQ(s->outline_entries.size(), 2020u);
    // Two types, however many actions.
    ASSERT_EQ(first_of_each_type(*s), (std::vector<std::pair<std::string, std::string>>{
                                          {"GoTo", "outline item /A"}, {"Named", "outline item child /A"}}));
    EXPECT_EQ(s->action_types.groups()[0].count, 2000u);
    EXPECT_EQ(s->action_types.groups()[1].count, 20u);
    EXPECT_EQ(s->outline_entries[0].description, "outline item is an outline entry");
    EXPECT_EQ(s->outline_entries[1].description, "outline item child is an outline entry");
    // Index 21 is the second top-level item: the first item's 20 descendants fill indexes 1 to 20,
    // so the walk goes into each item before moving to its next sibling.
    EXPECT_EQ(s->outline_entries[21].description, "outline item sibling is an outline entry");
    EXPECT_LT(timer.elapsed(), time_bound(1.0));
}

TEST(Actions, OutlineBounds) {
    // Nesting counts against the depth limit, every item against the object limit.
    SafetyLimits shallow;
    shallow.max_reference_depth = 10;
    // Twelve nesting levels are more than a depth limit of 10. The 300 siblings below, nested 9
    // deep, pass, because siblings do not add depth.
    auto deep = inspect_doc(outline_document(1, 12), shallow);
    ASSERT_FALSE(deep.ok());
    EXPECT_EQ(deep.error().kind, PdfError::Kind::ReferenceDepth);
    EXPECT_TRUE(inspect_doc(outline_document(300, 9), shallow).ok());
    SafetyLimits few;
    few.max_object_count = 100;
    // 300 items exceed an object limit of 100 even with no nesting.
    auto many = inspect_doc(outline_document(300, 0), few);
    ASSERT_FALSE(many.ok());
    EXPECT_EQ(many.error().kind, PdfError::Kind::TooManyObjects);
}

TEST(Actions, LoopingOutlinesEnd) {
    // /Next back to the first item, and /First back to the parent.
    PdfFile f;
    f.add("<< /First 4 0 R >>");
    // Item a (4) leads to b (5) and to c (6). b's /Next returns to a, and c's /First returns to a
    // while its /Next points at itself.
    f.add("<< /Title (a) /Next 5 0 R /First 6 0 R >>");
    f.add("<< /Title (b) /Next 4 0 R >>");
    f.add("<< /Title (c) /First 4 0 R /Next 6 0 R >>");
    f.page("", "<< >>");
    ThreadCpuTimer timer;
    ActionSummary s = inspected(f.build("/Outlines 3 0 R"));
    EXPECT_LT(timer.elapsed(), time_bound(1.0));
    // Each of the three items is expected exactly once despite the loops.
    EXPECT_EQ(descriptions(s.outline_entries),
              (std::vector<std::string>{"outline item is an outline entry", "outline item child is an outline entry",
                                        "outline item sibling is an outline entry"}));
}

TEST(Actions, SkippedWhenNothingCanHoldAnAction) {
    auto s = [] {
        LoadedPdf pdf = load_pdf(link_with("<< /S /JavaScript >>"));
        // With InspectionNeed::NotApplicable, no action types are recorded, even though the link
        // holds a JavaScript action.
        return actions::inspect(pdf.store, pdf.pages, {}, InspectionNeed::NotApplicable);
    }();
    ASSERT_TRUE(s.ok());
    EXPECT_TRUE(s->action_types.empty());
}

}  // namespace
}  // namespace orlune
