/*
 * Checks the public validation API with GoogleTest: how PDF/A-1 rule ids are rewritten under later
 * profiles, how many rules each profile implements, how finish_report builds the final report, how
 * the declared profile is read from XMP identification metadata, and how input is read under a
 * byte-size limit. Small helpers build failures and documents with chosen identification values,
 * and those are fed to finish_report and to the two declared-profile calls. Expected error texts
 * are compared in full, each as a shared prefix plus a reason. The file-reading fixture creates a
 * fresh temporary directory before each test and deletes it afterward, so files from one test
 * never reach another.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "orlune/api/lib.h"
#include "orlune/document/document.h"
#include "orlune/metadata/metadata.h"
#include "orlune/rules/failures.h"

namespace orlune {
namespace {

using P = ValidationProfile;

// Under each PDF/A-2 or PDF/A-3 profile, an id that starts exactly with "PDFA1B-" or "PDFA1A-"
// gets those six characters replaced by the profile's prefix and keeps its suffix. For example,
// "PDFA1A-LANG-001" under PDF/A-3u becomes "PDFA3U-LANG-001". Case matters, the hyphen must follow
// directly, and the prefix is matched only at the start.
TEST(RemapRuleIdTest, PdfA1IdsTakeThePrefixOfTheProfile) {
    const std::vector<std::pair<P, std::string>> prefixes = {
        {P::PdfA2b, "PDFA2B"}, {P::PdfA2a, "PDFA2A"}, {P::PdfA2u, "PDFA2U"},
        {P::PdfA3b, "PDFA3B"}, {P::PdfA3a, "PDFA3A"}, {P::PdfA3u, "PDFA3U"},
    };
    for (const auto& [profile, prefix] : prefixes) {
        SCOPED_TRACE(prefix);
        EXPECT_EQ(remap_local_rule_id(profile, "PDFA1B-HEADER-001"), prefix + "-HEADER-001");
        EXPECT_EQ(remap_local_rule_id(profile, "PDFA1A-LANG-001"), prefix + "-LANG-001");
        // Even an empty suffix is remapped: the bare prefix with its hyphen becomes the new prefix
        // plus a hyphen.
        EXPECT_EQ(remap_local_rule_id(profile, "PDFA1B-"), prefix + "-");
        // Everything else is left alone.
        for (const char* kept : {"PDFUA1-TABLE-KIDS-001", "PDFA1B", "PDFA1A", "PDFA1BX-001", "PDFA1C-X-001",
                                 "pdfa1b-header-001", "XPDFA1B-HEADER-001", "PDFA2B-HEADER-001", ""}) {
            // These ids come back unchanged: no hyphen, a longer or different level letter,
            // lowercase, a leading extra character, an id that already names a later profile, or
            // an empty id.
            EXPECT_EQ(remap_local_rule_id(profile, kept), kept);
        }
    }
    // Under PDF/A-1b, PDF/A-1a and PDF/UA-1, no id is rewritten, not even the other PDF/A-1
    // level's ids. So PDFA1A and PDFA1B ids stay distinct there.
    for (P profile : {P::PdfA1b, P::PdfA1a, P::PdfUa1}) {
        EXPECT_EQ(remap_local_rule_id(profile, "PDFA1B-HEADER-001"), "PDFA1B-HEADER-001");
        EXPECT_EQ(remap_local_rule_id(profile, "PDFA1A-LANG-001"), "PDFA1A-LANG-001");
        EXPECT_EQ(remap_local_rule_id(profile, "PDFUA1-TABLE-KIDS-001"), "PDFUA1-TABLE-KIDS-001");
    }
}

// Pins how many rules each profile reports as implemented. The compliant-report test below passes
// this count for PDF/UA-1 (104) as the total to finish_report. Adding or removing a rule means
// updating this table.
TEST(ImplementedCheckCountTest, RulesPerProfile) {
    const std::vector<std::pair<P, std::size_t>> table = {
        {P::PdfA1b, 134}, {P::PdfA1a, 141}, {P::PdfA2b, 153}, {P::PdfA2a, 162}, {P::PdfA2u, 155},
        {P::PdfA3b, 155}, {P::PdfA3a, 164}, {P::PdfA3u, 157}, {P::PdfUa1, 104},
    };
    for (const auto& [profile, count] : table) {
        // display_name labels which profile mismatched in the failure output.
        EXPECT_EQ(implemented_check_count(profile), count) << display_name(profile);
    }
}

// Builds a conformance failure with no object id, so tests vary only the rule id and the message.
ValidationFailure make(std::string rule, std::string message) {
    return failure(std::move(rule), std::move(message), std::nullopt, FailureCategory::Conformance);
}

// Flattens each failure to "rule message" in report order, so one vector comparison checks both
// the remapped ids and their sorting.
std::vector<std::string> rendered(const ValidationReport& report) {
    std::vector<std::string> out;
    for (const auto& f : report.failures) out.push_back(f.rule_id + " " + f.message);
    return out;
}

// With no failures, the report is compliant and every rule in the given total counts as passed.
// The document's version and page count are copied into the report, and no source is set when the
// report is built from a document alone.
TEST(FinishReportTest, CompliantReport) {
    PdfDocument doc;
    doc.version = "1.6";
    doc.page_count = 2;
    const ValidationReport r = finish_report(doc, P::PdfUa1, ValidationFailures{}, implemented_check_count(P::PdfUa1));
    EXPECT_TRUE(r.is_compliant);
    EXPECT_TRUE(r.failures.empty());
    EXPECT_EQ(r.rules.total, 104u);
    EXPECT_EQ(r.rules.passed, 104u);
    EXPECT_EQ(r.rules.failed, 0u);
    EXPECT_EQ(r.checks.failed, 0u);
    EXPECT_EQ(r.profile, P::PdfUa1);
    EXPECT_EQ(r.source, std::nullopt);
    EXPECT_EQ(r.document.version, "1.6");
    EXPECT_EQ(r.document.page_count, 2u);
}

// finish_report remaps ids first and sorts afterward, so the order follows the remapped ids
// compared byte by byte. "PDFA2A" comes before "PDFA3U", a shorter id comes before a longer one it
// is a prefix of, and a byte of 0x80 or more sorts after any ASCII letter. Failures with equal ids
// keep the order they were pushed in. That is why first, second and third stay in sequence even
// though second started with a different id.
TEST(FinishReportTest, RemapsThenSortsStablyByBytes) {
    ValidationFailures failures;
    failures.push(make("PDFA1B-Z-001", "z"));
    failures.push(make("PDFA2A-M-001", "m"));  // not a PDF/A-1 id: kept, and sorts before the remapped ids
    failures.push(make("PDFA1B-X-001", "first"));
    failures.push(make("PDFA1A-X-001", "second"));  // the same rule once remapped
    failures.push(make("PDFA1B-X-001", "third"));
    failures.push(make("PDFA1B-X", "prefix"));       // a prefix sorts first
    failures.push(make("PDFUA1-\xC3\x89", "high"));  // bytes compare unsigned
    failures.push(make("PDFUA1-Z", "plain"));
    // The last argument is the total rule count; it has no effect on ordering.
    const ValidationReport r = finish_report(PdfDocument{}, P::PdfA3u, std::move(failures), 148);
    EXPECT_EQ(rendered(r), (std::vector<std::string>{
                               "PDFA2A-M-001 m",
                               "PDFA3U-X prefix",
                               "PDFA3U-X-001 first",
                               "PDFA3U-X-001 second",
                               "PDFA3U-X-001 third",
                               "PDFA3U-Z-001 z",
                               "PDFUA1-Z plain",
                               "PDFUA1-\xC3\x89 high",
                           }) );
}

// Rules are counted after remapping and by distinct id. Checks add up each failure's check count:
// a plain push counts one, and push_with_check_count counts the number given. Here B-001 and A-001
// are the two failed rules. Checks are 1 + 5 + 1 + 1 + 1 = 9. Passed is total minus failed: 144 -
// 2 = 142.
TEST(FinishReportTest, CountsDistinctRulesAndChecks) {
    ValidationFailures failures;
    failures.push(make("PDFA1B-B-001", "1"));
    failures.push_with_check_count(make("PDFA1B-A-001", "2"), 5);
    failures.push(make("PDFA1B-B-001", "3"));
    failures.push(make("PDFA1A-B-001", "4"));  // same id as PDFA1B-B-001 under PDF/A-2b
    failures.push(make("PDFA1B-A-001", "5"));
    const ValidationReport r = finish_report(PdfDocument{}, P::PdfA2b, std::move(failures), 144);
    EXPECT_FALSE(r.is_compliant);
    EXPECT_EQ(r.rules.failed, 2u);
    EXPECT_EQ(r.rules.total, 144u);
    EXPECT_EQ(r.rules.passed, 142u);
    EXPECT_EQ(r.checks.failed, 9u);
    // Within one id, pushed order survives the sort, so message 4, remapped from PDFA1A, follows 1
    // and 3.
    EXPECT_EQ(rendered(r), (std::vector<std::string>{"PDFA2B-A-001 2", "PDFA2B-A-001 5", "PDFA2B-B-001 1",
                                                     "PDFA2B-B-001 3", "PDFA2B-B-001 4"}));
    // Under PDF/A-1b the two B rules stay distinct.
    ValidationFailures again;
    again.push(make("PDFA1B-B-001", "1"));
    again.push(make("PDFA1A-B-001", "2"));
    // Without remapping, PDFA1B-B-001 and PDFA1A-B-001 are different ids, so two rules fail.
    EXPECT_EQ(finish_report(PdfDocument{}, P::PdfA1b, std::move(again), 134).rules.failed, 2u);
}

// Failed is not capped by the total: three distinct failures against a total of 2 report 3 failed.
// Passed stays at 0 rather than being computed as 2 - 3 in an unsigned count.
TEST(FinishReportTest, PassedIsFlooredAtZero) {
    ValidationFailures failures;
    failures.push(make("PDFUA1-A-001", "a"));
    failures.push(make("PDFUA1-B-001", "b"));
    failures.push(make("PDFUA1-C-001", "c"));
    const ValidationReport r = finish_report(PdfDocument{}, P::PdfUa1, std::move(failures), 2);
    EXPECT_EQ(r.rules.total, 2u);
    EXPECT_EQ(r.rules.failed, 3u);
    EXPECT_EQ(r.rules.passed, 0u);
}

// Only the rule id is rewritten; the message, object id and category pass through as given.
TEST(FinishReportTest, KeepsFailureFields) {
    ValidationFailures failures;
    failures.push(failure("PDFA1B-CATALOG-001", "document trailer does not resolve to a Catalog dictionary",
                          PdfObjectId{7, 2}, FailureCategory::Metadata));
    const ValidationReport r = finish_report(PdfDocument{}, P::PdfA2u, std::move(failures), 146);
    ASSERT_EQ(r.failures.size(), 1u);
    EXPECT_EQ(r.failures[0].rule_id, "PDFA2U-CATALOG-001");
    EXPECT_EQ(r.failures[0].message, "document trailer does not resolve to a Catalog dictionary");
    EXPECT_EQ(r.failures[0].object_id, (PdfObjectId{7, 2}));
    EXPECT_EQ(r.failures[0].category, FailureCategory::Metadata);
    EXPECT_EQ(r.profile, P::PdfA2u);
}

// --- declared profile ------------------------------------------------------

PdfDocument with_pdfa(std::vector<std::string> parts, std::vector<std::string> conformances) {
    // Sets the PDF/A identification flag together with the raw part and conformance strings. The
    // strings are left unparsed so that declared_profile's parsing and its error messages are what
    // gets exercised.
    PdfDocument doc;
    XmpMetadata xmp;
    xmp.pdfa_identification_present = true;
    xmp.pdfa_parts = std::move(parts);
    xmp.pdfa_conformances = std::move(conformances);
    doc.xmp = xmp;
    return doc;
}

// Same as with_pdfa for the PDF/UA schema, which carries parts but no conformance.
PdfDocument with_pdfua(std::vector<std::string> parts) {
    PdfDocument doc;
    XmpMetadata xmp;
    xmp.pdfua_identification_present = true;
    xmp.pdfua_parts = std::move(parts);
    doc.xmp = xmp;
    return doc;
}

// Every invalid-declaration message starts with this text, followed by the specific reason.
const std::string kInvalid = "document has an invalid validation profile declaration: ";

// Checks the error kind, that the error classifies as a profile error, and the exact message.
// ASSERT_FALSE returns from this helper, so error() is never read on a successful result.
void expect_invalid(const PdfDocument& doc, const std::string& reason) {
    auto r = declared_profile(doc);
    ASSERT_FALSE(r.ok()) << "expected: " << reason;
    EXPECT_EQ(r.error().kind, ValidationError::Kind::InvalidProfileDeclaration);
    EXPECT_EQ(r.error().classify(), ValidationErrorKind::Profile);
    EXPECT_EQ(r.error().message(), kInvalid + reason);
}

// Parts are read as integers, so a leading plus sign or zero still selects the profile: "+2" with
// B gives PDF/A-2b, and "02" with U gives PDF/A-2u. Conformance letters are uppercase.
TEST(DeclaredProfileTest, SupportedPdfADeclarations) {
    const std::vector<std::tuple<std::string, std::string, P>> cases = {
        {"1", "B", P::PdfA1b}, {"1", "A", P::PdfA1a}, {"2", "B", P::PdfA2b}, {"2", "A", P::PdfA2a},
        {"2", "U", P::PdfA2u}, {"3", "B", P::PdfA3b}, {"3", "A", P::PdfA3a}, {"3", "U", P::PdfA3u},
        {"+2", "B", P::PdfA2b}, {"02", "U", P::PdfA2u},
    };
    for (const auto& [part, conformance, expected] : cases) {
        auto r = declared_profile(with_pdfa({part}, {conformance}));
        // ADD_FAILURE with continue reports a bad case without stopping the loop, and avoids
        // calling value() on an error.
        if (!r.ok()) {
            ADD_FAILURE() << part << conformance << ": " << r.error().message();
            continue;
        }
        EXPECT_EQ(r.value(), expected) << part << conformance;
    }
}

// A part is accepted when its characters are decimal digits in any script, not only ASCII, and it
// parses to the same number.
TEST(DeclaredProfileTest, PartsMayUseDecimalDigitsOfAnyScript) {
    // FULLWIDTH DIGIT TWO and ARABIC-INDIC DIGIT THREE.
    auto fullwidth = declared_profile(with_pdfa({"\xEF\xBC\x92"}, {"B"}));
    ASSERT_TRUE(fullwidth.ok()) << fullwidth.error().message();
    EXPECT_EQ(fullwidth.value(), P::PdfA2b);
    auto arabic = declared_profile(with_pdfa({"\xD9\xA3"}, {"U"}));
    ASSERT_TRUE(arabic.ok()) << arabic.error().message();
    EXPECT_EQ(arabic.value(), P::PdfA3u);
    // MATHEMATICAL DOUBLE-STRUCK DIGIT ONE: eleven places into a run of fifty
    // consecutive digits, so its value is 11 modulo 10.
    auto math = declared_profile(with_pdfua({"\xF0\x9D\x9F\x99"}));
    ASSERT_TRUE(math.ok()) << math.error().message();
    EXPECT_EQ(math.value(), P::PdfUa1);
    // Letters with a numeric value are not decimal digits (ROMAN NUMERAL TWO).
    expect_invalid(with_pdfa({"\xE2\x85\xA1"}, {"B"}), "pdfaid:part value \"\xE2\x85\xA1\" is not an integer");
}

// The conformance must match exactly, case and length included. The part is shown after parsing,
// so "+02" is reported as 2 while "-1" stays -1. The conformance is printed as Some with a quoted
// value, or as None when the list is empty. An empty list passes the count check but names no
// profile. 2147483647 parses but is unsupported.
TEST(DeclaredProfileTest, UnsupportedPdfADeclarations) {
    const std::string tail = " do not identify a supported PDF/A profile";
    expect_invalid(with_pdfa({"2"}, {"b"}), "pdfaid:part 2 and pdfaid:conformance Some(\"b\")" + tail);
    expect_invalid(with_pdfa({"2"}, {}), "pdfaid:part 2 and pdfaid:conformance None" + tail);
    expect_invalid(with_pdfa({"4"}, {"B"}), "pdfaid:part 4 and pdfaid:conformance Some(\"B\")" + tail);
    expect_invalid(with_pdfa({"1"}, {"U"}), "pdfaid:part 1 and pdfaid:conformance Some(\"U\")" + tail);
    expect_invalid(with_pdfa({"3"}, {"BB"}), "pdfaid:part 3 and pdfaid:conformance Some(\"BB\")" + tail);
    expect_invalid(with_pdfa({"3"}, {""}), "pdfaid:part 3 and pdfaid:conformance Some(\"\")" + tail);
    expect_invalid(with_pdfa({"-1"}, {"B"}), "pdfaid:part -1 and pdfaid:conformance Some(\"B\")" + tail);
    expect_invalid(with_pdfa({"+02"}, {"C"}), "pdfaid:part 2 and pdfaid:conformance Some(\"C\")" + tail);
    expect_invalid(with_pdfa({"2147483647"}, {"B"}),
                   "pdfaid:part 2147483647 and pdfaid:conformance Some(\"B\")" + tail);
    // Quotes and newlines in the conformance are escaped in the message: a backslash precedes the
    // quote, and the newline appears as backslash-n.
    expect_invalid(with_pdfa({"0"}, {"A\"\n"}), "pdfaid:part 0 and pdfaid:conformance Some(\"A\\\"\\n\")" + tail);
}

// A part must be a plain integer within the parse range. Leading whitespace, a lone sign, a
// decimal point, the empty string and 2147483648 (one more than the 2147483647 accepted above) are
// all rejected as not an integer.
TEST(DeclaredProfileTest, MalformedPdfAValueLists) {
    expect_invalid(with_pdfa({}, {"B"}), "expected exactly one pdfaid:part value, found []");
    expect_invalid(with_pdfa({"1", "2"}, {"B"}), "expected exactly one pdfaid:part value, found [\"1\", \"2\"]");
    expect_invalid(with_pdfa({"x"}, {"B"}), "pdfaid:part value \"x\" is not an integer");
    expect_invalid(with_pdfa({""}, {"B"}), "pdfaid:part value \"\" is not an integer");
    expect_invalid(with_pdfa({" 2"}, {"B"}), "pdfaid:part value \" 2\" is not an integer");
    expect_invalid(with_pdfa({"+"}, {"B"}), "pdfaid:part value \"+\" is not an integer");
    expect_invalid(with_pdfa({"2.0"}, {"B"}), "pdfaid:part value \"2.0\" is not an integer");
    expect_invalid(with_pdfa({"2147483648"}, {"B"}), "pdfaid:part value \"2147483648\" is not an integer");
    // A bad value is echoed quoted, with its quote, backslash and tab escaped.
    expect_invalid(with_pdfa({"a\"b\\c\td"}, {"B"}), "pdfaid:part value \"a\\\"b\\\\c\\td\" is not an integer");
    // The conformance may be absent but not repeated, while the part must appear exactly once.
    expect_invalid(with_pdfa({"2"}, {"B", "A"}), "expected at most one pdfaid:conformance value, found [\"B\", \"A\"]");
    // The checks run in order: part count, part value, conformance count.
    expect_invalid(with_pdfa({"1", "2"}, {"B", "A"}), "expected exactly one pdfaid:part value, found [\"1\", \"2\"]");
    expect_invalid(with_pdfa({"x"}, {"B", "A"}), "pdfaid:part value \"x\" is not an integer");
}

// PDF/UA accepts only part 1, with the same integer parsing as PDF/A. "-0" parses to 0 and is then
// reported as unsupported, not as a non-integer.
TEST(DeclaredProfileTest, PdfUaDeclarations) {
    for (const char* part : {"1", "+1", "01"}) {
        auto r = declared_profile(with_pdfua({part}));
        ASSERT_TRUE(r.ok()) << part << ": " << r.error().message();
        EXPECT_EQ(r.value(), P::PdfUa1);
    }
    expect_invalid(with_pdfua({}), "expected exactly one pdfuaid:part value, found []");
    expect_invalid(with_pdfua({"1", "1"}), "expected exactly one pdfuaid:part value, found [\"1\", \"1\"]");
    expect_invalid(with_pdfua({"one"}), "pdfuaid:part value \"one\" is not an integer");
    expect_invalid(with_pdfua({"2"}), "pdfuaid:part 2 does not identify a supported PDF/UA profile");
    expect_invalid(with_pdfua({"-0"}), "pdfuaid:part 0 does not identify a supported PDF/UA profile");
}

// With no XMP at all, the error kind is MissingProfileDeclaration rather than invalid, and the
// message asks for an explicit profile.
TEST(DeclaredProfileTest, MissingBothOrUnreadableDeclarations) {
    PdfDocument none;
    auto r = declared_profile(none);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, ValidationError::Kind::MissingProfileDeclaration);
    EXPECT_EQ(r.error().classify(), ValidationErrorKind::Profile);
    EXPECT_EQ(r.error().message(),
              "document does not declare a PDF/A or PDF/UA validation profile; an explicit profile is required");

    // XMP present, but neither identification schema.
    PdfDocument neither;
    neither.xmp = XmpMetadata{};
    neither.xmp->pdfa_parts = {"2"};  // values without the schema do not count
    auto n = declared_profile(neither);
    ASSERT_FALSE(n.ok());
    EXPECT_EQ(n.error().kind, ValidationError::Kind::MissingProfileDeclaration);

    // Declaring both schemas is invalid for the single-profile call. When both declarations parse,
    // the message names the two profiles.
    PdfDocument both = with_pdfa({"2"}, {"B"});
    both.xmp->pdfua_identification_present = true;
    both.xmp->pdfua_parts = {"1"};
    expect_invalid(both, "both PDF/A and PDF/UA identification schemas are present (PDF/A-2b and PDF/UA-1)");
    // When either declaration is itself invalid the pair is not named.
    both.xmp->pdfua_parts = {"7"};
    expect_invalid(both, "both PDF/A and PDF/UA identification schemas are present");
    both.xmp->pdfua_parts = {"1"};
    // An empty conformance list makes the PDF/A side unsupported, as in the part 2 None case
    // above, so again no pair is named.
    both.xmp->pdfa_conformances = {};
    expect_invalid(both, "both PDF/A and PDF/UA identification schemas are present");

    // A recorded XMP parse error makes the declaration invalid, with its text appended after a
    // fixed prefix.
    PdfDocument unreadable;
    unreadable.xmp_parse_error = "required object has an unexpected type: Metadata is not a stream";
    expect_invalid(unreadable,
                   "XMP metadata could not be parsed: required object has an unexpected type: Metadata is not a stream");
}

// Starts from a PDF/A declaration and adds the PDF/UA schema, for documents that declare both.
PdfDocument with_both(std::vector<std::string> pdfa_parts, std::vector<std::string> conformances,
                      std::vector<std::string> pdfua_parts) {
    PdfDocument doc = with_pdfa(std::move(pdfa_parts), std::move(conformances));
    doc.xmp->pdfua_identification_present = true;
    doc.xmp->pdfua_parts = std::move(pdfua_parts);
    return doc;
}

// declared_profiles returns every declared profile, PDF/A before PDF/UA, and unlike
// declared_profile it accepts both schemas together. No XMP, or neither schema, yields an empty
// list rather than an error. Any invalid declaration fails the whole call, and when both sides are
// invalid the PDF/A error is reported.
TEST(DeclaredProfilesTest, EveryDeclaredProfilePdfAFirst) {
    struct Case {
        const char* name;
        PdfDocument document;
        std::vector<P> profiles;  // when the call succeeds
        std::string error;        // the reason when it fails
    };
    PdfDocument no_schema;
    no_schema.xmp = XmpMetadata{};
    no_schema.xmp->pdfua_parts = {"1"};  // values without the schema do not count
    PdfDocument unreadable;
    unreadable.xmp_parse_error = "bad XML";
    std::vector<Case> cases;
    // An empty error string marks a case that is expected to succeed.
    cases.push_back({"no XMP", PdfDocument{}, {}, ""});
    cases.push_back({"no schema", no_schema, {}, ""});
    cases.push_back({"PDF/A only", with_pdfa({"3"}, {"U"}), {P::PdfA3u}, ""});
    cases.push_back({"PDF/UA only", with_pdfua({"1"}), {P::PdfUa1}, ""});
    cases.push_back({"both", with_both({"2"}, {"B"}, {"1"}), {P::PdfA2b, P::PdfUa1}, ""});
    cases.push_back({"both, level A", with_both({"1"}, {"A"}, {"+1"}), {P::PdfA1a, P::PdfUa1}, ""});
    cases.push_back({"bad PDF/A part", with_both({"x"}, {"B"}, {"1"}), {},
                     "pdfaid:part value \"x\" is not an integer"});
    cases.push_back({"unsupported PDF/A", with_both({"2"}, {"Q"}, {"1"}), {},
                     "pdfaid:part 2 and pdfaid:conformance Some(\"Q\") do not identify a supported PDF/A profile"});
    cases.push_back({"unsupported PDF/UA", with_both({"2"}, {"B"}, {"9"}), {},
                     "pdfuaid:part 9 does not identify a supported PDF/UA profile"});
    cases.push_back({"both invalid: the PDF/A error", with_both({}, {"B"}, {"9"}), {},
                     "expected exactly one pdfaid:part value, found []"});
    cases.push_back({"unreadable XMP", unreadable, {}, "XMP metadata could not be parsed: bad XML"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = declared_profiles(c.document);
        if (c.error.empty()) {
            ASSERT_TRUE(r.ok()) << r.error().message();
            EXPECT_EQ(r.value(), c.profiles);
        } else {
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error().kind, ValidationError::Kind::InvalidProfileDeclaration);
            EXPECT_EQ(r.error().message(), kInvalid + c.error);
        }
        // Where one profile is declared, the single-profile call agrees.
        if (r.ok() && r.value().size() == 1) {
            auto single = declared_profile(c.document);
            ASSERT_TRUE(single.ok());
            EXPECT_EQ(single.value(), r.value()[0]);
        }
    }
}

// --- reading files and the input-size limit ---------------------------------

class ReadFileTest : public ::testing::Test {
protected:
    // mkdtemp replaces the X characters of the template in place and creates a unique directory,
    // so tmpl then holds the final name that dir_ takes. A null result stops setup through
    // ASSERT_NE before any file is written.
    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "orlune-read-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    // remove_all deletes the directory and everything written into it after each test.
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Writes in binary mode so the bytes reach disk unchanged. The temporary stream is closed, and
    // its data flushed, at the end of the statement, before the path is returned.
    std::filesystem::path write(const std::string& name, const std::string& bytes) {
        auto p = dir_ / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }

    std::filesystem::path dir_;
};

// A file exactly as large as max_input_size is read; a limit one byte smaller fails with
// InputTooLarge, classified as a safety-limit error. The message gives the actual size and the
// limit. A limit of 0 rejects any non-empty file but still accepts an empty one, and unlimited()
// reads the whole file.
TEST_F(ReadFileTest, LimitIsInclusive) {
    const auto path = write("ten.bin", "0123456789");
    SafetyLimits limits;
    limits.max_input_size = 10;
    auto ok = read_file(path, limits);
    ASSERT_TRUE(ok.ok()) << ok.error().message();
    EXPECT_EQ(std::string(ok->begin(), ok->end()), "0123456789");

    limits.max_input_size = 9;
    auto over = read_file(path, limits);
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error().kind, ValidationError::Kind::Pdf);
    EXPECT_EQ(over.error().pdf.kind, PdfError::Kind::InputTooLarge);
    EXPECT_EQ(over.error().message(), "input is 10 bytes, exceeding the 9-byte limit");
    EXPECT_EQ(over.error().classify(), ValidationErrorKind::SafetyLimit);

    limits.max_input_size = 0;
    EXPECT_EQ(read_file(path, limits).error().message(), "input is 10 bytes, exceeding the 0-byte limit");
    auto empty = read_file(write("empty.bin", ""), limits);
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->empty());

    auto unlimited = read_file(path, SafetyLimits::unlimited());
    ASSERT_TRUE(unlimited.ok());
    EXPECT_EQ(unlimited->size(), 10u);
}

// A missing file, a directory and a path containing a NUL byte all fail as InputIo errors, and
// only the missing file reports is_not_found. The missing-file message carries some detail after
// its fixed prefix.
TEST_F(ReadFileTest, UnreadablePaths) {
    auto missing = read_file(dir_ / "absent.pdf", SafetyLimits());
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().kind, ValidationError::Kind::InputIo);
    EXPECT_EQ(missing.error().classify(), ValidationErrorKind::InputIo);
    EXPECT_TRUE(missing.error().is_not_found());
    EXPECT_TRUE(missing.error().message().starts_with("could not read input: ")) << missing.error().message();
    EXPECT_GT(missing.error().message().size(), std::string("could not read input: ").size());

    auto directory = read_file(dir_, SafetyLimits());
    ASSERT_FALSE(directory.ok());
    EXPECT_EQ(directory.error().kind, ValidationError::Kind::InputIo);
    EXPECT_FALSE(directory.error().is_not_found());

    // The explicit length 7 keeps the embedded NUL, where a C-string constructor would stop, so
    // the path really contains it.
    auto nul = read_file(std::filesystem::path(std::string("a\0b.pdf", 7)), SafetyLimits());
    ASSERT_FALSE(nul.ok());
    EXPECT_EQ(nul.error().kind, ValidationError::Kind::InputIo);
    EXPECT_EQ(nul.error().message(), "could not read input: file name contained an unexpected NUL byte");
}

// The size limit is enforced before any parsing. So 16 bytes that are not a PDF fail with the
// limit error rather than a parse error, whether the profile is given or left empty, and in both
// exhaustive and lazy validation.
TEST(ValidateBytesTest, OversizedBuffersFailBeforeParsing) {
    const std::string garbage = "not a PDF at all";  // 16 bytes
    const std::vector<std::uint8_t> bytes(garbage.begin(), garbage.end());
    SafetyLimits limits;
    limits.max_input_size = 15;
    for (auto profile : {std::optional<P>(), std::optional<P>(P::PdfA1b)}) {
        auto report = validate_bytes_with_mode(bytes, profile, limits, ValidationMode::Exhaustive);
        ASSERT_FALSE(report.ok());
        EXPECT_EQ(report.error().kind, ValidationError::Kind::Pdf);
        EXPECT_EQ(report.error().pdf.kind, PdfError::Kind::InputTooLarge);
        EXPECT_EQ(report.error().message(), "input is 16 bytes, exceeding the 15-byte limit");

        auto verdict = validate_bytes_lazy(bytes, profile, limits);
        ASSERT_FALSE(verdict.ok());
        EXPECT_EQ(verdict.error().message(), "input is 16 bytes, exceeding the 15-byte limit");
    }
    // With a limit of 0, even a single byte is rejected, and the message keeps the plural "bytes".
    limits.max_input_size = 0;
    const std::vector<std::uint8_t> one = {'%'};
    EXPECT_EQ(validate_bytes_with_mode(one, P::PdfUa1, limits, ValidationMode::Exhaustive).error().message(),
              "input is 1 bytes, exceeding the 0-byte limit");
}

}  // namespace
}  // namespace orlune
