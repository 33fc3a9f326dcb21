// The preparation pipeline: the inspectors run once each, in one fixed
// order, into one InspectionSummary. Each inspector completes one fact (its
// summary); the rules declare the facts they read, so a lazy run can judge a
// rule as soon as its facts are complete.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "orlune/base/enum_set.h"
#include "orlune/vocabulary/error.h"
#include "orlune/vocabulary/limits.h"
#include "orlune/base/inspection_need.h"
#include "orlune/colour/colour_inspection.h"
#include "orlune/content/content_support.h"
#include "orlune/content/decoded_streams.h"
#include "orlune/content/unicode_names.h"
#include "orlune/document/document.h"
#include "orlune/files/document_features.h"
#include "orlune/fonts/font_inspection.h"
#include "orlune/graphics/graphics_inspection.h"
#include "orlune/interactive/actions.h"
#include "orlune/interactive/annotations.h"
#include "orlune/interactive/forms.h"
#include "orlune/syntax/object_limits.h"
#include "orlune/syntax/stream_safety.h"
#include "orlune/syntax/syntax.h"
#include "orlune/xobjects/xobject_inspection.h"

namespace orlune {

// What the inspectors are asked to collect: the document-feature bits, and
// for each optional inspection whether it is needed, known not to be, or not
// yet known. The rule table derives a profile's first plan from the entries
// it runs; content execution then settles what it discovers.
struct InspectionPlan {
    FeatureDemand document_features = 0;
    InspectionNeed font_details = InspectionNeed::Unknown;
    InspectionNeed xobjects = InspectionNeed::Unknown;
    InspectionNeed annotations = InspectionNeed::Unknown;
    InspectionNeed forms = InspectionNeed::Unknown;
    InspectionNeed actions = InspectionNeed::Unknown;
    InspectionNeed unicode_names = InspectionNeed::Unknown;

    static InspectionNeed after_fact(InspectionNeed need, std::optional<bool> fact);
    InspectionPlan after_content_discovery(std::optional<bool> fonts, std::optional<bool> xobjects,
                                           std::optional<bool> annotations, std::optional<bool> forms,
                                           std::optional<bool> actions) const;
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

// The facts a rule may read. The first three are known once the document is
// loaded and its syntax scanned; each of the others is the summary of one
// inspector and is complete once that inspector has run.
enum class Fact : std::uint8_t {
    Document,          // the PdfDocument: trailer, catalog, Info, XMP, output intents
    Header,            // InspectionSummary::header
    ObjectLimits,      // InspectionSummary::object_limits
    DocumentFeatures,  // document_features
    Content,           // content
    IccBased,          // icc_based
    XObjects,          // xobjects
    Graphics,          // graphics
    Actions,           // actions
    Forms,             // forms
    Annotations,       // annotations
    StreamSafety,      // stream_safety
    UnicodeNames,      // unicode_names
    Fonts,             // font_embedding
};
inline constexpr int kFactCount = 14;

using FactSet = EnumSet<Fact, kFactCount>;

// Complete before any inspector runs.
inline constexpr FactSet kFactsBeforeInspectors = {Fact::Document, Fact::Header, Fact::ObjectLimits};

class InspectionRun;

// One place in the inspector order: the fact it completes and its work; an
// inspector still to be written has no work, and its summary stays empty.
struct Inspector {
    std::string_view name;
    Fact completes;
    std::optional<PdfError> (*run)(InspectionRun& run);
};

// The inspectors in the order they run.
std::span<const Inspector> inspector_order();

// The syntax inspection over the bytes, the loaded objects and the raw index.
Result<SyntaxSummary, PdfError> with_syntax(const ValidationPreparation& preparation,
                                            std::span<const std::uint8_t> bytes, const SafetyLimits& limits);

struct InspectionOutcome {
    PdfDocument document;
    InspectionSummary summary;
};

// One run of the inspectors over a prepared document, one inspector at a
// time. The bytes, limits and syntax summary must outlive the run. When the
// document's content is unavailable (encrypted) no inspector can run: the
// run is finished at once and its empty summaries are final.
class InspectionRun {
public:
    // `judge` decides whether embedded files are PDF/A documents (see
    // EmbeddedFileJudge); without one none is. Content execution counts its
    // work in `shared` when given (it must outlive the run).
    InspectionRun(ValidationPreparation preparation, std::span<const std::uint8_t> bytes,
                  const SafetyLimits& limits, const SyntaxSummary& syntax, const InspectionPlan& plan,
                  EmbeddedFileJudge judge = {}, ContentWork* shared = nullptr);
    InspectionRun(const InspectionRun&) = delete;
    InspectionRun& operator=(const InspectionRun&) = delete;

    const PdfDocument& document() const { return document_; }
    const InspectionSummary& summary() const { return summary_; }
    const InspectionPlan& plan() const { return plan_; }
    const ObjectStore& store() const { return preparation_.document; }
    const std::vector<PageEntry>& pages() const { return preparation_.pages ? *preparation_.pages : no_pages_; }
    const SafetyLimits& limits() const { return limits_; }

    // The facts complete so far.
    FactSet complete() const { return complete_; }
    bool finished() const { return next_ >= inspector_order().size(); }

    // Runs the next inspector. After an error the run must not go on.
    std::optional<PdfError> run_next();
    std::optional<PdfError> run_all();

    InspectionOutcome take() &&;

private:
    friend struct InspectorSteps;

    ValidationPreparation preparation_;
    PdfDocument document_;
    std::span<const std::uint8_t> bytes_;
    const SafetyLimits& limits_;
    const SyntaxSummary& syntax_;
    InspectionPlan plan_;
    EmbeddedFileJudge judge_;
    ContentWork* shared_work_;
    InspectionSummary summary_;
    DecodedStreamCache decoded_streams_;  // lives for the whole run
    FactSet complete_ = kFactsBeforeInspectors;
    std::size_t next_ = 0;
    std::vector<PageEntry> no_pages_;
};

// with_syntax, then every inspector.
Result<InspectionOutcome, PdfError> into_inspections(ValidationPreparation preparation,
                                                     std::span<const std::uint8_t> bytes, const SafetyLimits& limits,
                                                     const InspectionPlan& plan, EmbeddedFileJudge judge = {});

}  // namespace orlune
