// The rule dispatch: exhaustive, and lazy as facts become complete, over
// hand-made facts; the lazy and exhaustive drivers agreeing over generated
// files and fixtures.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "support/content_fixtures.h"
#include "support/generated_pdfs.h"
#include "support/validation_fixtures.h"
#include "orlune/api/validation.h"
#include "orlune/document/document.h"
#include "orlune/dispatch/dispatch.h"
#include "orlune/inspection/inspection.h"

namespace orlune {
namespace {

using P = ValidationProfile;

// Builds an object id whose generation is 0 unless one is given.
PdfObjectId n(std::uint32_t v, std::uint16_t g = 0) { return PdfObjectId{v, g}; }

// Collects rule ids in the order the failures were reported, so comparisons also check the order.
std::vector<std::string> ids(const ValidationFailures& f) {
    std::vector<std::string> out;
    for (const auto& e : f.entries) out.push_back(e.rule_id);
    return out;
}

// ---------------------------------------------------------------------------
// The dispatch over hand-made facts

// A document whose facts pass every rule of `profile` that the dispatch
// evaluates from the document alone, its XMP identification included.
PdfDocument good_document(P profile = P::PdfA1b) {
    PdfDocument doc;
    XmpMetadata xmp;
    // Profiles with a PDF/A part get PDF/A identification; any other profile gets PDF/UA
    // identification with part 1.
    if (auto part = pdfa_part(profile)) {
        xmp.pdfa_identification_present = true;
        xmp.pdfa_parts = {std::to_string(*part)};
        // pdfa_conformance gives a lowercase letter, and subtracting 'a' then adding 'A'
        // upper-cases it, so a conformance of b is written as B.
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
    // Both trailer ID entries equal the summary's last_trailer_id, a, so the trailer rules pass.
    doc.trailer_id = std::vector<std::string>{"a", "a"};
    return doc;
}

// Sets header, structure tree, viewer preference and mark-info facts to passing values; every
// other fact keeps its default.
InspectionSummary good_summary() {
    InspectionSummary s;
    s.header.has_valid_header = true;
    s.header.has_pdf_1_0_to_1_7_header = true;
    s.header.has_binary_comment = true;
    s.header.last_trailer_id = "a";
    s.document_features.struct_tree_root_present = s.document_features.struct_tree_root_valid = true;
    s.document_features.viewer_preferences_is_dictionary = true;
    s.document_features.display_doc_title = true;
    s.document_features.mark_info_is_dictionary = true;
    s.document_features.marked = true;
    return s;
}

TEST(DispatchSequence, NothingFailsOnGoodFacts) {
    // Profiles are reached by casting each index from 0 to kProfileCount - 1.
    for (int p = 0; p < kProfileCount; ++p) {
        for (ValidationMode mode : {ValidationMode::Exhaustive, ValidationMode::Lazy}) {
            ValidationFailures out =
                collect_validation_failures(good_document(static_cast<P>(p)), good_summary(), static_cast<P>(p), mode);
            EXPECT_TRUE(out.empty()) << p;
        }
    }
}

TEST(DispatchSequence, LazyStopsAfterTheHeaderStep) {
    PdfDocument doc = good_document();
    doc.catalog_present = false;
    doc.catalog_metadata = CatalogMetadataStream{};
    doc.trailer_id.reset();
    InspectionSummary s;  // every header fact false, no trailer ID
    s.header.has_post_eof_data = true;
    // A bad stream length is only judged once the stream inspector has run, so the lazy run never
    // reaches it here.
    s.stream_safety.invalid_lengths = {n(4)};

    ValidationFailures lazy = collect_validation_failures(doc, s, P::PdfA1b, ValidationMode::Lazy);
    // The three header rules are one step.
    EXPECT_EQ(ids(lazy), (std::vector<std::string>{"PDFA1B-HEADER-001", "PDFA1B-HEADER-BINARY-COMMENT-001",
                                                   "PDFA1B-POST-EOF-DATA-001"}));
    // failed_checks is 3, counting only the failures the lazy run reported.
    EXPECT_EQ(lazy.failed_checks, 3u);

    // Exhaustive mode reports every failure in order: the three header rules, then trailer ID,
    // catalog, metadata structure and stream length.
    ValidationFailures all = collect_validation_failures(doc, s, P::PdfA1b, ValidationMode::Exhaustive);
    EXPECT_EQ(ids(all), (std::vector<std::string>{"PDFA1B-HEADER-001", "PDFA1B-HEADER-BINARY-COMMENT-001",
                                                  "PDFA1B-POST-EOF-DATA-001", "PDFA1B-TRAILER-ID-001",
                                                  "PDFA1B-CATALOG-001", "PDFA1B-METADATA-STRUCTURE-001",
                                                  "PDFA1B-STREAM-LENGTH-001"}));

    // The lazy runner, before any inspector, gives the same header failures.
    LazyRuleRun run(P::PdfA1b);
    // The facts known before any inspector already suffice for the run to stop on the header step.
    run.advance(doc, s, kFactsBeforeInspectors);
    EXPECT_TRUE(run.stopped());
    EXPECT_EQ(ids(run.failures()), ids(lazy));

    // With a good header the lazy run stops at the trailer step.
    s.header = good_summary().header;
    s.header.last_trailer_id.reset();
    // Under PDF/A-2b the trailer failure still carries a PDFA1B- id.
    lazy = collect_validation_failures(doc, s, P::PdfA2b, ValidationMode::Lazy);
    EXPECT_EQ(ids(lazy), (std::vector<std::string>{"PDFA1B-TRAILER-ID-001"}));
    // Then at the catalog.
    doc.trailer_id = std::vector<std::string>{"a", "a"};
    s.header.last_trailer_id = "a";
    lazy = collect_validation_failures(doc, s, P::PdfA2b, ValidationMode::Lazy);
    EXPECT_EQ(ids(lazy), (std::vector<std::string>{"PDFA1B-CATALOG-001"}));
}

TEST(DispatchSequence, LinearizedTrailerRuleIsPdfA1Only) {
    InspectionSummary s = good_summary();
    s.header.is_linearized = true;
    s.header.has_first_linearized_trailer_id = true;
    s.header.first_linearized_trailer_id = "a";
    s.header.last_trailer_id = "b";
    PdfDocument doc = good_document();
    doc.catalog_present = false;
    // The first linearized trailer ID, a, differs from the last, b. PDF/A-1a stops on that rule
    // before reaching the missing catalog, while PDF/A-3b skips the rule and stops at the catalog.
    EXPECT_EQ(ids(collect_validation_failures(doc, s, P::PdfA1a, ValidationMode::Lazy)),
              (std::vector<std::string>{"PDFA1B-LINEARIZED-TRAILER-ID-001"}));
    EXPECT_EQ(ids(collect_validation_failures(doc, s, P::PdfA3b, ValidationMode::Lazy)),
              (std::vector<std::string>{"PDFA1B-CATALOG-001"}));
}

TEST(DispatchSequence, EncryptedWithoutContentReportsOnlyEncryption) {
    PdfDocument doc;
    doc.encrypted = true;
    doc.encrypted_content_unavailable = true;
    InspectionSummary s;  // a failing header too
    s.stream_safety.invalid_lengths = {n(4)};
    // Despite a failing header and a bad stream length, only the encryption rule is reported, with
    // failed_checks 1, in both modes. The lazy runner given every fact at once agrees.
    for (ValidationMode mode : {ValidationMode::Exhaustive, ValidationMode::Lazy}) {
        ValidationFailures out = collect_validation_failures(doc, s, P::PdfA2u, mode);
        EXPECT_EQ(ids(out), (std::vector<std::string>{"PDFA1B-ENCRYPTION-001"}));
        EXPECT_EQ(out.failed_checks, 1u);
    }
    LazyRuleRun run(P::PdfA2u);
    run.advance(doc, s, FactSet::all());
    EXPECT_EQ(ids(run.failures()), (std::vector<std::string>{"PDFA1B-ENCRYPTION-001"}));
}

// The facts complete after each inspector, in the inspector order.
std::vector<FactSet> completions() {
    // Each element is the previous one joined with the facts the next inspector completes. Element
    // k holds what is known after the first k inspectors; element 0 holds what is known before
    // any.
    std::vector<FactSet> out = {kFactsBeforeInspectors};
    for (const Inspector& inspector : inspector_order()) out.push_back(out.back() | FactSet{inspector.completes});
    return out;
}

// The name of the inspector after which the lazy runner stopped ("" when it
// stopped before any), with its failures.
std::pair<std::string, std::vector<std::string>> lazy_stop(const PdfDocument& doc, const InspectionSummary& s,
                                                           P profile) {
    LazyRuleRun run(profile);
    const std::vector<FactSet> steps = completions();
    for (std::size_t k = 0; k < steps.size(); ++k) {
        run.advance(doc, s, steps[k]);
        if (run.stopped()) {
            // Step k > 0 follows inspector k - 1 in inspector_order, whose name is reported; step
            // 0 gives the empty name.
            return {k == 0 ? std::string() : std::string(inspector_order()[k - 1].name), ids(run.failures())};
        }
    }
    // never marks a run that got through every step without stopping.
    return {"never", {}};
}

TEST(DispatchLazy, EachEntryRunsOnceItsFactsAreComplete) {
    struct Case {
        const char* what;
        P profile;
        std::function<void(PdfDocument&, InspectionSummary&)> defect;
        std::string stops_after;
        std::vector<std::string> failures;
    };
    // Each defect breaks one fact among otherwise passing facts. The expected stop is the
    // inspector whose completed facts let the failing rule be judged: an Info mismatch stops
    // before any inspector, while integer range waits for content.
    const std::vector<Case> cases = {
        {"nothing wrong", P::PdfA2b, [](PdfDocument&, InspectionSummary&) {}, "never", {}},
        {"an Info mismatch needs no inspector", P::PdfA1b,
         [](PdfDocument& d, InspectionSummary&) { d.info["Producer"] = "x"; }, "", {"PDFA1B-INFO-PRODUCER-001"}},
        {"value limits need the content values", P::PdfA1b,
         [](PdfDocument&, InspectionSummary& s) { s.object_limits.out_of_range_integers = {n(6)}; }, "content",
         {"PDFA1B-INTEGER-RANGE-001"}},
        {"stream rules wait for the stream inspector", P::PdfA1b,
         [](PdfDocument&, InspectionSummary& s) { s.stream_safety.invalid_lengths = {n(4)}; }, "stream safety",
         {"PDFA1B-STREAM-LENGTH-001"}},
        {"Unicode names wait for their walk", P::PdfA3u,
         [](PdfDocument&, InspectionSummary& s) { s.unicode_names.failures = {{"name", n(3)}}; }, "Unicode names",
         {"PDFA1B-UNICODE-NAME-001"}},
        {"an early failure hides the later ones", P::PdfA1b,
         [](PdfDocument&, InspectionSummary& s) {
             s.header.has_binary_comment = false;
             s.stream_safety.invalid_lengths = {n(4)};
         },
         "", {"PDFA1B-HEADER-BINARY-COMMENT-001"}},
        {"PDF/UA-1 metadata language needs the catalog's Lang", P::PdfUa1,
         [](PdfDocument& d, InspectionSummary&) { d.xmp->lang_alt_without_x_default = true; }, "document features",
         {"PDFUA1-METADATA-LANGUAGE-001"}},
        {"PDF/UA-1 tagging needs the content", P::PdfUa1,
         [](PdfDocument&, InspectionSummary& s) { s.content.untagged_content.push_back({"path painting", n(4)}); },
         "content", {"PDFUA1-CONTENT-TAGGING-001"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PdfDocument doc = good_document(c.profile);
        InspectionSummary s = good_summary();
        c.defect(doc, s);
        const auto [stops_after, failures] = lazy_stop(doc, s, c.profile);
        EXPECT_EQ(stops_after, c.stops_after);
        EXPECT_EQ(failures, c.failures);
        // Exhaustive mode finds the same first failure.
        const ValidationFailures all = collect_validation_failures(doc, s, c.profile, ValidationMode::Exhaustive);
        // Exhaustive mode may add failures from later steps, so only whether any failure exists is
        // compared.
        EXPECT_EQ(all.empty(), c.failures.empty());
    }
}

TEST(DispatchSequence, PdfUaUsesItsOwnRules) {
    InspectionSummary s = good_summary();
    s.header.has_pdf_1_0_to_1_7_header = false;  // %PDF-2.0
    s.header.has_binary_comment = false;
    s.header.has_post_eof_data = true;
    s.header.last_trailer_id.reset();
    s.stream_safety.invalid_lengths = {n(4)};
    s.object_limits.out_of_range_integers = {n(6)};
    PdfDocument doc = good_document(P::PdfUa1);
    doc.trailer_id.reset();
    doc.catalog_metadata = CatalogMetadataStream{};
    doc.catalog_present = false;

    // Header line, binary comment, post-EOF data, trailer ID, stream length, integer range and
    // catalog facts all fail. Even so, PDF/UA-1 reports only its header and metadata-structure
    // rules, and lazy mode stops after the header.
    ValidationFailures all = collect_validation_failures(doc, s, P::PdfUa1, ValidationMode::Exhaustive);
    EXPECT_EQ(ids(all), (std::vector<std::string>{"PDFUA1-HEADER-001", "PDFUA1-METADATA-STRUCTURE-001"}));
    ValidationFailures lazy = collect_validation_failures(doc, s, P::PdfUa1, ValidationMode::Lazy);
    EXPECT_EQ(ids(lazy), (std::vector<std::string>{"PDFUA1-HEADER-001"}));

    // The same facts under PDF/A never give a PDFUA1- id.
    for (int p = 0; p < 8; ++p) {
        // Each index below 8 is cast to a profile, and every failure it reports must carry a
        // PDFA1B- or PDFA1A- id.
        const ValidationFailures pdfa =
            collect_validation_failures(doc, s, static_cast<P>(p), ValidationMode::Exhaustive);
        EXPECT_FALSE(pdfa.empty());
        for (const auto& e : pdfa.entries) {
            EXPECT_TRUE(e.rule_id.starts_with("PDFA1B-") || e.rule_id.starts_with("PDFA1A-")) << e.rule_id;
        }
    }
}

// ---------------------------------------------------------------------------
// The drivers, over generated files

using testing::bytes_of;
using testing::make_pdf;
using testing::PdfParts;

// The verdict, or the error message, of one mode.
std::string verdict(const std::string& pdf, std::optional<P> profile, ValidationMode mode,
                    const SafetyLimits& limits = {}) {
    // Lazy mode has its own entry point; other modes go through validate_bytes_with_mode. Errors
    // become text prefixed with error: so that verdicts and errors compare as plain strings.
    if (mode == ValidationMode::Lazy) {
        auto lazy = validate_bytes_lazy(bytes_of(pdf), profile, limits);
        if (!lazy.ok()) return "error: " + lazy.error().message();
        return lazy->is_compliant ? "compliant" : "not compliant";
    }
    auto report = validate_bytes_with_mode(bytes_of(pdf), profile, limits, mode);
    if (!report.ok()) return "error: " + report.error().message();
    return report->is_compliant ? "compliant" : "not compliant";
}

// Variants of the generated file, each with the rules it breaks under PDF/A-1b.
struct Variant {
    std::string what;
    PdfParts parts;
    std::vector<std::string> rules_1b;
};

// Each variant changes one part of the default generated file.
std::vector<Variant> variants() {
    std::vector<Variant> out;
    out.push_back({"valid", {}, {}});
    {
        PdfParts p;
        // The space after the version makes the first line nine bytes: %PDF-1.7 and a space.
        p.header = "%PDF-1.7 \n%\xE2\xE3\xCF\xD3\n";
        out.push_back({"nine-byte header line", p, {"PDFA1B-HEADER-001"}});
    }
    {
        PdfParts p;
        // An empty trailer_id gives a file with no trailer ID.
        p.trailer_id = "";
        out.push_back({"no trailer ID", p, {"PDFA1B-TRAILER-ID-001"}});
    }
    {
        PdfParts p;
        // A declared /Length of 5 that does not match the content gives the stream-length failure.
        p.content_length = "5";
        out.push_back({"wrong Length", p, {"PDFA1B-STREAM-LENGTH-001"}});
    }
    {
        PdfParts p;
        p.after_eof = "\n\n";
        out.push_back({"data after %%EOF", p, {"PDFA1B-POST-EOF-DATA-001"}});
    }
    {
        PdfParts p;
        p.content = "0 0 10 10 re f\n";  // untagged for PDF/UA-1
        out.push_back({"untagged painting", p, {"PDFA1B-DEVICE-GRAY-001"}});  // default grey, no output intent
    }
    return out;
}

TEST(DispatchDrivers, LazyAgreesWithExhaustive) {
    for (const auto& c : variants()) {
        SCOPED_TRACE(c.what);
        // The exhaustive run on the file made for PDF/A-1b must give exactly the listed rules, in
        // order.
        auto report =
            validate_bytes_with_mode(bytes_of(make_pdf(c.parts)), P::PdfA1b, SafetyLimits{}, ValidationMode::Exhaustive);
        ASSERT_TRUE(report.ok()) << report.error().message();
        std::vector<std::string> got;
        for (const auto& f : report->failures) got.push_back(f.rule_id);
        EXPECT_EQ(got, c.rules_1b);
        // The same variant, declaring each of three PDF/A profiles, must be compliant exactly when
        // it breaks no PDF/A-1b rule, and both modes must agree.
        for (P p : {P::PdfA1b, P::PdfA2b, P::PdfA3u}) {
            PdfParts parts = c.parts;
            parts.profile = p;
            const std::string pdf = make_pdf(parts);
            const std::string lazy = verdict(pdf, p, ValidationMode::Lazy);
            EXPECT_EQ(lazy, c.rules_1b.empty() ? "compliant" : "not compliant") << display_name(p);
            EXPECT_EQ(lazy, verdict(pdf, p, ValidationMode::Exhaustive)) << display_name(p);
        }
    }
    // The PDF/UA-1 tagging rule fails on the painting, found by content execution.
    PdfParts untagged;
    untagged.profile = P::PdfUa1;
    untagged.content = "0 0 10 10 re f\n";
    EXPECT_EQ(verdict(make_pdf(untagged), P::PdfUa1, ValidationMode::Lazy), "not compliant");
    // With no painting and a structure tree root in the catalog, the same file passes PDF/UA-1.
    untagged.content = "q\nQ\n";
    untagged.catalog_extra = " /StructTreeRoot << /Type /StructTreeRoot >>";
    EXPECT_EQ(verdict(make_pdf(untagged), P::PdfUa1, ValidationMode::Lazy), "compliant");
}

// Every end-to-end fixture under every profile, and under its declared one:
// the same verdict in both modes. When exhaustive validation ends with an
// error, lazy validation ends with the same error or answers no (a failing
// rule may be judged before the inspector that meets the error).
TEST(DispatchDrivers, LazyAgreesWithExhaustiveOnEveryFixture) {
    // The fixtures are extended with every variant declaring every profile.
    std::vector<testing::Fixture> fixtures = testing::validation_fixtures();
    for (const auto& v : variants()) {
        for (int p = 0; p < kProfileCount; ++p) {
            PdfParts parts = v.parts;
            parts.profile = static_cast<P>(p);
            fixtures.push_back({v.what + " declaring " + display_name(parts.profile), make_pdf(parts)});
        }
    }
    // An empty profile validates against the profile the file declares.
    std::vector<std::optional<P>> profiles = {std::nullopt};
    for (int p = 0; p < kProfileCount; ++p) profiles.push_back(static_cast<P>(p));
    std::size_t compliant = 0, not_compliant = 0, errors = 0;
    for (const auto& fixture : fixtures) {
        for (const auto& profile : profiles) {
            SCOPED_TRACE(fixture.name + " as " + (profile ? display_name(*profile) : "declared"));
            const std::string exhaustive = verdict(fixture.bytes, profile, ValidationMode::Exhaustive);
            const std::string lazy = verdict(fixture.bytes, profile, ValidationMode::Lazy);
            if (exhaustive.starts_with("error: ")) {
                ++errors;
                EXPECT_TRUE(lazy == exhaustive || lazy == "not compliant") << exhaustive << " / " << lazy;
            } else {
                ++(exhaustive == "compliant" ? compliant : not_compliant);
                EXPECT_EQ(lazy, exhaustive);
            }
        }
    }
    // Each outcome must occur at least once, so the comparisons above cover compliant, failing and
    // erroring runs.
    EXPECT_GT(compliant, 0u);
    EXPECT_GT(not_compliant, 0u);
    EXPECT_GT(errors, 0u);
}

TEST(DispatchDrivers, LazyFailureBeforeInspectorsStillMeetsContentLimits) {
    PdfParts parts;
    parts.trailer_id = "";  // fails before any inspector runs
    // 64 spaces plus q, Q and their line breaks make 68 decoded bytes, more than the limit of 16.
    parts.content = std::string(64, ' ') + "q\nQ\n";
    const std::string pdf = make_pdf(parts);
    SafetyLimits limits;
    limits.max_total_decoded_content_size = 16;
    // Both modes must end with the limit error; the lazy run does not return its early
    // not-compliant verdict instead.
    const std::string expected = "error: content streams exceed the total decoded-size limit of 16 bytes";
    EXPECT_EQ(verdict(pdf, P::PdfA2b, ValidationMode::Exhaustive, limits), expected);
    EXPECT_EQ(verdict(pdf, P::PdfA2b, ValidationMode::Lazy, limits), expected);
}


}  // namespace
}  // namespace orlune
