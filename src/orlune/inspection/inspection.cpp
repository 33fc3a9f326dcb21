/*
 * Runs the document's inspectors one at a time, in the order of kInspectorOrder, and each fills
 * one member of InspectionSummary and marks its fact complete. InspectorSteps holds one static
 * step per inspector. Each step calls its inspector with the run's store, pages, limits and plan
 * entry, then moves the result into the summary or hands back the inspector's error. The content
 * step rewrites the plan from what execution found, so the steps after it read the settled needs.
 * into_inspections scans the syntax first, then drives a whole run and moves the document and
 * summary out.
 */
#include "orlune/inspection/inspection.h"

#include "orlune/content/content_executor.h"
#include "orlune/cos/catalog.h"
#include "orlune/cos/object_resolution.h"

namespace orlune {

// Only a need still Unknown is settled, and only by a known fact. Unknown with false gives
// NotApplicable and Unknown with true gives Required. Unknown with no fact stays Unknown. Required
// or NotApplicable is kept whatever the fact says.
InspectionNeed InspectionPlan::after_fact(InspectionNeed need, std::optional<bool> fact) {
    if (need != InspectionNeed::Unknown || !fact) return need;
    return *fact ? InspectionNeed::Required : InspectionNeed::NotApplicable;
}

// The copy keeps document_features and unicode_names as they were; only the five needs named here
// pass through after_fact.
InspectionPlan InspectionPlan::after_content_discovery(std::optional<bool> fonts, std::optional<bool> xobjects_fact,
                                                       std::optional<bool> annotations_fact,
                                                       std::optional<bool> forms_fact,
                                                       std::optional<bool> actions_fact) const {
    InspectionPlan plan = *this;
    plan.font_details = after_fact(font_details, fonts);
    plan.xobjects = after_fact(xobjects, xobjects_fact);
    plan.annotations = after_fact(annotations, annotations_fact);
    plan.forms = after_fact(forms, forms_fact);
    plan.actions = after_fact(actions, actions_fact);
    return plan;
}

// Reads the raw scan and object store from the preparation, so into_inspections calls it before
// the preparation is moved into the run.
Result<SyntaxSummary, PdfError> with_syntax(const ValidationPreparation& preparation,
                                            std::span<const std::uint8_t> bytes, const SafetyLimits& limits) {
    return inspect(bytes, preparation.raw_scan, preparation.document, limits);
}

// The work of each inspector over the run's inputs.
struct InspectorSteps {
    // Runs first because later steps read its summary: content takes tagged_text_language,
    // annotations takes catalog_contains_lang, and the plan update takes the catalog flags.
    static std::optional<PdfError> document_features(InspectionRun& r) {
        auto found = document_features::inspect(r.store(), r.pages(), r.limits_, r.plan_.document_features,
                                                r.judge_);
        if (!found) return std::move(found).error();
        r.summary_.document_features = std::move(found).value();
        return std::nullopt;
    }

    // Content execution, with the marked content whose structure elements
    // supply a language.
    static std::optional<PdfError> content(InspectionRun& r) {
        // Fills decoded_streams_, which the ICC-based step reuses, and counts its work in
        // shared_work_ when one was given.
        auto content = execute_content(r.store(), r.pages(), r.decoded_streams_,
                                       r.summary_.document_features.tagged_text_language, r.limits_,
                                       r.shared_work_);
        if (!content) return std::move(content).error();
        InspectionSummary& s = r.summary_;
        s.content = std::move(content).value();
        // Forms are wanted when a page shows a widget or the catalog has
        // /AcroForm; actions when a page or annotation carries one or the
        // catalog has a candidate (/AA, /OpenAction, /Outlines, /AcroForm).
        const DocumentFeatureSummary& features = s.document_features;
        // The optional parameters receive plain bools here, so every fact is known and each of the
        // five needs still Unknown becomes Required or NotApplicable. For example, a document
        // whose pages use no fonts gets font_details NotApplicable unless the first plan already
        // set it.
        r.plan_ = r.plan_.after_content_discovery(
            !s.content.fonts.empty(), !s.content.xobjects.empty(), s.content.has_annotations,
            s.content.has_widget_annotations || features.catalog_has_acro_form,
            s.content.has_page_or_annotation_actions || features.catalog_has_action_candidates);
        return std::nullopt;
    }

    // Reads the executed content and the same stream cache, so it must come after content.
    static std::optional<PdfError> icc_based(InspectionRun& r) {
        auto found = colour::inspect(r.store(), r.summary_.content, r.limits_, r.decoded_streams_);
        if (!found) return std::move(found).error();
        r.summary_.icc_based = std::move(found).value();
        return std::nullopt;
    }

    // Uses the xobjects need that content discovery may just have settled.
    static std::optional<PdfError> xobjects(InspectionRun& r) {
        auto found = xobjects::inspect(r.store(), r.summary_.content, r.limits_, r.plan_.xobjects);
        if (!found) return std::move(found).error();
        r.summary_.xobjects = std::move(found).value();
        return std::nullopt;
    }

    // Takes no plan entry, so it always does its full work.
    static std::optional<PdfError> graphics(InspectionRun& r) {
        auto found = graphics::inspect(r.store(), r.summary_.content, r.pages(), r.limits_);
        if (!found) return std::move(found).error();
        r.summary_.graphics = std::move(found).value();
        return std::nullopt;
    }

    // Gets the actions need as settled by content discovery.
    static std::optional<PdfError> actions(InspectionRun& r) {
        auto found = actions::inspect(r.store(), r.pages(), r.limits_, r.plan_.actions);
        if (!found) return std::move(found).error();
        r.summary_.actions = std::move(found).value();
        return std::nullopt;
    }

