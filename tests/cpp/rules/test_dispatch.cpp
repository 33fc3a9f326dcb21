// Failure aggregation, the rule dispatch (lazy early stop, stage gating) and
// the staged preparation pipeline it is driven by.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "support/content_fixtures.h"
#include "orlune/document/document.h"
#include "orlune/rules/failures.h"
#include "orlune/rules/inspection.h"
#include "orlune/api/validation.h"

namespace orlune {
namespace {

using P = ValidationProfile;
using S = InspectionStage;

// Gives an object id from a number and a generation that defaults to 0.
PdfObjectId n(std::uint32_t v, std::uint16_t g = 0) { return PdfObjectId{v, g}; }

// The reported rule ids in report order, so comparisons check the order as well as the set.
std::vector<std::string> ids(const ValidationFailures& f) {
    std::vector<std::string> out;
    for (const auto& e : f.entries) out.push_back(e.rule_id);
    return out;
}

// ---------------------------------------------------------------------------
// Aggregation

TEST(DispatchAggregation, JoinedForm) {
    // The joined form is expected to keep the first description and to keep an id only when all
    // entries are the same.
    struct Case {
        const char* what;
        std::vector<RuleFailure> list;
        std::optional<PdfObjectId> id;
    };
    // Any change of description, object number, generation or presence of an id among the entries
    // drops the id.
    const std::vector<Case> cases = {
        {"one entry with an id", {{"a", n(12)}}, n(12)},
        {"one entry without an id", {{"a", std::nullopt}}, std::nullopt},
        {"three descriptions", {{"a", n(1)}, {"b", n(1)}, {"c", n(1)}}, std::nullopt},
        {"identical entries", {{"a", n(12)}, {"a", n(12)}}, n(12)},
        {"same description, other objects", {{"a", n(12)}, {"a", n(13)}}, std::nullopt},
        {"same description, other generation", {{"a", n(12)}, {"a", n(12, 1)}}, std::nullopt},
        {"a later entry without an id", {{"a", n(12)}, {"a", std::nullopt}}, std::nullopt},
        {"a first entry without an id", {{"a", std::nullopt}, {"a", n(12)}}, std::nullopt},
        {"the last entry differs", {{"a", n(12)}, {"a", n(12)}, {"b", n(12)}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ValidationFailures out;
        // A non-zero start shows that checks are added to the accumulator, not assigned.
        out.failed_checks = 4;
        aggregate_failures(c.list, "PDFA1B-X-001", out);
        ASSERT_EQ(out.entries.size(), 1u);
        EXPECT_EQ(out.entries[0].rule_id, "PDFA1B-X-001");
        EXPECT_EQ(out.entries[0].message, "a");
        EXPECT_EQ(out.entries[0].object_id, c.id);
        EXPECT_EQ(out.entries[0].category, FailureCategory::Conformance);
        // One check per finding on top of the 4 already counted.
        EXPECT_EQ(out.failed_checks, 4 + c.list.size());
        auto [id, message] = joined_failure(c.list);
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(message, "a");
        // The compact list the content findings use reports the same.
        RuleFailureList compact;
        // The compact list, fed the same findings, must agree with the vector form.
        for (const auto& f : c.list) compact.push_back(f);
        ValidationFailures from_compact;
        aggregate_failures(compact, "PDFA1B-X-001", from_compact);
        ASSERT_EQ(from_compact.entries.size(), 1u);
        EXPECT_EQ(from_compact.entries[0].object_id, c.id);
        EXPECT_EQ(from_compact.entries[0].message, "a");
        EXPECT_EQ(from_compact.failed_checks, c.list.size());
    }
    // Empty input adds no entry and no checks for all three calls.
    ValidationFailures empty;
    aggregate_failures(std::vector<RuleFailure>{}, "PDFA1B-X-001", empty);
    aggregate_failures_with_location(std::vector<RuleFailure>{}, "PDFA1B-X-001", "direct profile", empty);
    aggregate_failures(RuleFailureList{}, "PDFA1B-X-001", empty);
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.failed_checks, 0u);
}

// Past its first entries the compact list keeps only the count and whether
// every entry is alike, which is all the aggregation reads.
TEST(DispatchAggregation, CompactListBeyondItsKeptEntries) {
    for (bool last_differs : {false, true}) {
        SCOPED_TRACE(last_differs);
        RuleFailureList list;
        // 100000 alike findings overflow the kept prefix many times over.
        for (int k = 0; k < 100000; ++k) list.push_back({"a", n(12)});
        // A differing finding after the prefix must still clear the id.
        if (last_differs) list.push_back({"a", n(13)});
        // The stored part stays at kKept entries.
        EXPECT_EQ(list.kept().size(), RuleFailureList::kKept);
        ValidationFailures out;
        aggregate_failures(list, "PDFA1B-X-001", out);
        ASSERT_EQ(out.entries.size(), 1u);
        EXPECT_EQ(out.entries[0].object_id, last_differs ? std::nullopt : std::optional<PdfObjectId>(n(12)));
        // The count is every finding pushed.
        EXPECT_EQ(out.failed_checks, last_differs ? 100001u : 100000u);
    }
}

TEST(DispatchAggregation, LocatedForm) {
    struct Case {
        const char* what;
        std::vector<RuleFailure> list;
        std::optional<std::string> label;
        std::string message;
        std::optional<PdfObjectId> id;
    };
    // The label is used only when the first entry has no id; the id follows the all-alike rule.
    const std::vector<Case> cases = {
        {"label, first entry without id", {{"profile A", std::nullopt}}, "direct profile",
         "direct profile: profile A", std::nullopt},
        {"label, first entry with id", {{"profile A", n(7)}}, "direct profile", "profile A", n(7)},
        {"label, first without id, later with", {{"space", std::nullopt}, {"space", n(7)}}, "direct DeviceN space",
         "direct DeviceN space: space", std::nullopt},
        {"label, first with id, later without", {{"space", n(7)}, {"other", std::nullopt}}, "direct DeviceN space",
         "space", std::nullopt},
        {"no label, first entry without id", {{"value", std::nullopt}, {"x", n(2)}}, std::nullopt, "value",
         std::nullopt},
        {"no label, identical entries", {{"value", n(2)}, {"value", n(2)}}, std::nullopt, "value", n(2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ValidationFailures out;
        std::optional<std::string_view> label;
        if (c.label) label = *c.label;
        aggregate_failures_with_location(c.list, "PDFA1B-ICCBASED-001", label, out);
        ASSERT_EQ(out.entries.size(), 1u);
        EXPECT_EQ(out.entries[0].message, c.message);
        EXPECT_EQ(out.entries[0].object_id, c.id);
        EXPECT_EQ(out.entries[0].category, FailureCategory::Conformance);
        EXPECT_EQ(out.failed_checks, c.list.size());
    }
}

TEST(DispatchAggregation, ObjectListsAndSaturatingCounts) {
    ValidationFailures out;
    // No objects, no entry.
    report_object_list({}, "PDFA1B-X-001", "m", out);
    EXPECT_TRUE(out.empty());
    // One id is kept on the entry; two ids, even equal, leave the entry without one; the checks
    // total 1 + 2 = 3.
    report_object_list({n(3, 1)}, "PDFA1B-X-001", "m", out);
    report_object_list({n(3), n(3)}, "PDFA1B-Y-001", "m", out);
    ASSERT_EQ(out.entries.size(), 2u);
    EXPECT_EQ(out.entries[0].object_id, n(3, 1));
    EXPECT_EQ(out.entries[1].object_id, std::nullopt);
    EXPECT_EQ(out.failed_checks, 3u);

    // Adding 5 here would wrap, so the count must saturate at the maximum.
    out.failed_checks = std::numeric_limits<std::uint64_t>::max() - 1;
    out.push_with_check_count(failure("PDFA1B-Z-001", "m", std::nullopt, FailureCategory::Conformance), 5);
    EXPECT_EQ(out.failed_checks, std::numeric_limits<std::uint64_t>::max());
    // A plain push saturates as well, and the entry is still added.
    out.push(failure("PDFA1B-Z-001", "m", std::nullopt, FailureCategory::Conformance));
    EXPECT_EQ(out.failed_checks, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(out.entries.size(), 4u);
}

// ---------------------------------------------------------------------------
// The dispatch over hand-made facts

// A document whose facts pass every rule of `profile` that the dispatch
// evaluates from the document alone, its XMP identification included.
PdfDocument good_document(P profile = P::PdfA1b) {
    // Begins empty and sets only the facts that the document-level rules read.
    PdfDocument doc;
    XmpMetadata xmp;
    // A PDF/A profile gets its part and its upper-case conformance letter, e.g. 'b' - 'a' + 'A'
    // gives 'B'; any other profile gets a PDF/UA part of 1.
    if (auto part = pdfa_part(profile)) {
        xmp.pdfa_identification_present = true;
        xmp.pdfa_parts = {std::to_string(*part)};
        xmp.pdfa_conformances = {std::string(1, static_cast<char>(*pdfa_conformance(profile) - 'a' + 'A'))};
    } else {
        xmp.pdfua_identification_present = true;
        xmp.pdfua_parts = {"1"};
    }
    xmp.dc_title_present = true;
    xmp.actual_encoding_is_utf8 = true;
    doc.xmp = xmp;
    doc.xmp_object = n(9);
    doc.version = "1.7";
    doc.catalog_present = true;
    doc.catalog_reference = n(1);
    doc.catalog_metadata.present = true;
    doc.catalog_metadata.is_stream = true;
    doc.catalog_metadata.type_is_metadata = true;
    doc.catalog_metadata.subtype_is_xml = true;
    // Two equal ID strings, "a" and "a", matched by the summary's last trailer id.
    doc.trailer_id = std::vector<std::string>{"a", "a"};
    return doc;
}

// Header facts that pass, with a last trailer id equal to the document's "a".
InspectionSummary good_summary() {
    InspectionSummary s;
    s.header.has_valid_header = true;
    s.header.has_valid_pdfa23_header = true;
    s.header.has_binary_comment = true;
    s.header.last_trailer_id = "a";
    return s;
}

TEST(DispatchSequence, NothingFailsOnGoodFacts) {
    // Nine profile values, each given facts that declare that same profile, in both modes.
    for (int p = 0; p < 9; ++p) {
        for (ValidationMode mode : {ValidationMode::Exhaustive, ValidationMode::Lazy}) {
            ValidationFailures out =
                collect_validation_failures(good_document(static_cast<P>(p)), good_summary(), static_cast<P>(p), mode,
                                            std::nullopt);
            EXPECT_TRUE(out.empty()) << p;
        }
    }
}

TEST(DispatchSequence, LazyStopsAfterTheHeaderStep) {
    // The document loses its catalog, its metadata stream and its trailer ID.
    PdfDocument doc = good_document();
    doc.catalog_present = false;
    doc.catalog_metadata = CatalogMetadataStream{};
    doc.trailer_id.reset();
    // The default summary fails all three header rules.
    InspectionSummary s;  // every header fact false, no trailer ID
    s.header.has_post_eof_data = true;
    // A bad stream length, which only a run past the earlier steps would report.
    s.stream_safety.invalid_lengths = {n(4)};

    // Lazy mode reports the whole first failing step and stops there.
    ValidationFailures lazy = collect_validation_failures(doc, s, P::PdfA1b, ValidationMode::Lazy, std::nullopt);
    // The three header rules are one step.
    EXPECT_EQ(ids(lazy), (std::vector<std::string>{"PDFA1B-HEADER-001", "PDFA1B-HEADER-BINARY-COMMENT-001",
                                                   "PDFA1B-POST-EOF-DATA-001"}));
    // Three failures, three checks: nothing from the later steps is counted.
    EXPECT_EQ(lazy.failed_checks, 3u);

    // Exhaustive mode reports every failing rule in step order: header, trailer, catalog,
    // metadata, stream length.
    ValidationFailures all = collect_validation_failures(doc, s, P::PdfA1b, ValidationMode::Exhaustive, std::nullopt);
    EXPECT_EQ(ids(all), (std::vector<std::string>{"PDFA1B-HEADER-001", "PDFA1B-HEADER-BINARY-COMMENT-001",
                                                  "PDFA1B-POST-EOF-DATA-001", "PDFA1B-TRAILER-ID-001",
                                                  "PDFA1B-CATALOG-001", "PDFA1B-METADATA-STRUCTURE-001",
                                                  "PDFA1B-STREAM-LENGTH-001"}));

    // With a good header the lazy run stops at the trailer step.
    s.header = good_summary().header;
    // Under PdfA2b the good header passes through has_valid_pdfa23_header, so the missing trailer
    // id is the first failing step.
    s.header.last_trailer_id.reset();
    lazy = collect_validation_failures(doc, s, P::PdfA2b, ValidationMode::Lazy, std::nullopt);
    EXPECT_EQ(ids(lazy), (std::vector<std::string>{"PDFA1B-TRAILER-ID-001"}));
    // Then at the catalog.
    doc.trailer_id = std::vector<std::string>{"a", "a"};
    s.header.last_trailer_id = "a";
    // The catalog is still missing, so its step is the first to fail, and the metadata rule after
    // it is not reached.
    lazy = collect_validation_failures(doc, s, P::PdfA2b, ValidationMode::Lazy, std::nullopt);
    EXPECT_EQ(ids(lazy), (std::vector<std::string>{"PDFA1B-CATALOG-001"}));
}

TEST(DispatchSequence, LinearizedTrailerRuleIsPdfA1Only) {
    // A linearized file whose first trailer id "a" differs from the last "b".
    InspectionSummary s = good_summary();
    s.header.is_linearized = true;
    s.header.has_first_linearized_trailer_id = true;
    s.header.first_linearized_trailer_id = "a";
    s.header.last_trailer_id = "b";
    PdfDocument doc = good_document();
    doc.catalog_present = false;
    // PDF/A-1a reports the linearized-trailer rule and stops before the missing catalog.
    EXPECT_EQ(ids(collect_validation_failures(doc, s, P::PdfA1a, ValidationMode::Lazy, std::nullopt)),
              (std::vector<std::string>{"PDFA1B-LINEARIZED-TRAILER-ID-001"}));
    // PDF/A-3b has no such rule, so the next failure, the missing catalog, is the one reported.
    EXPECT_EQ(ids(collect_validation_failures(doc, s, P::PdfA3b, ValidationMode::Lazy, std::nullopt)),
              (std::vector<std::string>{"PDFA1B-CATALOG-001"}));
}

TEST(DispatchSequence, EncryptedWithoutContentReportsOnlyEncryption) {
    PdfDocument doc;
    // Encrypted with content that cannot be read.
    doc.encrypted = true;
    doc.encrypted_content_unavailable = true;
    InspectionSummary s;  // a failing header too
    s.stream_safety.invalid_lengths = {n(4)};
    // In both modes only the encryption id is reported, with one check, though the header and the
    // stream length would also fail.
    for (ValidationMode mode : {ValidationMode::Exhaustive, ValidationMode::Lazy}) {
        ValidationFailures out = collect_validation_failures(doc, s, P::PdfA2u, mode, std::nullopt);
        EXPECT_EQ(ids(out), (std::vector<std::string>{"PDFA1B-ENCRYPTION-001"}));
        EXPECT_EQ(out.failed_checks, 1u);
    }
}

// In lazy mode a given stage limits which rules may run; exhaustive mode runs them all.
TEST(DispatchSequence, StageGatingOfTheStreamRules) {
    InspectionSummary s = good_summary();
    s.stream_safety.invalid_lengths = {n(4)};
    s.object_limits.out_of_range_integers = {n(6)};
    const std::vector<std::string> both = {"PDFA1B-INTEGER-RANGE-001", "PDFA1B-STREAM-LENGTH-001"};
    struct Case {
        S stage;
        bool reported;
    };
    // The stream rules run only at DocumentFeatures, StreamSafety, UnicodeNames and Complete;
    // every stage from Content to DocumentFeaturesComplete holds them back.
    const std::vector<Case> cases = {
        {S::DocumentFeatures, true},  // no cut point of its own in the PDF/A sequence
        {S::Content, false},          {S::IccBased, false},    {S::XObjects, false},
        {S::Graphics, false},         {S::Annotations, false}, {S::Actions, false},
        {S::Forms, false},            {S::DocumentFeaturesComplete, false},
        {S::StreamSafety, true},      {S::UnicodeNames, true}, {S::Complete, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.stage));
        ValidationFailures lazy =
            collect_validation_failures(good_document(), s, P::PdfA1b, ValidationMode::Lazy, c.stage);
        EXPECT_EQ(ids(lazy), c.reported ? both : std::vector<std::string>{});
        EXPECT_EQ(lazy.failed_checks, c.reported ? 2u : 0u);
        // Exhaustive mode ignores the stage.
        ValidationFailures all =
            collect_validation_failures(good_document(), s, P::PdfA1b, ValidationMode::Exhaustive, c.stage);
        EXPECT_EQ(ids(all), both);
    }
    // An early failure is reported at every stage, the later ones never in lazy mode.
    InspectionSummary bad = s;
    bad.header.has_binary_comment = false;
    // At both an early and the last stage, lazy mode reports only that rule and stops before the
    // stream rules.
    for (S stage : {S::Content, S::Complete}) {
        EXPECT_EQ(ids(collect_validation_failures(good_document(), bad, P::PdfA2b, ValidationMode::Lazy, stage)),
                  (std::vector<std::string>{"PDFA1B-HEADER-BINARY-COMMENT-001"}));
    }
}

TEST(DispatchSequence, PdfUaUsesItsOwnRules) {
    InspectionSummary s = good_summary();
    // Only the PDF/A-2/3 header fact is made false; the basic header fact stays true.
    s.header.has_valid_pdfa23_header = false;  // %PDF-2.0
    s.header.has_binary_comment = false;
    s.header.has_post_eof_data = true;
    s.header.last_trailer_id.reset();
    s.stream_safety.invalid_lengths = {n(4)};
    s.object_limits.out_of_range_integers = {n(6)};
    PdfDocument doc = good_document(P::PdfUa1);
    doc.trailer_id.reset();
    doc.catalog_metadata = CatalogMetadataStream{};
    doc.catalog_present = false;

    // PDF/UA-1 reports only its header and metadata-structure ids here; binary comment, post-EOF
    // data, trailer id, catalog, stream length and integer range give no PDFUA1- id.
    ValidationFailures all = collect_validation_failures(doc, s, P::PdfUa1, ValidationMode::Exhaustive, std::nullopt);
    EXPECT_EQ(ids(all), (std::vector<std::string>{"PDFUA1-HEADER-001", "PDFUA1-METADATA-STRUCTURE-001"}));
    ValidationFailures lazy = collect_validation_failures(doc, s, P::PdfUa1, ValidationMode::Lazy, std::nullopt);
    // Lazy stops after the header step.
    EXPECT_EQ(ids(lazy), (std::vector<std::string>{"PDFUA1-HEADER-001"}));

    // The same facts under PDF/A never give a PDFUA1- id.
    for (int p = 0; p < 8; ++p) {
        const ValidationFailures pdfa =
            collect_validation_failures(doc, s, static_cast<P>(p), ValidationMode::Exhaustive, std::nullopt);
        // Each of them finds something, yet every id it reports is a PDF/A one.
        EXPECT_FALSE(pdfa.empty());
        for (const auto& e : pdfa.entries) {
            EXPECT_TRUE(e.rule_id.starts_with("PDFA1B-") || e.rule_id.starts_with("PDFA1A-")) << e.rule_id;
        }
    }
}

// ---------------------------------------------------------------------------
// The staged pipeline and the drivers, over generated files

// An XMP packet identifying the profile.
std::string xmp_for(P profile) {
    // The conformance letter in upper case, e.g. 'u' gives 'U'.
    const char level = static_cast<char>(*pdfa_conformance(profile) - 'a' + 'A');
    // A fixed packet wrapper around the pdfaid part number and conformance letter.
    return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
           "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
           "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n"
           "<pdfaid:part>" +
           std::to_string(*pdfa_part(profile)) + "</pdfaid:part>\n<pdfaid:conformance>" + std::string(1, level) +
           "</pdfaid:conformance>\n</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
}

// Text spliced into the generated file; a test changes one field to break one rule.
struct PdfParts {
    P profile = P::PdfA1b;  // the one the XMP declares
    // The header line and a binary comment line.
    std::string header = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::string content_length = "4";   // /Length of the content stream (4 bytes: "q\nQ\n")
    // Left empty, the trailer gets no /ID.
    std::string trailer_id = " /ID [<0101> <0101>]";
    // The bytes after %%EOF; adding one more newline is reported as data after the end.
    std::string after_eof = "\n";
};

// Catalog 1, pages 2, page 3, content 4, metadata 5, with a correct table.
std::string make_pdf(const PdfParts& parts = {}) {
    const std::string xmp = xmp_for(parts.profile);
    // The content data is "q\nQ\n" followed by the newline before endstream, so a /Length of 5
    // also takes in that newline and is reported as wrong.
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R /Metadata 5 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> /Contents 4 0 R >>",
        "<< /Length " + parts.content_length + " >>\nstream\nq\nQ\n\nendstream",
        "<< /Type /Metadata /Subtype /XML /Length " + std::to_string(xmp.size()) + " >>\nstream\n" + xmp +
            "\nendstream",
    };
    // The bodies are passed in order with the header, trailer ID and trailing bytes.
    return testing::pdf_from_bodies(bodies, parts.header, parts.trailer_id, parts.after_eof);
}

// A byte view over the string's data; the string must stay alive while the span is used.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The stages the callback saw, in order, whether the run stopped, and the stream-safety facts at
// its end.
struct Staged {
    std::vector<S> stages;
    bool stopped = false;
    StreamSafetySummary stream_safety;
};

// Prepares the file, adds its syntax facts, then runs the staged inspection for the PDF/A-1b plan,
// recording each stage and asking to stop at `stop_at`; with no stop stage, every stage continues.
Staged run_staged(const std::string& pdf, std::optional<S> stop_at) {
    const SafetyLimits limits;
    auto prepared = prepare_for_validation_with_font_summary(bytes_of(pdf), limits);
    EXPECT_TRUE(prepared.ok());
    auto syntax = with_syntax(*prepared, bytes_of(pdf), limits);
    EXPECT_TRUE(syntax.ok());
    Staged result;
    StageCallback callback = [&](S stage, const PdfDocument&,
                                 const InspectionSummary&) -> Result<StageDecision, PdfError> {
        result.stages.push_back(stage);
        return stop_at == stage ? StageDecision::Stop : StageDecision::Continue;
    };
    // The preparation is moved into the staged run, after `with_syntax` has already read it.
    auto outcome = into_inspections_with_syntax_staged(std::move(prepared).value(), bytes_of(pdf), limits, *syntax,
                                                       InspectionPlan::for_profile(P::PdfA1b), callback);
    EXPECT_TRUE(outcome.ok());
    result.stopped = outcome->stopped;
    result.stream_safety = outcome->summary.stream_safety;
    return result;
}

TEST(DispatchPipeline, StagesInOrderAndStopping) {
    PdfParts parts;
    // Makes the content stream's /Length wrong, so the stream-safety facts name object 4.
    parts.content_length = "5";  // one more than the data
    const std::string pdf = make_pdf(parts);

    Staged all = run_staged(pdf, std::nullopt);
    // The full order of stages when the callback never stops the run.
    EXPECT_EQ(all.stages, (std::vector<S>{S::DocumentFeatures, S::Content, S::IccBased, S::XObjects, S::Graphics,
                                          S::Actions, S::Forms, S::Annotations, S::DocumentFeaturesComplete,
                                          S::StreamSafety, S::UnicodeNames, S::Complete}));
    EXPECT_FALSE(all.stopped);
    EXPECT_EQ(all.stream_safety.invalid_lengths, (std::vector<PdfObjectId>{n(4)}));

    // Stopping at Content: the stream-safety inspector never runs.
    Staged early = run_staged(pdf, S::Content);
    EXPECT_EQ(early.stages, (std::vector<S>{S::DocumentFeatures, S::Content}));
    EXPECT_TRUE(early.stopped);
    // The stream facts stay empty because their inspector runs after Content.
    EXPECT_TRUE(early.stream_safety.invalid_lengths.empty());

    // Stopping at StreamSafety still delivers its facts, so they are filled before that callback
    // runs.
    Staged late = run_staged(pdf, S::StreamSafety);
    EXPECT_EQ(late.stages.back(), S::StreamSafety);
    EXPECT_TRUE(late.stopped);
    EXPECT_EQ(late.stream_safety.invalid_lengths, (std::vector<PdfObjectId>{n(4)}));
}

TEST(DispatchPipeline, CallbackErrorsAndUnavailableContent) {
    const std::string pdf = make_pdf();
    const SafetyLimits limits;
    auto prepared = prepare_for_validation_with_font_summary(bytes_of(pdf), limits);
    ASSERT_TRUE(prepared.ok());
    auto syntax = with_syntax(*prepared, bytes_of(pdf), limits);
    ASSERT_TRUE(syntax.ok());

    int calls = 0;
    // A callback that counts its calls and always returns an error.
    StageCallback failing = [&](S, const PdfDocument&, const InspectionSummary&) -> Result<StageDecision, PdfError> {
        ++calls;
        return PdfError::with_limit(PdfError::Kind::FormInvocationLimit, 3);
    };
    // The preparation is passed by copy here, so it stays usable for the locked run below.
    auto outcome = into_inspections_with_syntax_staged(*prepared, bytes_of(pdf), limits, *syntax,
                                                       InspectionPlan::for_profile(P::PdfA2b), failing);
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().kind, PdfError::Kind::FormInvocationLimit);
    // The error ends the run at the first callback.
    EXPECT_EQ(calls, 1);

    // Content that cannot be read: no callback, and the header facts are kept.
    ValidationPreparation locked = std::move(prepared).value();
    locked.normalized.encrypted = true;
    locked.normalized.encrypted_content_unavailable = true;
    calls = 0;
    outcome = into_inspections_with_syntax_staged(std::move(locked), bytes_of(pdf), limits, *syntax,
                                                  InspectionPlan::for_profile(P::PdfA2b), failing);
    ASSERT_TRUE(outcome.ok());
    // No callback runs, the run is not stopped, the header facts survive and no stream facts are
    // gathered.
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(outcome->stopped);
    EXPECT_TRUE(outcome->summary.header.has_valid_header);
    EXPECT_TRUE(outcome->summary.stream_safety.invalid_lengths.empty());
}

// Each case breaks one part of the file and lists the PDF/A-1b ids that exhaustive mode must
// report.
TEST(DispatchDrivers, LazyAgreesWithExhaustive) {
    struct Case {
        const char* what;
        PdfParts parts;
        std::vector<std::string> rules_1b;
    };
    std::vector<Case> cases;
    cases.push_back({"valid", {}, {}});
    {
        PdfParts p;
        // A space before the line end makes the header line nine bytes long, which PDF/A-1b
        // reports.
        p.header = "%PDF-1.7 \n%\xE2\xE3\xCF\xD3\n";
        cases.push_back({"nine-byte header line", p, {"PDFA1B-HEADER-001"}});
    }
    {
        PdfParts p;
        // An empty ID part leaves the trailer without /ID.
        p.trailer_id = "";
        cases.push_back({"no trailer ID", p, {"PDFA1B-TRAILER-ID-001"}});
    }
    {
        PdfParts p;
        // One more than the four data bytes.
        p.content_length = "5";
        cases.push_back({"wrong Length", p, {"PDFA1B-STREAM-LENGTH-001"}});
    }
    {
        PdfParts p;
        // A second newline after %%EOF is data past the end.
        p.after_eof = "\n\n";
        cases.push_back({"data after %%EOF", p, {"PDFA1B-POST-EOF-DATA-001"}});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto report =
            validate_bytes_with_mode(bytes_of(make_pdf(c.parts)), P::PdfA1b, SafetyLimits{}, ValidationMode::Exhaustive);
        ASSERT_TRUE(report.ok()) << report.error().message();
        std::vector<std::string> got;
        for (const auto& f : report->failures) got.push_back(f.rule_id);
        EXPECT_EQ(got, c.rules_1b);
        // Each profile gets a file whose XMP declares it; lazy compliance must match both the
        // expectation and the exhaustive run.
        for (P p : {P::PdfA1b, P::PdfA2b, P::PdfA3u}) {
            PdfParts parts = c.parts;
            parts.profile = p;
            const std::string pdf = make_pdf(parts);
            auto lazy = validate_bytes_lazy(bytes_of(pdf), p, SafetyLimits{});
            ASSERT_TRUE(lazy.ok());
            EXPECT_EQ(lazy->profile, p);
            EXPECT_EQ(lazy->is_compliant, c.rules_1b.empty()) << display_name(p);
            auto exhaustive = validate_bytes_with_mode(bytes_of(pdf), p, SafetyLimits{}, ValidationMode::Exhaustive);
            ASSERT_TRUE(exhaustive.ok());
            EXPECT_EQ(exhaustive->is_compliant, lazy->is_compliant) << display_name(p);
        }
    }
}

// ---------------------------------------------------------------------------
// Inspection plans

TEST(DispatchPlan, FeatureDemandAndInitialPlan) {
    // The feature demand each profile starts with; PdfA2u matches PdfA2b and PdfA3u matches
    // PdfA3b, and each "a" level equals its "b" level plus 0x000B.
    const std::vector<std::pair<P, FeatureDemand>> table = {
        {P::PdfA1b, 0x0080}, {P::PdfA1a, 0x008B}, {P::PdfA2b, 0x0E64}, {P::PdfA2a, 0x0E6F}, {P::PdfA2u, 0x0E64},
        {P::PdfA3b, 0x1664}, {P::PdfA3a, 0x166F}, {P::PdfA3u, 0x1664}, {P::PdfUa1, 0x0333},
    };
    for (const auto& [profile, demand] : table) {
        SCOPED_TRACE(display_name(profile));
        const InspectionPlan plan = InspectionPlan::for_profile(profile);
        EXPECT_EQ(plan.document_features, demand);
        // Unicode-name inspection is required up front only for PDF/A-2 and PDF/A-3; elsewhere it
        // stays undecided.
        EXPECT_EQ(plan.unicode_names, is_pdfa_2_or_3(profile) ? InspectionNeed::Required : InspectionNeed::Unknown);
        // Every other inspection stays Unknown until facts about the content are known.
        for (InspectionNeed need : {plan.font_details, plan.xobjects, plan.annotations, plan.forms, plan.actions}) {
            EXPECT_EQ(need, InspectionNeed::Unknown);
        }
    }
}

TEST(DispatchPlan, AfterFacts) {
    using N = InspectionNeed;
    // An unknown need becomes Required on a true fact, NotApplicable on a false one, and stays
    // Unknown with no fact; a need that is already decided does not change.
    EXPECT_EQ(InspectionPlan::after_fact(N::Unknown, true), N::Required);
    EXPECT_EQ(InspectionPlan::after_fact(N::Unknown, false), N::NotApplicable);
    EXPECT_EQ(InspectionPlan::after_fact(N::Unknown, std::nullopt), N::Unknown);
    EXPECT_EQ(InspectionPlan::after_fact(N::Required, false), N::Required);
    EXPECT_EQ(InspectionPlan::after_fact(N::NotApplicable, true), N::NotApplicable);

    // The five facts fall in the order fonts, XObjects, annotations, forms, actions: false gives
    // NotApplicable, true gives Required, and no fact leaves Unknown.
    const InspectionPlan plan =
        InspectionPlan::for_profile(P::PdfA2u).after_content_discovery(false, true, std::nullopt, true, false);
    EXPECT_EQ(plan.font_details, N::NotApplicable);
    EXPECT_EQ(plan.xobjects, N::Required);
    EXPECT_EQ(plan.annotations, N::Unknown);
    EXPECT_EQ(plan.forms, N::Required);
    EXPECT_EQ(plan.actions, N::NotApplicable);
    // Content discovery leaves the Unicode-name need and the feature demand as for_profile set
    // them.
    EXPECT_EQ(plan.unicode_names, N::Required);
    EXPECT_EQ(plan.document_features, 0x0E64);
}

}  // namespace
}  // namespace orlune
