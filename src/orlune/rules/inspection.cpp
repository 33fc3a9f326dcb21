/*
 * Plans which inspections a validation profile needs and runs the inspectors in a fixed order into
 * one summary. A plan starts from the profile in `for_profile`, and `after_content_discovery`
 * settles any need still Unknown from facts found while executing content. The staged run resolves
 * the catalog, executes content, then checks stream safety and Unicode names. It calls the
 * callback after each stage; an error ends the run with that error, and a Stop ends it with
 * `stopped` set and the summaries filled so far. `into_inspections` runs the syntax pass first and
 * uses a callback that always continues.
 */
#include "orlune/rules/inspection.h"

#include "orlune/content/content_executor.h"

#include "orlune/cos/catalog.h"
#include "orlune/cos/object_resolution.h"

namespace orlune {

// The masks of several profile tests are OR-ed, so a profile that passes more than one test gets
// their union. For example, a level-A part-2 profile gets 0x000B | 0x0664 | 0x0800 = 0x0E6F.
FeatureDemand feature_demand(ValidationProfile profile) {
    FeatureDemand demand = 0;
    if (is_pdfa_1(profile)) demand |= 0x0080;
    if (is_level_a(profile)) demand |= 0x000B;
    if (is_pdfa_2_or_3(profile)) demand |= 0x0664;
    auto part = pdfa_part(profile);
    if (part == 2) demand |= 0x0800;
    if (part == 3) demand |= 0x1000;
    if (profile == ValidationProfile::PdfUa1) demand |= 0x0333;
    return demand;
}

// Only the feature demand and the Unicode-name need come from the profile. Every other need keeps
// its Unknown default until content facts arrive.
InspectionPlan InspectionPlan::for_profile(ValidationProfile profile) {
    InspectionPlan plan;
    plan.document_features = feature_demand(profile);
    // Outside PDF/A-2/3 this need stays Unknown. `after_content_discovery` never changes it, so it
    // reaches `unicode_names::inspect` as Unknown.
    plan.unicode_names = is_pdfa_2_or_3(profile) ? InspectionNeed::Required : InspectionNeed::Unknown;
    return plan;
}

InspectionNeed InspectionPlan::after_fact(InspectionNeed need, std::optional<bool> fact) {
    // Only an Unknown need with a present fact is resolved, so a decided need is never
    // overwritten. Unknown with true gives Required, Unknown with false gives NotApplicable,
    // Unknown with nullopt stays Unknown, and NotApplicable with true stays NotApplicable.
    if (need != InspectionNeed::Unknown || !fact) return need;
    return *fact ? InspectionNeed::Required : InspectionNeed::NotApplicable;
}

InspectionPlan InspectionPlan::after_content_discovery(std::optional<bool> fonts, std::optional<bool> xobjects_fact,
                                                       std::optional<bool> annotations_fact,
                                                       std::optional<bool> forms_fact,
                                                       std::optional<bool> actions_fact) const {
    // Works on a copy, leaving `document_features` and `unicode_names` as they were.
    InspectionPlan plan = *this;
    plan.font_details = after_fact(font_details, fonts);
    plan.xobjects = after_fact(xobjects, xobjects_fact);
    plan.annotations = after_fact(annotations, annotations_fact);
    plan.forms = after_fact(forms, forms_fact);
    plan.actions = after_fact(actions, actions_fact);
    return plan;
}

Result<SyntaxSummary, PdfError> with_syntax(const ValidationPreparation& preparation,
                                            std::span<const std::uint8_t> bytes, const SafetyLimits& limits) {
    return inspect(bytes, preparation.raw_scan, preparation.document, limits);
}

Result<InspectionOutcome, PdfError> into_inspections_with_syntax_staged(ValidationPreparation preparation,
                                                                       std::span<const std::uint8_t> bytes,
                                                                       const SafetyLimits& limits,
                                                                       const SyntaxSummary& syntax,
                                                                       const InspectionPlan& initial_plan,
                                                                       const StageCallback& callback) {
    // Header and object limits are copied before the encryption check, so the early return still
    // carries them.
    InspectionOutcome outcome;
    outcome.summary.header = syntax.header;
    outcome.summary.object_limits = syntax.object_limits;
    outcome.document = std::move(preparation.normalized);
    // When the content is encrypted and unavailable, the run returns before any stage, and the
    // callback is never called.
    if (outcome.document.encrypted_content_unavailable) return outcome;

    InspectionSummary& summary = outcome.summary;
    const ObjectStore& store = preparation.document;
    const std::vector<PageEntry> no_pages;
    // A missing page list becomes an empty one, so content execution and Unicode-name inspection
    // simply see no pages.
    const std::vector<PageEntry>& pages = preparation.pages ? *preparation.pages : no_pages;
    InspectionPlan plan = initial_plan;

    // Returns true when the run must end (stopped or failed).
    std::optional<PdfError> error;
    // A callback error is stored rather than returned, so that `finish` reports it. A Stop instead
    // returns the partial outcome with `stopped` set.
    auto stage = [&](InspectionStage s) {
        auto decision = callback(s, outcome.document, summary);
        if (!decision) {
            error = std::move(decision).error();
            return true;
        }
        if (*decision == StageDecision::Stop) {
            outcome.stopped = true;
            return true;
        }
        return false;
    };
    // A stored callback error takes precedence over the outcome.
    auto finish = [&]() -> Result<InspectionOutcome, PdfError> {
        if (error) return std::move(*error);
        return std::move(outcome);
    };

    // A catalog resolution error aborts before any stage. An absent catalog leaves
    // `catalog_contains_lang` false.
    if (auto catalog = resolve_catalog(store, limits.max_reference_depth); !catalog) {
        return std::move(catalog).error();
    } else if (catalog->has_value()) {
        summary.document_features.catalog_contains_lang = contains_key((*catalog)->dict, "Lang");
    }
    if (stage(InspectionStage::DocumentFeatures)) return finish();

    // Content execution; the cache of decoded streams lives for the rest of
    // the run. The structure tree's languages for marked content join when
    // the document-features inspector provides them.
    DecodedStreamCache decoded_streams;
    const TaggedTextLanguage tagged_text_language;
    auto content = execute_content(store, pages, decoded_streams, tagged_text_language, limits);
    if (!content) return std::move(content).error();
    summary.content = std::move(content).value();
    // Forms and actions also depend on the catalog (catalog_has_acro_form,
    // catalog_has_action_candidates of the document features); until that
    // inspector provides them, only a true content fact is conclusive.
    auto only_if_true = [](bool fact) { return fact ? std::optional<bool>(true) : std::nullopt; };
    // The font and XObject facts are always concrete bools, so these two needs are always decided
    // here. Forms and actions stay Unknown when their content fact is false.
    plan = plan.after_content_discovery(!summary.content.fonts.empty(), !summary.content.xobjects.empty(),
                                        summary.content.has_annotations,
                                        only_if_true(summary.content.has_widget_annotations),
                                        only_if_true(summary.content.has_page_or_annotation_actions));
    if (stage(InspectionStage::Content)) return finish();
    // No inspection runs between these stages here. Each callback therefore sees the summary as
    // the content stage left it.
    if (stage(InspectionStage::IccBased)) return finish();
    if (stage(InspectionStage::XObjects)) return finish();
    if (stage(InspectionStage::Graphics)) return finish();
    if (stage(InspectionStage::Actions)) return finish();
    if (stage(InspectionStage::Forms)) return finish();
    if (stage(InspectionStage::Annotations)) return finish();
    if (stage(InspectionStage::DocumentFeaturesComplete)) return finish();

    // Stream safety runs over the raw bytes together with the syntax summary. It runs only after
    // every document-feature stage has continued.
    auto streams = inspect_stream_safety(store, limits, bytes, syntax);
    if (!streams) return std::move(streams).error();
    summary.stream_safety = std::move(streams).value();
    if (stage(InspectionStage::StreamSafety)) return finish();

    auto names = unicode_names::inspect(store, pages, limits, plan.unicode_names);
    if (!names) return std::move(names).error();
    summary.unicode_names = std::move(names).value();
    if (stage(InspectionStage::UnicodeNames)) return finish();
    // A Stop at Complete still sets `stopped`, even though every inspection has already run.
    if (stage(InspectionStage::Complete)) return finish();
    return finish();
}

Result<InspectionOutcome, PdfError> into_inspections(ValidationPreparation preparation,
                                                     std::span<const std::uint8_t> bytes, const SafetyLimits& limits,
                                                     const InspectionPlan& plan) {
    // The syntax pass must read `preparation` before it is moved into the staged run below. A
    // syntax failure returns before any inspection.
    auto syntax = with_syntax(preparation, bytes, limits);
    if (!syntax) return std::move(syntax).error();
    // Because this callback always continues, `stopped` stays false. Only an inspector error can
    // end the run early.
    StageCallback always_continue = [](InspectionStage, const PdfDocument&,
                                       const InspectionSummary&) -> Result<StageDecision, PdfError> {
        return StageDecision::Continue;
    };
    return into_inspections_with_syntax_staged(std::move(preparation), bytes, limits, *syntax, plan, always_continue);
}

}  // namespace orlune
