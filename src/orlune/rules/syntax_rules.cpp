/*
 * Turns the header, trailer, object-limit and stream summaries gathered earlier into conformance
 * failures for the PDF/A and PDF/UA-1 profiles. Each rule is a constexpr RuleId that pairs an
 * identifier with a PDF/A-1 clause, a PDF/A-2/3 clause and a description. Each validate_* function
 * reads its summaries, picks the lists or flags that apply to the profile (PDF/A-1 against every
 * other one), and pushes findings onto the shared ValidationFailures. register_syntax_rules enters
 * those functions into the RuleTable with the facts they read, their profiles and their step, so
 * the table decides when each one runs.
 */
#include "orlune/rules/syntax_rules.h"

#include <algorithm>
#include <string_view>

#include "orlune/base/text_format.h"
#include "orlune/rules/rule_table.h"

namespace orlune {

namespace {

using namespace profiles;

// An empty clause marks a profile the rule has no clause in; most such rules also pass kPdfA1 or
// kPdfA23 as a last argument, naming the profile whose clause is given.
constexpr RuleId kHeader{"PDFA1B-HEADER-001", pdfa_clauses("6.1.2", "6.1.2"),
                         "The file begins with a header of the form %PDF-n.m."};
constexpr RuleId kHeaderBinaryComment{
    "PDFA1B-HEADER-BINARY-COMMENT-001", pdfa_clauses("6.1.2", "6.1.2"),
    "The header line is followed by a comment holding at least four bytes above 127."};
constexpr RuleId kPostEofData{"PDFA1B-POST-EOF-DATA-001", pdfa_clauses("6.1.3", "6.1.3"),
                              "No data follows the last end-of-file marker of the file."};
constexpr RuleId kTrailerId{"PDFA1B-TRAILER-ID-001", pdfa_clauses("6.1.3", "6.1.3"),
                            "The file trailer dictionary holds an ID entry."};
// No profile argument is given here despite the empty PDF/A-2/3 clause; the registration below
// limits it to kPdfA1 through .profiles.
constexpr RuleId kLinearizedTrailerId{
    "PDFA1B-LINEARIZED-TRAILER-ID-001", pdfa_clauses("6.1.3", ""),
    "In a linearized file the first-page trailer ID equals the ID of the last trailer."};
// PDF/UA-1 rules take a single clause through pdfua1_clause instead of the PDF/A pair.
constexpr RuleId kUaHeader{"PDFUA1-HEADER-001", pdfua1_clause("6.2"),
                           "The file header declares a PDF version from 1.0 to 1.7."};
constexpr RuleId kIntegerRange{"PDFA1B-INTEGER-RANGE-001", pdfa_clauses("6.1.12", "6.1.13"),
                               "Integer objects stay within the implementation limit range."};
constexpr RuleId kRealRange{"PDFA1B-REAL-RANGE-001", pdfa_clauses("6.1.12", "6.1.13"),
                            "Real number objects stay within the implementation limit range."};
// Only reported in the PDF/A-2/3 branch of validate_object_limits, where findings from the object
// walk and from content values are merged.
constexpr RuleId kRealMinimum{
    "PDFA1B-REAL-MINIMUM-001", pdfa_clauses("", "6.1.13"),
    "A nonzero real number is not closer to zero than the smallest permitted magnitude.", kPdfA23};
constexpr RuleId kStringLength{"PDFA1B-STRING-LENGTH-001", pdfa_clauses("6.1.12", "6.1.13"),
                               "String objects do not exceed the maximum permitted length in bytes."};
constexpr RuleId kNameLength{"PDFA1B-NAME-LENGTH-001", pdfa_clauses("6.1.12", "6.1.13"),
                             "Name objects are at most 127 bytes long."};
// This and the dictionary limit are PDF/A-1 only, matching the `if (pdfa1)` block that reports
// them.
constexpr RuleId kArrayLength{"PDFA1B-ARRAY-LENGTH-001", pdfa_clauses("6.1.12", ""),
                              "Arrays hold at most 8,191 elements.", kPdfA1};
constexpr RuleId kDictionaryLength{"PDFA1B-DICTIONARY-LENGTH-001", pdfa_clauses("6.1.12", ""),
                                   "Dictionaries hold at most 4,095 entries.", kPdfA1};
constexpr RuleId kIndirectObjectCount{"PDFA1B-INDIRECT-OBJECT-COUNT-001", pdfa_clauses("6.1.12", "6.1.13"),
                                      "The file holds at most 8,388,607 indirect objects."};
constexpr RuleId kStreamExternalData{
    "PDFA1B-STREAM-EXTERNAL-DATA-001", pdfa_clauses("6.1.7", "6.1.7.1"),
    "Stream dictionaries have no F, FFilter or FDecodeParms entries pointing to external data."};
// PDF/A-1 gets its own LZW rule, while PDF/A-2/3 reports LZWDecode under kStreamFilter along with
// every other filter it does not permit.
constexpr RuleId kStreamLzw{"PDFA1B-STREAM-LZW-001", pdfa_clauses("6.1.10", ""),
                            "No stream uses the LZWDecode filter.", kPdfA1};
constexpr RuleId kStreamFilter{
    "PDFA1B-STREAM-FILTER-001", pdfa_clauses("", "6.1.7.2"),
    "Streams use only the standard filters other than LZWDecode, and no unknown or crypt filter.", kPdfA23};
constexpr RuleId kSignatureByterange{
    "PDFA1B-SIGNATURE-BYTERANGE-001", pdfa_clauses("", "6.4.3"),
    "A signature ByteRange covers the whole file except the signature Contents value.", kPdfA23};
constexpr RuleId kSignatureCertificate{"PDFA1B-SIGNATURE-CERTIFICATE-001", pdfa_clauses("", "6.4.3"),
                                       "A PKCS#7 signature carries the signer's certificate.", kPdfA23};
constexpr RuleId kSignatureSignerCount{"PDFA1B-SIGNATURE-SIGNER-COUNT-001", pdfa_clauses("", "6.4.3"),
                                       "A PKCS#7 signature holds exactly one signer info.", kPdfA23};
constexpr RuleId kInlineImageFilter{"PDFA1B-INLINE-IMAGE-FILTER-001", pdfa_clauses("", "6.1.10"),
                                    "Inline images use only the standard filters other than LZWDecode.", kPdfA23};
constexpr RuleId kXrefStream{"PDFA1B-XREF-STREAM-001", pdfa_clauses("6.1.4", ""),
                             "Cross-reference information is held in tables, not in cross-reference streams.", kPdfA1};
constexpr RuleId kXrefSubsectionSpacing{
    "PDFA1B-XREF-SUBSECTION-SPACING-001", pdfa_clauses("6.1.4", ""),
    "The two numbers of a cross-reference subsection header are separated by a single space.", kPdfA1};
constexpr RuleId kXrefEol{"PDFA1B-XREF-EOL-001", pdfa_clauses("6.1.4", "6.1.4"),
                          "The xref keyword is followed by exactly one end-of-line marker."};
constexpr RuleId kIndirectObjectSyntax{
    "PDFA1B-INDIRECT-OBJECT-SYNTAX-001", pdfa_clauses("6.1.8", "6.1.9"),
    "Indirect object headers and endobj keywords use the required white-space and end-of-line layout."};
constexpr RuleId kStreamLength{"PDFA1B-STREAM-LENGTH-001", pdfa_clauses("6.1.7", "6.1.7.1"),
                               "The Length of a stream equals the number of bytes between stream and endstream."};
constexpr RuleId kStreamEol{
    "PDFA1B-STREAM-EOL-001", pdfa_clauses("6.1.7", "6.1.7.1"),
    "Stream data is framed by the required end-of-line markers after stream and before endstream."};
constexpr RuleId kHexStringLength{"PDFA1B-HEX-STRING-LENGTH-001", pdfa_clauses("6.1.6", "6.1.6"),
                                  "Hexadecimal strings hold an even number of hexadecimal digits."};
constexpr RuleId kHexStringCharacters{"PDFA1B-HEX-STRING-CHARACTERS-001", pdfa_clauses("6.1.6", "6.1.6"),
                                      "Hexadecimal strings hold only hexadecimal digits and white space."};

}  // namespace

// ---------------------------------------------------------------------------
// Header and trailer

namespace {

// Copies both views into owned strings and attaches no object id. validate_stream_safety declares
// a local lambda with the same name that takes an id instead.
ValidationFailure conformance(std::string_view rule, std::string_view message) {
    return failure(std::string(rule), std::string(message), std::nullopt, FailureCategory::Conformance);
}

// Decides whether the trailer that counts for the profile lacks an ID; PDF/A-1 checks only
// presence, while other profiles also treat an empty ID value as missing.
bool trailer_id_missing(ValidationProfile profile, const HeaderSummary& header, const PdfDocument& document) {
    if (is_pdfa_1(profile)) {
        // A linearized PDF/A-1 file is judged only by the flag for its first-page trailer,
        // whatever the last trailer holds.
        if (header.is_linearized) return !header.has_first_linearized_trailer_id;
        // Otherwise an ID in the last trailer or in the document's trailer is enough, so a finding
        // needs both to be absent.
        return !header.last_trailer_id && !document.trailer_id;
    }
    // Other profiles pick the first-page trailer's ID when linearized and the last trailer's ID
    // otherwise; there is no fallback to document.trailer_id.
    const auto& id = header.is_linearized ? header.first_linearized_trailer_id : header.last_trailer_id;
    // A present but empty ID counts as missing, so an empty last-trailer ID fails here under
    // PDF/A-2 but passes the PDF/A-1 presence test above.
    return !id || id->empty();
}

// Compares IDs only when the file is linearized, the first-page trailer is flagged as holding an
// ID, and the last trailer has one. With no last-trailer ID it returns false; with an absent
// first-page value or unequal values it returns true.
bool linearized_trailer_ids_differ(const HeaderSummary& header) {
    return header.is_linearized && header.has_first_linearized_trailer_id && header.last_trailer_id &&
           (!header.first_linearized_trailer_id || *header.first_linearized_trailer_id != *header.last_trailer_id);
}

}  // namespace

// PDF/A-1 accepts any well-formed header, while other profiles need a version from 1.0 to 1.7. The
// three checks are independent, so one file can yield up to three failures here.
void validate_header(ValidationProfile profile, const HeaderSummary& header, ValidationFailures& out) {
    const bool valid = is_pdfa_1(profile) ? header.has_valid_header : header.has_pdf_1_0_to_1_7_header;
    if (!valid) out.push(conformance(kHeader.id, "the file must start with a PDF header in the form %PDF-n.m"));
    if (!header.has_binary_comment) {
        out.push(conformance(kHeaderBinaryComment.id,
                             "the PDF header must be immediately followed by a comment with four bytes above 127"));
    }
    if (header.has_post_eof_data) out.push(conformance(kPostEofData.id, "data follows the last %%EOF marker"));
}

// The profile-specific logic lives in trailer_id_missing; this only turns its answer into at most
// one failure.
void validate_trailer_id(ValidationProfile profile, const HeaderSummary& header, const PdfDocument& document,
                         ValidationFailures& out) {
    if (trailer_id_missing(profile, header, document)) {
        out.push(conformance(kTrailerId.id, "the applicable document trailer does not contain an ID entry"));
    }
}

// Runs only for PDF/A-1 through its registration, so it takes no profile argument.
void validate_linearized_trailer_id(const HeaderSummary& header, ValidationFailures& out) {
    if (linearized_trailer_ids_differ(header)) {
        out.push(conformance(kLinearizedTrailerId.id,
                             "the first-page and last trailer ID values differ in a linearized PDF"));
    }
}

// Reuses the same 1.0 to 1.7 header flag that PDF/A-2/3 relies on in validate_header, here under
// its own PDF/UA-1 rule id.
void validate_pdfua_header(const HeaderSummary& header, ValidationFailures& out) {
    if (!header.has_pdf_1_0_to_1_7_header) {
        out.push(conformance(kUaHeader.id, "the file header must match %PDF-1.n with n between 0 and 7"));
    }
}

// ---------------------------------------------------------------------------
// Value limits

void validate_object_limits(ValidationProfile profile, const ObjectLimitsSummary& limits,
                            const ContentExecutionSummary& content, ValidationFailures& out) {
    const bool pdfa1 = is_pdfa_1(profile);
    // Ids and messages are held once so that the object-walk lists and the content-stream values
    // report under the same rule.
    constexpr std::string_view kInteger = kIntegerRange.id;
    constexpr std::string_view kReal = kRealRange.id;
    constexpr std::string_view kString = kStringLength.id;
    constexpr std::string_view kName = kNameLength.id;
    constexpr std::string_view kIntegerMessage = "an integer is outside the inclusive PDF/A-1 range";
    constexpr std::string_view kRealMessage = "a real number is outside the inclusive PDF/A range";
    constexpr std::string_view kStringMessage = "a string exceeds the PDF/A string-length limit";
    constexpr std::string_view kNameMessage = "a name exceeds the 127-byte PDF/A-1 limit";

    // Integer range findings from the object walk are reported for every profile, with no list
    // chosen by profile.
    report_object_list(limits.out_of_range_integers, kInteger, kIntegerMessage, out);
    // PDF/A-1 reads the out-of-range reals and overlong strings; other profiles read the reals
    // beyond 32-bit float and the strings over 32767 bytes, under the same rule ids.
    report_object_list(pdfa1 ? limits.out_of_range_reals : limits.reals_beyond_32_bit_float, kReal, kRealMessage, out);
    report_object_list(pdfa1 ? limits.overlong_strings : limits.strings_beyond_32767_bytes, kString, kStringMessage,
                       out);
    report_object_list(limits.overlong_names, kName, kNameMessage, out);
    // Array and dictionary entry counts are limits for PDF/A-1 only, so other profiles skip both
    // lists.
    if (pdfa1) {
        report_object_list(limits.oversized_arrays, kArrayLength.id,
                           "an array exceeds the 8,191-entry PDF/A-1 limit", out);
        report_object_list(limits.oversized_dictionaries, kDictionaryLength.id,
                           "a dictionary exceeds the 4,095-entry PDF/A-1 limit", out);
    }

    // Values met in content streams: the finding names the value, the rule
    // the range it leaves.
    aggregate_failures(content.out_of_range_integers, kInteger, "outside the PDF/A range", out);
    // The content lists follow the same profile split as the object lists; overlong names are
    // reported in both branches, and only the real rule gets a profile-specific suffix.
    if (pdfa1) {
        aggregate_failures(content.out_of_range_reals, kReal, "outside the PDF/A-1 range", out);
        aggregate_failures(content.overlong_strings, kString, out);
        aggregate_failures(content.overlong_names, kName, out);
    } else {
        aggregate_failures(content.reals_beyond_32_bit_float, kReal, "outside the PDF/A-2/3 range", out);
        aggregate_failures(content.strings_beyond_32767_bytes, kString, out);
        aggregate_failures(content.overlong_names, kName, out);
        // Object-walk and content findings for too-small reals are merged into a single failure
        // instead of one per finding.
        const auto& objects = limits.reals_below_32_bit_float_minimum;
        const auto& values = content.reals_below_32_bit_float_minimum;
        if (!objects.empty() || !values.empty()) {
            // The id prefers the first object-walk finding and falls back to the object id of the
            // first content value. For example, two objects and three content values give one
            // failure pointing at objects.front() with a check count of five.
            std::optional<PdfObjectId> id;
            if (!objects.empty()) id = objects.front();
            else id = values.front().object_id;
            out.push_with_check_count(
                failure(std::string(kRealMinimum.id),
                        "a real number is nonzero but closer to zero than the PDF/A-2/3 minimum", id,
                        FailureCategory::Conformance),
                objects.size() + values.size());
        }
    }
    // This flag is checked for every profile the entry runs under, and the failure carries no
    // object id.
    if (limits.too_many_indirect_objects) {
        out.push(failure(std::string(kIndirectObjectCount.id),
                         "the document exceeds the 8,388,607 indirect-object PDF/A-1 limit", std::nullopt,
                         FailureCategory::Conformance));
    }
}

// ---------------------------------------------------------------------------
// Streams, signatures and raw syntax

void validate_stream_safety(ValidationProfile profile, const StreamSafetySummary& s,
                            const ContentExecutionSummary& content, ValidationFailures& out) {
    const bool pdfa1 = is_pdfa_1(profile);
    // Unlike the namespace-level helper, this one takes an owned message and an optional object
    // id.
    auto conformance = [](std::string_view rule, std::string message, std::optional<PdfObjectId> id) {
        return failure(std::string(rule), std::move(message), id, FailureCategory::Conformance);
    };

    // All external-data streams are folded into one message. For example, 12 0 with F and FFilter
    // plus 15 0 with FDecodeParms give "stream object 12 0 contains F, FFilter; stream object 15 0
    // contains FDecodeParms" and a check count of two.
    if (!s.external_stream_entries.empty()) {
        std::string message;
        for (const auto& entry : s.external_stream_entries) {
            if (!message.empty()) message.append("; ");
            std::string keys;
            for (const auto& k : entry.keys) {
                if (!keys.empty()) keys.append(", ");
                keys.append(k);
            }
            message.append(format_text("stream object {} {} contains {}", entry.object_id.object_number,
                                       entry.object_id.generation, keys));
        }
        std::optional<PdfObjectId> id;
        // An object id is attached only when exactly one stream is involved; with several, the
        // message names them instead.
        if (s.external_stream_entries.size() == 1) id = s.external_stream_entries.front().object_id;
        out.push_with_check_count(conformance(kStreamExternalData.id, std::move(message), id),
                                  s.external_stream_entries.size());
    }
    // Under PDF/A-1 only LZWDecode is reported here. Under other profiles the filter, signature
    // and inline-image rules run instead.
    if (pdfa1) {
        report_object_list(s.lzw_filters, kStreamLzw.id,
                           "a parsed stream declares the forbidden LZWDecode filter", out);
    } else {
        report_object_list(s.streams_with_unlisted_filters, kStreamFilter.id,
                           "a parsed stream declares a filter that PDF/A-2 and PDF/A-3 do not permit, including "
                           "LZWDecode",
                           out);
        report_object_list(s.invalid_signature_byte_ranges, kSignatureByterange.id,
                           "a signature /ByteRange does not cover the complete PDF except for its signature contents",
                           out);
        report_object_list(s.invalid_signature_certificates, kSignatureCertificate.id,
                           "a parsed PKCS#7 signature does not contain a signing certificate", out);
        report_object_list(s.invalid_signature_signer_counts, kSignatureSignerCount.id,
                           "a parsed PKCS#7 signature does not contain exactly one signer", out);
        // The inline-image finding is a single optional description from content execution,
        // formatted into the message without an object id.
        if (content.inline_image_invalid_filter_context) {
            out.push(conformance(kInlineImageFilter.id,
                                 format_text("{} declares a filter that PDF/A-2 and PDF/A-3 do not permit",
                                             *content.inline_image_invalid_filter_context),
                                 std::nullopt));
        }
    }

    // Raw file syntax.
    if (pdfa1 && (s.has_xref_stream || !s.xref_streams.empty())) {
        // has_xref_stream and xref_streams may disagree, so the count takes the larger of the list
        // size and one when the flag is set. A set flag with an empty list counts one with no id;
        // one listed stream gives an id; three give a count of three and no id.
        std::optional<PdfObjectId> id;
        if (s.xref_streams.size() == 1) id = s.xref_streams.front();
        std::uint64_t count = std::max<std::uint64_t>(s.xref_streams.size(), s.has_xref_stream ? 1 : 0);
        out.push_with_check_count(conformance(kXrefStream.id, "the document contains an xref stream", id),
                                  count);
    }
    // Subsection spacing is checked for PDF/A-1 only; the xref EOL and indirect-object layout
    // checks below apply to every profile.
    if (pdfa1 && s.has_invalid_xref_subsection_spacing) {
        out.push(conformance(kXrefSubsectionSpacing.id,
                             "an xref subsection header does not separate its numbers with one SPACE character",
                             std::nullopt));
    }
    if (s.has_invalid_xref_eol) {
        out.push(conformance(kXrefEol.id, "the xref keyword is not followed by exactly one EOL marker",
                             std::nullopt));
    }
    if (s.has_invalid_indirect_object_syntax) {
        out.push(conformance(kIndirectObjectSyntax.id,
                             "an indirect object header or endobj keyword has invalid PDF/A-1 spacing", std::nullopt));
    }
    // Stream length and EOL findings are reported per stream for every profile.
    report_object_list(s.invalid_lengths, kStreamLength.id,
                       "a stream /Length does not match its raw content length", out);
    report_object_list(s.invalid_eol_markers, kStreamEol.id,
                       "a stream has invalid EOL markers around stream data", out);
    // Either the object parse or content execution can raise the flag, and the result is a single
    // failure with no id and no count.
    if (s.has_odd_hex_string || content.has_odd_hex_string) {
        out.push(conformance(kHexStringLength.id,
                             "a hexadecimal string contains an odd number of non-whitespace characters", std::nullopt));
    }
    if (s.has_non_hex_character || content.has_non_hex_character) {
        out.push(conformance(kHexStringCharacters.id,
                             "a hexadecimal string contains a non-hexadecimal character", std::nullopt));
    }
}

// ---------------------------------------------------------------------------
// The entries

void register_syntax_rules(RuleTable& table) {
    using namespace profiles;
    // Each entry lists every id its check can emit, the facts its context accessors read, and a
    // step in the PDF/A or PDF/UA sequence, with kNotInSequence for the other one.
    table.add({
        .name = "validate_header",
        .ids = {kHeader, kHeaderBinaryComment, kPostEofData},
        .profiles = kPdfA123,
        .category = FailureCategory::Conformance,
        .reads = {Fact::Header},
        .pdfa = step(2),
        .pdfua = kNotInSequence,
        .check = [](RuleContext& c) { validate_header(c.profile(), c.header(), c.out()); },
    });
    // Reads Fact::Document as well, because the PDF/A-1 path of trailer_id_missing falls back to
    // document.trailer_id.
    table.add({
        .name = "validate_trailer_id",
        .ids = {kTrailerId},
        .profiles = kPdfA123,
        .category = FailureCategory::Conformance,
        .reads = {Fact::Header, Fact::Document},
        .pdfa = step(3),
        .pdfua = kNotInSequence,
        .check = [](RuleContext& c) { validate_trailer_id(c.profile(), c.header(), c.document(), c.out()); },
    });
    // Restricted to kPdfA1 here, which is what limits the linearized ID rule to that profile.
    table.add({
        .name = "validate_linearized_trailer_id",
        .ids = {kLinearizedTrailerId},
        .profiles = kPdfA1,
        .category = FailureCategory::Conformance,
        .reads = {Fact::Header},
        .pdfa = step(4),
        .pdfua = kNotInSequence,
        .check = [](RuleContext& c) { validate_linearized_trailer_id(c.header(), c.out()); },
    });
    // The only entry in this file with a PDF/UA step and no PDF/A step.
    table.add({
        .name = "validate_pdfua_header",
        .ids = {kUaHeader},
        .profiles = kPdfUa1,
        .category = FailureCategory::Conformance,
        .reads = {Fact::Header},
        .pdfa = kNotInSequence,
        .pdfua = step(4),
        .check = [](RuleContext& c) { validate_pdfua_header(c.header(), c.out()); },
    });
    // Lists every value-limit id, including those only one profile can emit, and reads Content
    // because values met in content streams are reported too.
    table.add({
        .name = "validate_object_limits",
        .ids = {kIntegerRange, kRealRange, kRealMinimum, kStringLength, kNameLength, kArrayLength, kDictionaryLength,
                kIndirectObjectCount},
        .profiles = kPdfA123,
        .category = FailureCategory::Conformance,
        .reads = {Fact::ObjectLimits, Fact::Content},
        .pdfa = step(23, 3),
        .pdfua = kNotInSequence,
        .check = [](RuleContext& c) { validate_object_limits(c.profile(), c.object_limits(), c.content(), c.out()); },
    });
    // Shares PDF/A step 23 with the object limits, told apart by the second step argument.
    table.add({
        .name = "validate_stream_safety",
        .ids = {kStreamExternalData, kStreamLzw, kStreamFilter, kSignatureByterange, kSignatureCertificate,
                kSignatureSignerCount, kInlineImageFilter, kXrefStream, kXrefSubsectionSpacing, kXrefEol,
                kIndirectObjectSyntax, kStreamLength, kStreamEol, kHexStringLength, kHexStringCharacters},
        .profiles = kPdfA123,
        .category = FailureCategory::Conformance,
        .reads = {Fact::StreamSafety, Fact::Content},
        .pdfa = step(23, 4),
        .pdfua = kNotInSequence,
        .check = [](RuleContext& c) { validate_stream_safety(c.profile(), c.stream_safety(), c.content(), c.out()); },
    });
}

}  // namespace orlune
