// The syntax rules: each id reported alone over facts that fail only it, and
// what each standard accepts of headers, values and filters.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "rules/entry_runs.h"

namespace orlune {
namespace {

using namespace orlune::testing;
using P = ValidationProfile;

// This object id is the one spelled "7 0" in the expected external-stream message below.
const PdfObjectId kObject{7, 0};

// Facts on which every syntax rule passes.
InspectionSummary passing() {
    // Every case first runs its entry on this summary and expects an empty result, which also
    // confirms that the fields left untouched here pass.
    InspectionSummary s;
    // The chained assignment sets all three header flags to true in one statement.
    s.header.has_valid_header = s.header.has_pdf_1_0_to_1_7_header = s.header.has_binary_comment = true;
    // A non-empty last trailer id lets the trailer-id rule pass. It also gives the linearized case
    // a value, "a", to differ from.
    s.header.last_trailer_id = "a";
    return s;
}

// Each Case names the entry to run, a fill that breaks exactly one fact of passing(), the profile,
// and the single Reported expected afterwards.
struct Case {
    const char* entry;
    std::function<void(InspectionSummary&)> fill;
    P profile;
    Reported expected;
};

// One object list of the value limits holding the object.
Case limits_list(std::vector<PdfObjectId> ObjectLimitsSummary::*list, P profile, const char* id, const char* message) {
    // The list is set to exactly one entry, so the expectation carries that object with count 1.
    return {"validate_object_limits", [list](InspectionSummary& s) { s.object_limits.*list = {kObject}; }, profile,
            {id, message, kObject, 1}};
}

// One content list of the value limits holding a finding: reported as the
// finding's text followed by the rule's wording, when it has one.
Case content_list(RuleFailureList ContentSyntaxFacts::*list, P profile, const char* id,
                  const char* message = "finding") {
    // When no wording is given, the expected message is just the finding's text, "finding"; this
    // covers content rules that have no wording of their own.
    return {"validate_object_limits",
            [list](InspectionSummary& s) { (s.content.*list).push_back({"finding", kObject}); }, profile,
            {id, message, kObject, 1}};
}

// One object list of the stream facts holding the object twice: no object
// id, two checks.
Case stream_list(std::vector<PdfObjectId> StreamSafetySummary::*list, P profile, const char* id,
                 const char* message) {
    // The same object is listed twice, yet the expected count is 2, so the count follows list
    // entries, not distinct objects.
    return {"validate_stream_safety", [list](InspectionSummary& s) { s.stream_safety.*list = {kObject, kObject}; },
            profile, {id, message, std::nullopt, 2}};
}

Case flag(const char* entry, std::function<void(InspectionSummary&)> fill, P profile, const char* id,
          const char* message) {
    // Flag rules judge a boolean or single-value fact, so their expected report has no object and
    // a count of 1.
    return {entry, std::move(fill), profile, {id, message, std::nullopt, 1}};
}

TEST(SyntaxRuleIds, EachIdAloneWithItsMessage) {
    using L = ObjectLimitsSummary;
    using C = ContentSyntaxFacts;
    using S = StreamSafetySummary;
    // The stream-safety entry name is shared by the stream_list rows, the flag rows and one
    // hand-written row.
    const char* stream = "validate_stream_safety";
    // Some ids are reached from more than one list. For example, PDFA1B-REAL-RANGE-001 comes from
    // out_of_range_reals under PDF/A-1b and from reals_beyond_32_bit_float under PDF/A-2b. Each
    // list is run under a profile that judges it, as the second test maps out. The hand-written
    // content row for the real minimum expects the rule's wording alone, with no "finding" prefix.
    // The external-stream row expects a message built from the object's number pair and the listed
    // key names, "F, FFilter".
    const std::vector<Case> cases = {
        flag("validate_header", [](InspectionSummary& s) { s.header.has_valid_header = false; }, P::PdfA1b,
             "PDFA1B-HEADER-001", "the file must start with a PDF header in the form %PDF-n.m"),
        flag("validate_header", [](InspectionSummary& s) { s.header.has_binary_comment = false; }, P::PdfA2b,
             "PDFA1B-HEADER-BINARY-COMMENT-001",
             "the PDF header must be immediately followed by a comment with four bytes above 127"),
        flag("validate_header", [](InspectionSummary& s) { s.header.has_post_eof_data = true; }, P::PdfA1b,
             "PDFA1B-POST-EOF-DATA-001", "data follows the last %%EOF marker"),
        flag("validate_trailer_id", [](InspectionSummary& s) { s.header.last_trailer_id = ""; }, P::PdfA2b,
             "PDFA1B-TRAILER-ID-001", "the applicable document trailer does not contain an ID entry"),
        flag("validate_linearized_trailer_id",
             [](InspectionSummary& s) {
                 // Both linearization flags are needed before the ids are compared. The first-page
                 // id "b" then differs from the last trailer id "a" set by passing().
                 s.header.is_linearized = s.header.has_first_linearized_trailer_id = true;
                 s.header.first_linearized_trailer_id = "b";
             },
             P::PdfA1b, "PDFA1B-LINEARIZED-TRAILER-ID-001",
             "the first-page and last trailer ID values differ in a linearized PDF"),
        flag("validate_pdfua_header", [](InspectionSummary& s) { s.header.has_pdf_1_0_to_1_7_header = false; },
             P::PdfUa1, "PDFUA1-HEADER-001", "the file header must match %PDF-1.n with n between 0 and 7"),
        limits_list(&L::out_of_range_integers, P::PdfA2b, "PDFA1B-INTEGER-RANGE-001",
                    "an integer is outside the inclusive PDF/A-1 range"),
        limits_list(&L::out_of_range_reals, P::PdfA1b, "PDFA1B-REAL-RANGE-001",
                    "a real number is outside the inclusive PDF/A range"),
        limits_list(&L::reals_beyond_32_bit_float, P::PdfA2b, "PDFA1B-REAL-RANGE-001",
                    "a real number is outside the inclusive PDF/A range"),
        limits_list(&L::reals_below_32_bit_float_minimum, P::PdfA3b, "PDFA1B-REAL-MINIMUM-001",
                    "a real number is nonzero but closer to zero than the PDF/A-2/3 minimum"),
        limits_list(&L::overlong_strings, P::PdfA1b, "PDFA1B-STRING-LENGTH-001",
                    "a string exceeds the PDF/A string-length limit"),
        limits_list(&L::strings_beyond_32767_bytes, P::PdfA2u, "PDFA1B-STRING-LENGTH-001",
                    "a string exceeds the PDF/A string-length limit"),
        limits_list(&L::overlong_names, P::PdfA1a, "PDFA1B-NAME-LENGTH-001", "a name exceeds the 127-byte PDF/A-1 limit"),
        limits_list(&L::oversized_arrays, P::PdfA1b, "PDFA1B-ARRAY-LENGTH-001",
                    "an array exceeds the 8,191-entry PDF/A-1 limit"),
        limits_list(&L::oversized_dictionaries, P::PdfA1b, "PDFA1B-DICTIONARY-LENGTH-001",
                    "a dictionary exceeds the 4,095-entry PDF/A-1 limit"),
        flag("validate_object_limits", [](InspectionSummary& s) { s.object_limits.too_many_indirect_objects = true; },
             P::PdfA2b, "PDFA1B-INDIRECT-OBJECT-COUNT-001",
             "the document exceeds the 8,388,607 indirect-object PDF/A-1 limit"),
        content_list(&C::out_of_range_integers, P::PdfA1b, "PDFA1B-INTEGER-RANGE-001",
                     "finding outside the PDF/A range"),
        content_list(&C::out_of_range_reals, P::PdfA1b, "PDFA1B-REAL-RANGE-001", "finding outside the PDF/A-1 range"),
        content_list(&C::reals_beyond_32_bit_float, P::PdfA2b, "PDFA1B-REAL-RANGE-001",
                     "finding outside the PDF/A-2/3 range"),
        {"validate_object_limits",
         [](InspectionSummary& s) { s.content.reals_below_32_bit_float_minimum.push_back({"finding", kObject}); },
         P::PdfA2b,
         {"PDFA1B-REAL-MINIMUM-001", "a real number is nonzero but closer to zero than the PDF/A-2/3 minimum", kObject,
          1}},
        content_list(&C::overlong_strings, P::PdfA1b, "PDFA1B-STRING-LENGTH-001"),
        content_list(&C::strings_beyond_32767_bytes, P::PdfA3a, "PDFA1B-STRING-LENGTH-001"),
        content_list(&C::overlong_names, P::PdfA2b, "PDFA1B-NAME-LENGTH-001"),
        {stream, [](InspectionSummary& s) { s.stream_safety.external_stream_entries = {{{"F", "FFilter"}, kObject}}; },
         P::PdfA1b, {"PDFA1B-STREAM-EXTERNAL-DATA-001", "stream object 7 0 contains F, FFilter", kObject, 1}},
        stream_list(&S::lzw_filters, P::PdfA1b, "PDFA1B-STREAM-LZW-001",
                    "a parsed stream declares the forbidden LZWDecode filter"),
        stream_list(&S::streams_with_unlisted_filters, P::PdfA2b, "PDFA1B-STREAM-FILTER-001",
                    "a parsed stream declares a filter that PDF/A-2 and PDF/A-3 do not permit, including LZWDecode"),
        stream_list(&S::invalid_signature_byte_ranges, P::PdfA2b, "PDFA1B-SIGNATURE-BYTERANGE-001",
                    "a signature /ByteRange does not cover the complete PDF except for its signature contents"),
        stream_list(&S::invalid_signature_certificates, P::PdfA3b, "PDFA1B-SIGNATURE-CERTIFICATE-001",
                    "a parsed PKCS#7 signature does not contain a signing certificate"),
        stream_list(&S::invalid_signature_signer_counts, P::PdfA2b, "PDFA1B-SIGNATURE-SIGNER-COUNT-001",
                    "a parsed PKCS#7 signature does not contain exactly one signer"),
        flag(stream, [](InspectionSummary& s) { s.content.inline_image_invalid_filter_context = "inline image"; },
             P::PdfA2b, "PDFA1B-INLINE-IMAGE-FILTER-001",
             "inline image declares a filter that PDF/A-2 and PDF/A-3 do not permit"),
        stream_list(&S::xref_streams, P::PdfA1b, "PDFA1B-XREF-STREAM-001", "the document contains an xref stream"),
        flag(stream, [](InspectionSummary& s) { s.stream_safety.has_invalid_xref_subsection_spacing = true; },
             P::PdfA1b, "PDFA1B-XREF-SUBSECTION-SPACING-001",
             "an xref subsection header does not separate its numbers with one SPACE character"),
        flag(stream, [](InspectionSummary& s) { s.stream_safety.has_invalid_xref_eol = true; }, P::PdfA2b,
             "PDFA1B-XREF-EOL-001", "the xref keyword is not followed by exactly one EOL marker"),
        flag(stream, [](InspectionSummary& s) { s.stream_safety.has_invalid_indirect_object_syntax = true; },
             P::PdfA1b, "PDFA1B-INDIRECT-OBJECT-SYNTAX-001",
             "an indirect object header or endobj keyword has invalid PDF/A-1 spacing"),
        stream_list(&S::invalid_lengths, P::PdfA2b, "PDFA1B-STREAM-LENGTH-001",
                    "a stream /Length does not match its raw content length"),
        stream_list(&S::invalid_eol_markers, P::PdfA1b, "PDFA1B-STREAM-EOL-001",
                    "a stream has invalid EOL markers around stream data"),
        flag(stream, [](InspectionSummary& s) { s.content.has_odd_hex_string = true; }, P::PdfA1b,
             "PDFA1B-HEX-STRING-LENGTH-001", "a hexadecimal string contains an odd number of non-whitespace characters"),
        flag(stream, [](InspectionSummary& s) { s.stream_safety.has_non_hex_character = true; }, P::PdfA2b,
             "PDFA1B-HEX-STRING-CHARACTERS-001", "a hexadecimal string contains a non-hexadecimal character"),
    };
    for (const Case& c : cases) {
        // The trace joins the id with the profile's display name, because the same id recurs under
        // different profiles and lists.
        SCOPED_TRACE(c.expected.id + " under " + std::string(display_name(c.profile)));
        InspectionSummary s = passing();
        // The entry runs on the untouched summary first, so any report after fill comes from that
        // one fact.
        EXPECT_TRUE(run_entry(c.entry, s, c.profile).empty());
        // The fill changes s in place, so s must be a fresh passing() for each case.
        c.fill(s);
        EXPECT_EQ(run_entry(c.entry, s, c.profile), std::vector<Reported>{c.expected});
    }
}

// Facts one standard rejects and the other accepts: (fact, entry) reported
// under PDF/A-1, under PDF/A-2/3.
TEST(SyntaxRuleIds, WhatEachStandardRejects) {
    // A Regime records whether one report is expected under the PDF/A-1 profiles (pdfa1) and under
    // the PDF/A-2 and PDF/A-3 profiles (pdfa23).
    struct Regime {
        const char* what;
        const char* entry;
        std::function<void(InspectionSummary&)> fill;
        bool pdfa1;
        bool pdfa23;
    };
    const std::vector<Regime> cases = {
        {"a %PDF-2.0 header", "validate_header",
         [](InspectionSummary& s) { s.header.has_pdf_1_0_to_1_7_header = false; }, false, true},
        {"a real beyond 32767", "validate_object_limits",
         [](InspectionSummary& s) { s.object_limits.out_of_range_reals = {kObject}; }, true, false},
        {"a real beyond a 32-bit float", "validate_object_limits",
         [](InspectionSummary& s) { s.object_limits.reals_beyond_32_bit_float = {kObject}; }, false, true},
        {"a real below a 32-bit float's minimum", "validate_object_limits",
         [](InspectionSummary& s) { s.object_limits.reals_below_32_bit_float_minimum = {kObject}; }, false, true},
        {"a string beyond 65535 bytes", "validate_object_limits",
         [](InspectionSummary& s) { s.object_limits.overlong_strings = {kObject}; }, true, false},
        {"a string beyond 32767 bytes", "validate_object_limits",
         [](InspectionSummary& s) { s.object_limits.strings_beyond_32767_bytes = {kObject}; }, false, true},
        {"content real beyond 32767", "validate_object_limits",
         [](InspectionSummary& s) { s.content.out_of_range_reals.push_back({"f", kObject}); }, true, false},
        {"content real beyond a 32-bit float", "validate_object_limits",
         [](InspectionSummary& s) { s.content.reals_beyond_32_bit_float.push_back({"f", kObject}); }, false, true},
        {"content real below a 32-bit float's minimum", "validate_object_limits",
         [](InspectionSummary& s) { s.content.reals_below_32_bit_float_minimum.push_back({"f", kObject}); }, false,
         true},
        {"content string beyond 65535 bytes", "validate_object_limits",
         [](InspectionSummary& s) { s.content.overlong_strings.push_back({"f", kObject}); }, true, false},
        {"content string beyond 32767 bytes", "validate_object_limits",
         [](InspectionSummary& s) { s.content.strings_beyond_32767_bytes.push_back({"f", kObject}); }, false, true},
        {"an LZW stream", "validate_stream_safety",
         [](InspectionSummary& s) { s.stream_safety.lzw_filters = {kObject}; }, true, false},
        {"a stream with an unlisted filter", "validate_stream_safety",
         [](InspectionSummary& s) { s.stream_safety.streams_with_unlisted_filters = {kObject}; }, false, true},
    };
    for (const Regime& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the regime's single fact differs from passing(), so a report can come from nothing
        // else.
        InspectionSummary s = passing();
        c.fill(s);
        // Two PDF/A-1 levels and one profile each of PDF/A-2 and PDF/A-3 run on the same filled
        // summary. The summary is not changed between runs.
        for (P p : {P::PdfA1b, P::PdfA1a, P::PdfA2b, P::PdfA3u}) {
            // A-1b and A-1a take pdfa1; A-2b and A-3u take pdfa23. For "an LZW stream" (true,
            // false), that means one report under each A-1 profile and none under A-2b or A-3u.
            const bool expected = p == P::PdfA1b || p == P::PdfA1a ? c.pdfa1 : c.pdfa23;
            // Only the number of reports is compared here. Ids and messages are covered by the
            // previous test.
            EXPECT_EQ(run_entry(c.entry, s, p).size(), expected ? 1u : 0u) << display_name(p);
        }
    }
}

}  // namespace
}  // namespace orlune
