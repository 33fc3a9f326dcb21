/*
 * Tests the plain-text and JSON renderings of a validation report. Two builders supply most
 * inputs: failed_report fills a PDF/A-2b result over a source path, with one failure that has an
 * object id and one that has none, and compliant_report gives a failure-free result with no source
 * for any profile. The text tests compare whole outputs of render_failure_text and
 * render_report_text. The JSON tests cover report_to_json, the record that json_report builds and
 * render_json on hand-built records, including member order, escaping, UTF-8 repair and the
 * largest integer values.
 */
#include <gtest/gtest.h>

#include <string>

#include "orlune/vocabulary/report.h"

namespace orlune {
namespace {

// Builds a failure from its four parts so each test can state a failure in one expression; the
// strings are moved in, and a nullopt id stands for a failure that is tied to no object.
ValidationFailure make_failure(std::string rule, std::string message, std::optional<PdfObjectId> id,
                               FailureCategory category) {
    ValidationFailure f;
    f.rule_id = std::move(rule);
    f.message = std::move(message);
    f.object_id = id;
    f.category = category;
    return f;
}

// A failed PDF/A-2b report over a path, with one located and one unlocated failure.
ValidationReport failed_report() {
    ValidationReport r;
    // The document facts feed only the "Document:" line of the text output; the JSON expectations
    // below contain no version, page or object count.
    r.document.version = "1.7";
    r.document.page_count = 3;
    r.document.object_count = 42;
    r.failures = {
        make_failure("PDFA2B-HEADER-001", "header is not valid", PdfObjectId{12, 0}, FailureCategory::Conformance),
        make_failure("PDFA2B-METADATA-STRUCTURE-001", "catalog metadata missing", std::nullopt,
                     FailureCategory::Metadata),
    };
    r.source = "/tmp/doc.pdf";
    // The counts are given as total, passed, failed, as the JSON expectation
    // "total":144,"passed":142,"failed":2 shows.
    r.rules = ValidationCounts{144, 142, 2};
    // The single value is the number of failed checks, printed as "Checks: 3 failed".
    r.checks = ValidationCheckCounts{3};
    r.is_compliant = false;
    r.profile = ValidationProfile::PdfA2b;
    return r;
}

// No source is set here, so the JSON output for these reports starts at "profile" with no "file"
// member; the rule counts are always total passed and none failed.
ValidationReport compliant_report(ValidationProfile profile, std::size_t total) {
    ValidationReport r;
    r.document.version = "2.0";
    r.document.page_count = 1;
    r.document.object_count = 9;
    r.rules = ValidationCounts{total, total, 0};
    r.checks = ValidationCheckCounts{0};
    r.is_compliant = true;
    r.profile = profile;
    return r;
}

TEST(ReportTextTest, FailureLine) {
    EXPECT_EQ(category_display(FailureCategory::Metadata), "Metadata");
    EXPECT_EQ(category_display(FailureCategory::Conformance), "Conformance");
    // Without an object id the line ends at the message; with one, " (object N G)" is appended.
    EXPECT_EQ(render_failure_text(make_failure("PDFA1B-HEADER-001", "bad header", std::nullopt,
                                               FailureCategory::Conformance)),
              "[PDFA1B-HEADER-001] Conformance: bad header");
    // The largest 32-bit object number and 16-bit generation are printed as plain decimals, with
    // no sign or wraparound.
    EXPECT_EQ(render_failure_text(make_failure("PDFUA1-TABLE-KIDS-001", "m", PdfObjectId{4294967295u, 65535},
                                               FailureCategory::Metadata)),
              "[PDFUA1-TABLE-KIDS-001] Metadata: m (object 4294967295 65535)");
}

TEST(ReportTextTest, FailedReport) {
    // The header lines come in a fixed order (title, profile, result, rules, checks, document),
    // followed by one line per failure in list order, and every line ends with a newline.
    EXPECT_EQ(render_report_text(failed_report()),
              "PDF/A validation\n"
              "Profile: PDF/A-2b\n"
              "Result: failed\n"
              "Rules: 142 passed, 2 failed, 144 total\n"
              "Checks: 3 failed\n"
              "Document: PDF 1.7, 3 page(s), 42 object(s)\n"
              "[PDFA2B-HEADER-001] Conformance: header is not valid (object 12 0)\n"
              "[PDFA2B-METADATA-STRUCTURE-001] Metadata: catalog metadata missing\n");
}

TEST(ReportTextTest, CompliantReportsEndAfterTheDocumentLine) {
    // A compliant report gives a different result wording and, with an empty failure list, nothing
    // after the Document line.
    EXPECT_EQ(render_report_text(compliant_report(ValidationProfile::PdfUa1, 104)),
              "PDF/UA validation\n"
              "Profile: PDF/UA-1\n"
              "Result: no failures in implemented checks\n"
              "Rules: 104 passed, 0 failed, 104 total\n"
              "Checks: 0 failed\n"
              "Document: PDF 2.0, 1 page(s), 9 object(s)\n");
    const std::string a3u = render_report_text(compliant_report(ValidationProfile::PdfA3u, 148));
    // The inner find locates the first newline and the outer one the second, so the substring
    // keeps exactly the first two lines; for PdfA3u the title is shared with the other PDF/A
    // profiles while the profile line names the part.
    EXPECT_EQ(a3u.substr(0, a3u.find('\n', a3u.find('\n') + 1) + 1), "PDF/A validation\nProfile: PDF/A-3u\n");
}

TEST(ReportTextTest, MessagesAreWrittenUnescaped) {
    ValidationReport r = failed_report();
    // The message holds a quote, a newline, a control byte and a two-byte UTF-8 sequence; the text
    // form is expected to copy all of them byte for byte.
    r.failures = {make_failure("PDFA2B-X-001", "say \"hi\"\nnext\x01 \xC3\xA9", std::nullopt,
                               FailureCategory::Conformance)};
    const std::string text = render_report_text(r);
    EXPECT_TRUE(text.ends_with("[PDFA2B-X-001] Conformance: say \"hi\"\nnext\x01 \xC3\xA9\n")) << text;
}

TEST(ReportJsonTest, FailedReportOverAPath) {
    // The member order is file, profile, compliant, rules, checks, failures; a failure without an
    // id is written with "object_id":null rather than leaving the member out, and categories
    // appear in lower case.
    EXPECT_EQ(report_to_json(failed_report()),
              R"({"file":"/tmp/doc.pdf","profile":"2b","compliant":false,)"
              R"("rules":{"total":144,"passed":142,"failed":2},"checks":{"failed":3},"failures":[)"
              R"({"rule":"PDFA2B-HEADER-001","message":"header is not valid",)"
              R"("object_id":{"object_number":12,"generation":0},"category":"conformance"},)"
              R"({"rule":"PDFA2B-METADATA-STRUCTURE-001","message":"catalog metadata missing",)"
              R"("object_id":null,"category":"metadata"}]})");
}

TEST(ReportJsonTest, ByteInputStartsWithProfileAndHasEmptyFailures) {
    // Without a source, "file" is left out entirely instead of being written as null, and an empty
    // failure list is still written as [].
    EXPECT_EQ(report_to_json(compliant_report(ValidationProfile::PdfUa1, 104)),
              R"({"profile":"ua1","compliant":true,"rules":{"total":104,"passed":104,"failed":0},)"
              R"("checks":{"failed":0},"failures":[]})");
    // Every profile maps to a short code: PDF/A parts become digit plus letter and PDF/UA-1
    // becomes "ua1"; the loop checks that each code is the first member's value.
    const std::vector<std::pair<ValidationProfile, std::string>> codes = {
        {ValidationProfile::PdfA1b, "1b"}, {ValidationProfile::PdfA1a, "1a"}, {ValidationProfile::PdfA2b, "2b"},
        {ValidationProfile::PdfA2a, "2a"}, {ValidationProfile::PdfA2u, "2u"}, {ValidationProfile::PdfA3b, "3b"},
        {ValidationProfile::PdfA3a, "3a"}, {ValidationProfile::PdfA3u, "3u"}, {ValidationProfile::PdfUa1, "ua1"},
    };
    for (const auto& [profile, code] : codes) {
        EXPECT_TRUE(report_to_json(compliant_report(profile, 1)).starts_with("{\"profile\":\"" + code + "\","))
            << code;
    }
}

TEST(ReportJsonTest, LargestIdsAndCounts) {
    // The counts are not checked against each other: a total of 0 with 1 failed is written just as
    // given.
    ValidationReport r = compliant_report(ValidationProfile::PdfA1b, 0);
    r.is_compliant = false;
    r.rules = ValidationCounts{0, 0, 1};
    // The largest 64-bit value must come out as its exact digits, which would be lost if the
    // writer passed the number through a double.
    r.checks = ValidationCheckCounts{18446744073709551615ULL};
    r.failures = {make_failure("R", "m", PdfObjectId{4294967295u, 65535}, FailureCategory::Conformance)};
    EXPECT_EQ(report_to_json(r),
              R"({"profile":"1b","compliant":false,"rules":{"total":0,"passed":0,"failed":1},)"
              R"("checks":{"failed":18446744073709551615},"failures":[{"rule":"R","message":"m",)"
              R"("object_id":{"object_number":4294967295,"generation":65535},"category":"conformance"}]})");
}

TEST(ReportJsonTest, StringEscaping) {
    ValidationReport r = compliant_report(ValidationProfile::PdfA1b, 1);
    r.is_compliant = false;
    // The NUL is appended as a char because a literal containing it would end the std::string at
    // that byte.
    r.failures = {make_failure("R\"1", std::string("q\" b\\ n\n r\r t\t bs\b ff\f nul") + '\0' +
                                           " x01\x01 x1f\x1f del\x7f \xC3\xA9 \xE2\x82\xAC /",
                               std::nullopt, FailureCategory::Metadata)};
    const std::string json = report_to_json(r);
    const std::string expected_failure =
        R"({"rule":"R\"1","message":"q\" b\\ n\n r\r t\t bs\b ff\f nul\u0000 x01\u0001 x1f\u001f del)"
        "\x7f \xC3\xA9 \xE2\x82\xAC /"
        R"(","object_id":null,"category":"metadata"})";
    EXPECT_NE(json.find(expected_failure), std::string::npos) << json;
}

