// The interactive rule groups: what each profile reports from the same facts.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "orlune/rules/interactive_rules.h"

namespace orlune {
namespace {

using P = ValidationProfile;

// Counts entries per rule_id; the ordered map lets a test compare the whole result against a
// literal regardless of entry order.
std::map<std::string, std::uint64_t> ids(const ValidationFailures& out) {
    std::map<std::string, std::uint64_t> m;
    for (const auto& f : out.entries) ++m[f.rule_id];
    return m;
}

TEST(InteractiveRules, AnnotationColourDependsOnTheOutputIntent) {
    AnnotationSummary s;
    s.color_uses.push_back(RuleFailure{"annotation 0 on page 1 contains /C or /IC", std::nullopt});
    // PDF/A-1b with CMYK and PDF/A-1a with no output intent are reported, while 1b with the
    // four-character "RGB " and 2b with CMYK are not; the rule id is the 1B one even for 1a.
    for (const auto& [profile, space, reported] :
         std::vector<std::tuple<P, std::optional<std::string>, bool>>{{P::PdfA1b, "RGB ", false},
                                                                      {P::PdfA1b, "CMYK", true},
                                                                      {P::PdfA1a, std::nullopt, true},
                                                                      {P::PdfA2b, "CMYK", false}}) {
        ValidationFailures out;
        validate_annotations(space, profile, s, out);
        EXPECT_EQ(ids(out).count("PDFA1B-ANNOTATION-COLOR-001"), reported ? 1u : 0u);
    }
}

TEST(InteractiveRules, WidgetActionsUnderPdfA1AndPdfA2) {
    ActionSummary s;
    // Widget /A, widget /AA and page /AA each hold one finding, and the same summary is checked
    // under both profiles.
    s.widgets_with_actions.push_back(RuleFailure{"annotation 0 on page 1 is a Widget containing /A", std::nullopt});
    s.widgets_with_additional_actions.push_back(
        RuleFailure{"annotation 0 on page 1 is a Widget containing /AA", std::nullopt});
    s.pages_with_additional_actions.push_back(RuleFailure{"page 1 contains /AA", std::nullopt});

    ValidationFailures pdfa1;
    // Under part 1 each widget list gives its own entry and one failed check, and page /AA is not
    // reported.
    validate_actions(P::PdfA1b, s, pdfa1);
    EXPECT_EQ(ids(pdfa1), (std::map<std::string, std::uint64_t>{{"PDFA1B-WIDGET-ACTION-001", 1},
                                                                {"PDFA1B-WIDGET-ADDITIONAL-ACTIONS-001", 1}}));
    EXPECT_EQ(pdfa1.failed_checks, 2u);

    // One entry for both lists, counting two checks; the page trigger too.
    ValidationFailures pdfa2;
    validate_actions(P::PdfA2b, s, pdfa2);
    EXPECT_EQ(ids(pdfa2), (std::map<std::string, std::uint64_t>{{"PDFA1B-WIDGET-ACTION-001", 1},
                                                                {"PDFA1B-PAGE-ADDITIONAL-ACTIONS-001", 1}}));
    EXPECT_EQ(pdfa2.failed_checks, 3u);
    // The shared entry takes the /A description as its message, and failed_checks is 3 although
    // there are only two entries.
    EXPECT_EQ(pdfa2.entries.front().message, "annotation 0 on page 1 is a Widget containing /A");
}

TEST(InteractiveRules, FlagAndSubtypeListsFollowThePart) {
    AnnotationSummary s;
    // A text annotation without /F.
    s.kinds.add(AnnotationKind{"Text", std::nullopt}, RuleFailure{"annotation 0 on page 1", std::nullopt});
    s.invalid_opacities.push_back(RuleFailure{"annotation 0 on page 1 has /CA other than 1", std::nullopt});
    ValidationFailures pdfa1;
    // With no output intent, part 1 reports both the missing flags and the opacity.
    validate_annotations(std::nullopt, P::PdfA1b, s, pdfa1);
    EXPECT_EQ(ids(pdfa1), (std::map<std::string, std::uint64_t>{{"PDFA1B-ANNOTATION-FLAGS-001", 1},
                                                                {"PDFA1B-ANNOTATION-OPACITY-001", 1}}));
    ValidationFailures pdfa2;
    validate_annotations(std::nullopt, P::PdfA3a, s, pdfa2);
    // Part 3 reports the same kind under the flags-present rule and gives no opacity entry at all.
    EXPECT_EQ(ids(pdfa2), (std::map<std::string, std::uint64_t>{{"PDFA1B-ANNOTATION-FLAGS-PRESENT-001", 1}}));
}

}  // namespace
}  // namespace orlune
