// The colour rules: each id reported alone over facts that fail only it, and
// the limits each standard sets on ICC input profiles and DeviceN spaces.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "rules/entry_runs.h"

namespace orlune {
namespace {

using namespace orlune::testing;
using P = ValidationProfile;

// The object every finding in these cases points at.
const PdfObjectId kObject{7, 0};

TEST(ColourRuleIds, EachIdAloneWithItsMessage) {
    // `entry` names the rule-table entry to run, `fill` sets the one fact that should fail, and
    // `expected` is the single report with its check count.
    struct Case {
        const char* entry;
        std::function<void(IccBasedSummary&)> fill;
        P profile;
        Reported expected;
    };
    // A finding with an id, shared by the cases whose facts carry RuleFailure values.
    const RuleFailure finding{"finding", kObject};
    // One "colour spaces" entry gives five different ids depending on which ICC field holds the
    // finding; findings without an id come out prefixed with "direct profile: " or "direct DeviceN
    // space: ", and two large DeviceN spaces make one report with 2 checks.
    const std::vector<Case> cases = {
        {"colour spaces", [&](IccBasedSummary& s) { s.input_profiles = {{finding, std::nullopt}}; }, P::PdfA1b,
         {"PDFA1B-ICCBASED-001", "finding", kObject, 1}},
        {"colour spaces", [&](IccBasedSummary& s) { s.component_failures = {{"finding", std::nullopt}}; }, P::PdfA2b,
         {"PDFA1B-ICCBASED-COMPONENTS-001", "direct profile: finding", std::nullopt, 1}},
        {"colour spaces", [&](IccBasedSummary& s) { s.large_devicen_spaces = {{finding, 33}, {finding, 40}}; },
         P::PdfA3a, {"PDFA1B-DEVICEN-COMPONENTS-001", "finding", kObject, 2}},
        {"colour spaces", [&](IccBasedSummary& s) { s.invalid_devicen_colorants = {{"finding", std::nullopt}}; },
         P::PdfA2u, {"PDFA1B-DEVICEN-COLORANTS-001", "direct DeviceN space: finding", std::nullopt, 1}},
        {"colour spaces", [&](IccBasedSummary& s) { s.inconsistent_separations = {{"finding", std::nullopt}}; },
         P::PdfA2b, {"PDFA1B-SEPARATION-CONSISTENCY-001", "finding", std::nullopt, 1}},
        {"device colour spaces", [](IccBasedSummary& s) { s.device_rgb_context = "page 1"; }, P::PdfA1b,
         {"PDFA1B-DEVICE-RGB-001", "DeviceRGB is selected in page 1, but the PDF/A-1 output colour space is None",
          std::nullopt, 1}},
        {"device colour spaces", [](IccBasedSummary& s) { s.device_cmyk_context = "page 2"; }, P::PdfA2b,
         {"PDFA1B-DEVICE-CMYK-001", "DeviceCMYK is selected in page 2, but the PDF/A-1 output colour space is None",
          std::nullopt, 1}},
        {"device colour spaces", [](IccBasedSummary& s) { s.device_gray_context = "page 3"; }, P::PdfA3b,
         {"PDFA1B-DEVICE-GRAY-001", "DeviceGray is selected in page 3, but no PDF/A-1 output colour space is defined",
          std::nullopt, 1}},
    };
    // Each case starts from an empty summary, so the filled field is the only possible failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.id);
        InspectionSummary s;
        // Only the ICC part of the summary is handed to `fill`; every other fact keeps its
        // default.
        c.fill(s.icc_based);
        EXPECT_EQ(run_entry(c.entry, s, c.profile), std::vector<Reported>{c.expected});
    }
}

// What one regime accepts and the other rejects, and what both reject.
TEST(ColourRuleIds, LimitsOfEachStandard) {
    // Four headers that differ in class, colour space or version, each placed on one side of a
    // standard's limits.
    const RuleFailure finding{"finding", kObject};
    const IccHeader v4_scanner{"scnr", "RGB ", 4, 0};
    const IccHeader v5_scanner{"scnr", "RGB ", 5, 0};
    const IccHeader v2_abstract{"abst", "RGB ", 2, 0};
    const IccHeader v2_printer{"prtr", "CMYK", 2, 1};
    // `pdfa1` and `pdfa23` say whether one report is expected under the PDF/A-1 profiles and under
    // the PDF/A-2/3 profiles.
    struct Case {
        const char* what;
        std::function<void(IccBasedSummary&)> fill;
        bool pdfa1;
        bool pdfa23;
    };
    // An unreadable profile or version 4 fails only PDF/A-1; version 5 or the abstract class fails
    // both; the version 2 printer fails neither; DeviceN with 9 or 32 components fails only
    // PDF/A-1, and 33 fails both.
    const std::vector<Case> cases = {
        {"unreadable profile", [&](IccBasedSummary& s) { s.input_profiles = {{finding, std::nullopt}}; }, true, false},
        {"version 4", [&](IccBasedSummary& s) { s.input_profiles = {{finding, v4_scanner}}; }, true, false},
        {"version 5", [&](IccBasedSummary& s) { s.input_profiles = {{finding, v5_scanner}}; }, true, true},
        {"abstract class", [&](IccBasedSummary& s) { s.input_profiles = {{finding, v2_abstract}}; }, true, true},
        {"version 2 printer", [&](IccBasedSummary& s) { s.input_profiles = {{finding, v2_printer}}; }, false, false},
        {"9 components", [&](IccBasedSummary& s) { s.large_devicen_spaces = {{finding, 9}}; }, true, false},
        {"32 components", [&](IccBasedSummary& s) { s.large_devicen_spaces = {{finding, 32}}; }, true, false},
        {"33 components", [&](IccBasedSummary& s) { s.large_devicen_spaces = {{finding, 33}}; }, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InspectionSummary s;
        c.fill(s.icc_based);
        // Both PDF/A-1 levels and one profile each from parts 2 and 3, so each regime is run more
        // than once.
        for (P p : {P::PdfA1b, P::PdfA1a, P::PdfA2b, P::PdfA3u}) {
            // The two PDF/A-1 profiles read `pdfa1`; the other two read `pdfa23`.
            const bool expected = p == P::PdfA1b || p == P::PdfA1a ? c.pdfa1 : c.pdfa23;
            EXPECT_EQ(run_entry("colour spaces", s, p).size(), expected ? 1u : 0u) << display_name(p);
        }
    }
}

// Only the rejected entries count, in their order: the first one's text.
TEST(ColourRuleIds, RejectedEntriesAloneAreAggregated) {
    // Three printer CMYK profiles with versions 4, 5 and 6, each at its own object.
    InspectionSummary s;
    // Under PDF/A-2b only versions 5 and 6 are rejected: the message is "first", the ids 2 0 and 3
    // 0 differ so no id is kept, and there are 2 checks; under PDF/A-1b all three are rejected,
    // giving "accepted" and 3 checks.
    s.icc_based.input_profiles = {{{"accepted", PdfObjectId{1, 0}}, IccHeader{"prtr", "CMYK", 4, 0}},
                                  {{"first", PdfObjectId{2, 0}}, IccHeader{"prtr", "CMYK", 5, 0}},
                                  {{"second", PdfObjectId{3, 0}}, IccHeader{"prtr", "CMYK", 6, 0}}};
    EXPECT_EQ(run_entry("colour spaces", s, P::PdfA2b),
              (std::vector<Reported>{{"PDFA1B-ICCBASED-001", "first", std::nullopt, 2}}));
    EXPECT_EQ(run_entry("colour spaces", s, P::PdfA1b),
              (std::vector<Reported>{{"PDFA1B-ICCBASED-001", "accepted", std::nullopt, 3}}));
}

}  // namespace
}  // namespace orlune
