// The preparation pipeline: every inspector runs once, in a fixed order, into
// one InspectionSummary; after each stage a callback may stop the run.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "orlune/content/content_support.h"
#include "orlune/document/document.h"
#include "orlune/api/error.h"
#include "orlune/api/limits.h"
#include "orlune/syntax/object_limits.h"
#include "orlune/syntax/stream_safety.h"
#include "orlune/syntax/syntax.h"
#include "orlune/content/unicode_names.h"

namespace orlune {

enum class InspectionNeed : std::uint8_t { Required, NotApplicable, Unknown };

// What the document-features inspector collects, as a set of bits.
using FeatureDemand = std::uint16_t;
FeatureDemand feature_demand(ValidationProfile profile);

struct InspectionPlan {
    FeatureDemand document_features = 0;
    InspectionNeed font_details = InspectionNeed::Unknown;
    InspectionNeed xobjects = InspectionNeed::Unknown;
    InspectionNeed annotations = InspectionNeed::Unknown;
    InspectionNeed forms = InspectionNeed::Unknown;
    InspectionNeed actions = InspectionNeed::Unknown;
    InspectionNeed unicode_names = InspectionNeed::Unknown;

    static InspectionPlan for_profile(ValidationProfile profile);
    static InspectionNeed after_fact(InspectionNeed need, std::optional<bool> fact);
    InspectionPlan after_content_discovery(std::optional<bool> fonts, std::optional<bool> xobjects,
                                           std::optional<bool> annotations, std::optional<bool> forms,
                                           std::optional<bool> actions) const;
};

enum class InspectionStage : std::uint8_t {
    DocumentFeatures,
    Content,
    IccBased,
    XObjects,
    Graphics,
    Annotations,
    Actions,
    Forms,
    DocumentFeaturesComplete,
    StreamSafety,
    UnicodeNames,
    Complete,
};

// Summaries of the inspectors that have not landed yet: each stays empty, so
// the rules reading it report nothing.
struct FontEmbeddingSummary {};
struct IccBasedSummary {};
struct XObjectSummary {};
struct GraphicsSummary {};
struct AnnotationSummary {};
struct ActionSummary {};
struct FormSummary {};
struct DocumentFeatureSummary {
    bool catalog_contains_lang = false;  // the catalog has a non-null /Lang
};

struct InspectionSummary {
    HeaderSummary header;
    ContentExecutionSummary content;
    FontEmbeddingSummary font_embedding;
    IccBasedSummary icc_based;
    XObjectSummary xobjects;
    GraphicsSummary graphics;
    AnnotationSummary annotations;
    ActionSummary actions;
    FormSummary forms;
    DocumentFeatureSummary document_features;
    ObjectLimitsSummary object_limits;
    StreamSafetySummary stream_safety;
    UnicodeNameSummary unicode_names;
};

enum class StageDecision : std::uint8_t { Continue, Stop };
using StageCallback =
    std::function<Result<StageDecision, PdfError>(InspectionStage, const PdfDocument&, const InspectionSummary&)>;

struct InspectionOutcome {
    PdfDocument document;
    InspectionSummary summary;
    bool stopped = false;  // a callback asked the run to stop
};

// The syntax inspection over the bytes, the loaded objects and the raw index.
Result<SyntaxSummary, PdfError> with_syntax(const ValidationPreparation& preparation,
                                            std::span<const std::uint8_t> bytes, const SafetyLimits& limits);

Result<InspectionOutcome, PdfError> into_inspections_with_syntax_staged(ValidationPreparation preparation,
                                                                       std::span<const std::uint8_t> bytes,
                                                                       const SafetyLimits& limits,
                                                                       const SyntaxSummary& syntax,
                                                                       const InspectionPlan& plan,
                                                                       const StageCallback& callback);

Result<InspectionOutcome, PdfError> into_inspections(ValidationPreparation preparation,
                                                     std::span<const std::uint8_t> bytes, const SafetyLimits& limits,
                                                     const InspectionPlan& plan);

}  // namespace orlune
