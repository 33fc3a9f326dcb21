// The inspector run: the inspector order and the facts each completes, the
// errors that end a run, content that cannot be read, and how content
// execution settles the plan.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/generated_pdfs.h"
#include "orlune/api/validation.h"
#include "orlune/inspection/inspection.h"

namespace orlune {
namespace {

using testing::bytes_of;
using testing::make_pdf;
using testing::PdfParts;

PdfObjectId n(std::uint32_t v, std::uint16_t g = 0) { return PdfObjectId{v, g}; }

InspectionPlan plan_of(FeatureDemand features, InspectionNeed unicode_names = InspectionNeed::Unknown) {
    InspectionPlan plan;
    plan.document_features = features;
    plan.unicode_names = unicode_names;
    return plan;
}

TEST(InspectionRun, InspectorsRunInOrderCompletingTheirFacts) {
    // Every fact an entry may read is complete before any inspector or
    // completed by exactly one of them, so a lazy run judges every entry.
    FactSet seen = kFactsBeforeInspectors;
    for (const Inspector& inspector : inspector_order()) {
        EXPECT_FALSE(seen.contains(inspector.completes)) << inspector.name;
        seen = seen | FactSet{inspector.completes};
    }
    EXPECT_EQ(seen, FactSet::all());

    PdfParts parts;
    parts.content_length = "5";  // one more than the data
    const std::string pdf = make_pdf(parts);
    const SafetyLimits limits;
    auto prepared = prepare_for_validation_with_font_summary(bytes_of(pdf), limits);
    ASSERT_TRUE(prepared.ok());
    auto syntax = with_syntax(*prepared, bytes_of(pdf), limits);
    ASSERT_TRUE(syntax.ok());
    InspectionRun run(std::move(prepared).value(), bytes_of(pdf), limits, *syntax,
                      plan_of(0x0080));
    EXPECT_EQ(run.complete(), kFactsBeforeInspectors);
    EXPECT_TRUE(run.summary().header.has_valid_header);
    for (const Inspector& inspector : inspector_order()) {
        SCOPED_TRACE(inspector.name);
        ASSERT_FALSE(run.finished());
        // The stream-safety summary is filled by its inspector, not before.
        EXPECT_EQ(run.summary().stream_safety.invalid_lengths.empty(), !run.complete().contains(Fact::StreamSafety));
        ASSERT_FALSE(run.run_next().has_value());
        EXPECT_TRUE(run.complete().contains(inspector.completes));
    }
    EXPECT_TRUE(run.finished());
    EXPECT_EQ(run.complete(), FactSet::all());
    EXPECT_EQ(run.summary().stream_safety.invalid_lengths, (std::vector<PdfObjectId>{n(4)}));
    // Content execution refined the plan: no fonts on the page.
    EXPECT_EQ(run.plan().font_details, InspectionNeed::NotApplicable);
}

TEST(InspectionRun, InspectorErrorsAndUnavailableContent) {
    PdfParts parts;
    parts.content = std::string(64, ' ') + "q\nQ\n";
    const std::string pdf = make_pdf(parts);
    SafetyLimits limits;
    limits.max_total_decoded_content_size = 16;
    auto prepared = prepare_for_validation_with_font_summary(bytes_of(pdf), limits);
    ASSERT_TRUE(prepared.ok());
    auto syntax = with_syntax(*prepared, bytes_of(pdf), limits);
    ASSERT_TRUE(syntax.ok());
    {
        InspectionRun run(*prepared, bytes_of(pdf), limits, *syntax, plan_of(0x0E64, InspectionNeed::Required));
        EXPECT_FALSE(run.run_next().has_value());  // document features
        auto error = run.run_next();               // content
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind, PdfError::Kind::TotalContentDecodeLimit);
    }

    // Content that cannot be read: no inspector runs, every fact is final
    // at once, and the header facts are kept.
    ValidationPreparation locked = std::move(prepared).value();
    locked.normalized.encrypted = true;
    locked.normalized.encrypted_content_unavailable = true;
    InspectionRun run(std::move(locked), bytes_of(pdf), limits, *syntax, plan_of(0x0E64, InspectionNeed::Required));
    EXPECT_TRUE(run.finished());
    EXPECT_EQ(run.complete(), FactSet::all());
    EXPECT_FALSE(run.run_all().has_value());
    EXPECT_TRUE(run.summary().header.has_valid_header);
    EXPECT_TRUE(run.summary().content.untagged_content.empty());
}

TEST(InspectionPlan, AfterFacts) {
    using N = InspectionNeed;
    EXPECT_EQ(InspectionPlan::after_fact(N::Unknown, true), N::Required);
    EXPECT_EQ(InspectionPlan::after_fact(N::Unknown, false), N::NotApplicable);
    EXPECT_EQ(InspectionPlan::after_fact(N::Unknown, std::nullopt), N::Unknown);
    EXPECT_EQ(InspectionPlan::after_fact(N::Required, false), N::Required);
    EXPECT_EQ(InspectionPlan::after_fact(N::NotApplicable, true), N::NotApplicable);

    const InspectionPlan plan =
        plan_of(0x0E64, InspectionNeed::Required).after_content_discovery(false, true, std::nullopt, true, false);
    EXPECT_EQ(plan.font_details, N::NotApplicable);
    EXPECT_EQ(plan.xobjects, N::Required);
    EXPECT_EQ(plan.annotations, N::Unknown);
    EXPECT_EQ(plan.forms, N::Required);
    EXPECT_EQ(plan.actions, N::NotApplicable);
    EXPECT_EQ(plan.unicode_names, N::Required);
    EXPECT_EQ(plan.document_features, 0x0E64);
}

}  // namespace
}  // namespace orlune
