/*
 * Tests validate_info_consistency, which compares each document Info entry with its XMP
 * counterpart and records one Metadata failure for each row that does not match. The fixture
 * points info_object at a fixed id and installs an empty XMP summary. Each test fills doc.info and
 * the XMP vectors, then calls run, which clears the shared ValidationFailures before validating,
 * so entries and failed_checks describe only that call. Text rows are compared byte for byte,
 * Author through the dc:creator container, and dates as instants in a given zone. The last tests
 * call the helpers compare_field, debug_quoted and quoted_list directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "orlune/base/text_format.h"
#include "orlune/rules/metadata_rules.h"

namespace orlune {
namespace {

// Object id that every located failure is expected to carry; failures stop carrying it once
// doc.info_object is reset.
const PdfObjectId INFO_ID{5, 0};

class InfoConsistencyTest : public ::testing::Test {
protected:
    // Every test starts with an Info reference and an engaged but empty XMP summary, so xmp() can
    // be dereferenced without further setup.
    InfoConsistencyTest() {
        doc.info_object = INFO_ID;
        doc.xmp = XmpMetadata{};
    }

    // Resetting out first matters because the validator appends to it, and tests read
    // out.failed_checks after run to count only the latest pass. The entries are returned by
    // value, so a later run does not change a result a test still holds.
    std::vector<ValidationFailure> run(const TimeZone& zone = TimeZone::utc()) {
        out = ValidationFailures{};
        validate_info_consistency(doc, zone, out);
        return out.entries;
    }

    // Requires doc.xmp to be engaged; tests that reset it call this only after assigning a fresh
    // XmpMetadata again.
    XmpMetadata& xmp() { return *doc.xmp; }

    PdfDocument doc;
    ValidationFailures out;
};

// One Info key per row: values points to the XmpMetadata vector the key is compared against, and
// label is the name printed in the failure message.
struct TextRow {
    const char* key;
    std::vector<std::string> XmpMetadata::*values;
    const char* rule_id;
    const char* label;
};

const TextRow TEXT_ROWS[] = {
    {"Title", &XmpMetadata::title_x_default, "PDFA1B-INFO-TITLE-001", "dc:title['x-default']"},
    {"Subject", &XmpMetadata::description_x_default, "PDFA1B-INFO-SUBJECT-001", "dc:description['x-default']"},
    {"Keywords", &XmpMetadata::keywords, "PDFA1B-INFO-KEYWORDS-001", "pdf:Keywords"},
    {"Creator", &XmpMetadata::creator_tools, "PDFA1B-INFO-CREATOR-001", "xmp:CreatorTool"},
    {"Producer", &XmpMetadata::producers, "PDFA1B-INFO-PRODUCER-001", "pdf:Producer"},
};

TEST_F(InfoConsistencyTest, TextFieldsMustEqualTheSoleXmpValue) {
    for (const auto& row : TEXT_ROWS) {
        SCOPED_TRACE(row.key);
        const std::string key = row.key;
        // The message always quotes the Info value "Report" and then the XMP values as a bracketed
        // list, so shown_values takes the form ["report"].
        auto expect_failure = [&](const std::string& shown_values) {
            auto failures = run();
            ASSERT_EQ(failures.size(), 1u);
            EXPECT_EQ(failures[0].rule_id, row.rule_id);
            EXPECT_EQ(failures[0].message,
                      "Info " + key + " \"Report\" is not equivalent to " + row.label + " " + shown_values);
            EXPECT_EQ(failures[0].object_id, INFO_ID);
            EXPECT_EQ(failures[0].category, FailureCategory::Metadata);
        };
        // Rebuilt for each row because the previous pass ends with its own Info key set and
        // doc.xmp reset; a leftover key would add a second failure and break the size check.
        doc = PdfDocument{};
        doc.info_object = INFO_ID;
        doc.xmp = XmpMetadata{};

        // No Info entry: nothing to compare, whatever the XMP holds.
        xmp().*row.values = {"Other"};
        EXPECT_TRUE(run().empty());

        doc.info[key] = "Report";
        xmp().*row.values = {"Report"};
        EXPECT_TRUE(run().empty());

        xmp().*row.values = {"Report "};  // byte-exact: no trimming
        expect_failure("[\"Report \"]");
        xmp().*row.values = {"report"};  // no case folding
        expect_failure("[\"report\"]");
        xmp().*row.values = {"Report", "Report"};  // two values fail even when both match
        expect_failure("[\"Report\", \"Report\"]");
        xmp().*row.values = {};
        expect_failure("[]");
        // With no XMP summary at all the row still fails, and it shows the same empty list as an
        // empty vector.
        doc.xmp.reset();
        expect_failure("[]");
    }
}

// Author passes only when creator_container_count is 1 and creators holds exactly one entry equal
// to the Info value; the quotes inside the name exercise the escaping in the message.
TEST_F(InfoConsistencyTest, AuthorNeedsOneCreatorContainerWithOneEntry) {
    doc.info["Author"] = "Jane \"JD\" Doe";
    xmp().creators = {"Jane \"JD\" Doe"};
    xmp().creator_container_count = 1;
    EXPECT_TRUE(run().empty());

    struct Case {
        std::vector<std::string> creators;
        std::size_t containers;
        const char* shown;
    };
    // Each case breaks one condition: two containers, an extra entry, a different name, or no
    // entries at all. The list is shown wrapped in Some(...), and the Info value's quotes appear
    // as \" in both places.
    const Case cases[] = {
        {{"Jane \"JD\" Doe", "Jane \"JD\" Doe"}, 2, "Some([\"Jane \\\"JD\\\" Doe\", \"Jane \\\"JD\\\" Doe\"])"},
        {{"Jane \"JD\" Doe"}, 2, "Some([\"Jane \\\"JD\\\" Doe\"])"},
        {{"Jane \"JD\" Doe", "John"}, 1, "Some([\"Jane \\\"JD\\\" Doe\", \"John\"])"},
        {{"Jane Doe"}, 1, "Some([\"Jane Doe\"])"},
        {{}, 1, "Some([])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        xmp().creators = c.creators;
        xmp().creator_container_count = c.containers;
        auto failures = run();
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].rule_id, "PDFA1B-INFO-AUTHOR-001");
        EXPECT_EQ(failures[0].message,
                  std::string("Info Author \"Jane \\\"JD\\\" Doe\" does not equal the sole dc:creator entry ") +
                      c.shown);
        EXPECT_EQ(failures[0].category, FailureCategory::Metadata);
        EXPECT_EQ(failures[0].object_id, INFO_ID);
    }

    // Without any XMP summary the list is shown as None rather than Some([]).
    doc.xmp.reset();
    auto failures = run();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].message, "Info Author \"Jane \\\"JD\\\" Doe\" does not equal the sole dc:creator entry None");
}

TEST_F(InfoConsistencyTest, DatesCompareAsInstants) {
    // Trace: 23:59:59 at +05:30 is 18:29:59 UTC, equal to the XMP 18:29:59Z. The ModDate offset
    // lacks its closing apostrophe but is still read as +05:30, and 14:59:59-03:30 is also
    // 18:29:59 UTC, so both rows pass.
    doc.info["CreationDate"] = "D:20240131235959+05'30'";
    doc.info["ModDate"] = "D:20240131235959+05'30";
    xmp().create_dates = {"2024-01-31T18:29:59Z"};
    xmp().modify_dates = {"2024-01-31T14:59:59-03:30"};
    EXPECT_TRUE(run().empty());

    // One minute apart.
    xmp().create_dates = {"2024-01-31T18:30:59Z"};
    auto failures = run();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].rule_id, "PDFA1B-INFO-CREATIONDATE-001");
    EXPECT_EQ(failures[0].message,
              "Info CreationDate \"D:20240131235959+05'30'\" is not equivalent to xmp:CreateDate "
              "[\"2024-01-31T18:30:59Z\"]");
    EXPECT_EQ(failures[0].category, FailureCategory::Metadata);
    EXPECT_EQ(failures[0].object_id, INFO_ID);
    // Only the CreationDate row failed in this run, because run reset out first.
    EXPECT_EQ(out.failed_checks, 1u);

    xmp().create_dates = {"2024-01-31T18:29:59Z"};
    // Two identical values still fail, as they do for text rows, because exactly one XMP value is
    // required.
    xmp().modify_dates = {"2024-01-31T14:59:59-03:30", "2024-01-31T14:59:59-03:30"};
    failures = run();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].rule_id, "PDFA1B-INFO-MODDATE-001");
    EXPECT_EQ(failures[0].message,
              "Info ModDate \"D:20240131235959+05'30\" is not equivalent to xmp:ModifyDate "
              "[\"2024-01-31T14:59:59-03:30\", \"2024-01-31T14:59:59-03:30\"]");
}

// Each case spoils one side: a stray apostrophe after the offset, a missing D: prefix, a space in
// place of T, and trailing text after the XMP offset. An unreadable value makes the row fail
// instead of being skipped.
TEST_F(InfoConsistencyTest, MalformedDatesFail) {
    struct Case {
        const char* info;
        const char* xmp;
    };
    const Case cases[] = {
        {"D:20240131235959+05'30''", "2024-01-31T18:29:59Z"},
        {"20240131235959", "2024-01-31T18:29:59Z"},
        {"D:20240131235959+05'30'", "2024-01-31 18:29:59Z"},
        {"D:20240131235959+05'30'", "2024-01-31T18:29:59+05:30junk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.info) + " / " + c.xmp);
        doc.info["CreationDate"] = c.info;
        xmp().create_dates = {c.xmp};
        auto failures = run();
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].rule_id, "PDFA1B-INFO-CREATIONDATE-001");
    }
}

TEST_F(InfoConsistencyTest, LocalXmpDatesUseTheGivenZone) {
    // The dereference assumes TimeZone::named finds the zone.
    const TimeZone berlin = *TimeZone::named("Europe/Berlin");
    doc.info["CreationDate"] = "D:20240131";
    // A date-only XMP value is read as local midnight in the given zone. Under UTC it meets the
    // Info instant. Under the named zone it is shifted by that zone's offset and no longer
    // matches.
    xmp().create_dates = {"2024-01-31"};
    EXPECT_TRUE(run(TimeZone::utc()).empty());
    EXPECT_EQ(run(berlin).size(), 1u);

    // Spring forward: 02:30 did not exist and reads with the offset of 01:59.
    doc.info["CreationDate"] = "D:20210328023000+01'00'";
    // Trace: the zone is at +01:00 at 01:59 that day, so 02:30 reads as 02:30+01:00, the same
    // instant as the Info value.
    xmp().create_dates = {"2021-03-28T02:30:00"};
    EXPECT_TRUE(run(berlin).empty());
    // Fall back: 02:30 happened twice; the later instant (+01:00) counts.
    doc.info["CreationDate"] = "D:20211031023000+01'00'";
    xmp().create_dates = {"2021-10-31T02:30:00"};
    EXPECT_TRUE(run(berlin).empty());
    // The earlier 02:30, at +02:00, is one hour before the instant the XMP value maps to, so the
    // row fails.
    doc.info["CreationDate"] = "D:20211031023000+02'00'";
    EXPECT_EQ(run(berlin).size(), 1u);
}

// A date row is compared only when Info has the entry and XMP offers a date that the value-type
// rule has not already flagged.
TEST_F(InfoConsistencyTest, DateRowsAreSkippedWithoutAComparableXmpValue) {
    doc.info["CreationDate"] = "D:20240131";
    doc.info["ModDate"] = "D:20240131";

    // No XMP date at all.
    EXPECT_TRUE(run().empty());
    // No XMP summary.
    doc.xmp.reset();
    EXPECT_TRUE(run().empty());
    doc.xmp = XmpMetadata{};

    // The value-type rule already rejected the XMP date: left to that rule.
    xmp().create_dates = {"yesterday"};
    xmp().modify_dates = {"yesterday"};
    // Flags are matched per property by the expanded CreateDate or ModifyDate name with its
    // "(date)" suffix, and each flag silences only its own row.
    xmp().invalid_predefined_xmp_value_types = {"{http://ns.adobe.com/xap/1.0/}CreateDate (date)",
                                                "{http://ns.adobe.com/xap/1.0/}ModifyDate (date)"};
    EXPECT_TRUE(run().empty());
    // With only CreateDate flagged, the unreadable ModifyDate is compared again and fails.
    xmp().invalid_predefined_xmp_value_types = {"{http://ns.adobe.com/xap/1.0/}CreateDate (date)"};
    auto failures = run();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].rule_id, "PDFA1B-INFO-MODDATE-001");

    // XMP date present, Info entry absent.
    doc.info.clear();
    xmp().invalid_predefined_xmp_value_types.clear();
    EXPECT_TRUE(run().empty());
}

TEST_F(InfoConsistencyTest, RowsInOrderAndUnlocatedWithoutInfoReference) {
    // Without an Info reference, failures carry no object id. Each Info value is its own key name,
    // and the XMP vectors stay empty apart from the unreadable date "2024", so all eight rows
    // fail.
    doc.info_object.reset();
    for (const char* key : {"Producer", "ModDate", "Title", "CreationDate", "Keywords", "Author", "Subject", "Creator"})
        doc.info[key] = key;
    xmp().create_dates = {"2024"};
    xmp().modify_dates = {"2024"};
    auto failures = run();
    std::vector<std::string> ids;
    for (const auto& f : failures) {
        ids.push_back(f.rule_id);
        EXPECT_EQ(f.object_id, std::nullopt);
    }
    // Failures follow a fixed row order, not the order in which the keys were put into doc.info.
    EXPECT_EQ(ids, (std::vector<std::string>{"PDFA1B-INFO-TITLE-001", "PDFA1B-INFO-AUTHOR-001",
                                             "PDFA1B-INFO-SUBJECT-001", "PDFA1B-INFO-KEYWORDS-001",
                                             "PDFA1B-INFO-CREATOR-001", "PDFA1B-INFO-PRODUCER-001",
                                             "PDFA1B-INFO-CREATIONDATE-001", "PDFA1B-INFO-MODDATE-001"}));
    EXPECT_EQ(out.failed_checks, 8u);
}

// compare_field takes the equality test as its last argument. "abc" and "xyz" have the same length
// and pass, and "xy" fails. The absent Subject key adds nothing. failures accumulates across
// calls, so a single entry shows that only the second call failed.
TEST_F(InfoConsistencyTest, CompareFieldUsesTheGivenTest) {
    DocumentMetadata info{{"Title", "abc"}};
    ValidationFailures failures;
    auto same_length = [](std::string_view a, std::string_view b) { return a.size() == b.size(); };
    compare_field(info, "Title", {"xyz"}, "RULE-001", "label", INFO_ID, failures, same_length);
    EXPECT_TRUE(failures.empty());
    compare_field(info, "Title", {"xy"}, "RULE-001", "label", INFO_ID, failures, same_length);
    compare_field(info, "Subject", {"xy"}, "RULE-002", "label", INFO_ID, failures, same_length);
    ASSERT_EQ(failures.entries.size(), 1u);
    EXPECT_EQ(failures.entries[0].message, "Info Title \"abc\" is not equivalent to label [\"xy\"]");
}

TEST(InfoQuotedFormTest, EscapesWhatIsNotPrintable) {
    using namespace std::string_view_literals;
    struct Case {
        std::string_view text;
        const char* shown;
    };
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"t\tr\rn\n", "\"t\\tr\\rn\\n\""},
        {"D:2024\0"sv, "\"D:2024\\0\""},
        {"\x1b\x7f\xc2\x85", "\"\\u{1b}\\u{7f}\\u{85}\""},               // controls
        {"a\xe2\x80\x8b" "b\xc2\xad", "\"a\\u{200b}b\\u{ad}\""},        // format characters
        {"\xe2\x80\xa8\xe2\x80\xa9", "\"\\u{2028}\\u{2029}\""},         // line and paragraph separators
        {"\xee\x80\x80\xf3\xb0\x80\x80", "\"\\u{e000}\\u{f0000}\""},    // private use
        {"\xcd\xb8\xef\xbf\xbf", "\"\\u{378}\\u{ffff}\""},              // unassigned
        {"Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80", "\"Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(debug_quoted(c.text), c.shown);
    }
    // An empty list prints as []; items are joined by comma and space, and each item is escaped
    // like debug_quoted.
    EXPECT_EQ(quoted_list({}), "[]");
    EXPECT_EQ(quoted_list({"a", "b\n"}), "[\"a\", \"b\\n\"]");
}

}  // namespace
}  // namespace orlune
