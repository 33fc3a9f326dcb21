// The forms inspector: NeedAppearances, XFA packets (hostile ones
// included), the field tree walk and its bounds, and widgets.
#include <gtest/gtest.h>

#include <chrono>

#include "interactive/interactive_docs.h"
#include "support/time_bounds.h"

namespace orlune {
namespace {

using namespace orlune::testing;

// Loads the bytes and runs the full forms inspection with the given or default-constructed limits;
// the Result holds either the summary or the error that ended the run.
Result<FormSummary, PdfError> inspect_doc(const std::string& bytes, const SafetyLimits& limits = {}) {
    LoadedPdf pdf = load_pdf(bytes);
    return forms::inspect(pdf.store, pdf.pages, limits, InspectionNeed::Required);
}

// If inspection fails, adds a non-fatal test failure carrying the error message and returns an
// empty summary, so the caller's checks still run and fail on missing findings instead of
// crashing.
FormSummary inspected(const std::string& bytes) {
    auto s = inspect_doc(bytes);
    EXPECT_TRUE(s.ok()) << (s.ok() ? "" : s.error().message());
    return s.ok() ? std::move(s).value() : FormSummary{};
}

// A document whose catalog holds `acro_form` (object 3), with the other objects after it.
std::string with_form(const std::string& acro_form, const std::vector<std::string>& objects = {}) {
    PdfFile f;
    // Added first, the form is object 3, so objects[0] becomes 4, objects[1] becomes 5, and so on.
    f.add(acro_form);
    for (const auto& o : objects) f.add(o);
    f.page("", "<< >>");
    return f.build("/AcroForm 3 0 R");
}

// /Length is the byte count of data, and entries such as a /Filter go before it; for example
// "<config/>" gives /Length 9.
std::string stream_of(const std::string& data, const std::string& entries = "") {
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

TEST(Forms, NeedAppearances) {
    // Only false and null pass; true, the integer 1 and the name /Yes are each reported.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"false", false}, {"null", false}, {"true", true}, {"1", true}, {"/Yes", true}};
    for (const auto& [value, fails] : cases) {
        SCOPED_TRACE(value);
        FormSummary s = inspected(with_form("<< /Fields [] /NeedAppearances " + value + " >>"));
        ASSERT_EQ(s.invalid_need_appearances.size(), fails ? 1u : 0u);
        if (fails) {
            // The finding names the AcroForm dictionary itself, object 3.
            EXPECT_EQ(s.invalid_need_appearances.front().object_id, oid(3));
        }
    }
    EXPECT_TRUE(inspected(with_form("<< /Fields [] >>")).invalid_need_appearances.empty());
}

TEST(Forms, DynamicXfaText) {
    // Expansion: a is 10 characters, b is 80, c is 720 and d is 6,480, so the seven d's make
    // 45,360; even though dynamicRender reads required, the answer must be false.
    const std::string billion_laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
        "<config><dynamicRender>required</dynamicRender><x>&d;&d;&d;&d;&d;&d;&d;</x></config>";
    // dynamicRender holds nothing but a reference to an entity declared with SYSTEM, and the
    // result must be false.
    const std::string external =
        "<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><config><dynamicRender>&e;</dynamicRender></config>";
    std::string deep;
    for (int i = 0; i < 200; ++i) deep += "<a>";
    deep += "<dynamicRender>required</dynamicRender>";
    for (int i = 0; i < 200; ++i) deep += "</a>";
    // The element may sit anywhere below the root and may carry a namespace prefix, but its text
    // must be exactly required: a leading space, a comment before the word or the value forbidden
    // all give false, as do malformed XML, a 0xFF byte that is not valid UTF-8, entity
    // declarations and 200 levels of nesting.
    const std::vector<std::tuple<const char*, std::string, bool>> cases = {
        {"required", "<config><present><dynamicRender>required</dynamicRender></present></config>", true},
        {"namespaced", "<c:config xmlns:c=\"http://www.xfa.org/schema/xci/3.1/\"><c:dynamicRender>required"
                       "</c:dynamicRender></c:config>", true},
        {"leading space", "<config><dynamicRender> required</dynamicRender></config>", false},
        {"forbidden", "<config><dynamicRender>forbidden</dynamicRender></config>", false},
        {"comment first", "<config><dynamicRender><!--x-->required</dynamicRender></config>", false},
        {"malformed", "<config><dynamicRender>required</config>", false},
        {"invalid UTF-8", "<config><dynamicRender>required</dynamicRender>\xff</config>", false},
        {"billion laughs", billion_laughs, false},
        {"external entity", external, false},
        {"too deep", deep, false},
    };
    for (const auto& [name, text, dynamic] : cases) {
        SCOPED_TRACE(name);
        // The elapsed time must stay below time_bound(0.5), so an expansion or a recursion that
        // runs long fails the case even when the answer is right.
        ThreadCpuTimer timer;
        EXPECT_EQ(forms::xfa_text_is_dynamic(text), dynamic);
        EXPECT_LT(timer.elapsed(), time_bound(0.5));
    }
}

TEST(Forms, XfaPacketsAndTheConfigPacket) {
    const std::string dynamic = stream_of("<template><dynamicRender>required</dynamicRender></template>");
    const std::string plain = stream_of("<config/>");
    // [(preamble) 4 (config) 5 (template) 6]: only the config packet counts.
    const std::string array = "<< /Fields [] /XFA [(preamble) 4 0 R (config) 5 0 R (template) 6 0 R] >>";
    // Objects 4, 5 and 6 are plain, plain and dynamic, matching the array; the config packet at 5
    // is plain, so the dynamic template at 6 goes unreported.
    FormSummary with_config = inspected(with_form(array, {plain, plain, dynamic}));
    EXPECT_TRUE(with_config.dynamic_xfa_forms.empty());
    const std::string no_config = "<< /Fields [] /XFA [(preamble) 4 0 R (other) 5 0 R (template) 6 0 R] >>";
    // With no packet named config, the dynamic template at 6 is reported exactly once, as a
    // finding on the AcroForm rather than on the stream.
    FormSummary without_config = inspected(with_form(no_config, {plain, plain, dynamic}));
    ASSERT_EQ(without_config.dynamic_xfa_forms.size(), 1u);
    EXPECT_EQ(without_config.dynamic_xfa_forms.front().description, "the catalog AcroForm contains dynamic XFA");
    EXPECT_EQ(without_config.dynamic_xfa_forms.front().object_id, oid(3));
    // One stream.
    EXPECT_EQ(inspected(with_form("<< /Fields [] /XFA 4 0 R >>", {dynamic})).dynamic_xfa_forms.size(), 1u);
    // A broken filter: not dynamic, no error.
    EXPECT_TRUE(inspected(with_form("<< /Fields [] /XFA 4 0 R >>", {stream_of("garbage", "/Filter /FlateDecode")}))
                    .dynamic_xfa_forms.empty());
}

// Unlike the broken filter above, exceeding max_decoded_stream_size fails the whole inspection
// with XfaDecodeLimit, and the message quotes the configured limit.
TEST(Forms, XfaBeyondTheDecodedSizeLimitEndsTheRun) {
    // 2,000 bytes once decoded.
    std::string hex;
    // Each "20" pair decodes to one byte, and the > appended below ends the hex data, so the
    // stream decodes to 2,000 bytes against a limit of 1,000.
    for (int i = 0; i < 2000; ++i) hex += "20";
    SafetyLimits limits;
    limits.max_decoded_stream_size = 1000;
    auto s = inspect_doc(
        with_form("<< /Fields [] /XFA [(config) 4 0 R] >>", {stream_of(hex + ">", "/Filter /ASCIIHexDecode")}),
        limits);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().kind, PdfError::Kind::XfaDecodeLimit);
    EXPECT_EQ(s.error().message(), "an XFA stream exceeds the decoded-size limit of 1000 bytes");
}

TEST(Forms, FieldTreeWalk) {
    // Field 0 (object 4) has kids: 5 (a field), 6 (a widget without /T, whose
    // own kids are ignored) and itself. Field 1 is direct.
    std::vector<std::string> labels;
    // Objects 4 to 7 are the four dictionaries in order: a, b, the one without /T, and c.
    std::string bytes = with_form("<< /Fields [4 0 R << /T (direct) >>] >>",
                                  {"<< /T (a) /Kids [5 0 R 6 0 R 4 0 R] >>", "<< /T (b) /Kids [7 0 R] >>",
                                   "<< /Kids [7 0 R] >>", "<< /T (c) >>"});
    LoadedPdf pdf = load_pdf(bytes);
    const PdfDict* form = pdf.store.lookup(oid(3))->as_dict();
    ASSERT_NE(form, nullptr);
    // The callback receives each field's dictionary, its object id when the field is indirect, and
    // its label, and it returns std::nullopt every time.
    auto error = forms::for_each_form_field(pdf.store, *form, {},
                                            [&](const PdfDict&, std::optional<PdfObjectId> id,
                                                const interactive::Label& label) -> std::optional<PdfError> {
                                                labels.push_back(label.text() + (id ? " #" + std::to_string(id->object_number) : ""));
                                                return std::nullopt;
                                            });
    EXPECT_FALSE(error);
    // Pre-order, parent before kids: 7 is reached only through 5, neither 6 nor the second
    // reference to 4 yields an entry, and the direct field 1 has no number.
    EXPECT_EQ(labels, (std::vector<std::string>{"AcroForm field 0 #4", "AcroForm field 0 child 0 #5",
                                                "AcroForm field 0 child 0 child 0 #7", "AcroForm field 1"}));
}

TEST(Forms, FieldTreeBounds) {
    // A chain of 30 nested fields against a depth limit of 20; a kid cycle
    // through two fields is cut by the visited set.
    std::vector<std::string> chain;
    // Entry i becomes object 4 + i, so together with the final field the chain spans objects 4 to
    // 34 and nests 31 levels deep.
    for (int i = 0; i < 30; ++i) chain.push_back("<< /T (f) /Kids [" + r(5 + i) + "] >>");
    chain.push_back("<< /T (last) >>");
    SafetyLimits limits;
    limits.max_reference_depth = 20;
    auto deep = inspect_doc(with_form("<< /Fields [4 0 R] >>", chain), limits);
    ASSERT_FALSE(deep.ok());
    // Passing max_reference_depth ends the inspection with an error rather than truncating the
    // walk.
    EXPECT_EQ(deep.error().kind, PdfError::Kind::ReferenceDepth);

    auto cycle = inspect_doc(with_form("<< /Fields [4 0 R] >>",
                                       {"<< /T (a) /TU (tip) /Kids [5 0 R] >>", "<< /T (b) /TU (tip) /Kids [4 0 R] >>"}));
    ASSERT_TRUE(cycle.ok());
    // Exactly one failure per field: coming back to object 4 through 5 adds neither a third entry
    // nor an error.
    EXPECT_EQ(descriptions(cycle->tu_language_failures),
              (std::vector<std::string>{"AcroForm field 0 has /TU without an associated structure or catalog /Lang",
                                        "AcroForm field 0 child 0 has /TU without an associated structure or catalog /Lang"}));
}

TEST(Forms, Widgets) {
    struct Case {
        const char* name;
        std::string widget;
        std::set<std::string> lists;
    };
    using F = FormSummary;
    // Maps short keys to FormSummary lists; each case expects the set of keys whose lists hold a
    // finding.
    const ListsOf<F> lists = {{"no-ap", &F::widgets_without_appearances},
                              {"tu-alt", &F::widgets_missing_tu_or_alt},
                              {"form-tag", &F::widgets_not_nested_in_form}};
    const std::string ap = "/AP << /N << >> >> ";
    // /TU on the widget or on its /Parent field satisfies the text check, but an empty one does
    // not; /AP is needed unless /Rect is zero in both dimensions; the hidden widget, /F 2, is
    // checked for /AP only; other subtypes are ignored.
    const std::vector<Case> cases = {
        {"tagged with a tooltip", "/Subtype /Widget /StructParent 0 /TU (Name) /Rect [0 0 10 10] " + ap, {}},
        {"tooltip on the field", "/Subtype /Widget /StructParent 0 /Parent 6 0 R /Rect [0 0 10 10] " + ap, {}},
        {"untagged", "/Subtype /Widget /TU (Name) /Rect [0 0 10 10] " + ap, {"form-tag"}},
        {"no text", "/Subtype /Widget /StructParent 0 /Rect [0 0 10 10] " + ap, {"tu-alt"}},
        {"empty tooltip", "/Subtype /Widget /StructParent 0 /TU () /Rect [0 0 10 10] " + ap, {"tu-alt"}},
        {"no appearance", "/Subtype /Widget /StructParent 0 /TU (x) /Rect [0 0 10 10]", {"no-ap"}},
        {"zero rect", "/Subtype /Widget /StructParent 0 /TU (x) /Rect [0 0 0 0]", {}},
        {"thin rect", "/Subtype /Widget /StructParent 0 /TU (x) /Rect [0 0 0 1]", {"no-ap"}},
        {"hidden", "/Subtype /Widget /F 2 /Rect [0 0 10 10]", {"no-ap"}},
        {"not a widget", "/Subtype /Text /Rect [0 0 10 10]", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnnotatedPage page;
        page.annotations = {"<< " + c.widget + " >>"};
        // With the annotation as object 3, these become 4, 5 and 6: the Form element, the tree
        // root whose parent tree maps /StructParent 0 to it, and the field that /Parent points at.
        page.more_objects = {"<< /Type /StructElem /S /Form >>",
                             "<< /Type /StructTreeRoot /ParentTree << /Nums [0 4 0 R] >> >>",
                             "<< /FT /Tx /T (name) /TU (Full name) >>"};
        page.catalog_extra = "/StructTreeRoot 5 0 R";
        EXPECT_EQ(non_empty(inspected(page.build()), lists), c.lists);
    }
}

TEST(Forms, WidgetFindingsNameTheWidget) {
    AnnotatedPage page;
    // The Text annotation comes first, so the widget is annotation 1 and object 4, and its nonzero
    // /Rect without /AP yields the finding.
    page.annotations = {"<< /Subtype /Text >>", "<< /Subtype /Widget /Rect [0 0 1 1] >>"};
    FormSummary s = inspected(page.build());
    EXPECT_EQ(descriptions(s.widgets_without_appearances),
              std::vector<std::string>{"Widget annotation 1 on page 1 has no appearance dictionary"});
    EXPECT_EQ(s.widgets_without_appearances.front().object_id, oid(4));
}

}  // namespace
}  // namespace orlune