    // Gets the forms need as settled by content discovery.
    static std::optional<PdfError> forms(InspectionRun& r) {
        auto found = forms::inspect(r.store(), r.pages(), r.limits_, r.plan_.forms);
        if (!found) return std::move(found).error();
        r.summary_.forms = std::move(found).value();
        return std::nullopt;
    }

    // Gets the annotations need as settled by content discovery.
    static std::optional<PdfError> annotations(InspectionRun& r) {
        auto found = annotations::inspect(r.store(), r.pages(), r.summary_.document_features.catalog_contains_lang,
                                          r.limits_, r.plan_.annotations);
        if (!found) return std::move(found).error();
        r.summary_.annotations = std::move(found).value();
        return std::nullopt;
    }

    // Reads the raw bytes and the syntax summary, which the run only refers to and which must
    // outlive it.
    static std::optional<PdfError> stream_safety(InspectionRun& r) {
        auto streams = inspect_stream_safety(r.store(), r.limits_, r.bytes_, r.syntax_);
        if (!streams) return std::move(streams).error();
        r.summary_.stream_safety = std::move(streams).value();
        return std::nullopt;
    }

    // Reads the font_details need settled by content discovery.
    static std::optional<PdfError> fonts(InspectionRun& r) {
        auto found = fonts::inspect(r.store(), r.limits_, r.summary_.content, r.plan_.font_details);
        if (!found) return std::move(found).error();
        r.summary_.font_embedding = std::move(found).value();
        return std::nullopt;
    }

    // The unicode_names need is never touched by content discovery, so it is whatever the first
    // plan said.
    static std::optional<PdfError> unicode_names(InspectionRun& r) {
        auto names = unicode_names::inspect(r.store(), r.pages(), r.limits_, r.plan_.unicode_names);
        if (!names) return std::move(names).error();
        r.summary_.unicode_names = std::move(names).value();
        return std::nullopt;
    }
};

namespace {

// The cheap document-level inspection first, content execution second (what
// it discovers tells later inspectors what they may skip), the expensive
// font inspection last.
constexpr Inspector kInspectorOrder[] = {
    {"document features", Fact::DocumentFeatures, &InspectorSteps::document_features},
    {"content", Fact::Content, &InspectorSteps::content},
    {"ICC-based colour", Fact::IccBased, &InspectorSteps::icc_based},
    {"XObjects", Fact::XObjects, &InspectorSteps::xobjects},
    {"graphics", Fact::Graphics, &InspectorSteps::graphics},
    {"actions", Fact::Actions, &InspectorSteps::actions},
    {"forms", Fact::Forms, &InspectorSteps::forms},
    {"annotations", Fact::Annotations, &InspectorSteps::annotations},
    {"stream safety", Fact::StreamSafety, &InspectorSteps::stream_safety},
    {"Unicode names", Fact::UnicodeNames, &InspectorSteps::unicode_names},
    {"fonts", Fact::Fonts, &InspectorSteps::fonts},
};

}  // namespace

// next_ indexes this span, so the table's order is the run order.
std::span<const Inspector> inspector_order() { return kInspectorOrder; }

// preparation_ is declared before document_, so it is built first, and document_ can then move out
// of preparation_.normalized. Swapping the two declarations would move from an object not yet
// constructed.
InspectionRun::InspectionRun(ValidationPreparation preparation, std::span<const std::uint8_t> bytes,
                             const SafetyLimits& limits, const SyntaxSummary& syntax, const InspectionPlan& plan,
                             EmbeddedFileJudge judge, ContentWork* shared)
    : preparation_(std::move(preparation)),
      document_(std::move(preparation_.normalized)),
      bytes_(bytes),
      limits_(limits),
      syntax_(syntax),
      plan_(plan),
      judge_(std::move(judge)),
      shared_work_(shared) {
    // These two summaries correspond to the facts in kFactsBeforeInspectors and are filled even
    // when no inspector runs.
    summary_.header = syntax.header;
    summary_.object_limits = syntax.object_limits;
    // Setting next_ to the end makes finished() true, so run_next and run_all return at once.
    if (document_.encrypted_content_unavailable) {
        next_ = inspector_order().size();
        complete_ = FactSet::all();
    }
}

// An entry with no run function still marks its fact complete and advances. On error, neither
// next_ nor complete_ changes, so a further call would repeat the same inspector.
std::optional<PdfError> InspectionRun::run_next() {
    if (finished()) return std::nullopt;
    const Inspector& inspector = inspector_order()[next_];
    if (inspector.run) {
        if (auto error = inspector.run(*this)) return error;
    }
    complete_ = complete_ | FactSet{inspector.completes};
    ++next_;
    return std::nullopt;
}

// Stops at the first error, leaving the later facts incomplete and their summaries empty.
std::optional<PdfError> InspectionRun::run_all() {
    while (!finished()) {
        if (auto error = run_next()) return error;
    }
    return std::nullopt;
}

// Callable only on an rvalue; it moves document and summary out and leaves the run emptied.
InspectionOutcome InspectionRun::take() && { return InspectionOutcome{std::move(document_), std::move(summary_)}; }

// syntax is a local declared before run, so it outlives the run, which keeps only a reference to
// it. No ContentWork is passed, so content execution counts nothing shared.
Result<InspectionOutcome, PdfError> into_inspections(ValidationPreparation preparation,
                                                     std::span<const std::uint8_t> bytes, const SafetyLimits& limits,
                                                     const InspectionPlan& plan, EmbeddedFileJudge judge) {
    auto syntax = with_syntax(preparation, bytes, limits);
    if (!syntax) return std::move(syntax).error();
    InspectionRun run(std::move(preparation), bytes, limits, *syntax, plan, std::move(judge));
    if (auto error = run.run_all()) return std::move(*error);
    return std::move(run).take();
}

}  // namespace orlune
