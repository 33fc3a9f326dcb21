/*
 * Checks that every PdfError factory yields one fixed English message and that
 * ValidationError::from_pdf passes that message through unchanged. It also checks that classify()
 * sorts each ValidationError into an input I/O, profile, parser or safety-limit kind. Both checks
 * are table-driven, so a new PdfError kind needs a row in the message table and in the
 * classification table to be covered. A separate test shows that counts are written as full
 * decimals even at the largest 64-bit value.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orlune/vocabulary/error.h"

namespace orlune {
namespace {

using K = PdfError::Kind;

// One row of the message table: an error built by a factory, paired with the exact text its
// message() must return.
struct MessageCase {
    PdfError error;
    std::string expected;
};

// Numbers passed to each factory must appear verbatim in the text. For example,
// table_grid_limit(3, 4, 5, 6, 7) reads as rows x columns, then the row, column and cell limits.
TEST(PdfErrorTest, EveryVariantHasItsFixedMessage) {
    const std::vector<MessageCase> cases = {
        {PdfError::input_too_large(11, 10), "input is 11 bytes, exceeding the 10-byte limit"},
        {PdfError::parse(ReaderError{"xref not found", false}), "PDF parser rejected the input: xref not found"},
        {PdfError::too_many_objects(1000001, 1000000),
         "PDF contains 1000001 objects, exceeding the 1000000-object limit"},
        {PdfError::reference_depth(256), "reference chain exceeds the configured depth of 256"},
        {PdfError::reference_cycle(PdfObjectId{12, 3}), "reference cycle at object 12 3"},
        {PdfError::unexpected_object("missing indirect object"),
         "required object has an unexpected type: missing indirect object"},
        {PdfError::xmp_decode_limit("stream too big"),
         "XMP metadata stream exceeds the decoded-size limit: stream too big"},
        {PdfError::icc_decode_limit("profile too big"),
         "ICC profile stream exceeds the decoded-size limit: profile too big"},
        {PdfError::with_limit(K::ContentDecodeLimit, 1024),
         "a content stream exceeds the decoded-size limit of 1024 bytes"},
        {PdfError::with_limit(K::TotalContentDecodeLimit, 2048),
         "content streams exceed the total decoded-size limit of 2048 bytes"},
        {PdfError::with_limit(K::TotalDecodedStreamLimit, 4096),
         "decoded content and retained font streams exceed the total decoded-size limit of 4096 bytes"},
        {PdfError::with_limit(K::FormInvocationLimit, 10000),
         "Form XObject invocations exceed the configured limit of 10000"},
        {PdfError::table_span_limit(2000, 1024), "table cell span 2000 exceeds the configured 1024 span limit"},
        {PdfError::table_grid_limit(3, 4, 5, 6, 7),
         "table grid dimensions 3x4 violate configured limits: at most 5 rows, 6 columns, and 7 cells"},
        {PdfError::unicode_cmap_mapping_limit(1000001, 1000000),
         "ToUnicode CMap expands to 1000001 mappings, exceeding the configured 1000000-mapping limit"},
        {PdfError::with_limit(K::FontDecodeLimit, 33554432),
         "embedded font program exceeds the decoded-size limit of 33554432 bytes"},
        {PdfError::with_limit(K::XfaDecodeLimit, 99), "an XFA stream exceeds the decoded-size limit of 99 bytes"},
        {PdfError::with_limit(K::EmbeddedFileDecodeLimit, 99),
         "an embedded file stream exceeds the decoded-size limit of 99 bytes"},
        {PdfError::with_limit(K::ContentExecutionLimit, 99),
         "content execution exceeds its work budget of 99 bytes of forms, patterns, glyph procedures and "
         "appearance streams run (each run counts)"},
    };
    // Each row is checked twice: once on the bare PdfError and once after wrapping. A wrapper that
    // added a prefix would fail every row.
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.message(), c.expected);
        // Wrapped in a ValidationError the message is passed on unchanged.
        EXPECT_EQ(ValidationError::from_pdf(c.error).message(), c.expected);
    }
}

// The expected strings require every digit, so a count printed through a narrower or signed type,
// or in an abbreviated form, would not match.
TEST(PdfErrorTest, LargestCountsAreWrittenInFullDecimal) {
    // 2^64 - 1, the largest std::uint64_t. The input_too_large check below also pairs it with max
    // - 1 as the limit.
    const std::uint64_t max = 18446744073709551615ULL;
    EXPECT_EQ(PdfError::input_too_large(max, max - 1).message(),
              "input is 18446744073709551615 bytes, exceeding the 18446744073709551614-byte limit");
    EXPECT_EQ(PdfError::reference_depth(max).message(),
              "reference chain exceeds the configured depth of 18446744073709551615");
}

// ValidationError's own factories. The numeric code given to input_io (2 here) does not appear in
// the message; only the text after "could not read input: " does.
TEST(ValidationErrorTest, Messages) {
    EXPECT_EQ(ValidationError::input_io(2, "No such file or directory (os error 2)").message(),
              "could not read input: No such file or directory (os error 2)");
    EXPECT_EQ(ValidationError::missing_profile_declaration().message(),
              "document does not declare a PDF/A or PDF/UA validation profile; an explicit profile is required");
    EXPECT_EQ(ValidationError::invalid_profile_declaration("both PDF/A and PDF/UA identification schemas are present")
                  .message(),
              "document has an invalid validation profile declaration: both PDF/A and PDF/UA identification "
              "schemas are present");
}

// Pins the kind that classify() returns for each factory and for each PdfError kind wrapped by
// from_pdf, including degenerate limits such as the all-zero limits passed to table_grid_limit.
TEST(ValidationErrorTest, ClassifiesEveryVariant) {
    using VK = ValidationErrorKind;
    // Local row type pairing an error with the kind classify() must report.
    struct Case {
        ValidationError error;
        VK expected;
    };
    // Two PdfError::parse rows differ only in ReaderError's second field: false gives Parser, true
    // gives SafetyLimit. unexpected_object is also a Parser failure. Every other PdfError kind is
    // a SafetyLimit, including reference_cycle.
    const std::vector<Case> cases = {
        {ValidationError::input_io(5, "Input/output error"), VK::InputIo},
        {ValidationError::missing_profile_declaration(), VK::Profile},
        {ValidationError::invalid_profile_declaration("x"), VK::Profile},
        {ValidationError::from_pdf(PdfError::parse(ReaderError{"bad xref", false})), VK::Parser},
        // The reader's decompression cap is a safety limit, not a parse failure.
        {ValidationError::from_pdf(PdfError::parse(ReaderError{"decompression limit", true})), VK::SafetyLimit},
        {ValidationError::from_pdf(PdfError::unexpected_object("missing indirect object")), VK::Parser},
        {ValidationError::from_pdf(PdfError::input_too_large(2, 1)), VK::SafetyLimit},
        {ValidationError::from_pdf(PdfError::too_many_objects(2, 1)), VK::SafetyLimit},
        {ValidationError::from_pdf(PdfError::reference_depth(1)), VK::SafetyLimit},
        {ValidationError::from_pdf(PdfError::reference_cycle(PdfObjectId{1, 0})), VK::SafetyLimit},
        {ValidationError::from_pdf(PdfError::xmp_decode_limit("x")), VK::SafetyLimit},
        {ValidationError::from_pdf(PdfError::icc_decode_limit("x")), VK::SafetyLimit},
        {ValidationError::from_pdf(PdfError::with_limit(K::ContentDecodeLimit, 1)), VK::SafetyLimit},
        {ValidationError::from_pdf(PdfError::with_limit(K::TotalContentDecodeLimit, 1)), VK::SafetyLimit},
        {ValidationError::from_pdf(PdfError::with_limit(K::TotalDecodedStreamLimit, 1)), VK::SafetyLimit},
        {ValidationError::from_pdf(PdfError::with_limit(K::FormInvocationLimit, 1)), VK::SafetyLimit},
        {ValidationError::from_pdf(PdfError::table_span_limit(2, 1)), VK::SafetyLimit},
        {ValidationError::from_pdf(PdfError::table_grid_limit(1, 1, 0, 0, 0)), VK::SafetyLimit},
        {ValidationError::from_pdf(PdfError::unicode_cmap_mapping_limit(2, 1)), VK::SafetyLimit},
        {ValidationError::from_pdf(PdfError::with_limit(K::FontDecodeLimit, 1)), VK::SafetyLimit},
        {ValidationError::from_pdf(PdfError::with_limit(K::XfaDecodeLimit, 1)), VK::SafetyLimit},
        {ValidationError::from_pdf(PdfError::with_limit(K::EmbeddedFileDecodeLimit, 1)), VK::SafetyLimit},
        {ValidationError::from_pdf(PdfError::with_limit(K::ContentExecutionLimit, 1)), VK::SafetyLimit},
    };
    // Indexed loop so that a failure reports which row broke, together with that error's message.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(cases[i].error.classify(), cases[i].expected) << "case " << i << ": " << cases[i].error.message();
    }
}

}  // namespace
}  // namespace orlune