TEST(ReportJsonTest, NonUtf8SourceIsReplaced) {
    ValidationReport r = compliant_report(ValidationProfile::PdfA2u, 146);
    // The two literals are split so that "b" is not read as part of the preceding hex escape.
    r.source = std::string("/tmp/a\xFF\xFE" "b.pdf");
    // Each of the two invalid bytes becomes its own U+FFFD, encoded as EF BF BD, so the path grows
    // by four bytes while the rest stays unchanged.
    EXPECT_EQ(json_report(r).file, std::optional<std::string>("/tmp/a\xEF\xBF\xBD\xEF\xBF\xBD" "b.pdf"));
    EXPECT_TRUE(report_to_json(r).starts_with("{\"file\":\"/tmp/a\xEF\xBF\xBD\xEF\xBF\xBD" "b.pdf\",\"profile\":\"2u\","));
    // Valid UTF-8 paths are kept as written.
    r.source = "/tmp/\xC3\xA9t\xC3\xA9.pdf";
    // A path made of valid two-byte sequences comes back unchanged.
    EXPECT_EQ(json_report(r).file, r.source);
}

TEST(ReportJsonTest, JsonRecordCopiesTheReport) {
    const ValidationReport r = failed_report();
    // json_report gives the record that the JSON text is written from; the checks below show it
    // keeps the source, the profile, both counts and each failure's fields, and sets no error.
    const JsonValidationReport j = json_report(r);
    EXPECT_EQ(j.file, r.source);
    EXPECT_EQ(j.profile, ValidationProfile::PdfA2b);
    EXPECT_FALSE(j.compliant);
    ASSERT_TRUE(j.rules.has_value());
    EXPECT_EQ(j.rules->total, 144u);
    EXPECT_EQ(j.rules->passed, 142u);
    EXPECT_EQ(j.rules->failed, 2u);
    ASSERT_TRUE(j.checks.has_value());
    EXPECT_EQ(j.checks->failed, 3u);
    EXPECT_FALSE(j.error.has_value());
    ASSERT_EQ(j.failures.size(), 2u);
    EXPECT_EQ(j.failures[0].rule, "PDFA2B-HEADER-001");
    EXPECT_EQ(j.failures[0].message, "header is not valid");
    EXPECT_EQ(j.failures[0].object_id, (PdfObjectId{12, 0}));
    EXPECT_EQ(j.failures[0].category, FailureCategory::Conformance);
    // An absent object id stays nullopt in the record; it only becomes null when rendered.
    EXPECT_EQ(j.failures[1].object_id, std::nullopt);
    EXPECT_EQ(j.failures[1].category, FailureCategory::Metadata);
}

TEST(ReportJsonTest, AbsentMembersOfTheJsonRecord) {
    // Only hand-built records reach these forms: a null profile is written,
    // absent counts are omitted, and an error is rendered last.
    JsonValidationReport j;
    j.compliant = false;
    j.error = JsonError{JsonErrorKind::Operational, "IO", "could not \"read\""};
    // A default record has no profile, which is written as null, while unset rule and check counts
    // are left out; the error object, with its kind in lower case, comes after failures, and its
    // message is escaped like any other string.
    EXPECT_EQ(render_json(j),
              R"({"profile":null,"compliant":false,"failures":[],)"
              R"("error":{"kind":"operational","rule":"IO","message":"could not \"read\""}})");
    j.error->kind = JsonErrorKind::Parser;
    j.file = "f";
    // Setting file puts it first, ahead of profile, which matches the order report_to_json uses.
    EXPECT_EQ(render_json(j),
              R"({"file":"f","profile":null,"compliant":false,"failures":[],)"
              R"("error":{"kind":"parser","rule":"IO","message":"could not \"read\""}})");
}

}  // namespace
}  // namespace orlune
